#!/usr/bin/env bash
# The launcher against a stand-in install (bin/, lib/moxuai/, share/moxuai/icons/) whose
# "program" reports its working directory and arguments.
#   test_launcher.sh packaging/moxuai.sh
set -uo pipefail
launcher=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
mkdir -p "$prefix/bin" "$prefix/lib/moxuai" "$prefix/share/moxuai/icons"
cp "$launcher" "$prefix/bin/moxuai"
cat >"$prefix/lib/moxuai/moxuai" <<'PROGRAM'
#!/bin/sh
echo "cwd=$(pwd -P) args=$*"
PROGRAM
chmod +x "$prefix/bin/moxuai" "$prefix/lib/moxuai/moxuai"

failures=0
expect() { # message, command...
    local what=$1; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
start() { # XDG_DATA_HOME; runs the launcher through a link on the PATH, as a desktop would
    mkdir -p "$work/path"
    ln -sf "$prefix/bin/moxuai" "$work/path/moxuai"
    env -i HOME="$work/home" XDG_DATA_HOME="$1" PATH="$work/path:/usr/bin:/bin" moxuai --flag 2>&1
}

# A first start lays out a private folder and starts the program inside it.
data=$work/fresh
out=$(start "$data")
expect "the program runs in the user's folder with the arguments" \
    test "$out" = "cwd=$(cd "$data/moxuai" && pwd -P) args=--flag"
expect "the folder is the user's alone" test "$(stat -c %a "$data/moxuai")" = 700
expect "info/ is made" test -d "$data/moxuai/info"
expect "icons/ links to the install" test "$(readlink "$data/moxuai/icons")" = "$prefix/share/moxuai/icons"
expect "no settings.ini is written" test ! -e "$data/moxuai/settings.ini"

# What is there already stays as it is.
data=$work/kept
mkdir -p "$data/moxuai/icons"
printf 'base_url="https://127.0.0.1:9"\n' >"$data/moxuai/settings.ini"
printf 'own\n' >"$data/moxuai/icons/mine.png"
chmod 755 "$data/moxuai"
start "$data" >/dev/null
expect "settings.ini is kept" test "$(cat "$data/moxuai/settings.ini")" = 'base_url="https://127.0.0.1:9"'
expect "a folder of the user's own in place of icons/ is kept" test -f "$data/moxuai/icons/mine.png"
expect "an existing folder keeps its permissions" test "$(stat -c %a "$data/moxuai")" = 755

# A link left by an install that is gone is renewed.
data=$work/dangling
mkdir -p "$data/moxuai"
ln -s "$work/old-install/icons" "$data/moxuai/icons"
start "$data" >/dev/null
expect "a dangling icons/ link is renewed" test "$(readlink "$data/moxuai/icons")" = "$prefix/share/moxuai/icons"

# Without XDG_DATA_HOME the folder is under ~/.local/share.
out=$(env -i HOME="$work/home" PATH=/usr/bin:/bin "$prefix/bin/moxuai")
expect "the default folder is ~/.local/share/moxuai" \
    test "$out" = "cwd=$(cd "$work/home/.local/share/moxuai" && pwd -P) args="
exit "$failures"
