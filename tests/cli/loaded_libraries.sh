#!/usr/bin/env bash
# The tool's two parts: decode runs without loading the package libraries (libzip, OpenSSL) or the
# commands module; any other subcommand loads the module, and with it those libraries, from
# lib/tamsi-cursors beside the executable's folder when installed, else from beside the executable.
# Without a module that loads, the tool says where it looked or which file it could not load.
# Usage: loaded_libraries.sh CLI CURSOR_FILE
set -euo pipefail
cli=$1
cursor=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"

# The files the dynamic loader opened for one run, one per line.
loaded() {
  LD_DEBUG=files "$@" 2>&1 >/dev/null | sed -n 's/.*file=\([^ ]*\) .*/\1/p' | sort -u
}

decode=$(loaded "$cli" decode "$cursor")
# The trace itself works: decode needs libspng.
grep -q libspng <<<"$decode" || { echo "no libspng among the files decode loaded:"; echo "$decode"; exit 1; }
if grep -E 'libzip|libcrypto|tamsi-cursors-cli-commands' <<<"$decode"; then
  echo "decode loaded the files above"
  exit 1
fi

listing=$(loaded "$cli" invoke list_cursor_packs)
for file in tamsi-cursors-cli-commands.so libzip libcrypto; do
  grep -q "$file" <<<"$listing" || { echo "invoke did not load $file; it loaded:"; echo "$listing"; exit 1; }
done

module=$(dirname "$cli")/tamsi-cursors-cli-commands.so

# Installed, the module is a helper under lib/, found relative to the executable's folder.
mkdir -p "$work/usr/bin" "$work/usr/lib/tamsi-cursors"
cp "$cli" "$work/usr/bin/tamsi-cursors-cli"
cp "$module" "$work/usr/lib/tamsi-cursors/"
installed=$(loaded "$work/usr/bin/tamsi-cursors-cli" invoke list_cursor_packs)
grep -qx "$work/usr/lib/tamsi-cursors/tamsi-cursors-cli-commands.so" <<<"$installed" ||
  { echo "the installed layout did not load the module from $work/usr/lib/tamsi-cursors; it loaded:"; echo "$installed"; exit 1; }

# Without its module the tool names both places it looked in, and one that does not load is named.
mkdir -p "$work/alone" "$work/broken"
cp "$cli" "$work/alone/tamsi-cursors-cli"
cp "$cli" "$work/broken/tamsi-cursors-cli"
: >"$work/broken/tamsi-cursors-cli-commands.so"
for folder in alone broken; do
  status=0
  "$work/$folder/tamsi-cursors-cli" invoke list_cursor_packs >/dev/null 2>"$work/errors" || status=$?
  [[ $status == 1 ]] || { echo "$folder: without a working module the tool exited with $status, not 1"; exit 1; }
  if [[ $folder == alone ]]; then
    expected="tamsi-cursors-cli: could not find its commands module tamsi-cursors-cli-commands.so in $work/lib/tamsi-cursors or $work/alone"
    [[ $(cat "$work/errors") == "$expected" ]] || { echo "unexpected message:"; cat "$work/errors"; echo "expected: $expected"; exit 1; }
  else
    grep -q "^tamsi-cursors-cli: could not load its commands from $work/broken/tamsi-cursors-cli-commands.so: " "$work/errors" ||
      { echo "unexpected message:"; cat "$work/errors"; exit 1; }
  fi
  # decode needs no module.
  "$work/$folder/tamsi-cursors-cli" decode "$cursor" >/dev/null
done
echo "decode loads no package library; the other subcommands load them with the module, beside the tool or installed under lib/"
