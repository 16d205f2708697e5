#!/usr/bin/env bash
# Sets up everything, builds, and starts Tamsi Cursors against a demo catalog served on loopback.
# Arguments go to the program (for example an apply link:
# bash scripts/run.sh tamsicursors://apply/tamsi-classic-blue).
set -euo pipefail
cd "$(dirname "$0")/.."
# The port that the demo build of the front end is made with (tamsi-cursors-demo).
demo_port=47614
bash scripts/setup.sh
echo "run: building into build/ (minutes on a fresh clone, seconds after that)"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMSI_DEMO_CATALOG_PORT="$demo_port" >/dev/null
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cat >&2 <<'TEXT'
run: this machine has no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window
cannot open. Run it on a virtual display instead:

    xvfb-run -a -s "-screen 0 1280x800x24" bash scripts/run.sh

(the transparent corners show as black there unless a compositing manager such as xcompmgr runs).
TEXT
  exit 1
fi

# The demo packs, drawn from tools/demo-catalog/art in one pass and packed by the package builder
# (drawn again only when the art or its scripts changed, packed again when the builder did), served
# for as long as the program runs. It says what it does as it goes.
node tools/demo-catalog/build.mjs --cli build/src/cli/tamsi-cursors-cli --out build/demo-catalog
exec {server_output}< <(exec node tools/catalog-server/serve.mjs build/demo-catalog/site --port "$demo_port")
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
if read -r -u "$server_output" serving; then
  echo "run: $serving"
elif node -e 'fetch(process.argv[1]).then((r) => process.exit(r.ok ? 0 : 1), () => process.exit(1))' \
  "http://127.0.0.1:$demo_port/distribution.php"; then
  # An earlier run serves it, and its window takes this run's arguments (an apply link, say).
  echo "run: the demo catalog is served by another run on port $demo_port"
else
  echo "run: the demo catalog server could not start on port $demo_port" >&2
  exit 1
fi

# The web engine's sandbox refuses to run as root.
if [[ $(id -u) -eq 0 ]]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
build/src/shell/tamsi-cursors-demo "$@"
