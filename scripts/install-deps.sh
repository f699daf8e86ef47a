#!/usr/bin/env bash
# Installs the Debian 12 packages Lumora needs:
#   scripts/install-deps.sh            to build, run and test the programs
#   scripts/install-deps.sh --package  and to build and check the Debian package as well
# Prints nothing and changes nothing when every package is present. As root it installs them, as
# another user through sudo; without sudo it says what to install and how, and fails.
set -euo pipefail

packages=(
  qt6-base-dev qt6-image-formats-plugins qt6-svg-dev
  libgsf-1-dev libgif-dev libjpeg-dev libpng-dev libtiff-dev libglm-dev libtbb-dev libcli11-dev
  libgtest-dev libbenchmark-dev
  cmake ninja-build g++ pkg-config
  xvfb xauth
)
if [ "${1:-}" = --package ]; then
  # dpkg-shlibdeps finds the libraries' packages; help2man writes the manual pages from --help.
  packages+=(dpkg-dev file help2man lintian appstream desktop-file-utils)
fi

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  cat >&2 <<TEXT
These Debian packages are missing, and installing them needs root (there is no sudo here):
  ${missing[*]}
Install them as root, then run this again:
  su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'
TEXT
  exit 1
fi
echo "Installing ${#missing[@]} Debian packages with what they need: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
