#!/usr/bin/env bash
# Sets up everything, builds, and starts Tamsi Cursors. Arguments go to the program (for example an
# apply link: bash scripts/run.sh tamsicursors://apply/PACK-ID).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cat >&2 <<'TEXT'
run: this machine has no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window
cannot open. Run it on a virtual display instead:

    xvfb-run -a -s "-screen 0 1280x800x24" bash scripts/run.sh

(the transparent corners show as black there unless a compositing manager such as xcompmgr runs).
TEXT
  exit 1
fi
# The web engine's sandbox refuses to run as root.
if [[ $(id -u) -eq 0 ]]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec build/src/shell/tamsi-cursors "$@"
