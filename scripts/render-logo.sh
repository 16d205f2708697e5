#!/usr/bin/env bash
# Renders the logo's source drawing to the PNG the front end ships (972 × 1024 with alpha).
# Run it after editing ui/src/assets/logo.svg; rsvg-convert comes with librsvg2-bin (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/../ui/src/assets"
rsvg-convert --width 972 --height 1024 logo.svg --output logo.png
