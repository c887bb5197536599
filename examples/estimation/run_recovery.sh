#!/usr/bin/env bash
# Parameter recovery, end to end: for each program, two samples of the demo
# inputs of the same size (seeds 101 and 202), the "data" moments of the first
# at the demo's parameters (the truth), the estimation on the second from a
# start 12 to 17 percent off, and the targets checked (check_recovery.py):
# each parameter within two standard errors of the truth, beta within 1
# percent, the criterion at the estimate no worse than at the truth.
#   examples/estimation/run_recovery.sh [kestrune45] [kestrune20]   (default: both)
# The estimation is one call of kestrune-estimate (<program>.toml): BOBYQA
# from the start for at most 40 evaluations, then at most 20 Gauss-Newton
# iterations on the moments ([optimizer] gauss_newton), which follow the
# narrow curved valley of beta and nu that BOBYQA alone creeps along. The
# criterion at the truth is that of <program>_at_truth.toml, the estimation
# started at the truth and stopped after its first evaluation.
# BUILD (default: the checkout's build/) holds the built programs, THREADS
# (default 0: all) the threads of every run, PEOPLE the size of each sample
# (default 3,000 for kestrune45, 10,000 for kestrune20, whose beta has a
# standard error of about 1 percent at 3,000; the TOML files' data_people
# must match); the work files go to examples/estimation/runs/<program>/.
# SOLVER (default: the TOML files', continuous) sets the model's solver of
# the data moments, the estimation and the criterion at the truth (egm: the
# endogenous-grid solver).
# RESUME=1 keeps the work files of an earlier, interrupted call and passes
# --resume to each estimation, so that no logged evaluation is run again.
# Prints the wall times and the summaries; exits 1 when a target is missed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${BUILD:-$here/../../build}" && pwd)
programs=("$@")
[[ ${#programs[@]} -eq 0 ]] && programs=(kestrune45 kestrune20)
threads=${THREADS:-0}
resume=()
[[ ${RESUME:-0} == 1 ]] && resume=(--resume)
estimate=$build/estimate/kestrune-estimate
cd "$here"  # the TOML files name their paths relative to this directory

# config TOML: the file to run, TOML itself or, with SOLVER, a copy beside it
# with that solver (removed at the end).
copies=()
trap '[[ ${#copies[@]} -eq 0 ]] || rm -f "${copies[@]}"' EXIT
config() {
  if [[ -z ${SOLVER:-} ]]; then echo "$1"; return; fi
  local copy=".${1%.toml}.$SOLVER.toml"
  sed "s/^solver = .*/solver = \"$SOLVER\"/" "$1" > "$copy"
  echo "$copy"
}

# timed TOML: one estimation, its wall time printed.
timed() {
  local start end
  start=$(date +%s.%N)
  "$estimate" "${resume[@]}" --threads "$threads" "$1"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v f="$1" 'BEGIN { printf "%s: wall time %.1f s\n", f, e - s }'
}

failed=0
for program in "${programs[@]}"; do
  case $program in
    kestrune45) people=${PEOPLE:-3000} truth=(beta=0.97 nu=3 eMin=5800) ;;
    kestrune20) people=${PEOPLE:-10000} truth=(beta=0.97 nu=3.8) ;;
    *) echo "run_recovery.sh: unknown program $program" >&2; exit 2 ;;
  esac
  work=runs/$program
  if [[ ${#resume[@]} -eq 0 || ! -f $work/data_moments.csv ]]; then
    rm -rf "$work" && mkdir -p "$work"
    echo "== $program: samples of $people people (seeds 101 and 202)"
    "$build/$program/$program-demo-inputs" --seed 101 --people "$people" "$work/data_iofiles" >/dev/null
    "$build/$program/$program-demo-inputs" --seed 202 --people "$people" "$work/sim_iofiles" >/dev/null
    # kestrune20's return shocks (rorshk) are one market path shared by everybody in a
    # sample: the estimation takes the data's path, as an estimation on real data takes the
    # returns that were realised. With a path of its own the two samples differ by more than
    # their people, and no sample size removes the difference.
    if [[ $program == kestrune20 ]]; then cp "$work/data_iofiles/rorshk.fmt" "$work/sim_iofiles/rorshk.fmt"; fi
    echo "== $program: data moments at the truth (${truth[*]})"
    data_toml=$(config "${program}_data.toml")
    [[ $data_toml == .* ]] && copies+=("$data_toml")
    "$estimate" simulate-moments --threads "$threads" "$data_toml" "$work/data_moments.csv"
  fi

  echo "== $program: estimation"
  estimate_toml=$(config "${program}.toml")
  [[ $estimate_toml == .* ]] && copies+=("$estimate_toml")
  timed "$estimate_toml"
  cat "$work/estimate/summary.txt"

  echo "== $program: the criterion at the truth"
  truth_toml=$(config "${program}_at_truth.toml")
  [[ $truth_toml == .* ]] && copies+=("$truth_toml")
  "$estimate" "${resume[@]}" --quiet --threads "$threads" "$truth_toml"
  grep '^criterion' "$work/at_truth/summary.txt"

  echo "== $program: targets"
  /usr/bin/python3 "$here/check_recovery.py" "$work/estimate" "$work/at_truth" "${truth[@]}" || failed=1
done
exit $failed
