#!/usr/bin/env bash
# Sets up everything, builds, and runs every test: the GoogleTest suites, then the core's suites
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then the Windows build's suites under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

echo "== build and test (release with debug info)"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure -j "$(nproc)")

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
bash scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTAMSI_SANITIZE=ON -DTAMSI_BUILD_BENCH=OFF
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$(nproc)")

echo "== Windows build (mingw-w64) and its tests under Wine"
# Wine keeps its prefix and HOME in the build folder, the same ones the toolchain file gives the
# tests. One persistent wineserver serves every test, so ctest never waits for a server lingering
# after a test's last program.
wine_env=(WINEPREFIX="$PWD/build-windows/wine-prefix" HOME="$PWD/build-windows/wine-home" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d)
mkdir -p build-windows/wine-prefix build-windows/wine-home
env "${wine_env[@]}" wineserver -p
trap 'env "${wine_env[@]}" wineserver -k || true' EXIT
env "${wine_env[@]}" wineboot --init
bash scripts/build.sh build-windows -DCMAKE_TOOLCHAIN_FILE=packaging/mingw-w64-toolchain.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build-windows && ctest --output-on-failure -j "$(nproc)")
