#!/usr/bin/env bash
# The small parameter recovery of the test suite: kestrune20's beta alone,
# two samples of 1,000 people of the demo inputs (seeds 101 and 202), data
# moments simulated on the first at the demo's beta (0.97), the estimation on
# the second from 0.87 (10 percent off), a few dozen lean evaluations; the
# estimate must lie within two standard errors and 2 percent of the truth and
# its criterion must not exceed that of the same estimation started at the
# truth and stopped after its first evaluation. SOLVER is the model's
# solver throughout (continuous, or egm).
#   tests/estimate/recovery_small.sh BUILD_DIR [THREADS [SOLVER]]
set -euo pipefail
build=$(cd "${1:?usage: recovery_small.sh BUILD_DIR [THREADS [SOLVER]]}" && pwd)
threads=${2:-2}
solver=${3:-continuous}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-recovery-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/kestrune20/kestrune20-demo-inputs" --seed 101 --people 1000 data_iofiles >/dev/null
"$build/kestrune20/kestrune20-demo-inputs" --seed 202 --people 1000 sim_iofiles >/dev/null
cp data_iofiles/rorshk.fmt sim_iofiles/rorshk.fmt  # one market path for both samples (examples/estimation)

common="program = \"kestrune20\"
solver = \"$solver\"
min_cell = 50"
printf '%s\ninputs = "data_iofiles"\n' "$common" > data.toml
# estimate.toml, and at_truth.toml: the same started at the truth, stopped
# after its first evaluation (its criterion is the criterion at the truth).
estimation() {
  cat <<TOML
$common
inputs = "sim_iofiles"
data = "data_moments.csv"
data_people = 1000
output = "$1"

[[parameter]]
name = "beta"
start = $2
lower = 0.80
upper = 0.995

[optimizer]
algorithm = "bobyqa"
max_evaluations = $3
xtol_rel = 1e-4
TOML
}
estimation estimate 0.87 40 > estimate.toml
estimation at_truth 0.97 1 > at_truth.toml

estimate=$build/estimate/kestrune-estimate
"$estimate" simulate-moments --threads "$threads" data.toml data_moments.csv 2>/dev/null
"$estimate" --quiet --threads "$threads" estimate.toml
"$estimate" --quiet --threads "$threads" at_truth.toml
cat estimate/summary.txt
# The record committed with the results: every input file's digest as
# sha256sum gives it (the TOML, the data and each file of the input directory).
/usr/bin/python3 -c 'import json, sys
m = json.load(open(sys.argv[1]))
assert m["program"] == "kestrune-estimate" and m["exit_status"] == 0, m
for d in m["inputs"]: print(d["sha256"] + "  " + d["file"])' at_truth/manifest.json > at_truth.sha256
grep -q '  at_truth.toml$' at_truth.sha256 && grep -q '  data_moments.csv$' at_truth.sha256
test "$(grep -c '  sim_iofiles/' at_truth.sha256)" -eq "$(find sim_iofiles -maxdepth 1 -type f | wc -l)"
sha256sum --quiet -c at_truth.sha256
/usr/bin/python3 "$root/examples/estimation/check_recovery.py" estimate at_truth beta=0.97 --beta-within 0.02
