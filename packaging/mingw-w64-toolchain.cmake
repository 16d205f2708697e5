# Cross build for 64-bit Windows with Debian's mingw-w64, tests run under Wine:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=packaging/mingw-w64-toolchain.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model gives the standard library its full thread support.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The executables carry their C and C++ runtimes, so they run anywhere without mingw's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# libspng, libdeflate, libzip and bzip2, cross-built from Debian's sources by scripts/setup.sh
# (scripts/cross-libraries.sh); zlib is Debian's libz-mingw-w64-dev, its static library.
set(TAMSI_MINGW_PREFIX /opt/tamsi-cursors/mingw-w64 CACHE PATH "Prefix of the cross-built libraries")
list(APPEND CMAKE_FIND_ROOT_PATH ${TAMSI_MINGW_PREFIX})
set(ENV{PKG_CONFIG_LIBDIR} ${TAMSI_MINGW_PREFIX}/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ZLIB_LIBRARY /usr/x86_64-w64-mingw32/lib/libz.a CACHE FILEPATH "" FORCE)
set(ZLIB_INCLUDE_DIR /usr/x86_64-w64-mingw32/include CACHE PATH "" FORCE)

# RapidJSON and fmt are header-only. Each gets a folder holding only its own headers, so the
# cross compiler never sees the rest of the host's /usr/include.
foreach(library rapidjson fmt)
  if(EXISTS /usr/include/${library} AND NOT EXISTS ${CMAKE_BINARY_DIR}/host-headers/${library})
    file(COPY /usr/include/${library} DESTINATION ${CMAKE_BINARY_DIR}/host-headers)
  endif()
endforeach()
set(RAPIDJSON_INCLUDE_DIR ${CMAKE_BINARY_DIR}/host-headers CACHE PATH "" FORCE)
set(FMT_INCLUDE_DIR ${CMAKE_BINARY_DIR}/host-headers CACHE PATH "" FORCE)

# Tests run under Wine in a prefix of the build folder's own, with HOME there too, so nothing
# reaches the real home; no debug output and no desktop menu entries.
find_program(TAMSI_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR
  /usr/bin/env
  WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix
  HOME=${CMAKE_BINARY_DIR}/wine-home
  WINEDEBUG=-all
  WINEDLLOVERRIDES=winemenubuilder.exe=d
  ${TAMSI_WINE})
