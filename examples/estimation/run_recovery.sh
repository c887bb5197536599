#!/usr/bin/env bash
# Parameter recovery, end to end: for each program, two samples of the demo
# inputs of the same size (seeds 101 and 202), the "data" moments of the first
# at the demo's parameters (the truth), the estimation on the second from a
# start 12 to 17 percent off, and the targets checked (check_recovery.py):
# each parameter within two standard errors of the truth, beta within 1
# percent, the criterion at the estimate no worse than at the truth.
#   examples/estimation/run_recovery.sh [kestrune45] [kestrune20]   (default: both)
# BUILD (default: the checkout's build/) holds the built programs, THREADS
# (default 0: all) the threads of every run, PEOPLE (default 3000) the size
# of each sample; the work files go to examples/estimation/work/<program>/. Prints the wall time and
# the estimation's summary; exits 1 when a target is missed.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${BUILD:-$here/../../build}" && pwd)
programs=("$@")
[[ ${#programs[@]} -eq 0 ]] && programs=(kestrune45 kestrune20)
people=${PEOPLE:-3000}
threads=${THREADS:-0}
estimate=$build/estimate/kestrune-estimate
cd "$here"  # the TOML files name their paths relative to this directory

failed=0
for program in "${programs[@]}"; do
  case $program in
    kestrune45) sample=--sample truth=(beta=0.97 nu=3 eMin=5800) ;;
    kestrune20) sample=--people truth=(beta=0.97 nu=3.8) ;;
    *) echo "run_recovery.sh: unknown program $program" >&2; exit 2 ;;
  esac
  work=work/$program
  rm -rf "$work" && mkdir -p "$work"
  echo "== $program: samples of $people people (seeds 101 and 202)"
  "$build/$program/$program-demo-inputs" --seed 101 "$sample" "$people" "$work/data_iofiles" >/dev/null
  "$build/$program/$program-demo-inputs" --seed 202 "$sample" "$people" "$work/sim_iofiles" >/dev/null

  echo "== $program: data moments at the truth (${truth[*]})"
  "$estimate" simulate-moments --threads "$threads" "${program}_data.toml" "$work/data_moments.csv"

  echo "== $program: estimation"
  start=$(date +%s.%N)
  "$estimate" --threads "$threads" "${program}.toml"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "wall time %.1f s\n", e - s }'
  cat "$work/estimate/summary.txt"

  echo "== $program: the criterion at the truth"
  "$estimate" --quiet --threads "$threads" "${program}_at_truth.toml"
  grep '^criterion' "$work/at_truth/summary.txt"

  echo "== $program: targets"
  /usr/bin/python3 "$here/check_recovery.py" "$work/estimate" "$work/at_truth" "${truth[@]}" || failed=1
done
exit $failed
