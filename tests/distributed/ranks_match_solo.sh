#!/usr/bin/env bash
# One run of each program divided across 1, 2 and 3 ranks of mpirun writes
# every file of the one-process run, byte for byte, and prints the same
# standard output. The reference is REFERENCE_BUILD's program (a build
# without KESTRUNE_MPI in CI), or the MPI build's own program run alone.
#   ranks_match_solo.sh MPI_BUILD [REFERENCE_BUILD]
set -euo pipefail
build=$(cd "${1:?usage: ranks_match_solo.sh MPI_BUILD [REFERENCE_BUILD]}" && pwd)
ref=$(cd "${2:-$1}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../batch/run_support.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/kestrune45/kestrune45-demo-inputs" --sample 60 --periods 6 "$work/inputs-kestrune45" >/dev/null
"$build/kestrune20/kestrune20-demo-inputs" --people 60 --periods 6 "$work/inputs-kestrune20" >/dev/null

# run NAME PROGRAM-PATH RANKS [OPTIONS...]: RANKS 0 runs the program alone.
run() {
  local name=$1 exe=$2 np=$3 prog
  shift 3
  prog=$(basename "$exe")
  mkdir -p "$work/$name/output"
  cp -r "$work/inputs-$prog" "$work/$name/iofiles"
  if [[ $np -eq 0 ]]; then
    "$exe" --iofiles "$work/$name/iofiles" --output "$work/$name/output" "$@" >"$work/$name/stdout"
  else
    OMP_NUM_THREADS=$(threads_per_rank "$np") run_mpi "$np" "$exe" \
      --iofiles "$work/$name/iofiles" --output "$work/$name/output" "$@" >"$work/$name/stdout"
  fi
}

for prog in kestrune45 kestrune20; do
  run "$prog-solo" "$ref/$prog/$prog" 0
  for np in 1 2 3; do
    # kestrune45's decision-rule text (1.1 GB) is written by one divided
    # run; the others skip it and must write everything else the same.
    lean=()
    [[ $prog == kestrune45 && $np -lt 3 ]] && lean=(--rule-text=no)
    run "$prog-np$np" "$build/$prog/$prog" "$np" "${lean[@]}"
    expect_same_run "$work/$prog-solo" "$work/$prog-np$np" "${lean[@]}"
    echo "$prog on $np rank(s): every file and standard output as the one-process run's"
  done
done
