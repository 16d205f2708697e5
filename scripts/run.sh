#!/usr/bin/env bash
# Sets up everything, builds, and starts Tamsi Cursors. Until the desktop window lands this shows
# the command-line tool's help.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
exec build/src/cli/tamsi-cursors-cli --help
