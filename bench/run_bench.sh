#!/usr/bin/env bash
# The speed benchmark of both programs on their demo inputs (make bench).
#   bench/run_bench.sh BUILD_DIR [kestrune20] [kestrune45]
# BUILD_DIR must hold a build configured with -DKESTRUNE_PLAIN_FORMS=ON.
# For each program it prints the whole-run wall time of the fast form (the
# program users run) and of the plain parallel form and their ratio, the run
# as a multiple of the floor, a scaling table, peak memory, and compares every
# output file of a fast and a full plain run byte for byte ("outputs
# identical"; otherwise it names the file and exits 1).
# BENCH_WORK sets the scratch directory (default BUILD_DIR/bench-work);
# BENCH_REPEAT how many times each fast run is repeated, its best time kept
# (default 3).
set -euo pipefail

build=${1:?usage: bench/run_bench.sh BUILD_DIR [kestrune20] [kestrune45]}
shift
programs=("$@")
[[ ${#programs[@]} -eq 0 ]] && programs=(kestrune20 kestrune45)
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$build" && pwd)
work=${BENCH_WORK:-$build/bench-work}
exec_timed=$build/bench/bench-exec
repeat=${BENCH_REPEAT:-3}
nproc=$(nproc)
top=$(( nproc < 15 ? nproc : 15 ))
two=$(( nproc < 2 ? nproc : 2 ))

load() { cut -d' ' -f1 /proc/loadavg; }
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }
field() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }

# run TAG EXE THREADS: a whole run on a fresh copy of the demo inputs;
# sets wall, rss and runload.
run() {
  local tag=$1 exe=$2 threads=$3 prog=$4
  local dir=$work/$tag
  rm -rf "$dir" && mkdir -p "$dir/out" && cp -r "$root/examples/$prog/iofiles" "$dir/io"
  runload=$(load)
  local line
  if ! line=$("$exec_timed" "$dir/log.txt" "$exe" --iofiles "$dir/io" --output "$dir/out" --threads "$threads"); then
    echo "FAILED: $exe --threads $threads (see $dir/log.txt)" >&2
    exit 1
  fi
  wall=$(echo "$line" | awk '{ print $2 }')
  rss=$(echo "$line" | awk '{ print $4 }')
}

# best TAG EXE THREADS PROG: the fastest of $repeat runs (the machine may be
# shared); rss is the largest peak of them, runload the load before the first.
best() {
  local bestWall="" bestRss=0 firstLoad="" i
  for ((i = 0; i < repeat; i++)); do
    run "$@"
    [[ -z $firstLoad ]] && firstLoad=$runload
    if [[ -z $bestWall ]] || awk "BEGIN { exit !($wall < $bestWall) }"; then bestWall=$wall; fi
    (( rss > bestRss )) && bestRss=$rss
  done
  wall=$bestWall rss=$bestRss runload=$firstLoad
}

# compare TAG_A TAG_B: every output file, text and matrix, byte for byte.
# timeStamp.txt holds the run's own clock and differs from run to run.
compare() {
  local a=$work/$1 b=$work/$2 d f
  for d in out io; do
    if ! diff <(cd "$a/$d" && find . -type f ! -name timeStamp.txt | sort) \
              <(cd "$b/$d" && find . -type f ! -name timeStamp.txt | sort) >/dev/null; then
      echo "OUTPUTS DIFFER: the two runs wrote different sets of files in $d/" >&2
      exit 1
    fi
    while IFS= read -r f; do
      if ! cmp -s "$a/$d/$f" "$b/$d/$f"; then
        echo "OUTPUTS DIFFER: $d/${f#./} ($(cmp "$a/$d/$f" "$b/$d/$f" 2>&1 | head -1))" >&2
        exit 1
      fi
      compared=$((compared + 1))
    done < <(cd "$a/$d" && find . -type f ! -name timeStamp.txt | sort)
  done
}

# driver PROG THREADS SAMPLE...: the phase-timing driver; its report in $work/driver.txt.
driver() {
  local prog=$1 threads=$2
  shift 2
  local exe=$build/bench/k${prog#kestrune}-bench dir=$work/driver
  rm -rf "$dir" && mkdir -p "$dir"
  driverload=$(load)
  if ! "$exe" "$root/examples/$prog/iofiles" "$dir" "$threads" "$@" > "$work/driver-raw.txt" 2> "$work/driver-err.txt"; then
    grep -E '^[a-z_0-9]+ ' "$work/driver-raw.txt" >&2 || true
    echo "FAILED: $exe (a fast result differs from the plain or floor form; see above)" >&2
    exit 1
  fi
  grep -E '^[a-z_0-9]+ [-0-9.]+$' "$work/driver-raw.txt" > "$work/driver.txt"
  rm -rf "$dir"
}

mkdir -p "$work"
echo "kestrune benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), nproc $nproc, load $(load) (1-minute average)"
echo "threads: $top (all, at most 15) and $two; loads are the 1-minute averages at each measurement's start;"
echo "each fast program run is the best of $repeat"

for prog in "${programs[@]}"; do
  case $prog in
    kestrune20) tables_mb=$(calc "(2*34*5*2*8*235 + 2*2*33*5*2*8*235) * 8 / 1e6" 1); units=periods
                samples=(0:24 1:8) ;;
    kestrune45) tables_mb=$(calc "5 * 8448000 * 8 / 1e6" 1); units=ages
                samples=(0:32 0:20 1:10 1:0) ;;
    *) echo "unknown program $prog" >&2; exit 2 ;;
  esac
  fast=$build/$prog/$prog
  plain=$build/bench/$prog-plain
  echo
  echo "== $prog (demo inputs) =="

  # Full runs at the top thread count: fast, then plain, then every byte.
  best "$prog-fast-$top" "$fast" "$top" "$prog"
  fastTop=$wall fastTopLoad=$runload fastRss=$rss
  run "$prog-plain-$top" "$plain" "$top" "$prog"
  plainTop=$wall plainTopLoad=$runload
  compared=0
  compare "$prog-fast-$top" "$prog-plain-$top"
  identical=$compared
  rm -rf "$work/$prog-plain-$top"

  # Scaling of the fast form.
  declare -A scale=() scaleLoad=()
  scale[$top]=$fastTop scaleLoad[$top]=$fastTopLoad
  for n in 1 2 4 8; do
    (( n >= top )) && continue
    best "$prog-fast-$n" "$fast" "$n" "$prog"
    scale[$n]=$wall scaleLoad[$n]=$runload
    compared=0
    compare "$prog-fast-$top" "$prog-fast-$n"
    rm -rf "$work/$prog-fast-$n"
  done
  rm -rf "$work/$prog-fast-$top"

  # In one process each: fast phases, floor, plain kernel on sample periods.
  driver "$prog" "$top" "${samples[@]}"
  cp "$work/driver.txt" "$work/$prog-driver-$top.txt"; dTopLoad=$driverload
  driver "$prog" "$two" "${samples[@]}"
  cp "$work/driver.txt" "$work/$prog-driver-$two.txt"; dTwoLoad=$driverload
  dt=$work/$prog-driver-$top.txt d2=$work/$prog-driver-$two.txt
  floorKey=floor_sums; [[ $prog == kestrune45 ]] && floorKey=floor_bisections

  # Plain whole run estimated from one driver run: its fast whole run with the
  # fast solve and decision-rule writer replaced by the plain ones.
  est() { calc "$(field "$1" whole) - $(field "$1" solve) - $(field "$1" rules_text) + $(field "$1" plain_solve_est) + $(field "$1" plain_rules_text)" 1; }
  estTop=$(est "$dt") est2=$(est "$d2")
  floorTop=$(calc "$(field "$dt" "$floorKey") + $(field "$dt" text)" 2)
  floor2=$(calc "$(field "$d2" "$floorKey") + $(field "$d2" text)" 2)

  printf '%-66s %10s %10s %8s\n' "whole run (solve, simulate, every file)" "fast s" "plain s" "ratio"
  printf '%-66s %10s %10s %8s\n' "$top threads, measured (load $fastTopLoad / $plainTopLoad)" "$fastTop" "$plainTop" "$(calc "$plainTop / $fastTop" 1)x"
  printf '%-66s %10s %10s %8s\n' "$top threads, one process, plain from $(field "$dt" plain_sample_${units}) sample $units (load $dTopLoad)" \
    "$(field "$dt" whole)" "$estTop" "$(calc "$estTop / $(field "$dt" whole)" 1)x"
  printf '%-66s %10s %10s %8s\n' "$two threads, one process, plain from $(field "$d2" plain_sample_${units}) sample $units (load $dTwoLoad)" \
    "$(field "$d2" whole)" "$est2" "$(calc "$est2 / $(field "$d2" whole)" 1)x"
  printf '%-66s %10s\n' "$two threads, fast program measured (load ${scaleLoad[$two]:-?})" "${scale[$two]:-?}"
  echo "  (plain solve extrapolated: the sample's mean time per period x 66, each sampled period solved"
  echo "   from the fast form's next-period values and equal to it bit for bit; the plain fprintf"
  echo "   decision-rule writer timed in full; at $top threads the full plain run is measured too)"
  if [[ $prog == kestrune45 ]]; then
    k1=$(field "$dt" kernel_fast_1t) k2=$(field "$dt" kernel_straightforward_1t) k3=$(field "$dt" kernel_in_task_1t)
    printf '%s\n' "one thread, $(field "$dt" kernel_sample_states) sampled states (24 of every age): straightforward ${k2}s"
    printf '%s\n' "  fast kernel as the solver runs it (per state of each sampled state's task): ${k3}s, ratio $(calc "$k2 / $k3" 1)x"
    printf '%s\n' "  fast kernel on each sampled state alone (no previous split to start from): ${k1}s, ratio $(calc "$k2 / $k1" 1)x"
    echo "  (straightforward: floor spending and a 128-term expected value for every candidate; the fast"
    echo "   kernel is charged its share of the shared expected values, continuation terms and floor spending;"
    echo "   a task is the 200 asset points of one (income, health, zeta, xi) state, solved in ascending order)"
    echo "floor: one getConsumption bisection per state (8,448,000) + formatting and writing every text file"
  else
    echo "floor: one 256-term expected-value sum per state (1,240,800) at its stored choice + every text file"
  fi
  printf '  %s threads: %ss + %ss = %ss; fast whole run %ss = %sx the floor\n' "$top" "$(field "$dt" "$floorKey")" \
    "$(field "$dt" text)" "$floorTop" "$(field "$dt" whole)" "$(calc "$(field "$dt" whole) / $floorTop" 1)"
  printf '  %s threads: %ss + %ss = %ss; fast whole run %ss = %sx the floor\n' "$two" "$(field "$d2" "$floorKey")" \
    "$(field "$d2" text)" "$floor2" "$(field "$d2" whole)" "$(calc "$(field "$d2" whole) / $floor2" 1)"
  echo "  (the text part is the program's own parallel formatter and writer)"
  echo "scaling of the fast form (whole run):"
  printf '  %8s %10s %11s %6s\n' threads "wall s" efficiency load
  t1=${scale[1]:-}
  for n in 1 2 4 8 $top; do
    [[ -z ${scale[$n]:-} ]] && continue
    eff="-"; [[ -n $t1 ]] && eff="$(calc "100 * $t1 / ($n * ${scale[$n]})" 0)%"
    printf '  %8s %10s %11s %6s\n' "$n" "${scale[$n]}" "$eff" "${scaleLoad[$n]}"
    [[ $n == "$top" ]] && break
  done
  printf 'peak resident memory of the fast run at %s threads: %s MB; decision tables %s MB (%s%% of them)\n' \
    "$top" "$(calc "$fastRss / 1024" 1)" "$tables_mb" "$(calc "100 * $fastRss * 1024 / ($tables_mb * 1e6)" 0)"
  if [[ $prog == kestrune20 ]]; then
    kept_mb=$(calc "(2*34*5*2*8*235 + 2*33*5*2*8*235) * 8 / 1e6" 1)
    echo "  (kestrune20 keeps two of its three tables, $kept_mb MB: the savings rule is formed from the"
    echo "   consumption rule where it is written; $(calc "100 * $fastRss * 1024 / ($kept_mb * 1e6)" 0)% of those two)"
  fi
  echo "outputs identical ($identical files of the fast and the full plain run at $top threads, byte for byte;"
  echo "  every run of the scaling table matches the fast run too)"
done
