#!/usr/bin/env bash
# kestrune-batch on four small runs, one broken on purpose (its prefvec.fmt
# is missing): the broken run is reported with its message and does not stop
# the others, the batch's exit status says that a run failed, and the other
# three write exactly the files of the programs run alone.
#   batch_runs.sh BUILD [RANKS [REFERENCE_BUILD]]   RANKS 0 (default): no mpirun
set -euo pipefail
build=$(cd "${1:?usage: batch_runs.sh BUILD [RANKS [REFERENCE_BUILD]]}" && pwd)
np=${2:-0}
ref=$(cd "${3:-$1}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/run_support.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/kestrune45/kestrune45-demo-inputs" --sample 60 --periods 6 "$work/in-a" >/dev/null
"$build/kestrune20/kestrune20-demo-inputs" --people 60 --periods 6 --seed 1 "$work/in-b" >/dev/null
"$build/kestrune20/kestrune20-demo-inputs" --people 90 --periods 4 --seed 2 "$work/in-c" >/dev/null
cp -r "$work/in-a" "$work/in-d"
rm "$work/in-d/prefvec.fmt"

programs=(kestrune45 kestrune20 kestrune20 kestrune45)
names=(a b c d)
for i in 0 1 2 3; do
  mkdir -p "$work/batch/${names[$i]}"
  cp -r "$work/in-${names[$i]}" "$work/batch/${names[$i]}/iofiles"
  cat >>"$work/batch/runs.toml" <<TOML
[[run]]
program = "${programs[$i]}"
iofiles = "${names[$i]}/iofiles"
output = "${names[$i]}/output"
options = [$([[ $i -eq 0 ]] && echo '"--rule-text=no"')]

TOML
done

# The programs alone, on their own copies of the inputs.
for i in 0 1 2; do
  n=${names[$i]}
  mkdir -p "$work/solo-$n/output"
  cp -r "$work/in-$n" "$work/solo-$n/iofiles"
  lean=()
  [[ $i -eq 0 ]] && lean=(--rule-text=no)
  "$ref/${programs[$i]}/${programs[$i]}" --iofiles "$work/solo-$n/iofiles" --output "$work/solo-$n/output" \
    "${lean[@]}" >/dev/null
done

status=0
if [[ $np -eq 0 ]]; then
  "$build/batch/kestrune-batch" "$work/batch/runs.toml" --status "$work/status.csv" >"$work/table" || status=$?
  ranks=1
else
  threads=$(threads_per_rank "$np")
  run_mpi "$np" "$build/batch/kestrune-batch" "$work/batch/runs.toml" --status "$work/status.csv" \
    --threads "$threads" >"$work/table" 2>"$work/mpirun.err" || status=$?
  ranks=$np
fi
fail() { echo "FAIL: $*" >&2; cat "$work/table" "$work/status.csv" >&2 2>/dev/null || true; exit 1; }
[[ $status -eq 1 ]] || fail "batch exit status $status, expected 1 (a run failed)"
grep -qx '4 runs: 3 succeeded, 1 failed' "$work/table" || fail "summary line missing"

# One row per run in the file's order; the broken run's message names its file.
mapfile -t rows <"$work/status.csv"
[[ ${#rows[@]} -eq 5 ]] || fail "status file holds ${#rows[@]} lines, expected 5"
[[ ${rows[0]} == run,program,iofiles,rank,exit,seconds,message ]] || fail "header: ${rows[0]}"
for i in 0 1 2 3; do
  IFS=, read -r run prog io rank exit secs message <<<"${rows[$((i + 1))]}"
  [[ $run == $((i + 1)) && $prog == "${programs[$i]}" && $io == "${names[$i]}/iofiles" ]] || fail "row $((i + 1))"
  (( rank >= 1 && rank <= ranks )) || fail "row $((i + 1)): rank $rank"
  [[ $secs =~ ^[0-9]+\.[0-9]{3}$ ]] || fail "row $((i + 1)): seconds $secs"
  if [[ $i -eq 3 ]]; then
    [[ $exit == 2 && $message == "$work/batch/d/iofiles/prefvec.fmt: file not found" ]] ||
      fail "broken run: exit $exit, message '$message'"
  else
    [[ $exit == 0 && -z $message ]] || fail "run $((i + 1)): exit $exit, message '$message'"
  fi
done

for n in a b c; do expect_same_run "$work/solo-$n" "$work/batch/$n"; done
echo "kestrune-batch on $np rank(s): every run reported, three runs' files as the programs' alone"
