#!/usr/bin/env bash
# The Jacobian's columns spread over ranks: kestrune-estimate on the
# kestrune45 recovery's inputs and data (examples/estimation/run_recovery.sh
# kestrune45 makes them), one evaluation at the truth and then the Jacobian's
# 2K = 6 central-difference runs, in three layouts:
#   one process, T threads      the 6 runs T at a time, each on 1 thread
#   3 ranks, T threads each     2 runs a rank, each on T / 2 threads (T >= 2)
#   one process, 3T threads     the threads of the 3 ranks in one process
# Each layout's wall time is the best of BENCH_REPEAT (default 2), the
# layouts interleaved, the load average noted; the Jacobian's share is the
# wall time less the first evaluation's run (its `seconds` in the log). The
# estimates.csv of every layout must be the same file.
#   bench/estimate_ranks_bench.sh BUILD_DIR MPI_BUILD_DIR [T]    (default T = 2)
set -euo pipefail

build=$(cd "${1:?usage: bench/estimate_ranks_bench.sh BUILD_DIR MPI_BUILD_DIR [T]}" && pwd)
mpiBuild=$(cd "${2:?usage: bench/estimate_ranks_bench.sh BUILD_DIR MPI_BUILD_DIR [T]}" && pwd)
t=${3:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
repeat=${BENCH_REPEAT:-2}
recovery=$root/examples/estimation/runs/kestrune45
[[ -f $recovery/data_moments.csv ]] || { echo "run examples/estimation/run_recovery.sh kestrune45 first" >&2; exit 2; }
work=${BENCH_WORK:-$build/estimate-ranks-work}
rm -rf "$work" && mkdir -p "$work"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
load() { cut -d' ' -f1-3 /proc/loadavg; }

# config NAME: the at-truth estimation, its output in $work/NAME.
config() {
  sed -e "s#\"runs/kestrune45/sim_iofiles\"#\"$recovery/sim_iofiles\"#" \
      -e "s#\"runs/kestrune45/data_moments.csv\"#\"$recovery/data_moments.csv\"#" \
      -e "s#\"runs/kestrune45/at_truth\"#\"$work/$1\"#" "$root/examples/estimation/kestrune45_at_truth.toml" \
      > "$work/$1.toml"
}

declare -A best
layouts=(one_T ranks3_T one_3T)
for l in "${layouts[@]}"; do config "$l"; done
echo "kestrune-estimate, the Jacobian over ranks, $(date -u '+%Y-%m-%d %H:%M UTC'), nproc $(nproc), T = $t," \
     "commit $(git -C "$root" rev-parse --short HEAD)"
for ((i = 0; i < repeat; i++)); do
  for l in "${layouts[@]}"; do
    rm -rf "${work:?}/$l"
    before=$(load)
    start=$(date +%s.%N)
    case $l in
      one_T) "$build/estimate/kestrune-estimate" --quiet --threads "$t" "$work/$l.toml" ;;
      ranks3_T) mpirun --allow-run-as-root --oversubscribe -np 3 "$mpiBuild/estimate/kestrune-estimate" --quiet \
                  --threads "$t" "$work/$l.toml" ;;
      one_3T) "$build/estimate/kestrune-estimate" --quiet --threads $((3 * t)) "$work/$l.toml" ;;
    esac
    end=$(date +%s.%N)
    first=$(sqlite3 "$work/$l/evaluations.sqlite" "SELECT seconds FROM evaluations WHERE evaluation = 1")
    wall=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')
    jac=$(awk -v w="$wall" -v f="$first" 'BEGIN { printf "%.2f", w - f }')
    printf '%-9s run %d: wall %7.2f s, first evaluation %6.2f s, Jacobian %7.2f s (load before %s, after %s)\n' \
      "$l" $((i + 1)) "$wall" "$first" "$jac" "$before" "$(load)"
    if [[ -z ${best[$l]:-} ]] || awk "BEGIN { exit !($jac < ${best[$l]}) }"; then best[$l]=$jac; fi
  done
done
for l in ranks3_T one_3T; do cmp -s "$work/one_T/estimates.csv" "$work/$l/estimates.csv" ||
  { echo "estimates.csv of $l differs from one_T's" >&2; exit 1; }; done
echo "best Jacobian: one process ${t} threads ${best[one_T]} s; 3 ranks x $t threads ${best[ranks3_T]} s;" \
     "one process $((3 * t)) threads ${best[one_3T]} s"
awk -v a="${best[one_T]}" -v b="${best[ranks3_T]}" -v c="${best[one_3T]}" \
  'BEGIN { printf "speed-up of 3 ranks over one process of T threads: %.2f; over one process of 3T threads: %.2f\n", a / b, c / b }'
echo "estimates.csv the same in all three layouts"
