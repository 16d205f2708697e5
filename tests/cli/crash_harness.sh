#!/usr/bin/env bash
# Kills installs, re-installs, imports and re-imports with SIGKILL at random moments and checks,
# after every kill, that the catalog is valid and that every pack it lists has all its files; then
# that the next command cleans up and succeeds. Seeded, so a failing run replays exactly.
# With KILL_LIBRARY (tests/cli/kill_at_step.cpp), also kills apply, set size and restore at each of
# their steps that change a file in turn, in a private home with every desktop's settings, and
# checks that the next command succeeds and that restore gives back the user's settings exactly.
# Usage: crash_harness.sh CLI REAL_PACKS_FOLDER [TRIALS] [SEED] [KILL_LIBRARY]
set -euo pipefail
cli=$1
packs=$2
trials=${3:-200}
seed=${4:-$(date +%s)}
kill_library=${5:-}
RANDOM=$seed
echo "crash harness: $trials trials, seed $seed (replay: $0 CLI PACKS $trials $seed)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"
app="$XDG_DATA_HOME/com.qorv.tamsi-cursors"
root="$app/cursor-imports"

import_sources=(capitaine pxga)
package_sources=(capitaine materia-light)
for index in 0 1; do
  mkdir -p "$work/import-$index"
  cp -r "$packs/${import_sources[$index]}" "$work/import-$index/"
  "$cli" pack build "$packs/${package_sources[$index]}" --id "crash-$index" --name "Crash $index" --author Tester --out "$work/packages" >/dev/null
done

run_operation() {
  local operation=$1 index=$2
  shift 2
  case $operation in
  install) "$@" "$cli" install "$work/packages/crash-$index.zip" "$work/packages/crash-$index.json" ;;
  import) "$@" "$cli" import "$work/import-$index" ;;
  esac
}

# How long each operation takes here, so the kills spread over its whole run.
start=$(date +%s%N)
run_operation install 0 >/dev/null
run_operation import 0 >/dev/null
span_ms=$((($(date +%s%N) - start) / 2000000 + 5))
echo "an operation takes about $span_ms ms"

failures=0
check_library() {
  local when=$1 listed
  if ! listed=$("$cli" invoke list_cursor_packs 2>&1); then
    echo "FAIL ($when): the catalog cannot be listed: $listed" >&2
    failures=$((failures + 1))
    return
  fi
  while IFS=$'\t' read -r folder file; do
    if [[ ! -f "$root/$folder/$file" ]]; then
      echo "FAIL ($when): $folder/$file is listed but missing" >&2
      failures=$((failures + 1))
    fi
  done < <(jq -r '.packs[] | .folder as $f | .roles[] | [$f, .file] | @tsv' <<<"$listed")
}

killed=0
for trial in $(seq 1 "$trials"); do
  operations=(install import)
  operation=${operations[$((RANDOM % 2))]}
  index=$((RANDOM % 2))
  delay_ms=$((RANDOM % span_ms))
  # A fresh library now and then, so first installs and imports are killed too, not only replacements.
  if ((RANDOM % 4 == 0)); then rm -rf "$app"; fi
  status=0
  run_operation "$operation" "$index" timeout -s KILL "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))" >/dev/null 2>&1 || status=$?
  ((status == 137)) && killed=$((killed + 1))
  check_library "trial $trial: $operation $index killed after $delay_ms ms (status $status)"
done

# The next writer cleans whatever the kills left and succeeds.
for index in 0 1; do
  run_operation install "$index" >/dev/null || { echo "FAIL: install $index after the kills" >&2; failures=$((failures + 1)); }
  run_operation import "$index" >/dev/null || { echo "FAIL: import $index after the kills" >&2; failures=$((failures + 1)); }
done
check_library "after the kills"
leftovers=$(find "$root" "$app" -mindepth 1 -maxdepth 1 \( -name '.*' -o -name '*.tmp' \))
if [[ -n $leftovers ]]; then
  echo "FAIL: leftovers after the kills: $leftovers" >&2
  failures=$((failures + 1))
fi

echo "crash harness: $killed of $trials runs killed, $failures failures (seed $seed)"
if [[ -n $kill_library ]]; then
  source "$(dirname "$0")/settings_crash_trials.sh"
fi
((failures == 0))
