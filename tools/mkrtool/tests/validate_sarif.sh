#!/usr/bin/env bash
# Validates mkrtool's SARIF against the SARIF 2.1.0 JSON schema (Python's
# jsonschema) and with the SARIF Multitool's validate, which must report no
# error. Both come from scripts/install-deps.sh: the Multitool from npm into
# build-tools/sarif (or $MKRTOOL_SARIF_TOOLS), the schema from its platform
# package. Exits 77 (skipped) when they are not installed.
#
#   validate_sarif.sh MKRTOOL FIXTURE_DIR WORK_DIR
set -euo pipefail
mkrtool=$1
fixtures=$2
work=$3
root="$(cd "$(dirname "$0")/../../.." && pwd)"
tools="${MKRTOOL_SARIF_TOOLS:-$root/build-tools/sarif}"
multitool="$tools/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
schema="$tools/node_modules/@microsoft/sarif-multitool-linux/sarif-2.1.0.json"
if [ ! -x "$multitool" ] || [ ! -f "$schema" ]; then
  echo "SKIPPED: the SARIF Multitool is not installed in $tools (scripts/install-deps.sh installs it where npm is present)"
  exit 77
fi
python=""
for p in python3 /usr/bin/python3; do
  if command -v "$p" >/dev/null 2>&1 && "$p" -c "import jsonschema" >/dev/null 2>&1; then
    python=$p
    break
  fi
done
if [ -z "$python" ]; then
  echo "SKIPPED: no python3 with the jsonschema module (Debian: python3-jsonschema)"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
# Every shape of output: design objects and source lines, rules of every
# form, bytes that are not UTF-8 in each encoding, parent cycles, a baseline
# with new, unchanged and absent results, and a file without markers.
runs=(
  "basic.sarif basic.mkr"
  "cycles.sarif cycles.mkr"
  "encoding-latin1.sarif encoding.mkr"
  "encoding-cp1252.sarif --encoding cp1252 encoding.mkr"
  "encoding-utf8.sarif --encoding utf8 encoding.mkr"
  "baseline.sarif --baseline $fixtures/data/old.mkr new.mkr"
  "filtered.sarif --severity error,warning basic.mkr"
  "no-markers.sarif no_markers.mkr"
  "reviewed.sarif --ledger $fixtures/data/basic.mkr.review basic.mkr"
)
for r in "${runs[@]}"; do
  set -- $r
  out=$1
  shift
  args=("$@")
  file="${args[-1]}"
  unset 'args[-1]'
  "$mkrtool" export --format sarif -o "$work/$out" "${args[@]}" "$fixtures/data/$file"
done

status=0
"$python" - "$schema" "$work"/*.sarif <<'EOF' || status=1
import json, sys
import jsonschema
schema = json.load(open(sys.argv[1], encoding="utf-8"))
validator = jsonschema.Draft7Validator(schema)
bad = 0
for path in sys.argv[2:]:
    errors = list(validator.iter_errors(json.load(open(path, encoding="utf-8"))))
    for e in errors:
        print(f"{path}: schema: {'/'.join(map(str, e.absolute_path))}: {e.message}")
    bad += len(errors)
print(f"schema: {len(sys.argv) - 2} files, {bad} errors")
sys.exit(1 if bad else 0)
EOF

# With the review ledger: the waived results, and only they, are suppressed
# by the review, with its reason.
"$python" - "$work/reviewed.sarif" <<'EOF' || status=1
import json, sys
results = json.load(open(sys.argv[1], encoding="utf-8"))["runs"][0]["results"]
got = {r["message"]["text"]: r.get("suppressions") for r in results}
want = {
    'Net "carry" has no driver': [{"kind": "external", "status": "accepted",
                                   "justification": 'carry is driven by the "adder" macro'}],
    "Line too long": [{"kind": "external", "status": "accepted",
                       "justification": "generated code"}],
}
bad = [m for m in got if got[m] != want.get(m)]
for m in bad:
    print(f"{sys.argv[1]}: suppressions of {m!r}: {got[m]}")
print(f"{sys.argv[1]}: {len(want)} results suppressed by the review")
sys.exit(1 if bad or len(got) != 5 else 0)
EOF

export DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1 DOTNET_CLI_TELEMETRY_OPTOUT=1
for f in "$work"/*.sarif; do
  log="$f.validation"
  rm -f "$log"
  if ! "$multitool" validate "$f" -o "$log" --quiet >/dev/null 2>&1 && [ ! -f "$log" ]; then
    echo "$f: the Multitool did not run"
    status=1
    continue
  fi
  "$python" - "$f" "$log" <<'EOF' || status=1
import json, sys
log = json.load(open(sys.argv[2], encoding="utf-8-sig"))
errors = [r for run in log.get("runs", []) for r in run.get("results", [])
          if r.get("level", "warning") == "error"]
for run in log.get("runs", []):
    for invocation in run.get("invocations", []):
        for n in invocation.get("toolExecutionNotifications", []):
            if n.get("level") == "error":
                errors.append(n)
for e in errors:
    print(f"{sys.argv[1]}: Multitool: {e.get('ruleId', '')}: {e.get('message', {}).get('text') or e.get('message', {}).get('id', '')}")
print(f"{sys.argv[1]}: Multitool validate: {len(errors)} errors")
sys.exit(1 if errors else 0)
EOF
done
exit $status
