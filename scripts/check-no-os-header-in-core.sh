#!/usr/bin/env bash
# Keeps the core portable: whatever it needs of the operating system goes through src/platform, so
# no file under src/core includes a POSIX or Windows header (nor asks for one with __has_include).
set -euo pipefail
cd "$(dirname "$0")/.."
folders='sys|linux|asm|mach|arpa|netinet'
names='unistd|fcntl|dirent|pthread|dlfcn|poll|spawn|termios|pwd|grp|glob|wordexp|syslog|netdb|windows|win[a-z0-9_]*|bcrypt|ntstatus|shl[a-z]*|shellapi|shobjidl|objbase|combaseapi|knownfolders|userenv|processthreadsapi|fileapi|handleapi|synchapi|io|direct|process'
if found=$(git grep -n -i -E "(#[[:space:]]*include|__has_include[[:space:]]*\()[[:space:]]*[<\"](($folders)/|($names)(\.h)?[>\"])" -- 'src/core/*'); then
  echo "src/core includes no operating-system header (the system is reached through src/platform); found:" >&2
  echo "$found" >&2
  exit 1
fi
