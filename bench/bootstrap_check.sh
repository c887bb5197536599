#!/usr/bin/env bash
# The bootstrap's variances against the moments' spread over independent
# samples: N samples of PEOPLE at the demo's truth (seeds 20001.., kestrune20's
# market path the first sample's for all), the data moments of each by
# simulate-moments. bench/bootstrap_check.py OUT compares, per moment family,
# the variance of the moments over the samples with the mean of the
# bootstrap's variances (1 where the bootstrap is right).
#   bench/bootstrap_check.sh BUILD_DIR PROGRAM N OUT [PEOPLE] [SOLVER]
set -euo pipefail
build=$(cd "${1:?usage: bootstrap_check.sh BUILD PROGRAM N OUT [PEOPLE] [SOLVER]}" && pwd)
program=$2 n=$3 people=${5:-3000} solver=${6:-egm}
mkdir -p "$4" && out=$(cd "$4" && pwd)
for ((i = 1; i <= n; ++i)); do
  d=$out/sample_$i
  rm -rf "$d" && mkdir -p "$d"
  "$build/$program/$program-demo-inputs" --seed $((20000 + i)) --people "$people" "$d/iofiles" >/dev/null
  if [[ $program == kestrune20 ]]; then
    [[ $i == 1 ]] && cp "$d/iofiles/rorshk.fmt" "$out/rorshk.fmt"
    cp "$out/rorshk.fmt" "$d/iofiles/rorshk.fmt"
  fi
  printf 'program = "%s"\ninputs = "iofiles"\nsolver = "%s"\nmin_cell = 50\n' "$program" "$solver" > "$d/data.toml"
  "$build/estimate/kestrune-estimate" simulate-moments --threads "${THREADS:-2}" "$d/data.toml" "$d/moments.csv" 2>/dev/null
  rm -rf "$d/iofiles"
done
