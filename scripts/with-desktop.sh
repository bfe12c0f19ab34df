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
# An empty line on stdin unlocks (and creates) the login collection. The daemon stays
# in the foreground so that its process id is known: only this one is ended afterwards,
# never a neighbour's run or the developer's own desktop session.
printf '\n' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring_pid=$!
export GNOME_KEYRING_CONTROL="$XDG_RUNTIME_DIR/keyring"
# It owns the secrets name on this private bus once it is ready; the tests wait for that.
for _ in $(seq 300); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
    kill -0 "$keyring_pid" 2>/dev/null || break
    sleep 0.1
done
status=0
"$@" || status=$?
kill "$keyring_pid" 2>/dev/null || true
wait "$keyring_pid" 2>/dev/null || true
rm -rf "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
exit $status
