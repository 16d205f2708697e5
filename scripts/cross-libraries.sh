#!/usr/bin/env bash
# Cross-builds the Windows program's libraries with mingw-w64 into a static prefix:
#   scripts/cross-libraries.sh PREFIX
# libspng, libdeflate, libzip and bzip2 (and libpng, the tests' independent PNG reader) come from
# Debian's own source packages, of exactly the
# versions the Linux build links (the installed -dev packages'), so both programs decode and pack
# with the same code. zlib is Debian's libz-mingw-w64-dev. The prefix keeps a stamp of the source
# versions: when it matches, nothing is fetched or built.
set -euo pipefail
cd "$(dirname "$0")/.."

prefix=${1:?usage: cross-libraries.sh PREFIX}
host=x86_64-w64-mingw32
sysroot=/usr/$host

sources=()
for package in libspng-dev libdeflate-dev libzip-dev libbz2-dev libpng-dev; do
  sources+=("$(dpkg-query -W -f='${source:Package}=${source:Version}' "$package")")
done
# The stamp: the source versions, the toolchain's and zlib's versions, and this script.
stamp="${sources[*]} $(sha256sum "$0" | cut -c1-16) $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-posix 2>/dev/null | tr '\n' ' ')"
if [[ -f $prefix/.source-versions && $(<"$prefix/.source-versions") == "$stamp" ]]; then
  exit 0
fi
echo "setup: cross-building ${sources[*]} for Windows into $prefix"

# apt-get source needs a deb-src twin of the configured Debian source; it is added once, beside it.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  twin=/etc/apt/sources.list.d/tamsi-cursors-deb-src
  # deb822 files: every stanza of binary packages, once more for source packages (a blank line
  # after each file keeps its last stanza apart from the next file's first). The list is taken
  # before the twin exists, so the twin never reads itself.
  shopt -s nullglob
  configured=(/etc/apt/sources.list.d/*.sources)
  shopt -u nullglob
  if ((${#configured[@]})); then
    for sources_file in "${configured[@]}"; do
      sed 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb-src/' "$sources_file"
      echo
    done >"$twin.sources"
  fi
  if [[ -f /etc/apt/sources.list ]]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"$twin.list"
  fi
  apt-get update -qq
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt-get drops root to fetch; the folder is then the _apt user's to write.
chmod 777 "$work"
# A version the archive no longer serves (a security update replaced it) gives way to the newest one.
fetch=()
for source in "${sources[@]}"; do
  if apt-cache showsrc "${source%%=*}" | grep -qx "Version: ${source#*=}"; then
    fetch+=("$source")
  else
    echo "setup: ${source} is no longer served; building the newest ${source%%=*}"
    fetch+=("${source%%=*}")
  fi
done
(cd "$work" && apt-get source -qq "${fetch[@]}" >/dev/null)

rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
cc=$host-gcc-posix
ar=$host-ar
cflags="-O2 -g0"
jobs=$(nproc)
((jobs > 4)) && jobs=4

# A static library of C files compiled in the order given.
archive() {
  local library=$1 objects=()
  shift
  for source in "$@"; do
    objects+=("${source%.c}.o")
    $cc $cflags -c "$source" -o "${source%.c}.o" &
    while (($(jobs -r | wc -l) >= jobs)); do wait -n; done
  done
  wait
  $ar rcs "$prefix/lib/$library" "${objects[@]}"
}

pc() {
  local name=$1 version=$2 libs=$3 cflags_pc=$4 private=$5
  cat >"$prefix/lib/pkgconfig/$name.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $name, cross-built for Windows
Version: $version
Libs: -L\${libdir} $libs
Libs.private: $private
Cflags: -I\${includedir} $cflags_pc
EOF
}

# bzip2: the library's seven files.
(cd "$work"/bzip2-*/ &&
  archive libbz2.a blocksort.c huffman.c crctable.c randtable.c compress.c decompress.c bzlib.c &&
  cp bzlib.h "$prefix/include/")
pc bzip2 "${sources[3]#*=}" -lbz2 "" ""

# libdeflate: its own makefile knows the Windows target (and names its static library the Windows
# way); only that library is made.
(cd "$work"/libdeflate-*/ && make -s -j"$jobs" CC="$cc" AR="$ar" CFLAGS="$cflags" libdeflatestatic.lib &&
  cp libdeflatestatic.lib "$prefix/lib/libdeflate.a" && cp libdeflate.h "$prefix/include/")
pc libdeflate "${sources[1]#*=}" -ldeflate "" ""

# libspng: one C file, over zlib.
(cd "$work"/libspng-*/ && archive libspng.a spng/spng.c && cp spng/spng.h "$prefix/include/")
pc spng "${sources[0]#*=}" -lspng "-DSPNG_STATIC" "$sysroot/lib/libz.a"

# libzip: CMake, static, with zlib and bzip2, and AES through the system's BCrypt as on Linux through
# OpenSSL (packages are never encrypted, but the tests write encrypted entries that must be refused).
cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH $sysroot $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
EOF
cmake -S "$work"/libzip-*/ -B "$work/libzip-build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$cflags" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include" \
  -DBZIP2_LIBRARY_RELEASE="$prefix/lib/libbz2.a" -DBZIP2_INCLUDE_DIR="$prefix/include" \
  -DENABLE_BZIP2=ON -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
  -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >/dev/null 2>&1
cmake --build "$work/libzip-build" -j"$jobs" >/dev/null
cmake --install "$work/libzip-build" >/dev/null
# The installed description lists what the static library needs, but not that its header must not
# ask for the DLL's imports.
pc libzip "${sources[2]#*=}" -lzip "-DZIP_STATIC" "$prefix/lib/libbz2.a $sysroot/lib/libz.a -ladvapi32 -lbcrypt"

# libpng: only the tests read PNG files with it, beside the program's own libspng.
cmake -S "$work"/libpng1.6-*/ -B "$work/libpng-build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$cflags" -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
  -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
  -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include" >/dev/null 2>&1
cmake --build "$work/libpng-build" -j"$jobs" >/dev/null
cmake --install "$work/libpng-build" >/dev/null

printf '%s' "$stamp" >"$prefix/.source-versions"
echo "setup: Windows libraries ready in $prefix"
