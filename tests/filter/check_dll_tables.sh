#!/usr/bin/env bash
# MARVOYFILTER.dll as an administrator copies it onto a server: built for
# the expected machine, exporting exactly the three ISAPI functions by their
# plain names (no DllMain, no stdcall decoration), and importing nothing
# but Windows' own DLLs, so that no MinGW runtime DLL has to come along.
#   check_dll_tables.sh OBJDUMP DLL i386|x86-64
set -euo pipefail
objdump=$1 dll=$2 machine=$3
failed=0

format=$("$objdump" -f "$dll" | sed -n 's/.*file format //p')
if [[ "$format" != "pei-$machine" ]]; then
  echo "file format: $format, expected pei-$machine"
  failed=1
fi

tables=$("$objdump" -p "$dll")
exported=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$tables" |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] //p' | sort | tr '\n' ' ')
expected="GetFilterVersion HttpFilterProc TerminateFilter "
if [[ "$exported" != "$expected" ]]; then
  echo "exported: $exported"
  echo "expected: $expected"
  failed=1
fi

imported=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$tables" | sort -u | tr '\n' ' ')
for name in $imported; do
  case "${name,,}" in
    kernel32.dll | msvcrt.dll | ntdll.dll | advapi32.dll | user32.dll | api-ms-win-*.dll) ;;
    *)
      echo "imports $name, which is no DLL of Windows itself"
      failed=1
      ;;
  esac
done
[[ -n "$imported" ]] || { echo "no import table found"; failed=1; }

echo "$dll: $format; exports: $exported; imports: $imported"
exit $failed
