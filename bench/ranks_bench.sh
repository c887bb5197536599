#!/usr/bin/env bash
# The benchmark of work across MPI ranks (make bench-ranks), on a build made
# with -DKESTRUNE_MPI=ON:
#   bench/ranks_bench.sh MPI_BUILD_DIR
# 1. Batch throughput: 30 lean kestrune45 runs (--rule-text=no) on demo
#    inputs differing in beta and the consumption floor, run by kestrune-batch
#    in one process at all cores, then across P = 3 and 5 ranks x cores/P
#    threads; throughput ratios, and every run's files compared between the
#    three batches.
# 2. One run across ranks: kestrune45 and kestrune20 on their demo inputs,
#    one process at all cores, then mpirun -np 2 and 3 x cores/P threads;
#    wall-time ratios, each rank's solving, waiting and exchanging times, and
#    every output file compared with the one-process run's.
# Every timing is the best of BENCH_REPEAT (default 3) runs, the
# configurations of one comparison interleaved, with the load average noted.
# BENCH_RUNS (default 30) shortens the batch for a quick check.
set -euo pipefail

build=$(cd "${1:?usage: bench/ranks_bench.sh MPI_BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$build/bench-ranks-work}
repeat=${BENCH_REPEAT:-3}
runCount=${BENCH_RUNS:-30}
cores=$(nproc)
source "$root/tests/batch/run_support.sh"
fmt=$build/tools/kestrune-fmt

load() { cut -d' ' -f1 /proc/loadavg; }
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
now() { date +%s.%N; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

# set_value FILE INDEX VALUE: one element of a column matrix file.
set_value() {
  "$fmt" to-csv "$1" | awk -v i="$2" -v v="$3" 'NR == i + 1 { $0 = v } { print }' >"$1.csv"
  "$fmt" from-csv "$1.csv" "$1"
  rm "$1.csv"
}

# digest DIR...: one checksum over every file but the run's clock.
digest() {
  (for d in "$@"; do (cd "$d" && find . -type f ! -name timeStamp.txt -print0 | sort -z | xargs -0 sha256sum); done) |
    sha256sum | cut -c1-16
}

rm -rf "$work" && mkdir -p "$work"
echo "== machine: $cores cores; load before: $(load)"

# ---------------------------------------------------------------- batch
echo "== batch of $runCount lean kestrune45 runs (beta x floor)"
runs=$work/batch/runs.toml
mkdir -p "$work/batch"
n=0
for beta in 0.90 0.91 0.92 0.93 0.94 0.95 0.96 0.97 0.98 0.99; do
  for floor in 4000 5800 8000; do
    (( n < runCount )) || break 2
    d=$work/batch/run$n
    cp -r "$root/examples/kestrune45/iofiles" "$d"
    set_value "$d/prefvec.fmt" 1 "$beta"
    set_value "$d/asstvec.fmt" 0 "$floor"
    printf '[[run]]\nprogram = "kestrune45"\niofiles = "run%d"\noutput = "run%d/output"\noptions = ["--rule-text=no"]\n\n' \
      "$n" "$n" >>"$runs"
    n=$((n + 1))
  done
done

declare -A best bestLoad sums
configs=("1 $cores")
for p in 3 5; do configs+=("$p $(( cores / p > 0 ? cores / p : 1 ))"); done
for ((r = 0; r < repeat; r++)); do
  for c in "${configs[@]}"; do
    read -r p t <<<"$c"
    l=$(load)
    s=$(now)
    run_mpi "$p" "$build/batch/kestrune-batch" "$runs" --threads "$t" --status "$work/batch/status-$p.csv" \
      >"$work/batch/table-$p.txt" 2>"$work/batch/err-$p.txt" || { echo "batch on $p ranks failed" >&2; exit 1; }
    wall=$(calc "$(now) - $s" 3)
    [[ -z ${best[$p]:-} ]] && bestLoad[$p]=$l
    best[$p]=$(min "${best[$p]:-}" "$wall")
    sums[$p]=$(digest "$work"/batch/run*/)
  done
done
base=${best[1]}
printf '%-28s %9s %9s %12s %6s\n' configuration "wall s" "runs/min" "throughput" load
for c in "${configs[@]}"; do
  read -r p t <<<"$c"
  printf '%-28s %9s %9s %11sx %6s\n' "$p rank(s) x $t threads" "${best[$p]}" "$(calc "$runCount * 60 / ${best[$p]}" 1)" \
    "$(calc "$base / ${best[$p]}")" "${bestLoad[$p]}"
done
for c in "${configs[@]}"; do
  read -r p t <<<"$c"
  [[ ${sums[$p]} == "${sums[1]}" ]] || { echo "batch on $p ranks: files differ from one process's" >&2; exit 1; }
done
echo "every run's files identical in the three batches"

# ---------------------------------------------------------------- one run
# one PROG NP THREADS [OPTIONS]: a whole run on a fresh copy of the demo
# inputs (NP 0: the program alone); sets wall and keeps the ranks' lines.
one() {
  local prog=$1 np=$2 t=$3 tag dir s
  shift 3
  tag=$prog-np$np${1:+-lean}
  dir=$work/one/$tag
  rm -rf "$dir" && mkdir -p "$dir/output" && cp -r "$root/examples/$prog/iofiles" "$dir/iofiles"
  s=$(now)
  if [[ $np -eq 0 ]]; then
    "$build/$prog/$prog" --iofiles "$dir/iofiles" --output "$dir/output" --threads "$t" "$@" >"$dir/stdout"
  else
    OMP_NUM_THREADS=$t run_mpi "$np" "$build/$prog/$prog" --iofiles "$dir/iofiles" --output "$dir/output" \
      --progress "$@" >"$dir/stdout" 2>"$dir/stderr"
  fi
  wall=$(calc "$(now) - $s" 3)
}

for prog in kestrune45 kestrune20; do
  for lean in "" --rule-text=no; do
    [[ $prog == kestrune20 && -n $lean ]] && continue
    echo "== one $prog run${lean:+ ($lean)} across ranks"
    declare -A oneWall oneLoad
    for ((r = 0; r < repeat; r++)); do
      for np in 0 2 3; do
        t=$(( np == 0 ? cores : cores / np ))
        l=$(load)
        one "$prog" "$np" "$t" $lean
        [[ -z ${oneWall[$np]:-} ]] && oneLoad[$np]=$l
        oneWall[$np]=$(min "${oneWall[$np]:-}" "$wall")
        tag=$prog-np$np${lean:+-lean}
        if [[ $np -ne 0 ]]; then
          expect_same_run "$work/one/$prog-np0${lean:+-lean}" "$work/one/$tag"
          cp "$work/one/$tag/stderr" "$work/one/$tag.ranks-$r"
        fi
      done
    done
    printf '%-28s %9s %9s %6s\n' configuration "wall s" "vs one" load
    for np in 0 2 3; do
      t=$(( np == 0 ? cores : cores / np ))
      printf '%-28s %9s %8sx %6s\n' "$( [[ $np -eq 0 ]] && echo "one process" || echo "$np ranks") x $t threads" \
        "${oneWall[$np]}" "$(calc "${oneWall[$np]} / ${oneWall[0]}")" "${oneLoad[$np]}"
    done
    echo "every output file and standard output identical to the one-process run's"
    for np in 2 3; do
      echo "ranks of the last -np $np run (solving / waiting / exchanging):"
      grep ': rank ' "$work/one/$prog-np$np${lean:+-lean}/stderr" | sed 's/^/  /'
    done
    unset oneWall oneLoad
  done
done
echo "== load after: $(load)"
