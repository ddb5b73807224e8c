#!/usr/bin/env bash
# Makes the 17 pictures of the embedded manual from the standalone program's screenshot mode and
# writes them as JPEG files into resources/manual/:
#   make-pictures.sh [STANDALONE]     (default: build/processor/Morvane_artefacts/Release/Standalone/Morvane)
# Every shot loads the same preset, shows a fixed page and, where it shows something, holds the
# screenshot mode's chord so that meters, scope and playhead move (tools/snapshot/snapshot.sh
# runs the program against a private dummy JACK server). Crops are in canvas units (the editor's
# 1600 x 990 canvas); the screenshots are 3200 x 1980, twice the canvas.
set -euo pipefail
cd "$(dirname "$0")/../.."

program=${1:-build/processor/Morvane_artefacts/Release/Standalone/Morvane}
out=resources/manual
preset=0          # Talking Formants: a voice that speaks, with its Formant Sequence
quality=88
maxWidth=1600     # the manual shows pictures at most 760 px wide; this keeps them sharp

if [ ! -x "$program" ]; then
    echo "no standalone program at $program; build it first" >&2
    exit 1
fi
command -v convert >/dev/null || { echo "ImageMagick's convert is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# shot NAME VAR=VALUE...: one screenshot of the editor, kept as $work/NAME.png.
shot() {
    local name=$1
    shift
    bash tools/snapshot/snapshot.sh "$program" "$work/$name.png" MORVANE_PRESET=$preset "$@" >/dev/null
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
    convert "$work/$source.png" "${crop[@]}" -resize "${width}x>" -strip \
        -sampling-factor 4:2:0 -quality $quality "$out/$file"
    echo "$out/$file: $(identify -format '%w x %h' "$out/$file")"
}

shot play MORVANE_PAGE=0 MORVANE_KEYS=1
shot voice MORVANE_PAGE=1 MORVANE_KEYS=1
shot voiced MORVANE_PAGE=2 MORVANE_OP=1 MORVANE_KEYS=1
shot unvoiced MORVANE_PAGE=2 MORVANE_OP=1 MORVANE_UNVOICED=1 MORVANE_KEYS=1
shot common MORVANE_PAGE=3
shot fseq MORVANE_PAGE=4 MORVANE_KEYS=1
shot perform MORVANE_PAGE=5
shot effects MORVANE_PAGE=6
shot utility MORVANE_PAGE=7

# The page area starts 188 units down the canvas; the pages' own layouts put the sections
# cropped below at these places: the Play page's live algorithm view in its middle column, the
# Common page's knob matrices in its right-hand section, the Fseq page's three cards under the
# sequence view.
picture overview.jpg play
picture play-page.jpg play
picture front-panel.jpg play 0 0 1600 148
picture front-controls.jpg play 280 0 590 148
picture front-knobs.jpg play 905 0 565 148
picture keyboard.jpg play 0 908 820 82
picture voice-page.jpg voice
picture algorithm.jpg play 396 200 772 330
picture operator-voiced.jpg voiced
picture operator-unvoiced.jpg unvoiced
picture common-page.jpg common
picture knob-matrix.jpg common 1101 200 487 480 487
picture fseq-page.jpg fseq
picture fseq-tools.jpg fseq 0 589 1600 319
picture perform-page.jpg perform
picture effects-page.jpg effects
picture utility-page.jpg utility
