#!/usr/bin/env bash
# A small two-step estimation on the real model: kestrune20's beta on two
# samples of 400 people of the demo inputs (seeds 101 and 202), the data
# moments and their covariance simulated on the first, a few evaluations a
# stage. Both stages in the summary and apart in the log, Hansen's J of the
# second stage; shareAlive, which survival from the sample fixes, a note and
# no warning; then --resume over the finished log runs no evaluation again
# and writes the same estimates.
#   tests/estimate/two_step_small.sh BUILD_DIR [THREADS]
set -euo pipefail
build=$(cd "${1:?usage: two_step_small.sh BUILD_DIR [THREADS]}" && pwd)
threads=${2:-2}
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-two-step-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/kestrune20/kestrune20-demo-inputs" --seed 101 --people 400 data_iofiles >/dev/null
"$build/kestrune20/kestrune20-demo-inputs" --seed 202 --people 400 sim_iofiles >/dev/null
cp data_iofiles/rorshk.fmt sim_iofiles/rorshk.fmt  # one market path for both samples (examples/estimation)
printf 'program = "kestrune20"\nmin_cell = 50\ninputs = "data_iofiles"\n' > data.toml
cat > estimate.toml <<'TOML'
program = "kestrune20"
min_cell = 50
inputs = "sim_iofiles"
data = "data_moments.csv"
data_covariance = "data_moments_cov.csv"
weighting = "two-step"
data_people = 400
output = "estimate"

[[parameter]]
name = "beta"
start = 0.93
lower = 0.80
upper = 0.995

[optimizer]
max_evaluations = 5
TOML

estimate=$build/estimate/kestrune-estimate
"$estimate" simulate-moments --threads "$threads" data.toml data_moments.csv 2>/dev/null
"$estimate" --quiet --threads "$threads" estimate.toml 2>/dev/null
cat estimate/summary.txt
grep -q '^weighting: two-step (the second stage.s weight: the inverse of Omega_data + Omega_sim at the first estimate' estimate/summary.txt
grep -q '^first stage (diagonal weight): beta ' estimate/summary.txt
grep -q "(Hansen's J with the optimal weight, against chi-square(M - K))" estimate/summary.txt
grep -q '^note: [0-9]* moments fixed by the simulated sample, not by the solution (shareAlive:' estimate/summary.txt
! grep -q 'no parameter moves (shareAlive:' estimate/summary.txt
# The log's phases in the order they first appear.
phases=$(/usr/bin/python3 -c 'import sqlite3, sys
seen = []
for (p,) in sqlite3.connect(sys.argv[1]).execute("SELECT phase FROM evaluations ORDER BY evaluation"):
    if p not in seen: seen.append(p)
print(",".join(seen))' estimate/evaluations.sqlite)
test "$phases" = "search,search 2,jacobian 2" || { echo "phases: $phases" >&2; exit 1; }

cp estimate/estimates.csv first_estimates.csv
"$estimate" --quiet --resume --threads "$threads" estimate.toml 2>/dev/null
cmp first_estimates.csv estimate/estimates.csv
grep -q '^evaluations: [0-9]* (0 run now, ' estimate/summary.txt
