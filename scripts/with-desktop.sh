#!/usr/bin/env bash
# Runs a command with what the GUI and keyring tests need: a virtual X server,
# a private D-Bus session and an unlocked gnome-keyring with a fresh data folder.
set -euo pipefail
if [ "${MOXU_INSIDE_DESKTOP:-}" != 1 ]; then
    export MOXU_INSIDE_DESKTOP=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
fi
# No GLX: nothing here draws with OpenGL, and Mesa's driver leaves an allocation
# behind after it is unloaded that LeakSanitizer cannot attribute.
export QT_XCB_GL_INTEGRATION=none
XDG_DATA_HOME=$(mktemp -d)
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_DATA_HOME XDG_RUNTIME_DIR
# An empty line on stdin unlocks (and creates) the login collection.
eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL
status=0
"$@" || status=$?
pkill -u "$(id -u)" -f "gnome-keyring-daemon --unlock" 2>/dev/null || true
rm -rf "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
exit $status
