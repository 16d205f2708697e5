#!/usr/bin/env bash
# Acceptance check on the cursor themes of Debian's cursor-theme packages: every theme previews and
# imports (each within 300 MB of peak memory), and the import applied again gives libXcursor the
# original images of every name at every nominal size (compare_themes.py).
# The packages are downloaded with apt-get download and unpacked into a work folder; nothing is
# installed. Needs the command-line tool built (scripts/build.sh).
# Usage: tools/theme-acceptance/run.sh [BUILD_FOLDER]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
cli=$PWD/${1:-build}/src/cli/tamsi-cursors-cli
compare=$PWD/tools/theme-acceptance/compare_themes.py
packages=(adwaita-icon-theme bibata-cursor-theme breeze-cursor-theme chameleon-cursor-theme comixcursors-lefthanded
  comixcursors-lefthanded-opaque comixcursors-righthanded comixcursors-righthanded-opaque crystalcursors dmz-cursor-theme
  oxygencursors xcursor-themes yaru-theme-icon mate-icon-theme mate-themes obsidian-icon-theme)
work=$(mktemp -d /tmp/tamsi-theme-acceptance-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/debs" "$work/root" "$work/home"
(cd "$work/debs" && apt-get download "${packages[@]}" >/dev/null 2>&1)
for deb in "$work"/debs/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
icons=$work/root/usr/share/icons

# A private session: the library, the generated themes and the desktop settings stay in the work folder.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_DIRS=$work/root/usr/share GSETTINGS_BACKEND=keyfile GSETTINGS_SCHEMA_DIR=/usr/share/glib-2.0/schemas
export XCURSOR_PATH=$XDG_DATA_HOME/icons:$icons
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_DATA_HOME/icons"

themes=0 roles=0 failed=0 names=0 loads=0 peak=0
for folder in "$icons"/*/; do
  theme=$(basename "$folder")
  [ -d "$folder/cursors" ] || continue
  themes=$((themes + 1))
  if ! "$cli" invoke cursor_theme_previews "{\"themeId\":\"$theme\"}" >"$work/previews.json" 2>"$work/error"; then
    echo "$theme: previews failed: $(cat "$work/error")"; failed=$((failed + 1)); continue
  fi
  if ! /usr/bin/time -f %M -o "$work/rss" "$cli" import "$folder" >"$work/import" 2>"$work/error"; then
    echo "$theme: import failed: $(cat "$work/error")"; failed=$((failed + 1)); continue
  fi
  rss=$(tail -n 1 "$work/rss")
  [ "$rss" -gt "$peak" ] && peak=$rss
  if [ "$rss" -ge $((300 * 1024)) ]; then
    echo "$theme: the import's peak memory was $((rss / 1024)) MiB"; failed=$((failed + 1)); continue
  fi
  id=$(sed -n 's/.* as \(.*\) (.*/\1/p' "$work/import" | head -n 1)
  roles=$((roles + $(python3 -c 'import json,sys; print(len(next(p for p in json.load(open(sys.argv[1]))["packs"] if p["id"] == sys.argv[2])["roles"]))' \
    "$XDG_DATA_HOME/com.qorv.tamsi-cursors/user-cursors.json" "$id")))
  if ! "$cli" invoke apply_cursor_pack "{\"packId\":\"$id\"}" >/dev/null 2>"$work/error"; then
    echo "$theme: apply failed: $(cat "$work/error")"; failed=$((failed + 1)); continue
  fi
  generated=$(sed -n 's/^Inherits=//p' "$HOME/.icons/default/index.theme")
  if ! result=$(python3 "$compare" "$theme" "$generated" "$icons"); then
    echo "$result"; failed=$((failed + 1)); continue
  fi
  read -r theme_names theme_loads <<<"$result"
  names=$((names + theme_names)) loads=$((loads + theme_loads))
done
echo "packages: ${packages[*]}"
echo "themes: $themes, failed: $failed, roles imported: $roles, names compared: $names, loads compared: $loads, largest import peak: $((peak / 1024)) MiB"
[ "$failed" -eq 0 ]
