#!/bin/sh
# Runs a test program (under Wine, for the Windows build) and passes only
# when it exits with 0 and the last line of its standard output matches the
# sentinel pattern: a program that Wine ended early, or that never reached
# its summary, fails even when the exit status says 0.
#
# When Wine itself loses its server connection ("wine client error", seen
# once in CI on a busy machine while the program was starting), the run says
# nothing about the program: it is run once more, and that run decides.
#
#   run_checked.sh PATTERN COMMAND [ARGS...]
pattern=$1
shift
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

attempt=1
while :; do
  "$@" >"$out" 2>"$err"
  status=$?
  cat "$out"
  cat "$err" >&2
  if [ "$status" -ne 0 ] && [ "$attempt" -eq 1 ] && grep -q "wine client error" "$err"; then
    echo "run_checked: Wine lost its server connection; running the program once more" >&2
    attempt=2
    sleep 1
    continue
  fi
  break
done

last=$(tr -d '\r' <"$out" | grep -v '^[[:space:]]*$' | tail -n 1)
if [ "$status" -ne 0 ]; then
  echo "run_checked: exit status $status" >&2
  exit 1
fi
if ! printf '%s\n' "$last" | grep -Eq "$pattern"; then
  echo "run_checked: last line \"$last\" does not match \"$pattern\"" >&2
  exit 1
fi
