#!/usr/bin/env bash
# Small hostile inputs against whole command-line processes, one row each: archives whose passed-over
# content, implied folders or depth would cost minutes and gigabytes, sparse files of gigabytes where
# a theme, an Install.inf folder or an archive is read, an Xcursor table that names one chunk 65,536
# times, a settings keyfile of gigabytes, and an import that fails while decoding. Each row is
# refused or handled with the answer it names, within the row's time and under the peak memory (as
# the kernel counts it for the finished child, read by GNU time through wait4), and a refused row
# leaves the library and the user's files as they were. Large inputs are made here, sparse or
# compressed, never stored.
# Usage: hostile_inputs.sh CLI REAL_PACKS_FOLDER [PEAK_LIMIT_MB] [TIME_LIMIT_S]
# A peak limit of 0 checks the answers alone (under AddressSanitizer a peak says nothing); the time
# limit is longer there too.
set -euo pipefail
cli=$(realpath "$1")
packs=$2
limit_mb=${3:-300}
limit_s=${4:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" GSETTINGS_BACKEND=keyfile
unset DBUS_SESSION_BUS_ADDRESS XDG_DATA_DIRS XDG_CURRENT_DESKTOP
mkdir -p "$HOME/.icons" "$work/in"
library="$XDG_DATA_HOME/com.qorv.tamsi-cursors"
in="$work/in"

# Archives whose links, folders and symbolic links carry 300 MiB of hidden content each (the letter A), past the
# 256 MiB budget, behind one small real pack; names implying 4,000 × 30 folders; one 1,900 deep.
python3 - "$packs/capitaine" "$in" <<'PY'
import io, os, sys, tarfile, zlib
pack, out = sys.argv[1:]
def header(name, kind, size=0, target=''):
    info = tarfile.TarInfo(name)
    info.type, info.linkname = kind, target
    # The content's size in a pax record: the tar reader then takes it for any kind of entry.
    if kind == tarfile.REGTYPE:
        info.size = size
    else:
        info.pax_headers = {'size': str(size)}
    return info.tobuf(format=tarfile.PAX_FORMAT)
def pack_entries():
    data = b''
    for name in sorted(os.listdir(pack)):
        content = open(os.path.join(pack, name), 'rb').read()
        data += header('p/' + name, tarfile.REGTYPE, len(content)) + content + bytes(-len(content) % 512)
    return data
def write_gz(path, pieces):
    # Streams the filler through one compressor, so 300 MiB costs a moment and a few hundred KB. Not
    # zeros: a block of zeros after a header reads as the archive's end.
    compressor = zlib.compressobj(6, zlib.DEFLATED, 31)
    with open(path, 'wb') as file:
        for piece in pieces:
            if isinstance(piece, int):
                block = b'A' * (1 << 20)
                for _ in range(piece >> 20):
                    file.write(compressor.compress(block))
            else:
                file.write(compressor.compress(piece))
        file.write(compressor.compress(bytes(1024)))
        file.write(compressor.flush())
hidden = 300 << 20
for label, kind, target in (('hard-link', tarfile.LNKTYPE, 'p/Install.inf'), ('folder', tarfile.DIRTYPE, ''), ('symlink', tarfile.SYMTYPE, 'Install.inf')):
    name = 'p/hidden' + ('/' if kind == tarfile.DIRTYPE else '')
    write_gz(os.path.join(out, label + '-hidden.tar.gz'), [pack_entries(), header(name, kind, hidden, target), hidden])
folders = b''.join(header('e%d/' % i + '/'.join('d%d' % d for d in range(30)) + '/f', tarfile.REGTYPE) for i in range(4000))
write_gz(os.path.join(out, 'implied-folders.tar.gz'), [pack_entries(), folders])
deep = '/'.join(['d'] * 1900) + '/f'
info = tarfile.TarInfo(deep)
with tarfile.open(os.path.join(out, 'deep.tar.gz'), 'w:gz') as archive:
    archive.addfile(info, io.BytesIO(b''))
PY

# Sparse files of gigabytes in the places where files are read from outside.
sparse() { mkdir -p "$(dirname "$1")"; truncate -s "$2" "$1"; }
cp -r "$packs/capitaine" "$in/inf-role"
sparse "$in/inf-role/busy.ani.tmp" 3G && mv "$in/inf-role/busy.ani.tmp" "$in/inf-role/busy.ani"
mkdir -p "$in/inf-huge"
cp "$packs/capitaine/"*.cur "$in/inf-huge/" 2>/dev/null || true
sparse "$in/inf-huge/Install.inf" 3G
sparse "$in/huge.zip" 8G
sparse "$in/huge.tar" 8G
cp -r "$packs/capitaine" "$in/undecodable"
printf 'not a cursor' >"$in/undecodable/busy.ani"

# Xcursor themes: one whose left_ptr is a 3 GiB sparse file, one whose index.theme is, and one whose
# cursors are an Xcursor file with 65,536 table entries naming one 64×64 chunk.
theme() { mkdir -p "$HOME/.icons/$1/cursors"; printf '[Icon Theme]\nName=%s\n' "$1" >"$HOME/.icons/$1/index.theme"; }
theme sparse-cursor
sparse "$HOME/.icons/sparse-cursor/cursors/left_ptr" 3G
theme sparse-index
python3 - "$HOME/.icons" <<'PY'
import struct, sys
icons = sys.argv[1]
def xcursor(entries, side):
    table_end = 16 + 12 * entries
    chunk = struct.pack('<9I', 36, 0xfffd0002, side, 1, side, side, 1, 1, 50) + struct.pack('<I', 0xff336699) * (side * side)
    table = struct.pack('<3I', 0xfffd0002, side, table_end) * entries
    return struct.pack('<4I', 0x72756358, 16, 0x10000, entries) + table + chunk
open(icons + '/sparse-index/cursors/left_ptr', 'wb').write(xcursor(1, 24))
import os
os.makedirs(icons + '/one-chunk/cursors', exist_ok=True)
open(icons + '/one-chunk/index.theme', 'w').write('[Icon Theme]\nName=one-chunk\n')
open(icons + '/one-chunk/cursors/left_ptr', 'wb').write(xcursor(65536, 64))
PY
sparse "$HOME/.icons/sparse-index/index.theme.tmp" 3G && mv "$HOME/.icons/sparse-index/index.theme.tmp" "$HOME/.icons/sparse-index/index.theme"


# What a refused row must leave exactly as it was: every file's path, kind and size, and the content
# of all but the sparse giants.
snapshot() {
  find "$HOME" "$in" \( -type f -printf '%p %s %y\n' \) -o \( ! -type f -printf '%p %y\n' \) | sort
  find "$HOME" "$in" -type f -size -64M -print0 | sort -z | xargs -0 -r md5sum
}

# A library with a pack in it, for the refused rows to leave alone, and the desktop's settings
# folders made by a first read.
"$cli" import "$packs/capitaine" >/dev/null
"$cli" invoke list_cursor_themes >/dev/null

failures=0
limit_kb=$((limit_mb * 1024))
# row LABEL EXPECTED_STATUS EXPECTED_OUTPUT_GLOB [KEEP] -- ARGS...: runs the tool under GNU time and
# checks its answer, its peak and its time; KEEP=keep checks that nothing changed.
row() {
  local label=$1 expected_status=$2 expected=$3 keep=$4
  shift 5
  local before status=0 output peak_kb seconds
  [[ $keep == keep ]] && before=$(snapshot)
  output=$(/usr/bin/time -f '%e %M' -o "$work/usage" "$cli" "$@" 2>&1) || status=$?
  read -r seconds peak_kb < <(tail -n 1 "$work/usage")
  echo "$label: exit $status, ${seconds} s, peak $((peak_kb / 1024)) MB: ${output:0:200}"
  if ((status != expected_status)) || [[ $output != $expected ]]; then
    echo "FAIL: $label answered (exit $status): ${output:0:400}" >&2
    failures=$((failures + 1))
  fi
  if ((limit_kb > 0 && peak_kb >= limit_kb)); then
    echo "FAIL: $label peaked at $((peak_kb / 1024)) MB" >&2
    failures=$((failures + 1))
  fi
  if awk -v s="$seconds" -v l="$limit_s" 'BEGIN { exit !(s > l) }'; then
    echo "FAIL: $label took $seconds s" >&2
    failures=$((failures + 1))
  fi
  if [[ $keep == keep && $(snapshot) != "$before" ]]; then
    echo "FAIL: $label changed the library or the user's files:" >&2
    diff <(echo "$before") <(snapshot) | head -n 6 >&2 || true
    failures=$((failures + 1))
  fi
  if compgen -G "$library/cursor-imports/.*-importing" >/dev/null; then
    echo "FAIL: $label left a working folder in the library" >&2
    failures=$((failures + 1))
    rm -rf "$library"/cursor-imports/.*-importing
  fi
}

# The archive table.
for kind in hard-link folder symlink; do
  row "$kind with hidden content" 1 "Could not import $kind-hidden.tar.gz: it unpacks to more than 256 MiB" keep -- import "$in/$kind-hidden.tar.gz"
done
row "4,000 names implying 30 folders each" 1 "Could not import implied-folders.tar.gz: it holds more than 4096 entries" keep -- import "$in/implied-folders.tar.gz"
row "a name 1,900 folders deep" 1 "Could not import deep.tar.gz: * is nested more than 32 folders deep" keep -- import "$in/deep.tar.gz"
row "8 GiB sparse zip" 1 "Could not import huge.zip: File too large (os error 27)" keep -- import "$in/huge.zip"
row "8 GiB sparse tar" 1 "Could not import huge.tar: File too large (os error 27)" keep -- import "$in/huge.tar"

# The folder table.
row "3 GiB role file beside Install.inf" 1 "*busy.ani: File too large (os error 27)" keep -- import "$in/inf-role"
row "3 GiB Install.inf" 1 "*Install.inf: File too large (os error 27)" keep -- import "$in/inf-huge"
row "a role file that is no cursor" 1 "No supported cursor frame found" keep -- import "$in/undecodable"

# The theme-folder table.
row "3 GiB left_ptr: previews" 1 "*left_ptr: File too large (os error 27)" keep -- invoke cursor_theme_previews '{"themeId":"sparse-cursor"}'
row "3 GiB left_ptr: import" 1 "*left_ptr: File too large (os error 27)" keep -- import "$HOME/.icons/sparse-cursor"
row "3 GiB index.theme: listing" 0 '*"sparse-index"*' keep -- invoke list_cursor_themes
row "3 GiB index.theme: previews" 0 '*arrow*' keep -- invoke cursor_theme_previews '{"themeId":"sparse-index"}'
row "3 GiB index.theme: import" 0 "*sparse-index*" no -- import "$HOME/.icons/sparse-index"
# Each of its 65,536 steps is its own frame in a library cursor file, which cannot hold them all.
row "65,536 entries naming one chunk: previews" 1 '*left_ptr: the cursor is larger than a cursor file may be' keep -- invoke cursor_theme_previews '{"themeId":"one-chunk"}'
row "65,536 entries naming one chunk: import" 1 '*left_ptr: the cursor is larger than a cursor file may be' keep -- import "$HOME/.icons/one-chunk"
# The active theme, as GNOME's settings name it, with the 3 GiB left_ptr.
gsettings set org.gnome.desktop.interface cursor-theme sparse-cursor
row "3 GiB left_ptr of the active theme: sizes" 0 '*"sizes"*' keep -- invoke get_cursor_size

# GSettings' keyfile grown to 3 GiB: refused from its size, before GLib would read it whole.
keyfile="$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
sparse "$keyfile.tmp" 3G && mv "$keyfile.tmp" "$keyfile"
row "3 GiB GSettings keyfile: size" 1 "*$keyfile: File too large (os error 27)" keep -- invoke set_cursor_size '{"size":32}'

echo "hostile inputs: $failures failures"
((failures == 0))
