"""kestrune-report --iofiles DIR --output DIR: moments.csv and three PNG plots
of a finished kestrune45 or kestrune20 run."""
from __future__ import annotations

import argparse
import sys
from pathlib import Path

from .moments import moments
from .plots import write_plots
from .run import load_run


def write_report(iofiles: Path, output: Path) -> list[Path]:
    """Reads the run in `iofiles`, writes moments.csv and the plots into
    `output` (created if missing) and returns the files written."""
    run = load_run(iofiles)
    table = moments(run)
    output.mkdir(parents=True, exist_ok=True)
    csv = output / "moments.csv"
    table.to_csv(csv, index=False, float_format="%.6g")
    return [csv, *write_plots(table, run.program, output)]


def main(argv: list[str] | None = None) -> int:
    """Command-line entry; returns the exit status (2 on bad input)."""
    parser = argparse.ArgumentParser(prog="kestrune-report", description=__doc__.split("\n")[0])
    parser.add_argument("--iofiles", required=True, type=Path, help="input directory of a finished run")
    parser.add_argument("--output", required=True, type=Path, help="directory for moments.csv and the plots")
    args = parser.parse_args(argv)
    try:
        files = write_report(args.iofiles, args.output)
    except (OSError, ValueError) as e:
        print(f"kestrune-report: {e}", file=sys.stderr)
        return 2
    for f in files:
        print(f)
    return 0
