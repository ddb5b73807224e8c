#!/usr/bin/env bash
# Makes the 17 pictures of the embedded manual and writes them as JPEG files into
# resources/manual/:
#   make-pictures.sh [BUILD_DIR]     (default: build)
# Sixteen come from the standalone program's screenshot mode: each shot loads a factory preset,
# shows a fixed page and, where it shows something, holds the screenshot mode's chord so that
# meters, scope and playhead move (tools/snapshot/snapshot.sh runs the program against a private
# dummy JACK server). Crops are in canvas units (the editor's 1600 x 990 canvas); the
# screenshots are 3200 x 1980, twice the canvas. The algorithm picker opens in a call-out box of
# its own, which the screenshot mode cannot picture: tools/algopicture draws it.
# The shots name presets by their place in the factory list, never by what their voices hold,
# so the command stays the same when the factory voices change.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build}
program=$build/processor/Morvane_artefacts/Release/Standalone/Morvane
algopicture=$build/tools/algopicture/morvane_algopicture
out=resources/manual
quality=88
maxWidth=1600     # the manual shows pictures at most 760 px wide; this keeps them sharp
background='#11161c'

# Factory programs (0-based) pictured; the manual's text does not depend on these choices.
vowelChoir=4      # a looping choir sequence: playhead, meters and scope keep moving
whisperPad=7      # its unvoiced operators carry the breath
yahYahRiff=9      # a sequence with clear vowel glides that loops while the keys are held
robotVoice=3      # insertion, variation and reverb all switched on
formantLead=17    # Formant knob assignments and controller routings
fmBass=25         # an FM algorithm with a modulator stack and feedback

for tool in "$program" "$algopicture"; do
    if [ ! -x "$tool" ]; then
        echo "no $tool; build the project first" >&2
        exit 1
    fi
done
command -v convert >/dev/null || { echo "ImageMagick's convert is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# shot NAME PROGRAM VAR=VALUE...: one screenshot of the editor, kept as $work/NAME.png.
shot() {
    local name=$1 preset=$2
    shift 2
    bash tools/snapshot/snapshot.sh "$program" "$work/$name.png" MORVANE_PRESET="$preset" "$@" \
        >/dev/null
}

# picture FILE SHOT [X Y W H [WIDTH]]: writes resources/manual/FILE from a shot, whole or cropped
# to a rectangle of canvas units, at most WIDTH pixels across (default $maxWidth). The manual
# shows a picture at its own width up to 760 px, so WIDTH sets how large a crop appears.
picture() {
    local file=$1 source=$2
    shift 2
    local crop=() width=$maxWidth
    if [ $# -ge 4 ]; then
        crop=(-crop "$(($3 * 2))x$(($4 * 2))+$(($1 * 2))+$(($2 * 2))" +repage)
        width=${5:-$maxWidth}
    fi
    convert "$work/$source.png" "${crop[@]}" -background "$background" -flatten \
        -resize "${width}x>" -strip -sampling-factor 4:2:0 -quality $quality "$out/$file"
    echo "$out/$file: $(identify -format '%w x %h' "$out/$file")"
}

shot play $vowelChoir MORVANE_PAGE=0 MORVANE_KEYS=1
shot voice $fmBass MORVANE_PAGE=1 MORVANE_KEYS=1
shot voiced $vowelChoir MORVANE_PAGE=2 MORVANE_OP=1 MORVANE_KEYS=1
shot unvoiced $whisperPad MORVANE_PAGE=2 MORVANE_OP=1 MORVANE_UNVOICED=1 MORVANE_KEYS=1
shot common $formantLead MORVANE_PAGE=3
shot fseq $yahYahRiff MORVANE_PAGE=4 MORVANE_KEYS=1
shot perform $vowelChoir MORVANE_PAGE=5
shot effects $robotVoice MORVANE_PAGE=6 MORVANE_KEYS=1
shot utility $vowelChoir MORVANE_PAGE=7

# The picker with the algorithm of the Voice page's preset marked; the preset folder is an
# empty one of its own, so the program list is the factory list.
presets=$(mktemp -d -p "$work")
HOME=$presets MORVANE_PRESET_DIR=$presets DISPLAY=:9999 \
    "$algopicture" "$work/algorithm.png" $fmBass >/dev/null

# The page area starts 188 units down the canvas; the pages' own layouts put the sections
# cropped below at these places: the Common page's knob matrices in its right-hand section, the
# Fseq page's three cards under the sequence view.
picture overview.jpg play
picture play-page.jpg play
picture front-panel.jpg play 0 0 1600 148
picture front-controls.jpg play 280 0 590 148
picture front-knobs.jpg play 905 0 565 148
picture keyboard.jpg play 0 908 820 82
picture voice-page.jpg voice
picture algorithm.jpg algorithm
picture operator-voiced.jpg voiced
picture operator-unvoiced.jpg unvoiced
picture common-page.jpg common
picture knob-matrix.jpg common 1101 200 487 480 487
picture fseq-page.jpg fseq
picture fseq-tools.jpg fseq 0 589 1600 319
picture perform-page.jpg perform
picture effects-page.jpg effects
picture utility-page.jpg utility
