#!/usr/bin/python3
"""The per-call overhead of kestrune.run in a Python loop of small runs.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_overhead.py [--calls 30] [--threads 4]
        [--people 200] [kestrune20|kestrune45]

Runs the program `calls` times in a row on its demo inputs in memory (the
sample cut to `people`, nothing written) and prints, over the calls after
the first, the median and the mean of: the call's wall time, the run's own
time inside the extension (Results.seconds) and their difference, the
overhead of the call (the thread that runs it, the conversions, the signal
watch). Then the same for `calls` x 10 calls refused by the run's own input
check (numSim of -1, a whole call with no solve). The load average before
and after is printed with them: the figures are only comparable between
builds run back to back.
"""

from __future__ import annotations

import argparse
import pathlib
import statistics
import time

import kestrune

ROOT = pathlib.Path(__file__).resolve().parents[1]


def load() -> str:
    return pathlib.Path("/proc/loadavg").read_text().split()[0]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", nargs="?", default="kestrune20", choices=kestrune.PROGRAMS)
    parser.add_argument("--calls", type=int, default=30)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--people", type=int, default=200)
    args = parser.parse_args()
    inputs = kestrune.load_inputs(args.program, ROOT / "examples" / args.program / "iofiles")
    inputs.set_parameter("numSim", args.people)
    walls, runs = [], []
    before = load()
    for _ in range(args.calls):
        t0 = time.perf_counter()
        results = kestrune.run(args.program, inputs, threads=args.threads)
        walls.append(time.perf_counter() - t0)
        runs.append(results.seconds)
    walls, runs = walls[1:], runs[1:]  # the first call starts the process's threads
    over = [w - r for w, r in zip(walls, runs)]
    print(f"{args.program}: {len(walls)} calls, {args.threads} threads, {args.people} people, "
          f"load {before} -> {load()}")
    refused = {**inputs, "simvec": inputs["simvec"].copy()}
    refused["simvec"].flat[0] = -1.0
    quick = []
    for _ in range(10 * args.calls):
        t0 = time.perf_counter()
        try:
            kestrune.run(args.program, refused, threads=args.threads)
        except kestrune.Error:
            pass
        quick.append(time.perf_counter() - t0)
    for name, xs in (("call", walls), ("run", runs), ("overhead", over), ("refused", quick)):
        print(f"  {name:9s} median {1e3 * statistics.median(xs):8.3f} ms   mean {1e3 * statistics.mean(xs):8.3f} ms")


if __name__ == "__main__":
    main()
