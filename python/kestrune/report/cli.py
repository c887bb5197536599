"""kestrune-report: the moments and plots of a finished kestrune45 or
kestrune20 run, or of two runs side by side."""
from __future__ import annotations

import argparse
import errno
import os
import signal
import sys
from pathlib import Path

from .._kestrune import Error
from .plots import FORMATS, PlotOptions
from .write import write_comparison, write_report

PROG = "kestrune-report"
_STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class _Stopped(BaseException):
    """A stop signal, raised where the report is so that the staged files are
    removed on the way out."""

    def __init__(self, sig: int):
        super().__init__(sig)
        self.sig = sig


def _on_signal(sig: int, _frame) -> None:
    raise _Stopped(sig)


def version() -> str:
    """The package's version: the build's own when it says one."""
    import kestrune

    return getattr(kestrune, "__version__", None) or "0.1.0"


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(
        prog=PROG, description=__doc__.replace("\n", " ").strip(),
        epilog="Without --compare: moments.csv and three plots. With --compare: comparison.csv "
               "(ageGroup,tercile,moment,base,alternative,difference) and the three plots with both runs.")
    p.add_argument("--iofiles", required=True, type=Path, help="input directory of a finished run (the baseline)")
    p.add_argument("--output", required=True, type=Path, help="directory for the report (created if missing)")
    p.add_argument("--compare", type=Path, metavar="ALT",
                   help="input directory of a second run of the same program and sample")
    p.add_argument("--labels", default="baseline,alternative",
                   help="the two runs' names in the plots, comma-separated [baseline,alternative]")
    p.add_argument("--format", choices=FORMATS, default="png", help="file format of the plots [png]")
    p.add_argument("--log-wealth", action="store_true", help="draw median wealth on a log scale")
    p.add_argument("--min-cell", type=int, default=10, metavar="N",
                   help="cells of fewer living person-periods are drawn with hollow markers [10]")
    p.add_argument("--version", action="version", version=f"{PROG} {version()}")
    return p


def _labels(text: str) -> tuple[str, str]:
    parts = [s.strip() for s in text.split(",")]
    if len(parts) != 2 or not all(parts):
        raise ValueError(f"--labels {text!r}: give two names separated by a comma, as \"baseline,floor -20%\"")
    return parts[0], parts[1]


def _write_stdout(text: str) -> None:
    """Writes and flushes standard output; OSError when it cannot be written."""
    if sys.stdout is None:  # closed when the command started
        raise OSError(errno.EBADF, os.strerror(errno.EBADF))
    sys.stdout.write(text)
    sys.stdout.flush()


def _stdout_failed(e: OSError) -> int:
    # Nothing more can reach it: no second error at the interpreter's exit.
    sys.stdout = open(os.devnull, "w")
    print(f"{PROG}: standard output: write failed ({e.strerror or e})", file=sys.stderr)
    return 2


def _message(e: Exception) -> str:
    """One line: the project's errors carry theirs; Python's own name the file."""
    if isinstance(e, OSError) and not isinstance(e, Error) and e.filename is not None:
        return f"{e.filename}: {e.strerror}"
    return str(e)


def main(argv: list[str] | None = None) -> int:
    """Command-line entry; returns the exit status: 0, 2 on bad input or a
    file that cannot be read or written, 128 + N when stopped by signal N."""
    try:
        args = _parser().parse_args(argv)
    except SystemExit as e:  # --help, --version (status 0) or a bad option (2, said on stderr)
        status = e.code if isinstance(e.code, int) else 2
        if status == 0:
            try:
                _write_stdout("")
            except OSError as failed:
                return _stdout_failed(failed)
        return status
    except OSError as failed:  # --help or --version into a standard output that fails
        return _stdout_failed(failed)
    installed = {}
    try:
        for sig in _STOP_SIGNALS:
            installed[sig] = signal.signal(sig, _on_signal)
    except ValueError:  # not the main thread: leave the signals to the caller
        pass
    try:
        options = PlotOptions(args.format, args.log_wealth, args.min_cell)
        if args.compare is None:
            files = write_report(args.iofiles, args.output, options)
        else:
            files = write_comparison(args.iofiles, args.compare, args.output, _labels(args.labels), options)
        try:
            _write_stdout("".join(f"{f}\n" for f in files))
        except OSError as failed:
            return _stdout_failed(failed)
        return 0
    except _Stopped as s:
        print(f"{PROG}: stopped by {signal.Signals(s.sig).name}", file=sys.stderr)
        return 128 + s.sig
    except KeyboardInterrupt:
        print(f"{PROG}: stopped by SIGINT", file=sys.stderr)
        return 128 + signal.SIGINT
    except (OSError, ValueError) as e:
        print(f"{PROG}: {_message(e)}", file=sys.stderr)
        return 2
    finally:
        for sig, handler in installed.items():
            signal.signal(sig, handler)
