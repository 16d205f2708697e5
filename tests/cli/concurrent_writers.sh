#!/usr/bin/env bash
# Eight command-line processes change one library at the same moment, four importing folders and
# four installing packages, for a few rounds (the later ones replace what the earlier ones added).
# Every pack a process reports as added must be listed, the catalog must stay valid, and no process
# may report a failure for a pack that was in fact added.
# Usage: concurrent_writers.sh CLI REAL_PACKS_FOLDER [ROUNDS]
set -euo pipefail
cli=$1
packs=$2
rounds=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ $cli == *.exe ]]; then
  # The Windows tool under Wine, in the prefix that WINEPREFIX names: host paths given as Z: paths,
  # and the library in the prefix's roaming AppData folder, emptied first.
  run_cli() {
    local arguments=() argument
    for argument in "$@"; do
      [[ $argument == /* ]] && argument="Z:${argument//\//\\}"
      arguments+=("$argument")
    done
    wine "$cli" "${arguments[@]}"
  }
  data_home=$(echo "${WINEPREFIX:?}"/drive_c/users/*/AppData/Roaming)
  rm -rf "$data_home/com.qorv.tamsi-cursors"
  trap 'rm -rf "$work" "$data_home/com.qorv.tamsi-cursors"' EXIT
else
  run_cli() { "$cli" "$@"; }
  export XDG_DATA_HOME="$work/data"
  data_home=$XDG_DATA_HOME
fi
catalog="$data_home/com.qorv.tamsi-cursors/user-cursors.json"

import_sources=(capitaine pxga materia-light telegram)
package_sources=(capitaine materia-light telegram breeze)
for index in 0 1 2 3; do
  # Each import source at its own path, so its packs get ids of their own.
  mkdir -p "$work/import-$index"
  cp -r "$packs/${import_sources[$index]}" "$work/import-$index/"
  run_cli pack build "$packs/${package_sources[$index]}" --id "writer-$index" --name "Writer $index" --author Tester --out "$work/packages" >/dev/null
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for round in $(seq 1 "$rounds"); do
  pids=()
  for index in 0 1 2 3; do
    run_cli import "$work/import-$index" >"$work/import-$index.out" 2>"$work/import-$index.err" &
    pids+=($!)
    run_cli install "$work/packages/writer-$index.zip" "$work/packages/writer-$index.json" >"$work/install-$index.out" 2>"$work/install-$index.err" &
    pids+=($!)
  done
  statuses=()
  for pid in "${pids[@]}"; do
    if wait "$pid"; then statuses+=(0); else statuses+=($?); fi
  done

  if ! listed=$(run_cli invoke list_cursor_packs); then
    fail "round $round: the catalog cannot be listed: $listed"
    continue
  fi
  jq -e . "$catalog" >/dev/null || fail "round $round: the catalog file is not valid JSON"
  ids=$(jq -r '.packs[].id' <<<"$listed")
  duplicates=$(sort <<<"$ids" | uniq -d)
  [[ -z $duplicates ]] || fail "round $round: ids listed twice: $duplicates"

  for index in 0 1 2 3; do
    import_status=${statuses[$((index * 2))]}
    install_status=${statuses[$((index * 2 + 1))]}
    # Every id the import reported ("Imported "NAME" as ID (N roles)").
    imported=$(sed -n 's/^Imported ".*" as \([a-z0-9-]*\) ([0-9]* roles\{0,1\})$/\1/p' "$work/import-$index.out")
    if [[ $import_status -ne 0 ]]; then
      fail "round $round: import $index failed: $(cat "$work/import-$index.err")"
    elif [[ -z $imported ]]; then
      fail "round $round: import $index reported no pack"
    fi
    for id in $imported; do
      grep -qx -- "$id" <<<"$ids" || fail "round $round: import $index reported $id, which is not listed"
    done
    if [[ $install_status -ne 0 ]]; then
      fail "round $round: install $index failed: $(cat "$work/install-$index.err")"
      grep -qx -- "writer-$index" <<<"$ids" && [[ $round -eq 1 ]] && fail "round $round: install $index reported failure for a pack that was added"
    else
      grep -qx -- "writer-$index" <<<"$ids" || fail "round $round: install $index reported writer-$index as installed, which is not listed"
    fi
  done
  # Every listed pack has its folder and files; nothing was left behind.
  root="$data_home/com.qorv.tamsi-cursors/cursor-imports"
  while IFS=$'\t' read -r folder file; do
    [[ -f "$root/$folder/$file" ]] || fail "round $round: $folder/$file is listed but missing"
  done < <(jq -r '.packs[] | .folder as $f | .roles[] | [$f, .file] | @tsv' <<<"$listed")
  leftovers=$(find "$root" "$data_home/com.qorv.tamsi-cursors" -maxdepth 1 -name '.*' -o -maxdepth 1 -name '*.tmp' | grep -v '/\.$' || true)
  [[ -z $leftovers ]] || fail "round $round: leftovers after every writer finished: $leftovers"
  echo "round $round: $(wc -l <<<"$ids") packs listed, exit statuses ${statuses[*]}"
done

if ((failures)); then
  echo "$failures failures" >&2
  exit 1
fi
echo "concurrent writers: all $rounds rounds consistent"
