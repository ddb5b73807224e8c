#!/usr/bin/env bash
# Rebuilds the factory content under resources/: the 21 factory Formant Sequences
# (f01..f21) and the 32 factory presets (p01..p32).
#
#   bash tools/factory/make-factory.sh [build dir]     (default: build)
#
# With MORVANE_RECORDINGS=<folder> the spoken recordings are kept there, to compare the
# sequences' sound with (morvane_preset_measure --speech).
#
# f01..f12 are sung vowels made by makeVowelFseq (settings in FactorySequences.cpp).
# f13..f21 are spoken by espeak-ng 1.51 (Debian 12), used only as a source of recordings:
#   voice "en" (Spanish "es" for "Uno dos tres"), the speed (words a minute) and pitch below;
#   silence trimmed by sox at 0.5 %, then time-stretched by sox's tempo effect (pitch kept) to
#   92 % of the sequence's length, without dither and with repeatable random numbers
#   (sox -R -D) so that every run gives the same bytes. The project's own analysis
#   (analyzeRecording) turns each into frames; the generator pads it to the exact frame count
#   and moves its pitch to the reference note of the table.
# The presets are built from the model's own records in FactoryPresets.cpp.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}

for tool in espeak-ng sox soxi; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

cmake --build "$build" --target morvane_factory
factory_tool=$(find "$build" -name morvane_factory -type f -perm -u+x | head -n 1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file stem | espeak voice | speed | pitch 0..99 | frames | text
phrases=(
    "f13_pellicor|en|80|35|191|Pellicor"
    "f14_one_two|en|80|35|313|One, two"
    "f15_formant|en|80|50|173|Formant"
    "f16_shoo_bee_doo|en|80|50|239|Shoo bee doo"
    "f17_uno_dos_tres|es|110|25|278|Uno, dos, tres"
    "f18_yeah|en|80|85|128|Yeah"
    "f19_synthesizer|en|80|25|218|Synthesizer"
    "f20_la_la_la|en|80|95|176|La la la"
    "f21_i_am_a_robot|en|80|25|239|I am a robot"
)

for row in "${phrases[@]}"; do
    IFS='|' read -r stem voice speed pitch frames text <<<"$row"
    espeak-ng -v "$voice" -s "$speed" -p "$pitch" -w "$work/raw.wav" "$text"
    sox -R -D "$work/raw.wav" "$work/trim.wav" silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse
    length=$(soxi -D "$work/trim.wav")
    tempo=$(python3 -c "print(round($length / ($frames / 126.0 * 0.92), 4))")
    sox -R -D "$work/trim.wav" "$work/$stem.wav" tempo -s "$tempo"
    echo "$stem: \"$text\" $voice s$speed p$pitch, ${length}s, tempo $tempo"
done

if [ -n "${MORVANE_RECORDINGS:-}" ]; then
    mkdir -p "$MORVANE_RECORDINGS"
    cp "$work"/f*.wav "$MORVANE_RECORDINGS"/
fi

"$factory_tool" sequences "$work" resources
"$factory_tool" presets resources
