#!/usr/bin/env bash
# Runs a program on a committed input set at each given thread count and
# compares the SHA-256 of everything the run leaves with the set's SHA256SUMS.
#   check_answers.sh PROGRAM SET_DIR THREADS...           check
#   check_answers.sh --update PROGRAM SET_DIR THREADS...  rewrite SHA256SUMS from the
#                                                          first run, check the others against it
# What is digested: every file of the input directory after the run (the
# inputs, which must stay as they were, and the panels written there), every
# file of the output directory, standard output, standard error and the exit
# status. The run's times are replaced before digesting: the elapsed-time
# line of standard output and of timeStamp.txt, and timeStamp.txt's start
# stamp ("ID: ..."). Runs go one after the other in one temporary directory,
# hashed and deleted before the next (a kestrune45 run leaves 1.1 GB).
set -euo pipefail

update=0
if [[ ${1:-} == --update ]]; then
  update=1
  shift
fi
if (($# < 3)); then
  echo "usage: check_answers.sh [--update] PROGRAM SET_DIR THREADS..." >&2
  exit 2
fi
prog=$(realpath "$1")
set_dir=${2%/}
shift 2
set_name=$(basename "$set_dir")
expected=$set_dir/SHA256SUMS
hash_jobs=$(nproc)
((hash_jobs > 8)) && hash_jobs=8

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-answers.XXXXXX")
trap 'rm -rf "$work"' EXIT

normalise_times() {
  sed -E -e 's/^(This program ends in) +-?[0-9]+ minutes +-?[0-9]+ seconds $/\1 (elapsed time) /' \
    -e 's/^ID: .*$/ID: (start time)/'
}

# digest THREADS > list: "sha256  name" lines, sorted by name.
digest() {
  local run=$work/run
  rm -rf "$run"
  mkdir -p "$run/iofiles" "$run/output"
  cp "$set_dir"/inputs/*.fmt "$run/iofiles/"
  local status=0
  (cd "$run" && "$prog" --iofiles iofiles --output output --threads "$1" >stdout 2>stderr) || status=$?
  (
    cd "$run"
    normalise_times <stdout >stdout.normalised
    if [[ -f output/timeStamp.txt ]]; then
      normalise_times <output/timeStamp.txt >timeStamp.normalised
      rm output/timeStamp.txt
    fi
    {
      find iofiles output -type f -print0 | xargs -0 -r -n 1 -P "$hash_jobs" sha256sum
      echo "$(sha256sum <stdout.normalised | cut -d' ' -f1)  stdout (times replaced)"
      echo "$(sha256sum <stderr | cut -d' ' -f1)  stderr"
      [[ -f timeStamp.normalised ]] &&
        echo "$(sha256sum <timeStamp.normalised | cut -d' ' -f1)  output/timeStamp.txt (times replaced)"
      echo "$(printf '%s' "$status" | sha256sum | cut -d' ' -f1)  exit status $status"
    } | LC_ALL=C sort -k2
  )
  if [[ $status != 0 ]]; then
    echo "$set_name: the run with $1 threads ended with status $status:" >&2
    cat "$run/stderr" >&2
  fi
  rm -rf "$run"
}

# compare EXPECTED ACTUAL LABEL: names every file whose digest differs.
compare() {
  local bad
  bad=$(LC_ALL=C join -t$'\t' -j 2 -a 1 -a 2 -e MISSING -o 0,1.1,2.1 \
    <(sed -E 's/^([0-9a-f]+)  (.*)$/\1\t\2/' "$1" | LC_ALL=C sort -t$'\t' -k2) \
    <(sed -E 's/^([0-9a-f]+)  (.*)$/\1\t\2/' "$2" | LC_ALL=C sort -t$'\t' -k2) |
    awk -F'\t' '$2 != $3 {
      if ($2 == "MISSING") print "  " $1 ": not in the recorded answers (new output)";
      else if ($3 == "MISSING") print "  " $1 ": recorded, but the run did not leave it";
      else print "  " $1 ": differs" }')
  if [[ -n $bad ]]; then
    echo "$set_name ($3): output differs from the recorded answers:" >&2
    echo "$bad" >&2
    return 1
  fi
}

fail=0
first=1
for threads in "$@"; do
  digest "$threads" >"$work/actual"
  if ((update && first)); then
    if ! grep -q '  exit status 0$' "$work/actual"; then
      echo "$set_name: not recorded: the run failed" >&2
      exit 1
    fi
    cp "$work/actual" "$expected"
    echo "$set_name: recorded $(wc -l <"$expected") digests from the run with $threads threads"
  elif [[ ! -f $expected ]]; then
    echo "$set_name: no recorded answers ($expected); make them with tools/update_answers.sh" >&2
    exit 1
  else
    compare "$expected" "$work/actual" "$threads threads" || fail=1
  fi
  first=0
done
((fail == 0)) && echo "$set_name: every digest matches at threads $*"
exit $fail
