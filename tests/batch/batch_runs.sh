#!/usr/bin/env bash
# kestrune-batch on four small runs, one broken on purpose (its prefvec.fmt
# is missing): the broken run is reported with its message and does not stop
# the others, the batch's exit status says that a run failed, and the other
# three write exactly the files of the programs run alone, plus each its
# manifest.json (the input files' digests as sha256sum gives them), and the
# batch its own manifest. A mistyped option of one run stops the batch
# before any run starts.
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
solvers=(exact exact continuous exact)  # each run's status row names its solver
for i in 0 1 2 3; do
  mkdir -p "$work/batch/${names[$i]}"
  cp -r "$work/in-${names[$i]}" "$work/batch/${names[$i]}/iofiles"
  cat >>"$work/batch/runs.toml" <<TOML
[[run]]
program = "${programs[$i]}"
iofiles = "${names[$i]}/iofiles"
output = "${names[$i]}/output"
options = [$([[ $i -eq 0 ]] && echo '"--rule-text=no"')$([[ $i -eq 2 ]] && echo '"--solver", "continuous"')]

TOML
done

# The programs alone, on their own copies of the inputs.
for i in 0 1 2; do
  n=${names[$i]}
  mkdir -p "$work/solo-$n/output"
  cp -r "$work/in-$n" "$work/solo-$n/iofiles"
  lean=()
  [[ $i -eq 0 ]] && lean=(--rule-text=no)
  manifest=()
  [[ $i -eq 1 ]] && manifest=(--manifest)
  [[ $i -eq 2 ]] && manifest=(--solver continuous)
  "$ref/${programs[$i]}/${programs[$i]}" --iofiles "$work/solo-$n/iofiles" --output "$work/solo-$n/output" \
    "${lean[@]}" "${manifest[@]}" >/dev/null
done

# A run's options are checked by its program's parser before anything runs.
sed 's/"--rule-text=no"/"--rule-text=no", "--thread", "2"/' "$work/batch/runs.toml" >"$work/batch/typo.toml"
typo_status=0
"$build/batch/kestrune-batch" "$work/batch/typo.toml" >"$work/typo.out" 2>"$work/typo.err" || typo_status=$?
[[ $typo_status -eq 2 ]] || { echo "FAIL: a mistyped option gave status $typo_status, expected 2" >&2; exit 1; }
grep -qx "kestrune-batch: $work/batch/typo.toml: run 1: The following arguments were not expected: 2 --thread (see kestrune45 --help)" \
  "$work/typo.err" || { echo "FAIL: mistyped option's message:" >&2; cat "$work/typo.err" >&2; exit 1; }
[[ ! -e $work/batch/a/output && ! -e $work/batch/typo.manifest.json ]] ||
  { echo "FAIL: a run started before the options were checked" >&2; exit 1; }

