#!/usr/bin/env bash
# Sets up everything, builds, and runs every test in five stages: the GoogleTest suites with the
# front end's tests, then the Debian package made from that build and checked installed, then the
# core's suites again under AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows build
# (the whole core, cross-built with its libraries) with its suites and a smoke run of the real packs
# under Wine, then a short run of every fuzz target. Every stage runs
# even when an earlier one failed, so one failing suite does not hide the state of the others; the
# script exits non-zero if any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1

failed=()
stage() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    echo "== $name: FAILED"
    failed+=("$name")
  fi
}

native() {
  bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    (cd build && ctest --output-on-failure -j "$(nproc)")
}

sanitized() {
  bash scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTAMSI_SANITIZE=ON -DTAMSI_BUILD_BENCH=OFF &&
    (cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$(nproc)")
}

# Wine keeps its prefix and HOME in the build folder, the same ones the toolchain file gives the
# tests. One persistent wineserver serves every test, so ctest never waits for a server lingering
# after a test's last program.
windows() {
  local wine_env=(WINEPREFIX="$PWD/build-windows/wine-prefix" HOME="$PWD/build-windows/wine-home" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d)
  mkdir -p build-windows/wine-prefix build-windows/wine-home
  env "${wine_env[@]}" wineserver -p
  env "${wine_env[@]}" wineboot --init
  local status=0
  bash scripts/check-no-thread-local.sh || status=$?
  bash scripts/check-no-os-header-in-core.sh || status=$?
  bash scripts/build.sh build-windows -DCMAKE_TOOLCHAIN_FILE=packaging/mingw-w64-toolchain.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    (cd build-windows && ctest --output-on-failure -j "$(nproc)") || status=$?
  # The real packs through the .exe, beside the Linux tool that the first stage built.
  env "${wine_env[@]}" bash scripts/windows-smoke.sh build-windows/src/cli/tamsi-cursors-cli.exe build/src/cli/tamsi-cursors-cli \
    tests/fixtures/real-packs || status=$?
  # The shell needs Qt, which has no mingw-w64 build here: its Windows code is type-checked instead.
  bash scripts/check-shell-windows.sh build build-windows || status=$?
  env "${wine_env[@]}" wineserver -k || true
  return "$status"
}

stage "build and test (release with debug info)" native
# The package of that build: lintian, the desktop entry and AppStream validators, then installed,
# run from /usr/bin and purged (scripts/package-check.sh, which also runs alone).
stage "Debian package: checked, installed, run and purged" bash scripts/package-check.sh build
stage "build and test under AddressSanitizer and UndefinedBehaviorSanitizer" sanitized
stage "Windows build (mingw-w64) and its tests under Wine" windows
# Each reader of outside input fuzzed for a few seconds, past findings replayed first.
stage "fuzz targets, a short run each" bash scripts/fuzz.sh 5

if ((${#failed[@]})); then
  echo "== failed stages:"
  printf '   %s\n' "${failed[@]}"
  exit 1
fi
echo "== every stage passed"
