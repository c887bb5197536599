#!/usr/bin/env python3
"""The figures of the estimator's Monte Carlo (bench/estimate_coverage.sh).

For each program under OUT, over its pairs: per parameter the root mean
square of the z-scores (estimate - truth) / se, the share of the 95%
intervals (estimates.csv's ci_lower, ci_upper) that cover the truth, and
what the z-scores are made of (the spread of the estimates against the
standard errors, the estimates' mean against the truth); the
over-identification test's rejection rates at 5% and 1% (summary.txt).

    bench/estimate_coverage.py OUT
"""
from __future__ import annotations

import csv
import math
import re
import statistics
import sys
from pathlib import Path

TRUTH = {
    "kestrune20": {"beta": 0.97, "nu": 3.8},
    "kestrune45": {"beta": 0.97, "nu": 3.0, "eMin": 5800.0},
}


def pair_results(pair: Path) -> tuple[dict[str, dict[str, float]], float, list[str]] | None:
    """A pair's estimates by parameter, its test's p-value and its warnings; None if unfinished."""
    estimates, summary = pair / "estimate" / "estimates.csv", pair / "estimate" / "summary.txt"
    if not estimates.exists() or not summary.exists():
        return None
    with estimates.open() as f:
        rows = {r["parameter"]: {k: float(v) for k, v in r.items() if k != "parameter"} for r in csv.DictReader(f)}
    text = summary.read_text()
    match = re.search(r"p-value ([0-9.e+-]+|nan)", text)
    p = float(match.group(1)) if match else math.nan
    warnings = [line for line in text.splitlines() if line.startswith("warning: ")]
    return rows, p, warnings


def report(out: Path) -> str:
    lines = []
    for program, truth in TRUTH.items():
        pairs = sorted((out / program).glob("pair_*"), key=lambda p: int(p.name.split("_")[1]))
        results = [r for r in (pair_results(p) for p in pairs) if r is not None]
        if not results:
            continue
        n = len(results)
        lines.append(f"{program}: {n} pairs")
        lines.append("| parameter | rms z | max abs z | 95% coverage | sd of the estimates | rms std_error | mean - truth |")
        lines.append("|---|---|---|---|---|---|---|")
        for name, value in truth.items():
            estimates = [r[0][name]["estimate"] for r in results]
            errors = [r[0][name]["std_error"] for r in results]
            z = [(e - value) / s for e, s in zip(estimates, errors)]
            cover = sum(r[0][name]["ci_lower"] <= value <= r[0][name]["ci_upper"] for r in results)
            rms = math.sqrt(sum(v * v for v in z) / n)
            sd = statistics.stdev(estimates) if n > 1 else math.nan
            rms_se = math.sqrt(sum(s * s for s in errors) / n)
            bias = statistics.fmean(estimates) - value
            lines.append(f"| {name} | {rms:.3f} | {max(abs(v) for v in z):.2f} | {cover}/{n} = {cover / n:.0%} "
                         f"| {sd:.4g} | {rms_se:.4g} | {bias:+.4g} |")
        pvalues = [r[1] for r in results]
        at5 = sum(p < 0.05 for p in pvalues)
        at1 = sum(p < 0.01 for p in pvalues)
        lines.append(f"over-identification test at the truth: rejects {at5}/{n} = {at5 / n:.0%} at 5%, "
                     f"{at1}/{n} = {at1 / n:.0%} at 1%")
        flagged = sum(1 for r in results if any("stopped without converging" in w for w in r[2]))
        lines.append(f"pairs whose search did not converge (a diagnostic): {flagged}/{n}")
        lines.append("")
    return "\n".join(lines)


if __name__ == "__main__":
    print(report(Path(sys.argv[1] if len(sys.argv) > 1 else "coverage")))
