#!/usr/bin/env bash
# Installs the converter's desktop entry for the user running it: the program opens the files
# the desktop hands it (a running program takes them over) and is offered for video DVDs.
#   install-desktop-entry.sh <program path>
# The entry goes to $XDG_DATA_HOME/applications (default ~/.local/share/applications). Nothing is
# written when the entry is already the same; failures only print a note (setup goes on).
set -uo pipefail

program="${1:?program path}"
here="$(cd "$(dirname "$0")" && pwd)"
data_home="${XDG_DATA_HOME:-${HOME:-}/.local/share}"
if [ -z "$data_home" ] || [ "$data_home" = "/.local/share" ]; then
  echo "desktop entry: no home folder, not installed"
  exit 0
fi
target_dir="$data_home/applications"
target="$target_dir/qevaline-mobile.desktop"

# Exec: the program as one quoted argument; inside the quotes ", `, $ and \ are escaped, and a
# literal % is doubled (the desktop entry rules). TryExec takes the path as it is.
quoted="$program"
quoted="${quoted//\\/\\\\\\\\}"
quoted="${quoted//\"/\\\\\"}"
quoted="${quoted//\`/\\\\\`}"
quoted="${quoted//\$/\\\\\$}"
quoted="${quoted//%/%%}"
exec_value="\"$quoted\""

tmp="$(mktemp)" || { echo "desktop entry: no temporary file, not installed"; exit 0; }
trap 'rm -f "$tmp"' EXIT
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    Exec=*) printf 'Exec=%s %%F\n' "$exec_value" ;;
    TryExec=*) printf 'TryExec=%s\n' "$program" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < "$here/qevaline-mobile.desktop.in" > "$tmp"

if [ -f "$target" ] && cmp -s "$tmp" "$target"; then
  exit 0
fi
if ! mkdir -p "$target_dir" 2>/dev/null || ! cp "$tmp" "$target" 2>/dev/null; then
  echo "desktop entry: $target could not be written, not installed"
  exit 0
fi
chmod 0644 "$target" 2>/dev/null || true
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$target_dir" 2>/dev/null || true
fi
echo "desktop entry: installed $target"
