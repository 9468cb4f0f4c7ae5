#!/usr/bin/env bash
# gzpeek.exe must run on a bare Windows: it may import only DLLs that every Windows
# has, never libstdc++, libgcc, libssp, winpthread or zlib. ADVAPI32.dll is where the
# stack protector's libssp takes its guard value from.
#
#   windows_imports_test.sh OBJDUMP GZPEEK_EXE
set -eu -o pipefail

headers=$("$1" -p "$2")
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort -u)
[ -n "$imports" ] || { echo "imports: none found in $2" >&2; exit 1; }
for dll in $imports; do
  case "$dll" in
  kernel32.dll | msvcrt.dll | advapi32.dll) ;;
  *) echo "imports: $2 needs $dll, which Windows does not ship" >&2; exit 1 ;;
  esac
done
echo "imports: ${imports//$'\n'/ }"
