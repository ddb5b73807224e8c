#!/usr/bin/env bash
# Tries in Ardour 7 (Debian's `ardour` package, headless on its Dummy backend) what a user does
# with the plug-in: a preset loaded through Ardour and one parameter set straight after it, then
# a read of every parameter, a save and the session opened again. Prints one RESULT line per
# case (the value after the read and in the reopened session, "kept" or "LOST") and the values
# the saved plug-in state holds. Ardour is a tool for trying this; no test depends on it.
#
#   tools/ardour/edit-after-preset.sh PATH/TO/Morvane.vst3 [RUNS]
set -euo pipefail
bundle=$(cd "${1:?usage: edit-after-preset.sh PATH/TO/Morvane.vst3 [RUNS]}" && pwd)
runs=${2:-1}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/scratch-home.sh" "$bundle"

ardour7-lua "$here/edit-after-preset.lua" "$work/sessions" "$runs" 2>&1 | grep '^RESULT'

# The plug-in state each saved session holds (base64 of a VST3 preset around the state block).
python3 - "$work"/sessions/*/*.ardour <<'PY'
import base64, re, sys
for path in sys.argv[1:]:
    text = open(path).read()
    raw = base64.b64decode(re.search(r"<chunk>([^<]+)</chunk>", text).group(1)).decode("latin-1")
    values = dict(re.findall(r'<PARAM id="(cutoff|rev_type)" value="([^"]+)"', raw))
    name = re.search(r'presetName="([^"]*)"', raw).group(1)
    print("SAVED %s: presetName %s, cutoff %s, rev_type %s"
          % (path.split("/")[-2], name, values.get("cutoff"), values.get("rev_type")))
PY
