#!/usr/bin/env bash
# The tool's two parts: decode runs without loading the package libraries (libzip, OpenSSL) or the
# commands module; any other subcommand loads the module, and with it those libraries. Without its
# module beside it, the tool says which file it could not load.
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

cp "$cli" "$work/tamsi-cursors-cli"
status=0
"$work/tamsi-cursors-cli" invoke list_cursor_packs >/dev/null 2>"$work/errors" || status=$?
[[ $status == 1 ]] || { echo "without its module the tool exited with $status, not 1"; exit 1; }
grep -q "^tamsi-cursors-cli: could not load its commands from $work/tamsi-cursors-cli-commands.so: " "$work/errors" ||
  { echo "unexpected message:"; cat "$work/errors"; exit 1; }
# decode needs no module.
"$work/tamsi-cursors-cli" decode "$cursor" >/dev/null
echo "decode loads no package library; the other subcommands load them with the module"
