#!/usr/bin/env bash
# The inference at another Jacobian step over the estimates of
# bench/estimate_coverage.sh's pairs: for each pair an estimation whose bounds
# hold the estimate within 1e-9 of itself, `jacobian_step = STEP`, one
# evaluation and no refinement, into OUT/<program>/pair_<i>/step_<STEP>/.
#   bench/estimate_at_step.sh BUILD_DIR PROGRAM FIRST LAST THREADS OUT STEP
set -euo pipefail
build=$(cd "${1:?usage: estimate_at_step.sh BUILD PROGRAM FIRST LAST THREADS OUT STEP}" && pwd)
program=$2 first=$3 last=$4 threads=$5 out=$6 step=$7
for ((i = first; i <= last; ++i)); do
  w=$out/$program/pair_$i
  [[ -f $w/estimate/estimates.csv ]] || continue
  /usr/bin/env python3 - "$w" "$step" <<'PY'
import csv, re, sys, pathlib
w, step = pathlib.Path(sys.argv[1]), sys.argv[2]
est = {r["parameter"]: r["estimate"] for r in csv.DictReader(open(w / "estimate" / "estimates.csv"))}
t = (w / "estimate.toml").read_text().replace('output = "estimate"', f'output = "step_{step}"')
for name, v in est.items():
    x = float(v)
    t = re.sub(r'(name = "%s"\nstart = )[^\n]+\nlower = [^\n]+\nupper = [^\n]+' % name,
               r'\g<1>' + v + '\nlower = %r\nupper = %r' % (x - 1e-9 * abs(x), x + 1e-9 * abs(x)), t)
t = re.sub(r'max_evaluations = \d+', 'max_evaluations = 1', t)
t = re.sub(r'gauss_newton = \d+', 'gauss_newton = 0', t)
t = re.sub(r'\njacobian_step = [^\n]+', '', t).replace("min_cell = 50", f"min_cell = 50\njacobian_step = {step}")
(w / f"step_{step}.toml").write_text(t)
PY
  "$build/estimate/kestrune-estimate" --quiet --threads "$threads" "$w/step_$step.toml" >/dev/null 2>&1 || true
  echo "$program pair $i step $step: $(sed -n '2,4p' "$w/step_$step/estimates.csv" | cut -d, -f1,3 | tr '\n' ' ')"
done
