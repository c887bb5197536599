"""The report of a finished kestrune45 or kestrune20 run: its first moments
by five-year age group and permanent-income tercile, and plots of them.

- :func:`write_report`: moments.csv and three plots of one run;
- :func:`compare` and :func:`write_comparison`: two runs of the same program
  and sample side by side (a policy experiment against its baseline);
- :func:`draw_plots`: the plots as matplotlib figures (for a notebook);
- :func:`main`: the ``kestrune-report`` command.

Runs are given as input directories or as what :func:`kestrune.run` returned.
Every file is staged under a temporary name and all are put in place together.
"""
from __future__ import annotations

from .cli import main, version
from .compare import COLUMNS as COMPARISON_COLUMNS
from .moments import moments
from .plots import FORMATS, PlotOptions, draw_plots
from .run import Run, as_run, load_run
from .write import compare, write_comparison, write_report

__all__ = [
    "COMPARISON_COLUMNS",
    "FORMATS",
    "PlotOptions",
    "Run",
    "as_run",
    "compare",
    "draw_plots",
    "load_run",
    "main",
    "moments",
    "version",
    "write_comparison",
    "write_report",
]