# check_manifest DIR PROGRAM EXECUTABLE SOLVER: DIR/output/manifest.json names the
# program, the version of the executable that ran it and the digest of every
# input file as sha256sum gives it; then it is removed, so that the run
# compares with one without it.
check_manifest() {
  local dir=$1 program=$2 solver=$4
  [[ -f $dir/output/manifest.json ]] || { echo "FAIL: $dir/output/manifest.json missing" >&2; exit 1; }
  local version
  version=$("$3" --version)
  version=${version#* }  # after the executable's name
  (cd "$dir/iofiles" && sha256sum ./*.fmt) >"$work/sums"
  /usr/bin/python3 - "$dir/output/manifest.json" "$work/sums" "$program" "$version" "$dir/iofiles" "$solver" <<'PY' ||
import json, os, sys
m = json.load(open(sys.argv[1]))
sums = {line.split()[1][2:]: line.split()[0] for line in open(sys.argv[2])}
assert m["program"] == sys.argv[3] and m["version"] == sys.argv[4], (m["program"], m["version"])
assert m["exit_status"] == 0 and m["threads"] >= 1 and m["ranks"] == 1 and m["solver"] == sys.argv[6]
assert m["input_directory"] == os.path.realpath(sys.argv[5]) or m["input_directory"] == os.path.abspath(sys.argv[5])
assert len(m["inputs"]) >= 20, len(m["inputs"])
for d in m["inputs"]:
    assert sums[d["file"]] == d["sha256"], d
assert m["started"] <= m["finished"] and m["finished"].endswith("Z")
PY
    { echo "FAIL: $dir/output/manifest.json" >&2; cat "$dir/output/manifest.json" >&2; exit 1; }
  rm "$dir/output/manifest.json"
}
check_manifest "$work/solo-b" kestrune20 "$ref/kestrune20/kestrune20" exact

status=0
if [[ $np -eq 0 ]]; then
  "$build/batch/kestrune-batch" "$work/batch/runs.toml" --status "$work/status.csv" --progress >"$work/table" \
    2>"$work/progress" || status=$?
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
[[ ${rows[0]} == run,program,iofiles,solver,rank,exit,seconds,message ]] || fail "header: ${rows[0]}"
for i in 0 1 2 3; do
  IFS=, read -r run prog io solver rank exit secs message <<<"${rows[$((i + 1))]}"
  [[ $run == $((i + 1)) && $prog == "${programs[$i]}" && $io == "${names[$i]}/iofiles" ]] || fail "row $((i + 1))"
  (( rank >= 1 && rank <= ranks )) || fail "row $((i + 1)): rank $rank"
  [[ $solver == "${solvers[$i]}" ]] || fail "row $((i + 1)): solver $solver"
  [[ $secs =~ ^[0-9]+(\.[0-9]{1,3})?$ ]] || fail "row $((i + 1)): seconds $secs"  # to the millisecond
  if [[ $i -eq 3 ]]; then
    [[ $exit == 2 && $message == "$work/batch/d/iofiles/prefvec.fmt: file not found" ]] ||
      fail "broken run: exit $exit, message '$message'"
  else
    [[ $exit == 0 && -z $message ]] || fail "run $((i + 1)): exit $exit, message '$message'"
  fi
done

# In a log, --progress gives a plain line a finished run, in the order they finish.
if [[ $np -eq 0 ]]; then
  mapfile -t lines < <(grep '^kestrune-batch: run' "$work/progress")
  [[ ${#lines[@]} -eq 4 ]] || { cat "$work/progress" >&2; fail "${#lines[@]} progress lines, expected 4"; }
  for i in 0 1 2 3; do
    want="kestrune-batch: run $((i + 1)) finished ($((i + 1)) of 4): exit $([[ $i -eq 3 ]] && echo 2 || echo 0), "
    [[ ${lines[$i]} == "$want"* && ${lines[$i]} =~ \ [0-9]+(\.[0-9]{1,3})?\ s$ ]] || fail "progress line '${lines[$i]}'"
  done
fi

[[ ! -e $work/batch/d/output/manifest.json ]] || fail "the failed run left a manifest"
/usr/bin/python3 - "$work/batch/runs.manifest.json" <<'PY' || fail "the batch's manifest"
import json, sys
m = json.load(open(sys.argv[1]))
assert m["program"] == "kestrune-batch" and m["exit_status"] == 1, m
assert [r["exit_status"] for r in m["runs"]] == [0, 0, 0, 2], m["runs"]
assert [r["solver"] for r in m["runs"]] == ["exact", "exact", "continuous", "exact"], m["runs"]
assert m["runs"][3]["manifest"] is None and m["runs"][3]["message"].endswith("prefvec.fmt: file not found")
assert m["runs"][0]["manifest"].endswith("/a/output/manifest.json")
PY
for i in 0 1 2; do check_manifest "$work/batch/${names[$i]}" "${programs[$i]}" "$build/batch/kestrune-batch" "${solvers[$i]}"; done
for n in a b c; do expect_same_run "$work/solo-$n" "$work/batch/$n"; done
echo "kestrune-batch on $np rank(s): every run reported, three runs' files as the programs' alone"
