#!/usr/bin/env bash
# Keeps thread_local out of the project's C++ sources: objects with destructors in thread-local
# storage crash at thread exit in the Windows build (mingw-w64 emulates TLS; GCC bug 80816).
set -euo pipefail
cd "$(dirname "$0")/.."
if found=$(git grep -n -w -e thread_local -- '*.cpp' '*.hpp' '*.h' '*.cc'); then
  echo "thread_local is not used here (it is unsafe with mingw-w64's emulated TLS); found:" >&2
  echo "$found" >&2
  exit 1
fi
