#!/bin/sh
# Runs a test program (under Wine, for the Windows build) and passes only
# when it exits with 0 and the last line of its standard output matches the
# sentinel pattern: a program that Wine ended early, or that never reached
# its summary, fails even when the exit status says 0.
#
#   run_checked.sh PATTERN COMMAND [ARGS...]
pattern=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" >"$out"
status=$?
cat "$out"
last=$(tr -d '\r' <"$out" | grep -v '^[[:space:]]*$' | tail -n 1)
if [ "$status" -ne 0 ]; then
  echo "run_checked: exit status $status" >&2
  exit 1
fi
if ! printf '%s\n' "$last" | grep -Eq "$pattern"; then
  echo "run_checked: last line \"$last\" does not match \"$pattern\"" >&2
  exit 1
fi
