#!/usr/bin/env bash
# Builds the Debian package build/package/lumora_<version>_amd64.deb and checks it: installs what is
# missing, builds the two programs (release) with their manual pages, packs them
# with CPack, and runs lintian, appstreamcli and desktop-file-validate on the package.
# Install it with: sudo apt install ./build/package/lumora_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
echo "==> Configuring build/package"
cmake --preset package
echo "==> Building lumora and lumora-cli with their manual pages"
cmake --build --preset package -j"$(nproc)"
echo "==> Packing"
rm -f build/package/lumora_*.deb
(cd build/package && cpack --config CPackConfig.cmake)
deb=$(ls build/package/lumora_*_amd64.deb)

echo "==> Checking $deb"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
lintian --fail-on error "$deb"
echo "Built and checked: $deb"
