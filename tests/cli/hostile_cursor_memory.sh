#!/usr/bin/env bash
# An animated cursor whose decoded frames would take most of a gigabyte (3,000 frames of 256×256,
# each a small PNG of one colour: 2 MB on disk) goes through import, install and apply as whole
# processes. Each must end with a clear answer and a peak memory (as the kernel counts it for the
# finished child, read by GNU time through wait4) under 300 MB; apply refuses it, as the theme
# could not hold it, and the previous state stays.
# Usage: hostile_cursor_memory.sh CLI REAL_PACKS_FOLDER [PEAK_LIMIT_MB]
# A limit of 0 checks the answers alone: under AddressSanitizer freed memory stays in its quarantine,
# so a peak says nothing about the program's own use.
set -euo pipefail
cli=$1
packs=$2
limit_mb=${3:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" GSETTINGS_BACKEND=keyfile
unset DBUS_SESSION_BUS_ADDRESS XDG_DATA_DIRS
mkdir -p "$HOME"

cp -r "$packs/capitaine" "$work/bomb"
python3 - "$work/bomb/busy.ani" <<'PY'
import struct, sys, zlib
def png(side, red):
    raw = b''.join(b'\0' + bytes([red, 0, 0, 255]) * side for _ in range(side))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 6, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
def riff(kind, data):
    return kind + struct.pack('<I', len(data)) + data + (b'\0' if len(data) % 2 else b'')
frames = 3000
icons = b''
for index in range(frames):
    image = png(256, index % 256)
    icons += riff(b'icon', struct.pack('<HHH', 0, 2, 1) + struct.pack('<BBBBHHII', 0, 0, 0, 0, 1, 1, len(image), 22) + image)
body = b'ACON' + riff(b'anih', struct.pack('<9I', 36, frames, frames, 0, 0, 0, 0, 1, 1)) + riff(b'LIST', b'fram' + icons)
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY

failures=0
limit_kb=$((limit_mb * 1024))
# Runs the tool under GNU time; sets $output, $status and $peak_kb.
measure() {
  status=0
  output=$(/usr/bin/time -f '%M' -o "$work/peak" "$cli" "$@" 2>&1) || status=$?
  peak_kb=$(tail -n 1 "$work/peak")
  echo "$1: exit $status, peak $((peak_kb / 1024)) MB: $output"
  if ((limit_kb > 0 && peak_kb >= limit_kb)); then
    echo "FAIL: $1 peaked at $((peak_kb / 1024)) MB" >&2
    failures=$((failures + 1))
  fi
}

measure import "$work/bomb"
((status == 0)) || { echo "FAIL: the import was refused: $output" >&2; failures=$((failures + 1)); }
pack=$("$cli" invoke list_cursor_packs | jq -r '.packs[0].id')

"$cli" pack build "$work/bomb" --id bomb --name Bomb --author Tester --out "$work/packages" >/dev/null
measure install "$work/packages/bomb.zip" "$work/packages/bomb.json"
((status == 0)) || { echo "FAIL: the install was refused: $output" >&2; failures=$((failures + 1)); }

for id in "$pack" bomb; do
  measure invoke apply_cursor_pack "{\"packId\":\"$id\"}"
  if ((status != 1)) || [[ $output != "Could not convert cursor file busy.ani: the animated cursor is too large to convert" ]]; then
    echo "FAIL: apply of $id did not refuse the cursor: $output" >&2
    failures=$((failures + 1))
  fi
done
if [[ -e "$XDG_DATA_HOME/icons" || -e "$HOME/.icons" ]]; then
  echo "FAIL: a refused apply left a theme behind" >&2
  failures=$((failures + 1))
fi

echo "hostile cursor memory: $failures failures"
((failures == 0))
