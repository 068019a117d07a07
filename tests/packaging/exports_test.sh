#!/usr/bin/env bash
# The shared library exports exactly the functions that markers.def lists
# (the documented API), nothing of the C++ runtime or of the library inside.
#   exports_test.sh LIBRARY DEF_FILE
set -euo pipefail
want=$(sed -n '/^EXPORTS/,$p' "$2" | tail -n +2 | tr -d ' \r' | grep -v '^;' | grep -v '^$' | sort)
have=$(nm -D --defined-only "$1" | awk '{print $3}' | sed 's/@.*//' | sort)
if [ "$want" != "$have" ]; then
    echo "exports differ from $2:"
    diff <(echo "$want") <(echo "$have") || true
    exit 1
fi
echo "$(echo "$have" | wc -l) exports, as documented"
