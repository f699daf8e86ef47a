#!/usr/bin/env bash
# Installs the build as a package does (prefix /usr into a staging folder through DESTDIR), far from the
# source and build trees, and runs the installed programs from there as a user would: found on the PATH,
# started from another folder, with a home folder of their own.
#   StagedInstallTest.sh BUILD_FOLDER PHOTO
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

DESTDIR="$stage/root" cmake --install "$build" --prefix /usr >/dev/null
usr=$stage/root/usr
for file in bin/lumora bin/lumora-cli share/lumora/PostP/LinuxCNC_mm.pp share/lumora/Textures/01_Wood/Oak.jpg \
            share/lumora/ToolDatabase/tools.tool_db share/lumora/Defaults/Lumora.default share/lumora/Help/index.htm \
            share/applications/example.quillon.Lumora.desktop share/mime/packages/lumora-project.xml \
            share/icons/hicolor/scalable/apps/lumora.svg share/metainfo/example.quillon.Lumora.metainfo.xml \
            share/doc/lumora/copyright; do
  [ -f "$usr/$file" ] || fail "/usr/$file is not installed"
done
[ ! -e "$usr/share/lumora/ToolDatabase/tools.txt" ] || fail "the tool list the database is built from is installed"

mkdir -p "$stage/home" "$stage/work"
cp "$2" "$stage/work/photo.png"
cd "$stage/work"
export HOME=$stage/home PATH=$usr/bin:$PATH
unset XDG_DATA_HOME XDG_CONFIG_HOME
user_data=$HOME/.local/share/Quillon/Lumora

# The command line finds the shipped post-processors, tools and materials, and carves.
lumora-cli posts | grep -q "LinuxCNC (mm)" || fail "lumora-cli does not list the installed post-processors"
lumora-cli tools | grep -qi "v-bit" || fail "lumora-cli does not list the installed tool database"
lumora-cli materials | grep -q "Oak" || fail "lumora-cli does not list the installed material pictures"
lumora-cli carve photo.png -o photo.ngc --post "LinuxCNC (mm)" --units mm --width 40 --thickness 19 \
  --vbit 60:6 --depth 1 --quiet || fail "lumora-cli carve failed"
grep -q "^G1" photo.ngc || fail "the G-code has no cutting move"
[ -f "$user_data/Defaults/Lumora.default" ] || fail "the user's own defaults file was not made from the installed one"

# The desktop program makes the user's own defaults file from the installed one when it starts.
rm -rf "$user_data"
QT_QPA_PLATFORM=offscreen timeout 60 lumora photo.png &
program=$!
for _ in $(seq 120); do
  [ -f "$user_data/Defaults/Lumora.default" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.5
done
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
[ -f "$user_data/Defaults/Lumora.default" ] || fail "lumora did not find its installed defaults file"
echo "The installed programs found their data in /usr/share/lumora."
