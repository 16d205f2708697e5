#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 under AddressSanitizer and UndefinedBehaviorSanitizer
# (into build-fuzz/) and runs each one for SECONDS, one after another, from its corpus: the inputs
# earlier runs found (build-fuzz/corpus/TARGET), seeds made from the real packs, and the inputs of
# past findings (tests/fuzz/regressions/TARGET), which every run replays first.
# Usage: fuzz.sh [SECONDS per target, default 60] [TARGET...]   (targets: cursor package inf catalog manifest args xcursor)
# Exits non-zero when a target finds a fault; its input is left in build-fuzz/findings/TARGET/.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(cursor package inf catalog manifest args xcursor)
build=build-fuzz
packs=${TAMSI_REAL_PACKS:-tests/fixtures/real-packs}

CC=clang-16 CXX=clang++-16 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMSI_FUZZ=ON >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" --target tamsi-cursors-cli "${targets[@]/%/_fuzz}" || exit 1

# Seeds, made once per build folder.
seeds=$build/seeds
if [[ ! -e $seeds/.complete ]]; then
  rm -rf "$seeds"
  mkdir -p "$seeds"/{cursor,package,inf,catalog,manifest,args,xcursor}
  cli=$build/src/cli/tamsi-cursors-cli
  work=$(mktemp -d)
  for pack in "$packs"/*/; do
    name=$(basename "$pack")
    for file in "$pack"*.cur "$pack"*.ani; do
      [[ -f $file ]] && cp "$file" "$seeds/cursor/$name-$(basename "$file")"
    done
    for file in "$pack"*.inf; do
      [[ -f $file ]] && cp "$file" "$seeds/inf/$name-$(basename "$file")"
    done
    if "$cli" pack build "$pack" --id "$name" --name "$name" --author Seed --license MIT --out "$work/packages" >/dev/null; then
      cp "$work/packages/$name.zip" "$seeds/package/"
      unzip -p "$work/packages/$name.zip" manifest.json >"$seeds/manifest/$name.json"
    fi
  done
  # A catalog as the imports of the real packs leave it, and an empty one.
  XDG_DATA_HOME=$work/data "$cli" import "$packs" >/dev/null
  cp "$work/data/com.qorv.tamsi-cursors/user-cursors.json" "$seeds/catalog/imported.json"
  echo '{"packs":[]}' >"$seeds/catalog/empty.json"
  rm -rf "$work"
  # Argument seeds: the first byte picks the command by its place in the command table.
  printf '\x01{"packId":"neon"}' >"$seeds/args/apply"
  printf '\x03{"path":"/home/user/Cursors"}' >"$seeds/args/import"
  printf '\x04{"packId":"neon","packageBytes":[80,75,5,6,0,255],"expectedBytes":6,"packageSha256":"%s","manifestHash":"%s","fingerprint":"%s"}' \
    "$(printf '%064d' 0)" "$(printf '%064d' 0)" "$(printf '%064d' 0)" >"$seeds/args/install"
  printf '\x07{"x":-20,"y":10}' >"$seeds/args/position"
  printf '\x00{}' >"$seeds/args/list"
  # Xcursor seeds from Debian's themes (adwaita-icon-theme, installed by setup.sh): a few of each
  # theme's cursors, still and animated, behind the two-byte length of its index.theme and that text.
  python3 - "$seeds/xcursor" /usr/share/icons <<'PY'
import os, sys
out, icons = sys.argv[1:]
for theme in sorted(os.listdir(icons)):
    cursors = os.path.join(icons, theme, 'cursors')
    if not os.path.isdir(cursors):
        continue
    try:
        index = open(os.path.join(icons, theme, 'index.theme'), 'rb').read()[:4096]
    except OSError:
        index = b''
    for name in ('left_ptr', 'watch', 'xterm', 'hand2'):
        path = os.path.join(cursors, name)
        if not os.path.isfile(path):
            continue
        # The smallest size's chunks that fit in 60,000 bytes, in table order, laid out again.
        data = open(path, 'rb').read()
        count = int.from_bytes(data[12:16], 'little')
        table = [tuple(int.from_bytes(data[16 + 12 * i + 4 * k:20 + 12 * i + 4 * k], 'little') for k in range(3)) for i in range(count)]
        smallest = min(size for kind, size, _ in table if kind == 0xfffd0002)
        kept, total = [], 0
        for kind, size, position in table:
            length = 36 + 4 * int.from_bytes(data[position + 16:position + 20], 'little') * int.from_bytes(data[position + 20:position + 24], 'little')
            if kind == 0xfffd0002 and size == smallest and total + length <= 60000:
                kept.append((size, data[position:position + length]))
                total += length
        head = data[:12] + len(kept).to_bytes(4, 'little')
        position = 16 + 12 * len(kept)
        for size, chunk in kept:
            head += (0xfffd0002).to_bytes(4, 'little') + size.to_bytes(4, 'little') + position.to_bytes(4, 'little')
            position += len(chunk)
        cursor = head + b''.join(chunk for _, chunk in kept)
        open(os.path.join(out, theme + '-' + name), 'wb').write(len(index).to_bytes(2, 'little') + index + cursor)
PY
  touch "$seeds/.complete"
fi

failed=()
summary=()
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  regressions=tests/fuzz/regressions/$target
  log=$build/logs/$target.log
  mkdir -p "$corpus" "$findings" "$build/logs" "$regressions"
  echo "== fuzz $target for ${seconds}s"
  # Past findings first, each run once: none may fail again.
  if compgen -G "$regressions/*" >/dev/null && ! "$build/tests/fuzz/${target}_fuzz" "$regressions"/* >"$log.regressions" 2>&1; then
    tail -n 30 "$log.regressions"
    failed+=("$target (a past finding fails again)")
    continue
  fi
  # Packages need room for their archives; the other inputs stay small so that each run is quick
  # (a longer cursor file is more of the same frames). An input that takes a minute is a finding (a
  # hang; on a busy machine a slow input can take seconds), as is one that needs 2 GiB.
  max_len=65536
  [[ $target == package ]] && max_len=1048576
  "$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds/$target" >"$log" 2>&1
  status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  coverage=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)
  summary+=("$(printf '%-9s %12s executions   %s   corpus %s' "$target" "${executions:-?}" "${coverage:-?}" "$(ls "$corpus" | wc -l)")")
  if ((status != 0)); then
    grep -E -A 30 'ERROR|==[0-9]+==|deadly signal|Test unit written' "$log" | head -n 60
    failed+=("$target")
  fi
done

echo "== fuzz summary (${seconds}s per target)"
printf '   %s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "== fuzz findings in: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
