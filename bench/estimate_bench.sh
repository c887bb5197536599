#!/usr/bin/env bash
# The estimator's speed: what one evaluation costs against the program's own
# lean run at the same threads, and evaluations per minute on the full
# recovery examples.
#   bench/estimate_bench.sh BUILD_DIR [THREADS]       (default: 8 threads)
# For each program on its demo inputs and each solver: the program's lean run
# (`--rule-text=no --no-sync`, a process writing its text results and
# panels; best of BENCH_REPEAT, default 3), then estimate-bench's lean run in
# process, the evaluation (run + moments) and the evaluation log's append
# (best and median of BENCH_REPEAT each). Then, for each recovery example
# that has been run (examples/estimation/run_recovery.sh), its evaluations,
# wall time and evaluations per minute from its summary.txt.
# BENCH_WORK sets the scratch directory (default BUILD_DIR/estimate-bench-work).
set -euo pipefail

build=$(cd "${1:?usage: bench/estimate_bench.sh BUILD_DIR [THREADS]}" && pwd)
threads=${2:-8}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$build/estimate-bench-work}
repeat=${BENCH_REPEAT:-3}
load() { cut -d' ' -f1 /proc/loadavg; }

echo "kestrune estimator benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), nproc $(nproc), $threads threads," \
     "commit $(git -C "$root" rev-parse --short HEAD)"
for program in kestrune45 kestrune20; do
  for solver in exact continuous; do
    echo "== $program, $solver solver (load $(load) at the start)"
    dir=$work/$program-$solver
    rm -rf "$dir" && mkdir -p "$dir/out" && cp -r "$root/examples/$program/iofiles" "$dir/io"
    best=""
    for ((i = 0; i < repeat; i++)); do
      line=$("$build/bench/bench-exec" "$dir/log.txt" "$build/$program/$program" --iofiles "$dir/io" \
               --output "$dir/out" --threads "$threads" --rule-text=no --no-sync --solver "$solver")
      wall=$(echo "$line" | awk '{ print $2 }')
      if [[ -z $best ]] || awk "BEGIN { exit !($wall < $best) }"; then best=$wall; fi
    done
    printf '  program lean run (process)  best %8.3f s\n' "$best"
    "$build/bench/estimate-bench" "$program" "$root/examples/$program/iofiles" "$solver" "$threads" "$repeat" \
      "$dir/log" | tail -n +2
  done
done

echo "== recovery examples (examples/estimation/runs/*/estimate/summary.txt)"
for summary in "$root"/examples/estimation/runs/*/estimate/summary.txt; do
  [[ -f $summary ]] || continue
  echo "-- $summary"
  grep -iE "evaluation|wall|thread" "$summary" || true
done
