#!/usr/bin/env bash
# The Monte Carlo of the counterfactual's standard errors, over the pairs of
# bench/estimate_coverage.sh: for each pair, the estimation at the truth (one
# evaluation on the same sample, so that its estimates.csv holds the truth),
# then the same policy from the pair's estimate and from the truth. The
# difference between the two effects is what the estimate's error makes of
# the effect; bench/counterfactual_coverage.py sets it against the delta
# method's standard errors.
#   bench/counterfactual_coverage.sh BUILD_DIR PROGRAM FIRST LAST THREADS OUT
# POLICY (default: the floor cut by 20%, scale = { eMin = 0.8 }) is the policy table's body;
# STD_ERROR ("delta" or "draws"; default: the counterfactual's) its std_error and DRAWS its
# draws, the results from the estimate in cf_<STD_ERROR>_estimate (cf_estimate without it);
# from the truth in cf_truth.
set -euo pipefail
build=$(cd "${1:?usage: counterfactual_coverage.sh BUILD PROGRAM FIRST LAST THREADS OUT}" && pwd)
program=$2 first=$3 last=$4 threads=$5 out=$6
estimate=$build/estimate/kestrune-estimate
for ((i = first; i <= last; ++i)); do
  w=$out/$program/pair_$i
  [[ -f $w/estimate/estimates.csv ]] || continue
  start=$(date +%s)
  if [[ ! -f $w/truth/estimates.csv ]]; then
    # The estimation's TOML with every start at the truth, one evaluation and no refinement.
    /usr/bin/env python3 - "$w" "$program" <<'PY'
import re, sys, pathlib
w, program = pathlib.Path(sys.argv[1]), sys.argv[2]
truth = {"kestrune20": {"beta": "0.97", "nu": "3.8"}, "kestrune45": {"beta": "0.97", "nu": "3", "eMin": "5800"}}[program]
t = (w / "estimate.toml").read_text().replace('output = "estimate"', 'output = "truth"')
for name, v in truth.items():
    t = re.sub(r'(name = "%s"\nstart = )[^\n]+' % name, r'\g<1>' + v, t)
t = re.sub(r'max_evaluations = \d+', 'max_evaluations = 1', t)
t = re.sub(r'gauss_newton = \d+', 'gauss_newton = 0', t)
(w / "truth.toml").write_text(t)
PY
    "$estimate" --quiet --threads "$threads" "$w/truth.toml" >/dev/null 2>&1 || true
  fi
  printf '[[policy]]\nname = "policy"\n%s\n' "${POLICY:-scale = { eMin = 0.8 \}}" > "$w/cf.toml"
  # The effect at the truth does not depend on how the standard errors are formed.
  if [[ ! -f $w/cf_truth/effects.csv ]]; then
    "$estimate" counterfactual --quiet --threads "$threads" "$w/truth" "$w/cf.toml" --output "$w/cf_truth" \
      >/dev/null 2>&1 || echo "pair $i: the counterfactual from the truth failed" >&2
  fi
  tag=cf${STD_ERROR:+_$STD_ERROR}
  if [[ $tag != cf ]]; then
    { printf 'std_error = "%s"\n' "$STD_ERROR"
      [[ -n ${DRAWS:-} ]] && printf 'draws = %s\n' "$DRAWS"
      cat "$w/cf.toml"; } > "$w/$tag.toml"
  fi
  "$estimate" counterfactual --quiet --threads "$threads" "$w/estimate" "$w/$tag.toml" --output "$w/${tag}_estimate" \
    >/dev/null 2>&1 || echo "pair $i: the counterfactual from the estimate failed" >&2
  echo "$program pair $i: $(( $(date +%s) - start )) s"
done
