# Sourced by crash_harness.sh with KILL_LIBRARY: apply, set size, a second apply and restore, each
# killed at every one of its steps that change a file in turn (kill_at_step.cpp counts them), in a
# private home where GNOME (gsettings on its keyfile backend), XFCE, Plasma and the X resources
# all hold a cursor theme and size, GTK 3's settings.ini a theme, labwc's environment a size (and no
# final line end), and ~/.icons/default is a link. After every kill the killed
# command run again succeeds, and restore gives back every setting and file exactly, with nothing
# of this program's left behind.
settings=$work/settings
template=$settings/template
tools=$settings/tools
export TAMSI_TRIAL=$settings/trial
mkdir -p "$tools" "$TAMSI_TRIAL/home" "$TAMSI_TRIAL/store"
export HOME=$TAMSI_TRIAL/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config
export PATH=$tools:/usr/bin:/bin GSETTINGS_BACKEND=keyfile DISPLAY=:trial
unset XDG_DATA_DIRS XCURSOR_PATH XCURSOR_THEME XCURSOR_SIZE DBUS_SESSION_BUS_ADDRESS
# The preloaded library must not trip the sanitizers' check that their runtime is loaded first.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

# Stand-in desktop tools that keep their values under the trial folder, copied with it.
cat >"$tools/xfconf-query" <<'TOOL'
#!/bin/sh
for last; do case "$previous" in -p) property=$last;; esac; previous=$last; done
value="$TAMSI_TRIAL/store/xfconf$(echo "$property" | tr / _)"
case "$*" in
  *' -s '*) printf '%s' "$last" > "$value";;
  *' -r') rm -f "$value";;
  *) if [ -f "$value" ]; then cat "$value"; echo; else echo "Property \"$property\" does not exist on channel" >&2; exit 1; fi;;
esac
TOOL
# Plasma's tool writes its theme into kcminputrc, as the real one does.
cat >"$tools/plasma-apply-cursortheme" <<'TOOL'
#!/bin/sh
file="$XDG_CONFIG_HOME/kcminputrc"
mkdir -p "$XDG_CONFIG_HOME"; [ -f "$file" ] || : > "$file"
awk -v theme="$1" '
  { line = $0; sub(/\r$/, "", line) }
  line ~ /^\[/ { if (mouse && !done) { print "cursorTheme=" theme; done = 1 } mouse = line == "[Mouse]"; print; next }
  mouse && line ~ /^cursorTheme=/ { if (!done) print "cursorTheme=" theme; done = 1; next }
  { print }
  END { if (mouse && !done) { print "cursorTheme=" theme; done = 1 } if (!done) { print "[Mouse]"; print "cursorTheme=" theme } }
' "$file" > "$file.new" && mv "$file.new" "$file"
TOOL
cat >"$tools/xrdb" <<'TOOL'
#!/bin/sh
resources="$TAMSI_TRIAL/store/xrdb"
normal() { sed 's/^\([^:]*\):[[:space:]]*/\1:\t/' "$1"; }
case "$1 $2" in
  '-query ') cat "$resources" 2>/dev/null;;
  '-nocpp -merge') normal "$3" > "$resources.new"; cut -d: -f1 "$3" | while read name; do grep -v "^$name:" "$resources" > "$resources.tmp"; mv "$resources.tmp" "$resources"; done
     cat "$resources.new" >> "$resources"; rm "$resources.new";;
  '-nocpp -load') normal "$3" > "$resources";;
  *) exit 2;;
esac
TOOL
chmod +x "$tools"/*

# The user's settings before this program is first used.
gsettings set org.gnome.desktop.interface cursor-theme 'Bibata'
gsettings set org.gnome.desktop.interface cursor-size 40
printf 'Bibata-xfce' >"$TAMSI_TRIAL/store/xfconf_Gtk_CursorThemeName"
printf '40' >"$TAMSI_TRIAL/store/xfconf_Gtk_CursorThemeSize"
printf 'Xcursor.size:\t40\n' >"$TAMSI_TRIAL/store/xrdb"
printf '[General]\nfoo=1\n\n[Mouse]\ncursorSize=40\ncursorSize=42\n\n[Mouse]\n' >"$XDG_CONFIG_HOME/kcminputrc"
printf '! mine\nXft.dpi: 96\nXcursor.size: 40\n' >"$HOME/.Xresources"
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-theme-name=Adwaita\ngtk-cursor-theme-name=Bibata\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
mkdir -p "$XDG_CONFIG_HOME/labwc"
printf 'XKB_DEFAULT_LAYOUT=se\nXCURSOR_SIZE=40' >"$XDG_CONFIG_HOME/labwc/environment"
mkdir -p "$HOME/.icons"
ln -s /usr/share/icons/Adwaita "$HOME/.icons/default"
pack_ids=()
for source in capitaine pxga; do
  mkdir -p "$settings/import-$source"
  cp -r "$packs/$source" "$settings/import-$source/"
  imported=$("$cli" import "$settings/import-$source")
  pack_ids+=("$(sed -n 's/.* as \(.*\) (.*/\1/p' <<<"$imported" | head -n 1)")
