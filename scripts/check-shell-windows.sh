#!/usr/bin/env bash
# Type-checks the desktop shell for Windows. No Qt for mingw-w64 is packaged, so the shell cannot be
# linked or run there from this machine; instead every shell source is compiled with -fsyntax-only by
# the mingw-w64 compiler, with the definitions and include folders of the native build of the shell
# (taken from its compile_commands.json) against the host's Qt 6 headers, whose operating-system
# branches follow the compiler's own macros. The branches behind _WIN32 are then parsed and checked
# against the Windows headers. This proves that the Windows code compiles; not that it links or works.
# Usage: check-shell-windows.sh NATIVE_BUILD_FOLDER WINDOWS_BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
native=$1
windows=$2
commands=$native/compile_commands.json
compiler=x86_64-w64-mingw32-g++-posix

if [[ ! -f $commands ]]; then
  echo "check-shell-windows: $commands is missing; build the native tree first" >&2
  exit 1
fi
# RapidJSON and fmt come from the Windows build's folder of host headers (the native build takes
# them from /usr/include, which the cross compiler must not see).
if [[ ! -d $windows/host-headers ]]; then
  echo "check-shell-windows: $windows/host-headers is missing; configure the Windows build first" >&2
  exit 1
fi
host_headers=$(cd "$windows/host-headers" && pwd)

# One line for each source's file, then one for its command (neither holds a line break). The
# resource sources are left out: they hold only the front end's bytes, the same on every system.
mapfile -t lines < <(jq -r --arg shell "$PWD/src/shell/" --arg generated "$(cd "$native" && pwd)/src/shell/" \
  '[.[] | select((.file | startswith($shell) or startswith($generated)) and (.file | endswith("qrc_ui.cpp") | not))]
   | unique_by(.file) | .[] | .file, .command' "$commands")
if ((${#lines[@]} == 0)); then
  echo "check-shell-windows: no shell sources in $commands (was the shell built?)" >&2
  exit 1
fi

failures=0
checked=0
for ((line = 0; line < ${#lines[@]}; line += 2)); do
  file=${lines[line]}
  command=${lines[line + 1]}
  # The compile database writes each command as shell words.
  eval "words=($command)"
  args=("$compiler" -fsyntax-only -isystem "$host_headers")
  skip_next=0
  for word in "${words[@]:1}"; do
    if ((skip_next)); then
      skip_next=0
      continue
    fi
    case $word in
      -o | -MF | -MT | -MQ) skip_next=1 ;;
      -c | -MD | -MMD | -fPIC | -DRAPIDJSON_SSE2) ;;
      *) args+=("$word") ;;
    esac
  done
  checked=$((checked + 1))
  if ! (cd "$native" && "${args[@]}"); then
    echo "check-shell-windows: $file does not compile for Windows" >&2
    failures=$((failures + 1))
  fi
done

echo "check-shell-windows: $checked shell sources type-checked for Windows, $failures failed"
((failures == 0))
