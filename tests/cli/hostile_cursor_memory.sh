#!/usr/bin/env bash
# An animated cursor whose decoded frames would take most of a gigabyte (3,000 frames of 256×256,
# each a small PNG of one colour: 2 MB on disk) goes through import, install and apply as whole
# processes. Each must end with a clear answer and a peak memory (as the kernel counts it for the
# finished child, read by GNU time through wait4) under 300 MB; apply refuses it, as the theme
# could not hold it, and the previous state stays.
# Archives that unpack to a gigabyte (a zip and a tar.gz holding a real pack and 1 GiB of zeros) are
# refused by import at the entry limit, under the same peak, leaving the library as it was.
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

# A pack with 1 GiB of zeros beside it, as a zip and as a tar.gz, written as streams.
python3 - "$packs/capitaine" "$work/bomb.zip" "$work/bomb.tar.gz" <<'PY'
import io, os, sys, tarfile, zipfile
pack, zip_path, tar_path = sys.argv[1:]
zeros = bytes(1 << 20)
gigabyte = 1 << 30
with zipfile.ZipFile(zip_path, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
    for name in sorted(os.listdir(pack)):
        archive.write(os.path.join(pack, name), 'capitaine/' + name)
    with archive.open('capitaine/zeros.bin', 'w', force_zip64=True) as entry:
        for _ in range(gigabyte // len(zeros)):
            entry.write(zeros)
class Zeros(io.RawIOBase):
    def readable(self):
        return True
    def readinto(self, buffer):
        buffer[:] = bytes(len(buffer))
        return len(buffer)
with tarfile.open(tar_path, 'w:gz', compresslevel=1) as archive:
    archive.add(pack, 'capitaine')
    info = tarfile.TarInfo('capitaine/zeros.bin')
    info.size = gigabyte
    archive.addfile(info, io.BufferedReader(Zeros()))
PY
catalog_before=$("$cli" invoke list_cursor_packs)
for archive in bomb.zip bomb.tar.gz; do
  measure import "$work/$archive"
  if ((status != 1)) || [[ $output != "Could not import $archive: capitaine/zeros.bin is larger than 16 MiB" ]]; then
    echo "FAIL: the import of $archive was not refused at the entry limit: $output" >&2
    failures=$((failures + 1))
  fi
done
[[ $("$cli" invoke list_cursor_packs) == "$catalog_before" ]] || { echo "FAIL: a refused archive changed the library" >&2; failures=$((failures + 1)); }
if compgen -G "$XDG_DATA_HOME/com.qorv.tamsi-cursors/cursor-imports/.*-importing" >/dev/null; then
  echo "FAIL: a refused archive left its working folder" >&2
  failures=$((failures + 1))
fi

echo "hostile cursor memory: $failures failures"
((failures == 0))
