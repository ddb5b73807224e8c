#!/usr/bin/env bash
# Rebuilds the spoken phrases under tests/data/speech/ that the recording analysis tests hold
# against a reference pitch estimate: low, middle and high voices of espeak-ng 1.51 (Debian 12)
# in several languages, the high ones shifted up by sox's pitch effect (formants kept) into
# 400 to 500 Hz, as a child's or a soprano's speech. 16 bits, mono, at the rate of each row
# (most at 16 kHz, a few at the other rates the analysis meets, kept short); sox -R -D gives
# the same bytes on every run.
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

# file stem | espeak voice | pitch 0..99 | shift in cents | rate in Hz | text
phrases=(
    "low_where|en|25|0|16000|Where are you going today"
    "low_uno|es|35|0|16000|Uno, dos, tres"
    "middle_male|en|70|0|16000|Where are you going today"
    "middle_female|en+f3|60|0|16000|Where are you going today"
    "high_f5|en+f5|99|500|16000|Where are you going today"
    "high_f4|en+f4|99|700|16000|Where are you going today"
    "high_f2|en+f2|90|650|16000|I can see you there"
    "de_low|de+m3|20|0|16000|Guten Morgen, wie geht es dir"
    "fr_middle|fr+m2|55|0|22050|Bonjour, comment allez-vous"
    "it_female|it+f4|70|0|16000|Buongiorno a tutti voi"
    "es_high|es+f3|95|600|22050|Hola, buenos dias"
    "de_high|de+f2|99|800|16000|Ich sehe dich morgen"
    "nl_child|nl+f5|99|600|44100|Hallo allemaal"
    "pt_male|pt+m1|40|0|48000|Bom dia a todos"
    "en_sung|en+f4|80|300|96000|Oh my love"
)

for row in "${phrases[@]}"; do
    IFS='|' read -r stem voice pitch cents rate text <<<"$row"
    espeak-ng -v "$voice" -p "$pitch" -s 140 -w "$work/raw.wav" "$text"
    shift=()
    if [ "$cents" != 0 ]; then
        shift=(pitch "$cents")
    fi
    sox -R -D "$work/raw.wav" -r "$rate" -b 16 -c 1 "$out/$stem.wav" "${shift[@]}" \
        silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse
    echo "$stem: \"$text\" $voice p$pitch, shifted $cents cents, $rate Hz"
done
