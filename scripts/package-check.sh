#!/usr/bin/env bash
# Builds the Debian package from the release build and checks it as a distribution would: lintian
# with no error and no warning, desktop-file-validate on its desktop entry, appstreamcli on its
# AppStream metadata; then installs it with apt-get, runs both programs from /usr/bin (their
# versions, a listing of an empty library, the window under Xvfb answering over the DevTools
# protocol), purges it and checks that nothing of it is left. Every check runs; the failed ones
# are named at the end. Needs root, for apt-get.
# Usage: package-check.sh [BUILD_FOLDER]   (default build; configured and built as the test's native stage does)
set -uo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build}
package_name=tamsi-cursors

failed=()
check() {
  local name=$1
  shift
  echo "-- $name"
  if ! "$@"; then
    echo "-- $name: FAILED"
    failed+=("$name")
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The package, made afresh from the build.
bash scripts/build.sh "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo || exit 1
rm -rf "$folder/package"
(cd "$folder" && cpack --config CPackConfig.cmake >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(realpath "$folder"/package/"$package_name"_*.deb)
version=$(dpkg-deb --field "$deb" Version)
echo "package: $deb ($(stat -c %s "$deb") bytes, version $version)"
dpkg-deb --field "$deb" Depends Recommends Installed-Size
dpkg-deb --extract "$deb" "$work/tree"

# Overrides, each with its reason, are in the package's overrides file, from packaging/linux.
run_lintian() {
  lintian --fail-on error,warning --display-info "$deb"
}

validate_desktop_entry() {
  desktop-file-validate "$work/tree/usr/share/applications/com.qorv.tamsi-cursors.desktop"
}

validate_metainfo() {
  appstreamcli validate --no-net "$work/tree/usr/share/metainfo/com.qorv.tamsi-cursors.metainfo.xml"
}

# What the package leaves after a purge is compared with what was there before it came.
installed_packages() {
  dpkg-query -W -f='${binary:Package} ${Version}\n' | sort
}

install_package() {
  export DEBIAN_FRONTEND=noninteractive
  # Left over from an interrupted run, it would hide a failing install.
  if dpkg-query -W "$package_name" >/dev/null 2>&1; then
    apt-get purge -y -qq "$package_name" >/dev/null || return 1
  fi
  installed_packages >"$work/packages-before"
  # Recommends (xdg-utils) are left out: the checks need nothing more than the dependencies.
  apt-get install -y -qq --no-install-recommends "$deb" || return 1
  dpkg-query -L "$package_name" | sort >"$work/files"
  installed_packages | grep -v "^$package_name " >"$work/packages-installed"
  if ! cmp -s "$work/packages-before" "$work/packages-installed"; then
    echo "the install brought other packages too:"
    diff "$work/packages-before" "$work/packages-installed"
  fi
}

check_versions() {
  local status=0 program
  for program in tamsi-cursors tamsi-cursors-cli; do
    [[ $(command -v "$program") == /usr/bin/$program ]] || { echo "$program is not /usr/bin/$program"; status=1; continue; }
    local printed
    printed=$("/usr/bin/$program" --version) || { echo "$program --version failed"; status=1; continue; }
    echo "$printed"
    [[ $printed == "$program $version" ]] || { echo "$program --version printed '$printed', the package is $version"; status=1; }
  done
  return "$status"
}

# An empty library: the listing of a fresh data folder, by the installed tool.
check_empty_listing() {
  local listing
  listing=$(HOME="$work/cli-home" XDG_DATA_HOME="$work/cli-home/data" /usr/bin/tamsi-cursors-cli invoke list_cursor_packs) || return 1
  echo "$listing"
  [[ $listing == '{"packs":[]}' ]] || { echo "expected {\"packs\":[]}"; return 1; }
}

# The window, from /usr/bin, on a virtual display; an installed program registers no desktop entry
# or link handler of its own in the user's folders, since the system's entry is there.
check_window() {
  local home="$work/window-home"
  mkdir -p "$home"
  xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" node scripts/installed-window-check.mjs /usr/bin/tamsi-cursors "$home" || return 1
  local written
  written=$(find "$home/.local/share/applications" "$home/.config/mimeapps.list" 2>/dev/null)
  [[ -z $written ]] || { echo "the installed program wrote its own registration:"; echo "$written"; return 1; }
}

purge_package() {
  apt-get purge -y -qq "$package_name" || return 1
  local status=0 path
  if dpkg-query -W "$package_name" >/dev/null 2>&1; then
    echo "dpkg still knows the package:"
    dpkg-query -W -f='${Status}\n' "$package_name"
    status=1
  fi
  # Every file of the package, and the folders that were its own.
  while read -r path; do
    if [[ -e $path && ! -d $path ]] || [[ -d $path && $path == *tamsi-cursors* ]]; then
      echo "left behind: $path"
      status=1
    fi
  done <"$work/files"
  installed_packages >"$work/packages-after"
  if ! cmp -s "$work/packages-before" "$work/packages-after"; then
    echo "the installed packages differ from those before the install:"
    diff "$work/packages-before" "$work/packages-after"
    status=1
  fi
  return "$status"
}

check "lintian" run_lintian
check "desktop-file-validate" validate_desktop_entry
check "appstreamcli validate" validate_metainfo
if check "apt-get install" install_package; then
  check "--version of both programs" check_versions
  check "listing an empty library with /usr/bin/tamsi-cursors-cli" check_empty_listing
  check "the window under Xvfb, over the DevTools protocol" check_window
  check "apt-get purge, nothing left behind" purge_package
fi

if ((${#failed[@]})); then
  echo "-- failed package checks:"
  printf '   %s\n' "${failed[@]}"
  exit 1
fi
echo "-- every package check passed"
