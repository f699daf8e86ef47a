#!/usr/bin/env bash
# Builds the Debian package build/release/lumora_<version>_amd64.deb and checks it: installs what is
# missing, builds the two programs in the release build (so that after scripts/run.sh only the manual
# pages are new), packs them with CPack and runs appstreamcli, desktop-file-validate and lintian on it.
# Install it with: sudo apt install ./build/release/lumora_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
scripts/forget-make-builds.sh
echo "==> Configuring build/release with the manual pages"
cmake --preset package
echo "==> Building lumora and lumora-cli with their manual pages"
cmake --build --preset package -j"$(nproc)" --target lumora lumora-cli lumora_man_pages lumora_changelog
echo "==> Packing"
rm -f build/release/lumora_*.deb
(cd build/release && cpack --config CPackConfig.cmake)
deb=$(ls build/release/lumora_*_amd64.deb)

echo "==> Checking $deb"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
lintian --fail-on error "$deb"
echo "Built and checked: $deb"