done

snapshot() {
  gsettings get org.gnome.desktop.interface cursor-theme
  gsettings get org.gnome.desktop.interface cursor-size
  for file in "$TAMSI_TRIAL"/store/* "$XDG_CONFIG_HOME/kcminputrc" "$XDG_CONFIG_HOME/gtk-3.0/settings.ini" "$XDG_CONFIG_HOME/labwc/environment" "$HOME/.Xresources"; do
    printf '== %s\n' "${file#"$TAMSI_TRIAL"/}"
    cat "$file" 2>/dev/null || echo '(nothing)'
    printf '<end>\n'
  done
  # Every file and link in the home folder, but the library and GNOME's keyfile (read above); the
  # folder of generated themes may stay, empty.
  find "$HOME" -mindepth 1 -path "$XDG_DATA_HOME/com.qorv.tamsi-cursors" -prune -o -path "$XDG_CONFIG_HOME/glib-2.0" -prune -o -printf '%P %y %l\n' \
    | grep -vx '.local/share/icons d ' | sort
  find "$XDG_DATA_HOME/com.qorv.tamsi-cursors" -maxdepth 1 \( -name '*.tmp' -o -name 'cursor-size-resources-*' -o -name '*-backup.json' \) -printf 'app: %P\n'
}
snapshot >"$settings/initial"
mv "$TAMSI_TRIAL" "$template"

run_command() {
  case $1 in
  apply) "${@:2}" "$cli" invoke apply_cursor_pack "{\"packId\":\"${pack_ids[0]}\"}" ;;
  reapply) "${@:2}" "$cli" invoke apply_cursor_pack "{\"packId\":\"${pack_ids[1]}\"}" ;;
  size) "${@:2}" "$cli" invoke set_cursor_size "{\"size\":$trial_size}" ;;
  restore) "${@:2}" "$cli" invoke restore_windows_default_cursors ;;
  esac
}
fresh_trial() {
  rm -rf "$TAMSI_TRIAL"
  cp -a "$1" "$TAMSI_TRIAL"
}

# A size that the first pack's arrow has.
fresh_trial "$template"
run_command apply >/dev/null
trial_size=$("$cli" invoke get_cursor_size | jq '.sizes[0]')

declare -A before_command=([apply]="" [size]="apply" [reapply]="apply size" [restore]="apply size")
for command in apply size reapply restore; do
  # The commands before this one run once, and each trial starts from their result.
  fresh_trial "$template"
  for earlier in ${before_command[$command]}; do
    run_command "$earlier" >/dev/null || { echo "FAIL: $earlier before $command" >&2; failures=$((failures + 1)); }
  done
  rm -rf "$settings/prepared"
  mv "$TAMSI_TRIAL" "$settings/prepared"
  step=0
  while :; do
    step=$((step + 1))
    # After the kill, either the same command again and then restore, or restore at once.
    for next in again restore; do
      fresh_trial "$settings/prepared"
      status=0
      run_command "$command" env TAMSI_KILL_AT=$step LD_PRELOAD="$kill_library" >/dev/null 2>&1 || status=$?
      when="$command killed at step $step, then $next"
      if ((status == 137)) && [[ $next == again ]] && ! output=$(run_command "$command" 2>&1); then
        echo "FAIL ($when): $command run again failed: $output" >&2
        failures=$((failures + 1))
      elif ((status != 0 && status != 137)); then
        echo "FAIL: $command failed with status $status without a kill" >&2
        failures=$((failures + 1))
      fi
      if ! output=$(run_command restore 2>&1); then
        echo "FAIL ($when): restore failed: $output" >&2
        failures=$((failures + 1))
      fi
      if ! difference=$(diff "$settings/initial" <(snapshot)); then
        echo "FAIL ($when): restore did not give back the user's settings:" >&2
        echo "$difference" >&2
        failures=$((failures + 1))
      fi
      # A run that was not killed has no second way to go on.
      ((status == 137)) || break
    done
    ((status == 137)) || break
  done
  echo "settings crash trials: $command killed at each of its $((step - 1)) steps"
  ((step > 1)) || { echo "FAIL: $command was never killed" >&2; failures=$((failures + 1)); }
done
