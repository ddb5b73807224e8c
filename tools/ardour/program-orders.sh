#!/usr/bin/env bash
# Tries in Ardour 7 (Debian's `ardour` package, headless on its Dummy backend) program changes
# of the plug-in in orders with edits and reads around them, some with the plug-in deactivated,
# and prints per order what the saved session holds against what the order should leave ("holds"
# or "WRONG"): the plug-in's own state, and Ardour's copy of the offset parameters among them.
# Ardour is a tool for trying this; no test depends on it.
#
#   tools/ardour/program-orders.sh PATH/TO/Morvane.vst3 [RUNS [ORDER]]
set -euo pipefail
bundle=$(cd "${1:?usage: program-orders.sh PATH/TO/Morvane.vst3 [RUNS]}" && pwd)
runs=${2:-1}
only=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/scratch-home.sh" "$bundle"

ardour7-lua "$here/program-orders.lua" "$work/sessions" "$runs" $only > "$work/ardour.log" 2>&1 || echo "ardour7-lua ended with exit code $?"
grep "^PLAYED\|^WATCHED" "$work/ardour.log" || true
if [ -n "${KEEP_ARDOUR_LOG:-}" ]; then cp "$work/ardour.log" "$KEEP_ARDOUR_LOG"; fi

# What each order should leave: the program's name and values, with the edits made after it.
python3 - "$work"/sessions/*/*.ardour <<'PY'
import base64, re, sys
breath = {"cutoff": -51.0, "attack": 0.0, "volume": 0.82, "rev_type": 3.0}
shoo = {"cutoff": 0.0, "attack": 0.0, "volume": 0.835, "rev_type": 6.0, "var_type": 1.0,
        "voices": 16.0, "fseq_loop": 0.0, "fseq_speed": 100.0, "rev_send": 0.22, "var_send": 0.15}
expected = {
    "edit-at-once": ("Breath Flute", breath), "edit-after-10ms": ("Breath Flute", breath),
    "edit-after-100ms": ("Breath Flute", breath), "edit-after-1s": ("Breath Flute", breath),
    "edit-twice": ("Breath Flute", breath),
    "ten-edits": ("Breath Flute", dict(breath, attack=10.0, resonance=36.0, release=-44.0,
                                       decay=26.0, pan=-0.5, porta_time=30.0, var_send=0.7,
                                       rev_send=0.05, volume=0.3)),
    "rolling": ("Breath Flute", dict(breath, attack=10.0)),
    "lane-in-play": ("Breath Flute", breath),
    "edits-then-program": ("Breath Flute", dict(breath, cutoff=0.0)),
    "program-a-then-b": ("Shoo Bee Doo", shoo), "program-a-edits-b": ("Shoo Bee Doo", shoo),
    "inactive-program-edits": ("Breath Flute", dict(breath, attack=50.0)),
    "inactive-program-edits-read": ("Breath Flute", dict(breath, attack=50.0)),
    "inactive-program-1s-edits": ("Breath Flute", dict(breath, attack=50.0)),
    "inactive-program-edits-watched": ("Breath Flute", dict(breath, attack=50.0)),
    "inactive-program-edits-unread": ("Breath Flute", dict(breath, attack=50.0)),
    "inactive-program-edits-save": ("Breath Flute", dict(breath, attack=50.0)),
    "inactive-program-active-edits": ("Breath Flute", dict(breath, attack=50.0)),
    "inactive-edits-program": ("Breath Flute", dict(breath, cutoff=0.0)),
    "inactive-saved": ("Breath Flute", dict(breath, attack=50.0)),
}
# Ardour's own copy of a parameter (0..1) in the session, by its name there; for the offsets
# (-64..+63 in 127 steps) it is compared too.
offsets = {"cutoff": "Cutoff", "attack": "Attack"}
for path in sys.argv[1:]:
    session = path.split("/")[-2] + (" reopened" if path.endswith("/reopened.ardour") else "")
    order = re.sub(r"\d+$", "", path.split("/")[-2])
    text = open(path).read()
    chunk = re.search(r"<chunk>([^<]+)</chunk>", text)
    if chunk is None:
        print("SAVED %s: no plug-in state (Ardour stopped before saving it)" % session)
        continue
    raw = base64.b64decode(chunk.group(1)).decode("latin-1")
    values = {k: float(v) for k, v in re.findall(r'<PARAM id="([a-z_0-9]+)" value="([^"]+)"', raw)}
    name = re.search(r'presetName="([^"]*)"', raw).group(1)
    program, want = expected[order]
    wrong = ["%s %g (expected %g)" % (k, values.get(k, float("nan")), v)
             for k, v in want.items() if abs(values.get(k, float("nan")) - v) > 1e-3]
    if name != program:
        wrong.insert(0, "presetName %s (expected %s)" % (name, program))
    for k, label in offsets.items():
        copy = re.search(r'<Controllable name="%s" [^>]*value="([^"]+)"' % label, text)
        if k in want and copy is not None:
            plain = float(copy.group(1)) * 127 - 64
            if abs(plain - want[k]) > 1e-2:
                wrong.append("Ardour's copy of %s %g (expected %g)" % (k, plain, want[k]))
    print("SAVED %s: %s%s" % (session, "holds" if not wrong else "WRONG: ", ", ".join(wrong)))
PY
