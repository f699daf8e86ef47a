#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the desktop program with the
# sample photograph open. Without a display it says so and carves the sample photograph on the command
# line instead: G-code, project and a picture of the carved preview go to out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/bin/lumora tests/data/astronaut.png "$@"
fi
echo "No display to show the window on: carving the sample photograph on the command line instead." >&2
mkdir -p out
exec build/release/bin/lumora-cli carve tests/data/astronaut.png -o out/astronaut.ngc \
  --project out/astronaut.lmr --preview out/astronaut.png \
  --post "LinuxCNC (mm)" --units mm --width 200 --thickness 19 --vbit 60:12.7 --depth 3 "$@"
