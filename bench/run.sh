#!/usr/bin/env bash
# Builds the release tree and runs every benchmark, each with its peer comparison in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
for program in build/bench/*/*_bench; do
  echo "== $program"
  "$program"
done
echo "== argument decoding memory"
json=$(mktemp -u /tmp/tamsi-args-XXXXXX.json)
build/bench/catalog/args_memory "$json" >/dev/null
build/bench/catalog/args_memory "$json"
rm -f "$json"
echo "== install memory"
build/bench/remote/install_bench --write-arguments "$json"
build/bench/remote/install_bench --peak-memory "$json"
rm -f "$json"
echo "== window: first frame, drag and window moves (DevTools)"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" build/CMakeCache.txt; }
(cd ui && TAMSI_SHELL_EXECUTABLE="$PWD/../build/src/shell/tamsi-cursors-e2e" \
  TAMSI_CLI_EXECUTABLE="$PWD/../build/src/cli/tamsi-cursors-cli" \
  TAMSI_REAL_PACKS="$(cache_value TAMSI_REAL_PACKS)" \
  TAMSI_TEST_CATALOG_PORT="$(cache_value TAMSI_TEST_CATALOG_PORT)" \
  npm run --silent bench:window)
