#!/usr/bin/env python3
"""Checks a parameter recovery against its targets.

    check_recovery.py ESTIMATE_DIR TRUTH_MOMENTS.csv NAME=TRUE_VALUE... [--beta-within R] [--ses K]

ESTIMATE_DIR is kestrune-estimate's output directory (estimates.csv,
moments.csv); TRUTH_MOMENTS.csv holds the moments of the estimation's own
sample simulated at the true parameters (kestrune-estimate simulate-moments
on the estimation's inputs). The targets: each parameter within K standard
errors of its true value (default 2), beta within R of its true value,
relative (default 0.01), and the criterion at the estimate no worse than at
the truth, both over the moments and weights of moments.csv. Prints one line
a target and exits 1 when any is missed.
"""

from __future__ import annotations

import argparse
import csv
import math
import sys
from pathlib import Path


def read_rows(path: Path) -> list[dict[str, str]]:
    """The rows of a CSV file with a header line, as dictionaries."""
    with path.open(newline="") as f:
        return list(csv.DictReader(f))


def criterion(rows: list[dict[str, str]], simulated: dict[str, float]) -> float:
    """sum over moments of weight * (simulated - data)^2 (a diagonal weighting matrix)."""
    total = 0.0
    for r in rows:
        d = simulated[r["moment"]] - float(r["data"])
        total += float(r["weight"]) * d * d
    return total


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("estimate_dir", type=Path)
    parser.add_argument("truth_moments", type=Path)
    parser.add_argument("truth", nargs="+", help="NAME=VALUE of each estimated parameter")
    parser.add_argument("--beta-within", type=float, default=0.01)
    parser.add_argument("--ses", type=float, default=2.0)
    args = parser.parse_args(argv)

    truth = {}
    for item in args.truth:
        name, _, value = item.partition("=")
        truth[name] = float(value)

    ok = True
    for r in read_rows(args.estimate_dir / "estimates.csv"):
        name = r["parameter"]
        if name not in truth:
            print(f"{name}: no true value given")
            ok = False
            continue
        est, se, true = float(r["estimate"]), float(r["std_error"]), truth[name]
        dist = abs(est - true) / se if se > 0 and math.isfinite(se) else math.inf
        met = dist <= args.ses
        print(f"{name}: estimate {est:.6g}, truth {true:.6g}, start {float(r['start']):.6g}, "
              f"std error {se:.3g}: {dist:.2f} standard errors away (target {args.ses:g}): "
              f"{'met' if met else 'MISSED'}")
        ok = ok and met
        if name.split(".")[-1] == "beta":
            rel = abs(est - true) / abs(true)
            met = rel <= args.beta_within
            print(f"{name}: {100 * rel:.3f}% from the truth (target {100 * args.beta_within:g}%): "
                  f"{'met' if met else 'MISSED'}")
            ok = ok and met

    rows = read_rows(args.estimate_dir / "moments.csv")
    fitted = {r["moment"]: float(r["fitted"]) for r in rows}
    at_truth = {r["moment"]: float(r["value"]) for r in read_rows(args.truth_moments)}
    missing = [r["moment"] for r in rows if r["moment"] not in at_truth]
    if missing:
        print(f"criterion at the truth: {len(missing)} moments missing from {args.truth_moments} "
              f"(first: {missing[0]})")
        return 1
    c_est, c_true = criterion(rows, fitted), criterion(rows, at_truth)
    met = c_est <= c_true * (1 + 1e-9)
    print(f"criterion: {c_est:.6g} at the estimate, {c_true:.6g} at the truth "
          f"({len(rows)} moments): {'met' if met else 'MISSED'}")
    ok = ok and met
    print("all targets met" if ok else "TARGETS MISSED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
