#!/usr/bin/env bash
# Installs every Debian package and npm dependency the project needs. Idempotent, and quick when
# everything is present: apt-get runs only when a package is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  rapidjson-dev libfmt-dev libssl-dev zlib1g-dev libzip-dev libarchive-dev liblzma-dev libbz2-dev libspng-dev libpng-dev libdeflate-dev
  jq icoutils zip unzip librsvg2-bin
  hyperfine time linux-perf python3
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6webenginecore6-bin
  xvfb xcompmgr xdotool x11-utils x11-apps xdg-utils
  libxcursor-dev libxfixes-dev libglib2.0-dev libglib2.0-bin dconf-gsettings-backend gsettings-desktop-schemas adwaita-icon-theme
  mingw-w64 libz-mingw-w64-dev wine wine64 googletest
  clang-16 libclang-rt-16-dev
  lintian desktop-file-utils appstream dpkg-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The front end's packages, exactly as ui/package-lock.json pins them; again only when they changed.
if ! cmp -s ui/package-lock.json ui/node_modules/.installed-package-lock.json; then
  echo "setup: installing the front end's npm packages"
  (cd ui && npm ci --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.installed-package-lock.json)
fi

# The Windows build's libraries: libspng, libdeflate, libzip and bzip2 have no mingw-w64 package, so
# Debian's own source packages of the versions the Linux build uses are cross-built into a static
# prefix. The prefix carries a stamp of those source versions, so a second run does nothing.
TAMSI_MINGW_PREFIX=${TAMSI_MINGW_PREFIX:-/opt/tamsi-cursors/mingw-w64}
bash scripts/cross-libraries.sh "$TAMSI_MINGW_PREFIX"
