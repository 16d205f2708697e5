#!/usr/bin/env bash
# The Windows command-line tool under Wine against the real packs, beside the Linux tool:
#   scripts/windows-smoke.sh WINDOWS_CLI.exe LINUX_CLI REAL_PACKS
# Imports every pack folder and a .zip of one, decodes every cursor file (the output and the PNG
# files compared with the Linux tool's, byte for byte), builds and installs a package, installs one
# the Linux tool built, applies a pack (Wine refuses the cursor reload, so the apply fails and must
# leave the cursor key exactly as it was), restores the default scheme with stand-in Aero files,
# changes the size (refused the same way, so it must stay as it was), removes a pack, and runs eight
# imports at once. WINEPREFIX must name a throwaway prefix: its app data folder is emptied.
set -euo pipefail
exe=$(realpath "$1")
linux_cli=$(realpath "$2")
packs=$(realpath "$3")
: "${WINEPREFIX:?WINEPREFIX must name the prefix the smoke run may change}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# A host path as the Windows program sees it: Wine's Z: drive is the host's root.
win() { printf 'Z:%s' "${1//\//\\}"; }
cli() { wine "$exe" "$@"; }
reg_query() { wine reg query 'HKCU\Control Panel\Cursors' 2>/dev/null | tr -d '\r' | sed '/^$/d' | sort; }

shopt -s nullglob
appdata=("$WINEPREFIX"/drive_c/users/*/AppData/Roaming)
[[ ${#appdata[@]} == 1 ]] || { echo "no roaming AppData folder in $WINEPREFIX" >&2; exit 1; }
rm -rf "${appdata[0]}/com.qorv.tamsi-cursors"

echo "-- import every real pack folder and a .zip of one"
# A pack folder the Linux tool refuses (a scheme missing a file) must be refused here too.
for folder in "$packs"/*/; do
  linux_status=0 windows_status=0
  XDG_DATA_HOME="$work/linux-library" "$linux_cli" import "${folder%/}" >/dev/null 2>&1 || linux_status=$?
  cli import "$(win "${folder%/}")" >/dev/null 2>"$work/import.err" || windows_status=$?
  ((linux_status == windows_status)) || fail "import $(basename "$folder"): exit $windows_status, the Linux tool's $linux_status: $(cat "$work/import.err")"
done
(cd "$packs" && zip -qr "$work/capitaine.zip" capitaine)
cli import "$(win "$work/capitaine.zip")" >/dev/null || fail "import capitaine.zip"
cli invoke list_cursor_packs >"$work/library.json" || fail "list_cursor_packs"
imported=$(jq '.packs | length' "$work/library.json")
((imported >= $(find "$packs" -mindepth 1 -maxdepth 1 -type d | wc -l))) || fail "only $imported packs listed after the imports"

echo "-- decode every cursor file, against the Linux tool"
mapfile -t files < <(cd "$packs" && find . -type f \( -iname '*.cur' -o -iname '*.ani' \) -printf '%P\n' | sort)
mkdir -p "$work/linux" "$work/windows"
# One output folder per pack: packs hold names that differ only in case, which a Windows folder
# cannot keep apart.
for pack in $(printf '%s\n' "${files[@]}" | cut -d/ -f1 | sort -u); do
  mapfile -t pack_files < <(printf '%s\n' "${files[@]}" | grep "^$pack/")
  linux_status=0 windows_status=0
  (cd "$packs" && "$linux_cli" decode "${pack_files[@]}" --out "$work/linux/png/$pack" >>"$work/linux/decode.jsonl") || linux_status=$?
  (cd "$packs" && cli decode "${pack_files[@]}" --out "$(win "$work/windows/png/$pack")" >>"$work/windows/decode.jsonl") || windows_status=$?
  ((linux_status == windows_status)) || fail "decode of $pack: exit $windows_status, the Linux tool's $linux_status"
done
# Each run ends its worker threads with the process; nothing they leave may crash it then (objects
# in thread-local storage did, in most runs, with mingw's emulated TLS).
mapfile -t breeze < <(printf '%s\n' "${files[@]}" | grep '^breeze/')
for run in 1 2 3 4 5 6 7 8 9 10; do
  (cd "$packs" && cli decode "${breeze[@]}" >/dev/null 2>&1) || fail "decode run $run of ${#breeze[@]} files ended with status $?"
done
# Each line names the folder it wrote in the system's own form; everything else must be equal.
strip_folder() { sed -E 's/"folder":"[^"]*"//' "$1"; }
[[ $(wc -l <"$work/linux/decode.jsonl") == "${#files[@]}" ]] || fail "the Linux tool printed $(wc -l <"$work/linux/decode.jsonl") lines for ${#files[@]} files"
cmp -s <(strip_folder "$work/linux/decode.jsonl") <(strip_folder "$work/windows/decode.jsonl") || fail "decode output differs from the Linux tool's"
diff -rq "$work/linux/png" "$work/windows/png" >"$work/png.diff" || fail "decoded PNG files differ from the Linux tool's: $(head -n 3 "$work/png.diff")"
echo "   ${#files[@]} files, $(find "$work/windows/png" -type f | wc -l) PNG files"

echo "-- a path outside every ANSI code page reaches the tool whole"
unicode="$work/ünïcødé Ω 😀"
mkdir -p "$unicode"
cp "$packs/breeze/arrow.cur" "$unicode/"
cmp -s <(cli decode "$(win "$unicode/arrow.cur")") <("$linux_cli" decode "$unicode/arrow.cur") || fail "decode of a file under $unicode"

echo "-- build and install packages, one built here and one built by the Linux tool"
cli pack build "$(win "$packs/breeze")" --id smoke-windows --name "Smoke Windows" --author Tester --out "$(win "$work/packages")" >/dev/null ||
  fail "pack build"
cli install "$(win "$work/packages/smoke-windows.zip")" "$(win "$work/packages/smoke-windows.json")" >/dev/null || fail "install of the Windows package"
"$linux_cli" pack build "$packs/telegram" --id smoke-linux --name "Smoke Linux" --author Tester --out "$work/linux-packages" >/dev/null
cli install "$(win "$work/linux-packages/smoke-linux.zip")" "$(win "$work/linux-packages/smoke-linux.json")" >/dev/null ||
  fail "install of the Linux package"
# The same package from both tools: the same entries with the same bytes and the same catalog
# entry (the archives themselves differ only in their entries' times, as two Linux builds do).
"$linux_cli" pack build "$packs/breeze" --id smoke-windows --name "Smoke Windows" --author Tester --out "$work/linux-rebuild" >/dev/null
unzip -qd "$work/unzipped-windows" "$work/packages/smoke-windows.zip"
unzip -qd "$work/unzipped-linux" "$work/linux-rebuild/smoke-windows.zip"
diff -r "$work/unzipped-windows" "$work/unzipped-linux" >/dev/null || fail "the two tools' packages hold different entries"
cmp -s <(jq -S 'del(.packageSha256)' "$work/packages/smoke-windows.json") <(jq -S 'del(.packageSha256)' "$work/linux-rebuild/smoke-windows.json") ||
  fail "the two tools write different catalog entries"

echo "-- apply: the reload is refused under Wine, and the cursor key goes back exactly"
wine reg delete 'HKCU\Control Panel\Cursors' /f >/dev/null 2>&1 || true
wine reg add 'HKCU\Control Panel\Cursors' /ve /d Before /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Cursors' /v Arrow /d 'C:\before\arrow.cur' /f >/dev/null 2>&1
before=$(reg_query)
if cli invoke apply_cursor_pack '{"packId":"smoke-windows"}' >/dev/null 2>"$work/apply.err"; then
  fail "apply succeeded under Wine, which refuses the reload"
fi
grep -q "Windows could not reload cursors" "$work/apply.err" || fail "apply: $(cat "$work/apply.err")"
[[ $(reg_query) == "$before" ]] || fail "the rollback left the cursor key changed: $(reg_query)"

echo "-- restore the default scheme with stand-in Aero files"
cursors="$WINEPREFIX/drive_c/windows/Cursors"
mkdir -p "$cursors"
for name in $(grep -o '"aero_[a-z_]*\.\(cur\|ani\)"' "$(dirname "$0")/../src/core/catalog/roles.hpp" | tr -d '"'); do
  case $name in
    *.ani) cp "$packs/breeze/wait.ani" "$cursors/$name" ;;
    *) cp "$packs/breeze/arrow.cur" "$cursors/$name" ;;
  esac
