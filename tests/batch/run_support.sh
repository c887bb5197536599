# Shared by the tests that run the programs under mpirun and compare their
# files with one-process runs. Source it.

# OpenMPI refuses root unless told, and more ranks than cores unless
# oversubscribed; ranks are not bound to cores, so that each keeps its threads.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
run_mpi() {
  local np=$1
  shift
  "${MPIRUN:-mpirun}" --oversubscribe --bind-to none -np "$np" "$@"
}

# Threads of each of NP ranks: the cores shared out, at least one.
threads_per_rank() {
  local t=$(( $(nproc) / $1 ))
  (( t < 1 )) && t=1
  echo "$t"
}

# A run's clock is not a result: the elapsed time in standard output and the
# two timing lines of timeStamp.txt are masked.
mask_clock() { sed -E 's/This program ends in +[0-9]+ minutes +[0-9]+ seconds/This program ends in (time)/' "$1"; }

# expect_same_run REFERENCE RUN [--rule-text=no]: RUN/output and
# RUN/iofiles hold exactly the reference's files with the same bytes (with
# --rule-text=no all but the decision-rule text files), and RUN/stdout is the
# reference's.
expect_same_run() {
  local ref=$1 run=$2 lean=${3:-} dir f
  for dir in output iofiles; do
    local want got
    want=$(cd "$ref/$dir" && find . -type f | sort)
    got=$(cd "$run/$dir" && find . -type f | sort)
    if [[ $lean == --rule-text=no && $dir == output ]]; then
      want=$(grep -vxE '\./(valueF|consumptionF|medicalF|outofpocketmedF|savingsF|bequestSF)\.txt' <<<"$want")
    fi
    if [[ "$want" != "$got" ]]; then
      echo "FAIL: $run/$dir holds other files than $ref/$dir:" >&2
      diff <(echo "$want") <(echo "$got") >&2 || true
      exit 1
    fi
    while read -r f; do
      if [[ $f == ./timeStamp.txt ]]; then
        if ! diff <(mask_clock "$ref/$dir/$f" | sed -E 's/^ID: .*/ID:/') \
                  <(mask_clock "$run/$dir/$f" | sed -E 's/^ID: .*/ID:/') >/dev/null; then
          echo "FAIL: $run/$dir/timeStamp.txt differs beyond its clock" >&2
          exit 1
        fi
      elif ! cmp -s "$ref/$dir/$f" "$run/$dir/$f"; then
        echo "FAIL: $run/$dir/$f differs from $ref/$dir/$f" >&2
        cmp "$ref/$dir/$f" "$run/$dir/$f" >&2 || true
        exit 1
      fi
    done <<<"$got"
  done
  if [[ -e $ref/stdout ]] && ! diff <(mask_clock "$ref/stdout") <(mask_clock "$run/stdout") >&2; then
    echo "FAIL: standard output of $run differs from the one-process run's" >&2
    exit 1
  fi
}
