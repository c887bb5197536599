#!/usr/bin/env python3
"""The bootstrap's variances against the spread over samples (bench/bootstrap_check.sh).

Per moment family: the median and geometric mean over its moments of
var(value over the samples) / mean(bootstrap variance). About 1 where the
bootstrap measures the moments' noise; with N samples one moment's ratio is
itself uncertain by about sqrt(2 / (N - 1)).

    bench/bootstrap_check.py OUT
"""
from __future__ import annotations

import csv
import math
import statistics
import sys
from pathlib import Path


def ratios(out: Path) -> tuple[int, dict[str, list[float]]]:
    """The number of samples and, per family, each moment's variance ratio."""
    values: dict[str, list[float]] = {}
    boots: dict[str, list[float]] = {}
    files = sorted(out.glob("sample_*/moments.csv"))
    for f in files:
        with f.open() as stream:
            for row in csv.DictReader(stream):
                values.setdefault(row["moment"], []).append(float(row["value"]))
                boots.setdefault(row["moment"], []).append(float(row["variance"]))
    families: dict[str, list[float]] = {}
    for name, v in values.items():
        mean_boot = statistics.fmean(boots[name])
        if len(v) < max(3, len(files) - 2) or mean_boot <= 0:
            continue
        families.setdefault(name.split(":")[0], []).append(statistics.variance(v) / mean_boot)
    return len(files), families


def report(out: Path) -> str:
    n, families = ratios(out)
    lines = [f"{n} samples", "| family | moments | median ratio | geometric mean |", "|---|---|---|---|"]
    for family, r in families.items():
        geo = math.exp(statistics.fmean(math.log(x) for x in r if x > 0))
        lines.append(f"| {family} | {len(r)} | {statistics.median(r):.2f} | {geo:.2f} |")
    return "\n".join(lines)


if __name__ == "__main__":
    print(report(Path(sys.argv[1])))
