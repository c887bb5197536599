#!/usr/bin/env bash
# The Monte Carlo of the estimator's coverage: for each pair, two independent
# samples of the demo inputs (data seed 1000 + i, simulation seed 5000 + i, the
# same size), the data moments and their covariance at the truth from the
# first (simulate-moments), the estimation on the second from a start off
# the truth, with the full covariance and the default weighting. Each pair's
# results go to OUT/<program>/pair_<i>/ (bench/estimate_coverage.py reads them).
#   bench/estimate_coverage.sh BUILD_DIR PROGRAM FIRST LAST THREADS OUT [PEOPLE]
# MAX_EVALUATIONS (30) and GAUSS_NEWTON (10) bound the search; WEIGHTING sets the weighting;
# BETA_START, NU_START, EMIN_START the start (0.93, 4.1 or 3.2, 6100; the truth: 0.97, 3.8 or 3, 5800).
# SOLVER (continuous) the solver of both the data moments and the estimation;
# JACOBIAN_STEP (the estimator's default) the relative step of its Jacobian.
# RESUME=1 reruns the estimations over their logs (no logged point run again):
# the inference of a newer build on the same searches.
set -euo pipefail
build=$(cd "${1:?usage: estimate_coverage.sh BUILD PROGRAM FIRST LAST THREADS OUT [PEOPLE]}" && pwd)
program=$2 first=$3 last=$4 threads=$5
mkdir -p "$6" && out=$(cd "$6" && pwd)
# parameter NAME START LOWER UPPER: one [[parameter]] table.
parameter() { printf '[[parameter]]\nname = "%s"\nstart = %s\nlower = %s\nupper = %s\n\n' "$@"; }
case $program in
  kestrune20) people=${7:-3000}
    params=$(parameter beta "${BETA_START:-0.93}" 0.80 0.995; parameter nu "${NU_START:-4.1}" 2.0 6.0) ;;
  kestrune45) people=${7:-1500}
    params=$(parameter beta "${BETA_START:-0.93}" 0.80 0.995; parameter nu "${NU_START:-3.2}" 1.5 6.0
             parameter eMin "${EMIN_START:-6100}" 3000 9000) ;;
  *) echo "estimate_coverage.sh: unknown program $program" >&2; exit 2 ;;
esac
estimate=$build/estimate/kestrune-estimate
resume=()
[[ ${RESUME:-0} == 1 ]] && resume=(--resume)
for ((i = first; i <= last; ++i)); do
  work=$out/$program/pair_$i
  if [[ ${#resume[@]} -eq 0 ]]; then
    rm -rf "$work" && mkdir -p "$work"
    "$build/$program/$program-demo-inputs" --seed $((1000 + i)) --people "$people" "$work/data_iofiles" >/dev/null
    "$build/$program/$program-demo-inputs" --seed $((5000 + i)) --people "$people" "$work/sim_iofiles" >/dev/null
    # kestrune20's market path is shared by a sample: the estimation takes the data's (examples/estimation).
    [[ $program == kestrune20 ]] && cp "$work/data_iofiles/rorshk.fmt" "$work/sim_iofiles/rorshk.fmt"
    printf 'program = "%s"\ninputs = "data_iofiles"\nsolver = "%s"\nmin_cell = 50\n' "$program" "${SOLVER:-continuous}" > "$work/data.toml"
    "$estimate" simulate-moments --threads "$threads" "$work/data.toml" "$work/data_moments.csv" 2>/dev/null
    cat > "$work/estimate.toml" <<TOML
program = "$program"
inputs = "sim_iofiles"
solver = "${SOLVER:-continuous}"
data = "data_moments.csv"
data_covariance = "data_moments_cov.csv"
data_people = $people
output = "estimate"
min_cell = 50
${WEIGHTING:+weighting = \"$WEIGHTING\"}
${JACOBIAN_STEP:+jacobian_step = $JACOBIAN_STEP}

$params

[optimizer]
algorithm = "bobyqa"
max_evaluations = ${MAX_EVALUATIONS:-30}
xtol_rel = 1e-5
gauss_newton = ${GAUSS_NEWTON:-10}
TOML
  fi
  start=$(date +%s)
  "$estimate" "${resume[@]}" --quiet --threads "$threads" "$work/estimate.toml" || echo "pair $i: exit $?" >&2
  echo "$program pair $i: $(( $(date +%s) - start )) s"
done
