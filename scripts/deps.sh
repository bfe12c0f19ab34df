#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need.
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev
    libcurl4-openssl-dev nlohmann-json3-dev qtkeychain-qt5-dev libuchardet-dev libicu-dev libzip-dev
    libpoco-dev libssl-dev openssl libbenchmark-dev
    xvfb xauth x11-utils dbus dbus-x11 gnome-keyring fonts-noto-cjk fonts-droid-fallback imagemagick python3
    poppler-utils
    g++-mingw-w64-x86-64-posix help2man lintian
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
