#!/usr/bin/env bash
# Installs what is missing, builds the two programs (release configuration) and starts the desktop
# program with the sample photograph open. Without a display it says so and carves the sample photograph
# on the command line instead: G-code, project and a picture of the carved preview go to out/.
# Each phase says what it does; its output is shown and kept in build/logs/, named when the phase fails.
set -euo pipefail
cd "$(dirname "$0")/.."
logs=build/logs
mkdir -p "$logs"

# phase TITLE LOG COMMAND...: runs the command with its output shown and kept in build/logs/LOG.
phase() {
  local title=$1 log=$logs/$2 started=$SECONDS
  shift 2
  echo "==> $title"
  if ! "$@" 2>&1 | tee "$log"; then
    echo "scripts/run.sh: $title failed. Its log: $log" >&2
    exit 1
  fi
  echo "    done in $((SECONDS - started)) s"
}

phase "Installing the Debian packages Lumora needs (only those missing)" packages.log scripts/install-deps.sh
scripts/forget-make-builds.sh
phase "Configuring the release build in build/release" configure.log cmake --preset release
phase "Building lumora and lumora-cli (a first build takes about 4 minutes on 2 cores)" build.log \
  cmake --build --preset release -j"$(nproc)" --target lumora lumora-cli

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "==> Starting the desktop program with the sample photograph"
  exec build/release/bin/lumora tests/data/astronaut.png "$@"
fi
echo "==> No display to show the window on: carving the sample photograph on the command line into out/"
mkdir -p out
exec build/release/bin/lumora-cli carve tests/data/astronaut.png -o out/astronaut.ngc \
  --project out/astronaut.lmr --preview out/astronaut.png \
  --post "LinuxCNC (mm)" --units mm --width 200 --thickness 19 --vbit 60:12.7 --depth 3 "$@"
