#!/bin/sh
# markers.dll imports system DLLs only (the C++ runtime and winpthread are
# inside it) and exports exactly the names of markers.def, undecorated.
#
#   check_dll.sh OBJDUMP markers.dll markers.def
objdump=$1 dll=$2 def=$3
dump=$("$objdump" -p "$dll") || exit 1
status=0
imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for name in $imports; do
  case "$name" in
  kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | comdlg32.dll | shell32.dll | \
    advapi32.dll | msvcrt.dll | ole32.dll) ;;
  *) echo "check_dll: imports $name, which is no system DLL"; status=1 ;;
  esac
done
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
wanted=$(sed -n 's/^[[:space:]]\{1,\}\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]*$/\1/p' "$def" | sort)
if [ "$exports" != "$wanted" ]; then
  echo "check_dll: exports differ from $def:"
  printf 'exported:\n%s\nwanted:\n%s\n' "$exports" "$wanted"
  status=1
fi
echo "imports: $(echo $imports)"
echo "exports: $(printf '%s\n' "$exports" | wc -l)"
[ $status -eq 0 ] && echo "check_dll: ok"
exit $status
