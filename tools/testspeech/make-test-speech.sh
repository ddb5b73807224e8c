#!/usr/bin/env bash
# Rebuilds the spoken phrases under tests/data/speech/ that the recording analysis test holds
# against a reference pitch estimate: low, middle and high voices of espeak-ng 1.51 (Debian 12),
# the high ones shifted up by sox's pitch effect (formants kept) into 400 to 500 Hz, as a
# child's or a soprano's speech. 16 kHz, 16 bits, mono; sox -R -D gives the same bytes on
# every run.
#
#   bash tools/testspeech/make-test-speech.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

for tool in espeak-ng sox; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 1; }
done

out=tests/data/speech
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file stem | espeak voice | pitch 0..99 | shift in cents | text
phrases=(
    "low_where|en|25|0|Where are you going today"
    "low_uno|es|35|0|Uno, dos, tres"
    "middle_male|en|70|0|Where are you going today"
    "middle_female|en+f3|60|0|Where are you going today"
    "high_f5|en+f5|99|500|Where are you going today"
    "high_f4|en+f4|99|700|Where are you going today"
    "high_f2|en+f2|90|650|I can see you there"
)

for row in "${phrases[@]}"; do
    IFS='|' read -r stem voice pitch cents text <<<"$row"
    espeak-ng -v "$voice" -p "$pitch" -s 140 -w "$work/raw.wav" "$text"
    shift=()
    if [ "$cents" != 0 ]; then
        shift=(pitch "$cents")
    fi
    sox -R -D "$work/raw.wav" -r 16000 -b 16 -c 1 "$out/$stem.wav" "${shift[@]}" \
        silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse
    echo "$stem: \"$text\" $voice p$pitch, shifted $cents cents"
done
