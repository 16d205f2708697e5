#!/usr/bin/env bash
# Builds the release tree and runs every benchmark, each with its peer comparison in the same run.
# Sections: the whole processes as a user starts them (hyperfine, medians, ratios against a peer
# measured in the same run), then the in-process Google Benchmark programs, then the window.
# Each section is one function below, called at the end; a new section is one more function.
# Run: bench/run.sh [SECTION...]   (sections: processes themes apply archives install programs window first_run windows; default: all)
# APPLY_PEER_CLI names an earlier build's tool for the apply section; BENCH_BASELINE_CLI adds
# another build's tool to the themes section.
# APPLY_PACK names the real pack the apply section applies (default capitaine).
# BENCH_RUNS sets hyperfine's runs per command (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

cli=$PWD/build/src/cli/tamsi-cursors-cli
cache_value() { sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt; }
real_packs=$(cache_value TAMSI_REAL_PACKS)
work=$(mktemp -d /tmp/tamsi-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# hyperfine over the given commands (the first is the peer); prints each median and its ratio to
# the peer's. Each command comes as a short name and the command itself.
# Usage: compare "title" [hyperfine options...] -- name command [name command...]
compare() {
  local title=$1
  shift
  local options=()
  while [[ $1 != -- ]]; do
    options+=("$1")
    shift
  done
  shift
  local commands=()
  while (($#)); do
    options+=(--command-name "$1")
    commands+=("$2")
    shift 2
  done
  hyperfine --style none --warmup 2 --runs "${BENCH_RUNS:-10}" --export-csv "$work/times.csv" "${options[@]}" "${commands[@]}" >/dev/null
  echo "-- $title (median wall time; ratio to the first line's)"
  # CSV columns: command,mean,stddev,median,user,system,min,max
  awk -F, 'NR == 1 { next }
    NR == 2 { peer = $4 }
    { printf "  %8.1f ms  %6.2fx   user %6.1f ms  sys %6.1f ms   %s\n", $4 * 1000, $4 / peer, $5 * 1000, $6 * 1000, $1 }' "$work/times.csv"
}

# Peak resident memory of one run of a command, in kilobytes (the largest of three runs).
peak_kilobytes() {
  local peak=0 kilobytes
  for _ in 1 2 3; do
    kilobytes=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)
    ((kilobytes > peak)) && peak=$kilobytes
  done
  echo "$peak"
}

processes() {
  echo "== whole processes"
  # The library: 1,000 packs × 17 roles made from the real cursor files, as import stores them.
  local data_home=$work/library
  build/bench/catalog/make_library "$data_home" 1000 "$real_packs"
  # The library goes to disk now, not while the processes below are timed.
  sync
  local catalog=$data_home/com.qorv.tamsi-cursors/user-cursors.json
  local bytes
  bytes=$(stat -c %s "$catalog")
  echo "catalog: $catalog, $((bytes / 1000000)) MB"
  export XDG_DATA_HOME=$data_home

  local peers=(cat "cat $catalog" list_cursor_packs "$cli invoke list_cursor_packs")
  command -v jq >/dev/null && peers+=("jq -c ." "jq -c . $catalog")
  command -v python3 >/dev/null && peers+=("python3 json load+dump" "python3 -c 'import json,sys; json.dump(json.load(open(sys.argv[1])), sys.stdout)' $catalog")
  compare "list_cursor_packs on 1,000 packs against reading the file" -- "${peers[@]}"

  local peak
  peak=$(peak_kilobytes "$cli" invoke list_cursor_packs)
  awk -v peak="$peak" -v bytes="$bytes" 'BEGIN { printf "-- list_cursor_packs peak memory: %.1f MB, %.2fx the file'"'"'s size\n", peak * 1024 / 1e6, peak * 1024 / bytes }'
  if command -v perf >/dev/null; then
    echo "-- list_cursor_packs, perf stat (one cold process)"
    perf stat -e task-clock,page-faults,context-switches "$cli" invoke list_cursor_packs 2>&1 >/dev/null | grep -E "task-clock|page-faults|context-switches|elapsed" || true
  fi
  unset XDG_DATA_HOME

  # Every real .cur file, decoded in one process each way; the output folders go before each run.
  find "$real_packs" -iname '*.cur' | sort >"$work/cursors.txt"
  echo "decode: $(wc -l <"$work/cursors.txt") .cur files"
  compare "decode of every .cur file in one process against icotool -x" \
    --prepare "sh -c 'rm -rf $work/icotool $work/decoded; mkdir $work/icotool'" -- \
    "icotool -x -o DIR" "xargs -d '\n' -a $work/cursors.txt icotool -x -o $work/icotool" \
    "decode --out DIR" "xargs -d '\n' -a $work/cursors.txt $cli decode --out $work/decoded"
  # What this section wrote goes to disk now, not during the next section's measurements.
  sync
}

# The Windows build's decode under Wine, beside the Linux build's and icotool's in the same run,
# and Wine's start-up alone (the .exe printing its version), which every Windows run pays here.
windows() {
  echo "== the Windows program under Wine"
  bash scripts/build.sh build-windows -DCMAKE_TOOLCHAIN_FILE=packaging/mingw-w64-toolchain.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  local exe=$PWD/build-windows/src/cli/tamsi-cursors-cli.exe
  export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
  mkdir -p "$WINEPREFIX"
  # One server for every run, so no run waits for the one before to linger and go.
  wineserver -p 2>/dev/null || true
  wineboot --init >/dev/null 2>&1 </dev/null
  find "$real_packs" -iname '*.cur' | sort >"$work/cursors.txt"
  # The same files as the .exe names them: Wine's Z: drive is the host's root.
  sed 's|/|\\|g; s|^|Z:|' "$work/cursors.txt" >"$work/cursors-windows.txt"
  local decoded_windows="Z:${work//\//\\}\\decoded-windows"
  echo "decode: $(wc -l <"$work/cursors.txt") .cur files"
  compare "decode of every .cur file in one process: icotool -x, the Linux build, the .exe under Wine" \
    --prepare "sh -c 'rm -rf $work/icotool $work/decoded $work/decoded-windows; mkdir $work/icotool'" -- \
    "icotool -x -o DIR" "xargs -d '\n' -a $work/cursors.txt icotool -x -o $work/icotool" \
    "decode --out DIR" "xargs -d '\n' -a $work/cursors.txt $cli decode --out $work/decoded" \
    "decode.exe --out DIR (Wine)" "xargs -d '\n' -a $work/cursors-windows.txt wine $exe decode --out '$decoded_windows'" \
    "Wine start-up: .exe --version" "wine $exe --version"
  wineserver -k || true
  unset WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
}

themes() {
  echo "== installed cursor themes"
  # 200 cursor themes (an index.theme and a few cursor files each) and 50 icon themes without
  # cursors, as the system's icons folder; the user's icons folders exist and are empty. The
  # settings are a private gsettings keyfile, so nothing reads or changes the machine's own.
  local tree=$work/themes
  mkdir -p "$tree/home/.local/share/icons" "$tree/home/.icons" "$tree/home/.config"
  local i name
  for i in $(seq 1 250); do
    if ((i <= 200)); then
      name=$tree/share/icons/Cursors-$i
      mkdir -p "$name/cursors"
      printf '[Icon Theme]\nName=Cursors %s\nInherits=Adwaita\n' "$i" >"$name/index.theme"
      for cursor in left_ptr xterm watch hand2 crosshair; do printf 'Xcur' >"$name/cursors/$cursor"; done
    else
      name=$tree/share/icons/Icons-$i
      mkdir -p "$name/16x16/apps"
      printf '[Icon Theme]\nName=Icons %s\n' "$i" >"$name/index.theme"
    fi
  done
  sync
  local folders="$tree/home/.local/share/icons $tree/home/.icons $tree/share/icons"
  local peer=(find "find $folders -mindepth 2 -maxdepth 2 -name cursors -type d")
  # With GNOME's schemas installed, as on most desktops, the listing reads GNOME's cursor theme (in
  # this process, through GIO) to mark the active one; without them it reads only the files. A
  # desktop's own panel does both too, so find followed by one gsettings read is shown beside it.
  # BENCH_BASELINE_CLI names another build's command-line tool (an earlier commit's, say), timed
  # beside this one's in the same run.
  (
    export HOME=$tree/home XDG_DATA_HOME=$tree/home/.local/share XDG_CONFIG_HOME=$tree/home/.config \
      XDG_DATA_DIRS=$tree/share GSETTINGS_BACKEND=keyfile GSETTINGS_SCHEMA_DIR=/usr/share/glib-2.0/schemas
    local panel=() baseline=()
    command -v gsettings >/dev/null &&
      panel=("find + gsettings get" "sh -c '${peer[1]} >/dev/null; gsettings get org.gnome.desktop.interface cursor-theme'")
    [[ -n ${BENCH_BASELINE_CLI:-} ]] &&
      baseline=("baseline themes (GNOME's schemas)" "$BENCH_BASELINE_CLI themes" \
        "baseline themes (no desktop tool)" "env PATH=/nonexistent GSETTINGS_SCHEMA_DIR= $BENCH_BASELINE_CLI themes")
    compare "themes over 200 installed cursor themes against find over the same folders" -- "${peer[@]}" \
      "${panel[@]}" \
      "${baseline[@]}" \
      "themes (GNOME's schemas)" "$cli themes" \
      "themes (no GNOME schema)" "env PATH=/nonexistent GSETTINGS_SCHEMA_DIR= $cli themes"
  )
}

archives() {
  echo "== archive import: a .zip of every real pack"
  # Every real pack folder in one archive, as a user would download a bundle of them.
  local archive=$work/real-packs.zip
  (cd "$real_packs" && zip -qr "$archive" .)
  echo "archive: $(stat -c %s "$archive") bytes, $(unzip -Z1 "$archive" | wc -l) entries"
  # Each run imports into an empty library; the peer unpacks with unzip into a fresh folder first.
  export XDG_DATA_HOME=$work/archive-library
  compare "import of the .zip against unzip + import of the folder" \
    --prepare "rm -rf $work/archive-library $work/unzipped" -- \
    "unzip + import FOLDER" "sh -c 'unzip -q $archive -d $work/unzipped && $cli import $work/unzipped'" \
    "import ARCHIVE" "$cli import $archive"
  unset XDG_DATA_HOME
  sync
}

# Apply of a real pack (whole process, the first apply of a home: its backups are made) in a home
# where every place that keeps a cursor setting is present: GNOME's settings on a private keyfile,
# the toolkits' and compositors' files, the X resources, and stand-ins for the desktops' tools.
# Each run starts from the same home. APPLY_PEER_CLI names another build's tool (an earlier form of
# apply), measured in the same run; without it, a copy of the pack's files is the floor shown.
apply() {
  echo "== apply of a real pack with every setting place present"
  local tree=$work/apply home=$work/apply/home
  mkdir -p "$tree/tools" "$tree/pristine"
  local h=$tree/pristine
  mkdir -p "$h/.local/share" "$h/.icons" "$h/.config/gtk-3.0" "$h/.config/gtk-4.0" "$h/.config/lxqt" \
    "$h/.config/labwc" "$h/.config/environment.d" "$h/.config/xsettingsd" "$h/.config/niri"
  printf '[Settings]\ngtk-theme-name=Adwaita\ngtk-cursor-theme-name=Adwaita\ngtk-cursor-theme-size=24\n' >"$h/.config/gtk-3.0/settings.ini"
  cp "$h/.config/gtk-3.0/settings.ini" "$h/.config/gtk-4.0/settings.ini"
  printf 'gtk-theme-name="Adwaita"\ngtk-cursor-theme-name="Adwaita"\n' >"$h/.gtkrc-2.0"
  printf '[Mouse]\ncursor_theme=Adwaita\ncursor_size=24\n' >"$h/.config/lxqt/session.conf"
  printf '[input]\ncursor_theme=Adwaita\ncursor_size=24\n' >"$h/.config/wayfire.ini"
  printf 'XCURSOR_THEME=Adwaita\nXCURSOR_SIZE=24\n' >"$h/.config/labwc/environment"
  printf '[Mouse]\ncursorTheme=breeze_cursors\ncursorSize=24\n' >"$h/.config/kcminputrc"
  printf 'Gtk/CursorThemeName "Adwaita"\nGtk/CursorThemeSize 24\n' >"$h/.config/xsettingsd/xsettingsd.conf"
  printf 'cursor {\n    xcursor-theme "Adwaita"\n    xcursor-size 24\n}\n' >"$h/.config/niri/config.kdl"
  printf 'Xcursor.size: 24\n' >"$h/.Xresources"
  for tool in xfconf-query plasma-apply-cursortheme swaymsg riverctl xsettingsd; do
    printf '#!/bin/sh\nexit 0\n' >"$tree/tools/$tool"
    chmod +x "$tree/tools/$tool"
  done
  # Hyprland answers "ok" to a theme it takes; with it running, apply also writes the theme in
  # Hyprland's own format beside the Xcursor files.
  printf '#!/bin/sh\necho ok\n' >"$tree/tools/hyprctl"
  chmod +x "$tree/tools/hyprctl"
  local pack=$real_packs/${APPLY_PACK:-capitaine}
  XDG_DATA_HOME=$h/.local/share "$cli" import "$pack" >/dev/null
  local id
  id=$(XDG_DATA_HOME=$h/.local/share "$cli" list | cut -f1)
  (
    export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config \
      GSETTINGS_BACKEND=keyfile XDG_CURRENT_DESKTOP=GNOME SWAYSOCK=$tree/sway.sock HYPRLAND_INSTANCE_SIGNATURE=bench PATH=$tree/tools:$PATH
    unset DISPLAY WAYLAND_DISPLAY
    local commands=()
    if [[ -n ${APPLY_PEER_CLI:-} ]]; then
      commands+=("apply by $APPLY_PEER_CLI" "$APPLY_PEER_CLI apply $id")
    else
      commands+=("copy of the pack's files" "cp -r $pack $home/copied")
    fi
    commands+=("apply" "$cli apply $id")
    compare "apply of $(basename "$pack") into a home with every setting place" \
      --prepare "rm -rf $home && cp -a $tree/pristine $home" -- "${commands[@]}"
  )
}

programs() {
  for program in build/bench/*/*_bench; do
    echo "== $program"
    "$program"
  done
  echo "== argument decoding memory"
  local json=$work/args.json
  build/bench/catalog/args_memory "$json" >/dev/null
  build/bench/catalog/args_memory "$json"
  rm -f "$json"
  echo "== install memory"
  build/bench/remote/install_bench --write-arguments "$json"
  build/bench/remote/install_bench --peak-memory "$json"
  rm -f "$json"
}

# An 8 MiB package installed through `invoke`, its arguments (the bytes as the JSON array of
# integers a page sends, about 29 MB of text) read from standard input, each run into an empty
# library. The peers: reading the same text, and checking the package with sha256sum and unzip -t.
# INSTALL_PEER_CLI names another build's tool and INSTALL_PEER_ARGS its arguments file, measured in
# the same run (for a comparison with an earlier form of the arguments).
install() {
  echo "== install of an 8 MiB package through invoke"
  local json=$work/install-args.json data=$work/install-data
  build/bench/remote/install_bench --write-arguments "$json"
  local package=$work/install-package.zip
  build/bench/remote/install_bench --write-package "$package"
  echo "arguments: $(($(stat -c %s "$json") / 1000)) kB, package: $(($(stat -c %s "$package") / 1000)) kB"
  local commands=("cat the arguments" "cat $json"
    "sha256sum + unzip -t" "sha256sum $package && unzip -tq $package")
  if [[ -n ${INSTALL_PEER_CLI:-} ]]; then
    commands+=("install by $INSTALL_PEER_CLI" "XDG_DATA_HOME=$data $INSTALL_PEER_CLI invoke install_remote_cursor_pack - < ${INSTALL_PEER_ARGS:?}")
  fi
  commands+=("install_remote_cursor_pack with the JSON array" "XDG_DATA_HOME=$data $cli invoke install_remote_cursor_pack - < $json")
  compare "install_remote_cursor_pack through invoke (8 MiB)" --prepare "rm -rf $data" -- "${commands[@]}"
  rm -rf "$json" "$package" "$data"
}

window() {
  echo "== window: first frame, drag and window moves (DevTools)"
  # Read from the build folder before the step into ui/.
  local port
  port=$(cache_value TAMSI_TEST_CATALOG_PORT)
  (cd ui && TAMSI_SHELL_EXECUTABLE="$PWD/../build/src/shell/tamsi-cursors-e2e" \
    TAMSI_CLI_EXECUTABLE="$cli" \
    TAMSI_REAL_PACKS="$real_packs" \
    TAMSI_TEST_CATALOG_PORT="$port" \
    npm run --silent bench:window)
}

first_run() {
  echo "== first run: scripts/run.sh from the end of the build to the window shown"
  # Under a virtual display with a compositing manager when there is no display.
  local display=()
  [[ -n ${DISPLAY:-} ]] || display=(xvfb-run -a -s "-screen 0 1280x800x24")
  "${display[@]}" bash -c '
    xcompmgr >/dev/null 2>&1 & compositor=$!
    sleep 0.3
    bench/first_run.sh "$1/kept"
    hyperfine --style none --warmup 1 --runs "${BENCH_RUNS:-10}" --export-csv "$1/first-run.csv" \
      --command-name "demo packs kept from the run before" "bench/first_run.sh $1/kept" \
      --command-name "demo packs drawn from nothing (a fresh clone)" --prepare "rm -rf $1/fresh" "bench/first_run.sh $1/fresh" >/dev/null
    kill $compositor
  ' first-run "$work"
  echo "-- to the window (median wall time; ratio to the first line's)"
  awk -F, 'NR == 1 { next } NR == 2 { peer = $4 } { printf "  %8.1f ms  %6.2fx   %s\n", $4 * 1000, $4 / peer, $1 }' "$work/first-run.csv"
}

sections=("$@")
((${#sections[@]})) || sections=(processes themes apply archives install programs window first_run windows)
for index in "${!sections[@]}"; do
  # A section after another starts on a settled machine. Right after the minutes of full load of the
  # processes section, this 2-core VM started the window 100 to 300 ms later than 30 s on; a user's
  # machine is seldom that busy just before they open the program.
  ((index == 0)) || sleep 30
  "${sections[index]}"
done
