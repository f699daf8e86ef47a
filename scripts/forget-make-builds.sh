#!/usr/bin/env bash
# Removes the build folders that earlier versions configured for make: CMake cannot turn a folder over to
# Ninja, so they are built afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
for cache in build/*/CMakeCache.txt; do
  if [ -f "$cache" ] && grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles$' "$cache"; then
    echo "Removing $(dirname "$cache"), configured for make by an earlier version: it is built again with Ninja"
    rm -rf "$(dirname "$cache")"
  fi
done
