#!/usr/bin/python3
"""The in-process loop: lean demo runs through the Python API against the
program started as a process.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_loop.py [--build build]
        [--runs 20] [--threads 8] [kestrune45] [kestrune20]

For each program, on a scratch copy of its demo inputs, each of the `runs`
rounds runs these back to back, in turn first (so that the three share the
machine's load):
  1. the program as a process, --rule-text=no;
  2. kestrune.run writing the same files (text results without the rule
     text, the panels as matrix files);
  3. kestrune.run with the inputs already in memory and nothing written.
It prints the mean wall time of each, the ratio of the process to each API
form, and the Python call's overhead over the C++ run (the call's wall time
minus the run's own, measured inside the extension) as a share of a run.
The first round's panels of 1, 2 and 3 are compared to the bit (those of 1
with the markers made NaN, as kestrune.run returns them); a difference ends
the benchmark with status 1.
"""

from __future__ import annotations

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import kestrune

ROOT = pathlib.Path(__file__).resolve().parents[1]


def load() -> str:
    return pathlib.Path("/proc/loadavg").read_text().split()[0]


def bench(program: str, build: pathlib.Path, runs: int, threads: int, work: pathlib.Path) -> bool:
    iofiles = work / program / "iofiles"
    output = work / program / "output"
    shutil.copytree(ROOT / "examples" / program / "iofiles", iofiles)
    output.mkdir(parents=True)
    exe = build / program / program
    command = [exe, "--iofiles", iofiles, "--output", output, "--threads", str(threads), "--rule-text=no"]
    inputs = kestrune.load_inputs(program, iofiles)

    times = {"process": [], "files": [], "memory": []}
    overhead = []
    panels = {}

    def process():
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)

    def files():
        return kestrune.run(program, inputs, threads=threads, output_dir=output, panel_dir=iofiles)

    def memory():
        return kestrune.run(program, inputs, threads=threads)

    forms = {"process": process, "files": files, "memory": memory}
    order = list(forms)
    before = load()
    for r in range(runs):
        for name in order[r % 3:] + order[: r % 3]:  # each form first, second and third in turn
            t0 = time.perf_counter()
            result = forms[name]()
            wall = time.perf_counter() - t0
            times[name].append(wall)
            if name == "memory":
                overhead.append(wall - result.seconds)
            if r == 0 and name == "process":  # its panels, read back outside the clock
                result = {n: kestrune.read_fmt(iofiles / f"{n}.fmt") for n in kestrune.frame.panel_names(program)}
            if r == 0:
                panels[name] = result

    ok = True
    # the API's panels hold NaN where the process's files hold markers
    expected = kestrune.missing_as_nan({**inputs, **panels["process"]})
    for name in kestrune.frame.panel_names(program):
        reference = expected[name].ravel().tobytes()
        for form in ("files", "memory"):
            if panels[form][name].ravel().tobytes() != reference:
                print(f"{program}: {name} differs between the process and the API ({form})")
                ok = False

    mean = {k: statistics.mean(v) for k, v in times.items()}
    median = {k: statistics.median(v) for k, v in times.items()}
    print(f"{program}: {runs} lean demo runs of each form, {threads} threads, 1-minute load {before} -> {load()}")
    print("  seconds per run                        mean   median   process / API (mean, median)")
    labels = {"process": "program as a process (--rule-text=no)", "files": "API, the same files written",
              "memory": "API, in memory, nothing written"}
    for k, label in labels.items():
        ratio = "" if k == "process" else f"   {mean['process'] / mean[k]:.3f}  {median['process'] / median[k]:.3f}"
        print(f"  {label:38s} {mean[k]:6.3f}  {median[k]:6.3f}{ratio}")
    share = [o / (m - o) for o, m in zip(overhead, times["memory"])]
    print(f"  Python call over the C++ run: {1e3 * statistics.mean(overhead):.2f} ms mean "
          f"({100 * statistics.mean(share):.3f}% of a run, at most {100 * max(share):.3f}%)")
    print(f"  panels of the first round: {'identical' if ok else 'DIFFERENT'}")
    return ok


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=ROOT / "build", type=pathlib.Path)
    parser.add_argument("--runs", default=20, type=int)
    parser.add_argument("--threads", default=8, type=int)
    parser.add_argument("programs", nargs="*", default=["kestrune45", "kestrune20"])
    args = parser.parse_args()
    print(f"nproc {os.cpu_count()}, uptime:{subprocess.run(['uptime'], capture_output=True, text=True).stdout.strip()}")
    ok = True
    with tempfile.TemporaryDirectory() as work:
        for program in args.programs:
            ok &= bench(program, args.build.resolve(), args.runs, args.threads, pathlib.Path(work))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
