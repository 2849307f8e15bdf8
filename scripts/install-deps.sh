#!/usr/bin/env bash
# Installs the Debian 12 packages Quorvel needs that are missing.
#   install-deps.sh          what building and playing need
#   install-deps.sh --test   also what the tests, sanitizers, fuzzing and the .NET peer need
#   install-deps.sh --web    what the web build and its browser test need (Emscripten,
#                            Chromium, a font subsetter, the font)
set -euo pipefail

pkgs=(g++ cmake ninja-build make pkg-config
      libsdl2-dev libepoxy-dev libgl1-mesa-dri libegl1 libopenal-dev libbullet-dev libsqlite3-dev
      libstb-dev libfreetype-dev libcurl4-openssl-dev libnotify-dev fonts-wqy-microhei
      libgtest-dev libgmock-dev libbenchmark-dev)
case "${1:-}" in
    --test) pkgs+=(clang libclang-rt-14-dev xvfb xauth mono-mcs mono-runtime) ;;
    --web) pkgs=(cmake ninja-build make pkg-config dpkg-dev debian-archive-keyring xz-utils
                 emscripten nodejs chromium python3 python3-fonttools tcl gcc fonts-wqy-microhei libstb-dev) ;;
esac

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
