#!/bin/sh
# The Windows driver DLL imports system DLLs only (Thrift, OpenSSL, libcurl and
# the C++ runtime are linked in, so an installer ships one file), and exports
# the same entry points as the Linux library, the ANSI and the wide form of
# every function with text among them.
#   check_dll.sh plexorodbc.dll libplexorodbc.so
set -eu
dll="$1"
linux="$2"
status=0
system='^(kernel32|user32|advapi32|shell32|comdlg32|crypt32|ws2_32|bcrypt|odbccp32|msvcrt)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
if [ -z "$imports" ]; then
    echo "no imports read from $dll" >&2
    exit 1
fi
others=$(printf '%s\n' "$imports" | grep -Ev "$system" || true)
if [ -n "$others" ]; then
    echo "$dll imports DLLs that are not the system's:" >&2
    printf '  %s\n' $others >&2
    status=1
fi
exports=$(x86_64-w64-mingw32-objdump -p "$dll" |
          sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
expected=$(nm -D --defined-only "$linux" | awk '{ print $NF }' | sort)
if [ "$exports" != "$expected" ]; then
    echo "$dll exports differ from $linux (< Windows only, > Linux only):" >&2
    lists=$(mktemp -d)
    printf '%s\n' "$exports" >"$lists/windows"
    printf '%s\n' "$expected" >"$lists/linux"
    diff "$lists/windows" "$lists/linux" >&2 || true
    rm -rf "$lists"
    status=1
fi
exit "$status"
