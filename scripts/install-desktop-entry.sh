#!/usr/bin/env bash
# Adds Lumora to the current user's desktop: the menu entry, the icon, and the project type (*.lmr),
# so that a double-click on a project opens it. Uses the program built by scripts/run.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$root/build/release/bin/lumora"
[ -x "$program" ] || { echo "Build Lumora first: scripts/run.sh" >&2; exit 1; }
share="${XDG_DATA_HOME:-$HOME/.local/share}"

mkdir -p "$share/applications" "$share/mime/packages" "$share/icons/hicolor/scalable/apps"
sed "s|^Exec=lumora |Exec=\"$program\" |" "$root/packaging/linux/lumora.desktop" > "$share/applications/lumora.desktop"
cp "$root/packaging/linux/lumora-project.xml" "$share/mime/packages/lumora-project.xml"
cp "$root/src/ui/resources/lumora.svg" "$share/icons/hicolor/scalable/apps/lumora.svg"

command -v update-mime-database >/dev/null && update-mime-database "$share/mime"
command -v update-desktop-database >/dev/null && update-desktop-database "$share/applications"
echo "Lumora is in the applications menu; Lumora projects (.lmr) open in it."