done
cli invoke restore_windows_default_cursors >/dev/null 2>"$work/restore.err" || true
grep -q 'aero_arrow.cur' <(reg_query) || fail "restore left no Aero arrow: $(cat "$work/restore.err")"

echo "-- set the size: refused with the reload, and the size stays as it was"
size_before=$(reg_query | grep -i cursorbasesize || true)
size=$(cli invoke get_cursor_size | jq '.sizes[-1]')
if cli invoke set_cursor_size "{\"size\":$size}" >/dev/null 2>&1; then
  fail "set_cursor_size succeeded under Wine, which refuses the reload"
fi
[[ $(reg_query | grep -i cursorbasesize || true) == "$size_before" ]] || fail "the size stayed changed after the refused reload"

echo "-- remove a pack"
cli invoke remove_cursor_pack '{"packId":"smoke-linux"}' >/dev/null || fail "remove_cursor_pack"
cli invoke list_cursor_packs | jq -e 'all(.packs[]; .id != "smoke-linux")' >/dev/null || fail "the removed pack is still listed"

echo "-- eight imports at once"
pids=()
for index in 0 1 2 3 4 5 6 7; do
  mkdir -p "$work/concurrent-$index"
  cp -r "$packs/pxga" "$work/concurrent-$index/"
  cli import "$(win "$work/concurrent-$index")" >"$work/concurrent-$index.out" 2>&1 &
  pids+=($!)
done
for index in "${!pids[@]}"; do
  wait "${pids[$index]}" || fail "concurrent import $index: $(cat "$work/concurrent-$index.out")"
done
cli invoke list_cursor_packs >"$work/after.json" || fail "list_cursor_packs after the concurrent imports"
for index in 0 1 2 3 4 5 6 7; do
  id=$(sed -nE 's/^Imported ".*" as ([a-z0-9-]+) .*/\1/p' "$work/concurrent-$index.out" | head -n 1)
  [[ -n $id ]] && jq -e --arg id "$id" 'any(.packs[]; .id == $id)' "$work/after.json" >/dev/null || fail "concurrent import $index is not listed"
done

rm -rf "${appdata[0]}/com.qorv.tamsi-cursors"
wine reg delete 'HKCU\Control Panel\Cursors' /f >/dev/null 2>&1 || true
if ((failures)); then
  echo "windows smoke run: $failures failures" >&2
  exit 1
fi
echo "windows smoke run: passed"
