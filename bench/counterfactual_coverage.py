#!/usr/bin/env python3
"""The figures of the counterfactual's Monte Carlo (bench/counterfactual_coverage.sh).

In each pair the policy's effect on a moment from the estimate, d(theta_hat),
and from the truth, d(theta_0), are on the same sample, so their difference is
what the estimate's error does to the effect: the delta method's standard
error se(theta_hat) should be its spread. Per moment family, over every
(pair, moment) with a positive standard error: the root mean square of
z = (d(theta_hat) - d(theta_0)) / se and the share within 1.96 (an effect of rounding alone
left out); then the same
for the moments the policy moves most (by the mean |d(theta_0)| / se).

    bench/counterfactual_coverage.py OUT [PROGRAM [TAG]]

TAG (default "cf") names the directory of the results from the estimate, <TAG>_estimate.
"""
from __future__ import annotations

import csv
import math
import sys
from collections import defaultdict
from pathlib import Path


def effects(path: Path) -> dict[str, tuple[float, float]]:
    """(difference, std_error) by moment of an effects.csv, without the effects of rounding alone
    (a standard error below 1e-9 of the moment: the policy does not move it)."""
    with path.open() as f:
        rows = list(csv.DictReader(f))
    out = {}
    for r in rows:
        se, scale = float(r["std_error"] or "nan"), max(abs(float(r["baseline"])), abs(float(r["policy_value"])))
        if math.isfinite(se) and se > 1e-9 * scale:
            out[r["moment"]] = (float(r["difference"]), se)
    return out


def scores(out: Path, program: str, tag: str) -> tuple[int, dict[str, list[tuple[float, float]]]]:
    """The pairs read and, by moment, (z, d(theta_0) / se) of each pair."""
    by_moment: dict[str, list[tuple[float, float]]] = defaultdict(list)
    pairs = 0
    for pair in sorted((out / program).glob("pair_*"), key=lambda p: int(p.name.split("_")[1])):
        est, truth = pair / f"{tag}_estimate" / "effects.csv", pair / "cf_truth" / "effects.csv"
        if not est.exists() or not truth.exists():
            continue
        pairs += 1
        t = effects(truth)
        for moment, (d, se) in effects(est).items():
            if moment in t:
                by_moment[moment].append(((d - t[moment][0]) / se, t[moment][0] / se))
    return pairs, by_moment


def row(label: str, z: list[float]) -> str:
    rms = math.sqrt(sum(v * v for v in z) / len(z))
    cover = sum(abs(v) < 1.96 for v in z)
    return f"| {label} | {len(z)} | {rms:.3f} | {cover}/{len(z)} = {100 * cover / len(z):.0f}% |"


def report(out: Path, program: str, tag: str = "cf") -> str:
    pairs, by_moment = scores(out, program, tag)
    lines = [f"{program}: {pairs} pairs", "| moments | (pair, moment)s | rms z | within 1.96 |", "|---|---|---|---|"]
    families: dict[str, list[float]] = defaultdict(list)
    for moment, values in by_moment.items():
        families[moment.split(":")[0]] += [z for z, _ in values]
    for family, z in sorted(families.items()):
        lines.append(row(family, z))
    lines.append(row("all", [z for values in by_moment.values() for z, _ in values]))
    moved = sorted(by_moment, key=lambda m: -sum(abs(s) for _, s in by_moment[m]) / len(by_moment[m]))
    lines += ["", "| moment (most moved) | pairs | rms z | within 1.96 | mean effect / se |", "|---|---|---|---|---|"]
    for moment in moved[:8]:
        values = by_moment[moment]
        lines.append(row(moment, [z for z, _ in values]) + f" {sum(s for _, s in values) / len(values):.1f} |")
    return "\n".join(lines)


if __name__ == "__main__":
    args = sys.argv[1:] + [None] * 3
    print(report(Path(args[0] or "coverage"), args[1] or "kestrune20", args[2] or "cf"))
