#!/usr/bin/env bash
# Installs the Debian 12 packages Lumora builds, tests and runs with.
# Idempotent: prints nothing and changes nothing when every package is present.
set -euo pipefail

packages=(
  qt6-base-dev qt6-image-formats-plugins qt6-svg-dev
  libgsf-1-dev libgif-dev libjpeg-dev libpng-dev libtiff-dev libglm-dev libtbb-dev libcli11-dev
  libgtest-dev libbenchmark-dev
  cmake make g++ pkg-config
  xvfb xauth
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
