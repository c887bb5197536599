#!/usr/bin/env bash
# The small parameter recovery of the test suite: kestrune20's beta alone,
# two samples of 1,000 people of the demo inputs (seeds 101 and 202), data
# moments simulated on the first at the demo's beta (0.97), the estimation on
# the second from 0.87 (10 percent off), a few dozen lean evaluations; the
# estimate must lie within two standard errors and 2 percent of the truth and
# its criterion must not exceed the truth's.
#   tests/estimate/recovery_small.sh BUILD_DIR [THREADS]
set -euo pipefail
build=$(cd "${1:?usage: recovery_small.sh BUILD_DIR [THREADS]}" && pwd)
threads=${2:-2}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-recovery-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/kestrune20/kestrune20-demo-inputs" --seed 101 --people 1000 data_iofiles >/dev/null
"$build/kestrune20/kestrune20-demo-inputs" --seed 202 --people 1000 sim_iofiles >/dev/null

common='program = "kestrune20"
solver = "continuous"
min_cell = 50'
printf '%s\ninputs = "data_iofiles"\n' "$common" > data.toml
printf '%s\ninputs = "sim_iofiles"\nmin_cell = 0\n' "$(printf '%s\n' "$common" | grep -v min_cell)" > truth.toml
cat > estimate.toml <<TOML
$common
inputs = "sim_iofiles"
data = "data_moments.csv"
data_people = 1000
output = "estimate"

[[parameter]]
name = "beta"
start = 0.87
lower = 0.80
upper = 0.995

[optimizer]
algorithm = "bobyqa"
max_evaluations = 40
xtol_rel = 1e-4
TOML

estimate=$build/estimate/kestrune-estimate
"$estimate" simulate-moments --threads "$threads" data.toml data_moments.csv 2>/dev/null
"$estimate" simulate-moments --threads "$threads" truth.toml truth_moments.csv 2>/dev/null
"$estimate" --quiet --threads "$threads" estimate.toml 2>/dev/null
cat estimate/summary.txt
/usr/bin/python3 "$root/examples/estimation/check_recovery.py" estimate truth_moments.csv beta=0.97 --beta-within 0.02
