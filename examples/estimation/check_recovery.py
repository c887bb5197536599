#!/usr/bin/env python3
"""Checks a parameter recovery against its targets.

    check_recovery.py ESTIMATE_DIR TRUTH_DIR NAME=TRUE_VALUE... [--beta-within R] [--ses K]

ESTIMATE_DIR is kestrune-estimate's output directory (estimates.csv and
evaluations.sqlite); TRUTH_DIR that of the same estimation started at the
true parameters and stopped after its first evaluation, whose criterion is
the criterion at the truth. The targets: each parameter within K standard
errors of its true value (default 2), beta within R of its true value,
relative (default 0.01), and the criterion at the estimate (the least of the
search) no worse than at the truth. Prints one line a target and exits 1
when any is missed.
"""

from __future__ import annotations

import argparse
import csv
import math
import sqlite3
import sys
from pathlib import Path


def read_rows(path: Path) -> list[dict[str, str]]:
    """The rows of a CSV file with a header line, as dictionaries."""
    with path.open(newline="") as f:
        return list(csv.DictReader(f))


def search_criteria(log: Path) -> list[tuple[list[float], float]]:
    """(parameters, criterion) of each evaluation of the search and of the
    Gauss-Newton iterations after it (phases search and refine) of an
    evaluation log, in order."""
    db = sqlite3.connect(f"file:{log}?mode=ro", uri=True)
    columns = [r[1] for r in db.execute("pragma table_info(evaluations)")]
    first, crit = columns.index("start") + 1, columns.index("criterion")
    rows = db.execute("select * from evaluations where phase in ('search', 'refine') order by evaluation").fetchall()
    return [(list(r[first:crit]), r[crit] if r[crit] is not None else math.inf) for r in rows]


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("estimate_dir", type=Path)
    parser.add_argument("truth_dir", type=Path)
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

    c_est = min(c for _, c in search_criteria(args.estimate_dir / "evaluations.sqlite"))
    at_truth = search_criteria(args.truth_dir / "evaluations.sqlite")
    if not at_truth:
        print(f"criterion at the truth: no evaluation in {args.truth_dir}")
        return 1
    c_true = at_truth[0][1]
    met = c_est <= c_true
    print(f"criterion: {c_est:.10g} at the estimate, {c_true:.10g} at the truth: {'met' if met else 'MISSED'}")
    ok = ok and met
    print("all targets met" if ok else "TARGETS MISSED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
