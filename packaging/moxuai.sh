#!/bin/sh
# Starts the program in the user's own folder: it reads and writes icons/, info/,
# userinfo.ini and settings.ini relative to its working directory, and the install
# itself is read-only. Nothing the user or the program wrote there is replaced.
set -eu
here=$(dirname "$(readlink -f "$0")")
prefix=$(dirname "$here")
program=$prefix/lib/moxuai/moxuai
icons=$prefix/share/moxuai/icons
data=${XDG_DATA_HOME:-${HOME:?}/.local/share}/moxuai

if [ ! -d "$data" ]; then
    mkdir -p "$data"
    chmod 700 "$data" # the failure log and the remembered user name are the user's own
fi
mkdir -p "$data/info"
# A link follows package upgrades; one left dangling by an older install is renewed,
# a folder of the user's own is left alone.
if [ -L "$data/icons" ] && [ ! -e "$data/icons" ]; then
    rm -f "$data/icons"
fi
if [ ! -e "$data/icons" ]; then
    ln -s "$icons" "$data/icons"
fi
cd "$data"
exec "$program" "$@"
