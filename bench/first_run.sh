#!/usr/bin/env bash
# One first run as scripts/run.sh makes it once the build is done: draws the demo catalog into OUT
# (nothing is drawn when OUT holds it already), serves it, starts the demo window, and ends as soon
# as the window is shown. Needs a display (DISPLAY); bench/run.sh first_run times it.
# Usage: bench/first_run.sh OUT
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
port=$(sed -n 's/^TAMSI_DEMO_CATALOG_PORT:[A-Z]*=//p' build/CMakeCache.txt)
node tools/demo-catalog/build.mjs --cli build/src/cli/tamsi-cursors-cli --out "$out" >/dev/null
exec {server_output}< <(exec node tools/catalog-server/serve.mjs "$out/site" --port "$port")
server=$!
read -r -u "$server_output" _
# The run's own folders, so that no running instance takes the start over.
home=$(mktemp -d /tmp/tamsi-first-run-XXXXXX)
mkdir -m 700 "$home/runtime"
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime QTWEBENGINE_DISABLE_SANDBOX=1 \
  build/src/shell/tamsi-cursors-demo >/dev/null 2>&1 &
window=$!
trap 'kill "$window" "$server" 2>/dev/null || true; wait "$window" 2>/dev/null || true; rm -rf "$home"' EXIT
xdotool search --sync --onlyvisible --name '^Tamsi Cursors$' >/dev/null
