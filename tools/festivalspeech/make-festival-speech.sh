#!/usr/bin/env bash
# Rebuilds the spoken phrases under tests/data/festival/ and their reference pitch tracks, which
# the recording analysis tests hold the pitch against: diphone and HTS voices of Debian 12's
# Festival 2.5 (American English men and a woman, a Czech child, a Czech woman, an Italian woman, a
# Catalan woman), some at their own pitch, some raised or lowered by Festival's own intonation
# targets (the voice's formants stay) and some shifted by sox's pitch effect. 16 bits, mono, each
# phrase at one of the rates the analysis meets. sox -R -D, Festival, Praat and SPTK give the same
# bytes on every run.
#
# Reference tracks (NAME.pitch): one line per analysis frame j, at the frame's centre
# t = j / 126 s + 16 ms: t, Praat's autocorrelation pitch, SPTK's RAPT and SPTK's SWIPE' (Hz, 0
# where each finds no voice), and the reference: the mean of the two closest of the three where
# they agree within 3 %, else 0 (not judged). All three run on a 16 kHz copy of the phrase, over
# 60 to 600 Hz, every 5 ms, read at t by linear interpolation between voiced frames.
#
#   bash tools/festivalspeech/make-festival-speech.sh
#
# Needs the Debian packages listed below (Festival with seven voices, Praat, SPTK, sox); none of
# them is needed to build or test.
set -euo pipefail
cd "$(dirname "$0")/../.."

packages="festival festvox-kallpc16k festvox-kdlpc16k festvox-us-slt-hts festvox-czech-krb
          festvox-czech-dita festvox-italp16k festvox-ca-ona-hts praat sptk sox"
for tool in text2wave praat sptk sox iconv; do
    command -v "$tool" >/dev/null || { echo "needs $tool: apt-get install" $packages >&2; exit 1; }
done

out=tests/data/festival
here=tools/festivalspeech
mkdir -p "$out"
rm -f "$out"/*.wav "$out"/*.pitch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Festival's intonation targets (mean and spread of the pitch, Hz) for the diphone voices.
intonation() {
    echo "(set! int_lr_params '((target_f0_mean $1) (target_f0_std $2) (model_f0_mean 170) (model_f0_std 34)))"
}

# file stem | Festival voice | intonation mean:spread or - | sox shift in cents | rate in Hz | text
phrases=(
    "kal_where|kal_diphone|-|0|16000|Where are you going today"
    "kal_high|kal_diphone|265:25|0|22050|I can see you over there"
    "ked_trouble|ked_diphone|-|0|44100|Nobody knows the trouble I have seen"
    "ked_deep|ked_diphone|72:8|0|48000|We were away a year ago"
    "slt_shells|cmu_us_slt_arctic_hts|-|0|96000|She sells sea shells by the shore"
    "slt_high|cmu_us_slt_arctic_hts|-|500|16000|Are you coming home soon"
    "krb_den|czech_krb|-|0|22050|Dobrý den, jak se máte"
    "krb_high|czech_krb|-|400|44100|Ahoj, to je moje máma"
    "dita_rano|czech_dita|-|0|48000|Dobré ráno, paní učitelko"
    "lp_giorno|lp_diphone|210:30|0|96000|Buongiorno a tutti voi"
    "ona_dia|upc_ca_ona_hts|-|0|16000|Bon dia a tothom"
    "ona_high|upc_ca_ona_hts|-|300|22050|Com estas avui"
)

for row in "${phrases[@]}"; do
    IFS='|' read -r stem voice pitch cents rate text <<<"$row"
    evals=(-eval "(voice_$voice)")
    if [ "$pitch" != - ]; then
        evals+=(-eval "$(intonation "${pitch%%:*}" "${pitch##*:}")")
    fi
    # The Czech voices read ISO 8859-2, the others plain ASCII.
    printf '%s\n' "$text" | iconv -f UTF-8 -t ISO-8859-2 >"$work/text.txt"
    text2wave "${evals[@]}" -o "$work/raw.wav" "$work/text.txt"
    shift=()
    if [ "$cents" != 0 ]; then
        shift=(pitch "$cents")
    fi
    sox -R -D -G "$work/raw.wav" -r "$rate" -b 16 -c 1 "$out/$stem.wav" "${shift[@]}" \
        silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse

    # The references, on a 16 kHz copy.
    sox -R -D "$out/$stem.wav" -r 16000 -b 16 "$work/ref.wav"
    samples=$(soxi -s "$work/ref.wav")
    frames=$(( samples * 126 / 16000 ))
    # (Praat reads paths relative to its script: $work is absolute.)
    praat --run "$here/praat-pitch.praat" "$work/ref.wav" "$frames" "$work/praat.txt"
    for algorithm in 0 1; do
        sox "$work/ref.wav" -t raw -e signed -b 16 - | sptk x2x +sf \
            | sptk pitch -a "$algorithm" -s 16 -p 80 -L 60 -H 600 -o 1 \
            | sptk x2x +fa >"$work/sptk$algorithm.txt"
    done
    awk -v frames="$frames" '
        FILENAME == ARGV[1] { praat[FNR - 1] = $1; next }
        FILENAME == ARGV[2] { rapt[FNR - 1] = $1; nr = FNR; next }
        FILENAME == ARGV[3] { swipe[FNR - 1] = $1; ns = FNR; next }
        # SPTK frame k lies at k * 5 ms; between two voiced frames the line between them.
        function at(track, n, t,    k, x) {
            k = int(t / 0.005); x = t / 0.005 - k
            if (k + 1 >= n || track[k] <= 0 || track[k + 1] <= 0) return 0
            return track[k] + x * (track[k + 1] - track[k])
        }
        function agree(a, b) { return a > 0 && b > 0 && (a > b ? a / b : b / a) <= 1.03 }
        END {
            for (j = 0; j < frames; ++j) {
                t = j / 126 + 0.016
                p = praat[j] + 0; r = at(rapt, nr, t); s = at(swipe, ns, t)
                best = 0; spread = 2
                if (agree(p, r) && (p > r ? p / r : r / p) < spread) { spread = (p > r ? p / r : r / p); best = (p + r) / 2 }
                if (agree(p, s) && (p > s ? p / s : s / p) < spread) { spread = (p > s ? p / s : s / p); best = (p + s) / 2 }
                if (agree(r, s) && (r > s ? r / s : s / r) < spread) { spread = (r > s ? r / s : s / r); best = (r + s) / 2 }
                printf "%.4f %.2f %.2f %.2f %.2f\n", t, p, r, s, best
            }
        }' "$work/praat.txt" "$work/sptk0.txt" "$work/sptk1.txt" >"$out/$stem.pitch"

    judged=$(awk '$5 > 0' "$out/$stem.pitch" | wc -l)
    echo "$stem: \"$text\" $voice, intonation $pitch, shifted $cents cents, $rate Hz;" \
         "$judged of $frames frames with a reference"
done
