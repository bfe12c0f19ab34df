#!/usr/bin/env bash
# Builds the .deb from an already built tree (twice: it must be the same bytes each
# time), has lintian check it, installs it with apt-get, starts the program the way
# a desktop would (the desktop entry's Exec command) on a virtual X server, checks
# that the main window comes up and that the launcher laid out the user's folder
# without touching a settings.ini already there, then removes the package.
#   scripts/package-test.sh [BUILD_DIR]      (default build/; needs root or sudo -n)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build}" && pwd)

if [ "${MOXU_INSIDE_DESKTOP:-}" = 1 ] && [ "${MOXU_PACKAGE_STAGE:-}" = start ]; then
    # Second stage, inside scripts/with-desktop.sh (fresh XDG_DATA_HOME, X and D-Bus).
    out=$build/package-test
    entry=/usr/share/applications/moxuai.desktop
    exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n1)
    # Field codes (%U, %f, ...) stand for files the desktop hands over; there are none here.
    read -r -a command <<<"${exec_line//%[a-zA-Z]/}"
    [ ${#command[@]} -gt 0 ] || { echo "no Exec line in $entry" >&2; exit 1; }
    folder=$XDG_DATA_HOME/moxuai
    mkdir -p "$folder"
    # A closed loopback port: the version check fails quietly and no traffic leaves.
    printf 'base_url="https://127.0.0.1:9"\n' >"$folder/settings.ini"
    cp "$folder/settings.ini" "$out/settings.before"

    "${command[@]}" >"$out/program.log" 2>&1 &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
    window=""
    for _ in $(seq 1 300); do # up to 60 s on a loaded machine
        window=$(xwininfo -root -tree 2>/dev/null | awk '/"moxuai" "moxuai"/ && / 1208x799/ { print $1; exit }')
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "the program ended early:" >&2; cat "$out/program.log" >&2; exit 1; }
        sleep 0.2
    done
    [ -n "$window" ] || { echo "no 1208x799 main window within 60 s" >&2; cat "$out/program.log" >&2; exit 1; }
    # Mapped is not yet painted: take pictures until one shows more than a single colour.
    painted=""
    for _ in $(seq 1 100); do # up to 20 s
        import -window "$window" "$out/window.png"
        spread=$(convert "$out/window.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)
        if awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }'; then painted=1; break; fi
        sleep 0.2
    done
    [ -n "$painted" ] || { echo "the window stayed blank (spread $spread)" >&2; exit 1; }

    failures=0
    check() { # message, command...
        local what=$1; shift
        if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
    }
    check "the launcher kept settings.ini" cmp -s "$out/settings.before" "$folder/settings.ini"
    check "icons/ links to the installed pictures" test "$(readlink "$folder/icons")" = /usr/share/moxuai/icons
    check "info/ exists for the failure log" test -d "$folder/info"
    check "the program runs in the user's folder" test "$(readlink "/proc/$pid/cwd")" = "$folder"
    echo "screenshot: $out/window.png"
    exit "$failures"
fi

mkdir -p "$build/package-test"
make_package() {
    rm -f "$build"/moxuai_*.deb
    (cd "$build" && cpack -G DEB >"$build/package-test/cpack.log" 2>&1) ||
        { cat "$build/package-test/cpack.log" >&2; exit 1; }
    deb=$(ls "$build"/moxuai_*.deb)
}
make_package
cp "$deb" "$build/package-test/first.deb"
make_package
cmp -s "$deb" "$build/package-test/first.deb" ||
    { echo "the package differs when built twice from the same tree: $deb" >&2; exit 1; }
echo "package: $deb"
# Overrides, each with the reason the tag does not apply, go to the package's
# usr/share/lintian/overrides/moxuai; there are none.
lintian --fail-on error,warning "$deb" >"$build/package-test/lintian.log" 2>&1 ||
    { echo "lintian rejects the package:" >&2; grep -v '^running with root' "$build/package-test/lintian.log" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo=(sudo -n)
else
    echo "package install test skipped: installing a package needs root or passwordless sudo"
    exit 0
fi
if dpkg-query -W -f='${Status}' moxuai 2>/dev/null | grep -q "install ok installed"; then
    echo "package install test skipped: a moxuai package is installed already and is left as it is"
    exit 0
fi

remove() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y -qq moxuai >/dev/null || true; }
trap remove EXIT
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$deb" >/dev/null

MOXU_PACKAGE_STAGE=start scripts/with-desktop.sh "$root/scripts/package-test.sh" "$build"

remove
trap - EXIT
left=$(dpkg -L moxuai 2>/dev/null || true)
[ -z "$left" ] && [ ! -e /usr/bin/moxuai ] || { echo "the package was not removed" >&2; exit 1; }
echo "package test passed: installed, started from its desktop entry, removed"
