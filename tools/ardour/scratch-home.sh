# Sourced by the Ardour scripts: a scratch home with the bundle in its ~/.vst3, indexed by
# Ardour's scanner, so the user's own Ardour set-up is not touched. Sets `work` (removed on
# exit), HOME, MORVANE_PRESET_DIR and DISPLAY.
#   source scratch-home.sh PATH/TO/Morvane.vst3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home MORVANE_PRESET_DIR=$work/presets
# Nothing here needs a display. With DISPLAY unset the plug-in's framework would try :0, and an
# X server there that goes away (a test's Xvfb) would end Ardour; a display that does not exist
# leaves it without one.
export DISPLAY=:9999
mkdir -p "$HOME/.vst3" "$MORVANE_PRESET_DIR"
cp -r "$1" "$HOME/.vst3/"
# Ardour's plug-in index keeps the module's time in whole seconds and rescans a module newer
# than that; an older module time keeps the index valid.
find "$HOME/.vst3/Morvane.vst3" -exec touch -d '2 minutes ago' {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q \
    "$HOME/.vst3/Morvane.vst3"
