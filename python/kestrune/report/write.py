"""The report of one run, or of two side by side, written as one commit."""
from __future__ import annotations

import io
from collections.abc import Iterator
from pathlib import Path
from typing import Union

import pandas as pd

from .._kestrune import csv_number
from .compare import check_comparable, comparison
from .moments import moments
from .output import ReportFiles, refuse_inputs_as_outputs
from .plots import PlotOptions, plot_names, render_plots
from .run import Run, RunSource, as_run

def _csv(table: pd.DataFrame) -> bytes:
    """The table as CSV, every number as the C++ tools write theirs (the
    shortest form that reads back to the same double, an empty field for
    NaN): a difference column is then the alternative minus the base as
    written."""
    text = io.StringIO()
    table.to_csv(text, index=False, float_format=csv_number, na_rep="")
    return text.getvalue().encode()


def _commit(output: Path, table_name: str, table: pd.DataFrame, plots: Iterator[tuple[str, bytes]],
            options: PlotOptions) -> list[Path]:
    """Stages the table, then each plot as it is drawn, and puts all in place."""
    with ReportFiles(output, [table_name, *plot_names(options)]) as files:
        files.write(table_name, _csv(table))
        for name, data in plots:
            files.write(name, data)
        return files.commit()


def _refuse_inputs(output: Path, names: list[str], runs: list[Run]) -> None:
    refuse_inputs_as_outputs(output, names, [f for r in runs for f in r.input_files()])


def write_report(iofiles: RunSource, output: Union[str, Path], options: PlotOptions = PlotOptions()) -> list[Path]:
    """Reads the run in `iofiles` (or an in-process result), writes
    moments.csv and the three plots into `output` (created if missing), all
    put in place together, and returns the files written."""
    output = Path(output)
    names = ["moments.csv", *plot_names(options)]
    run = as_run(iofiles)
    _refuse_inputs(output, names, [run])
    table = moments(run)
    return _commit(output, "moments.csv", table, render_plots(run.program, [("", table)], options), options)


def compare(base: RunSource, alternative: RunSource) -> pd.DataFrame:
    """The comparison table of two runs of the same program and sample (input
    directories or in-process results): ``ageGroup, tercile, moment, base,
    alternative, difference``. ValueError names what differs between runs
    that cannot be compared."""
    runs = [as_run(base), as_run(alternative)]
    check_comparable(*runs)
    return comparison(moments(runs[0]), moments(runs[1]))


def write_comparison(base: RunSource, alternative: RunSource, output: Union[str, Path],
                     labels: tuple[str, str] = ("baseline", "alternative"),
                     options: PlotOptions = PlotOptions()) -> list[Path]:
    """Writes comparison.csv and the three plots with both scenarios (the
    baseline solid, the alternative dashed, labelled `labels`) into `output`,
    all put in place together; returns the files written."""
    output = Path(output)
    names = ["comparison.csv", *plot_names(options)]
    runs = [as_run(base), as_run(alternative)]
    _refuse_inputs(output, names, runs)
    check_comparable(*runs)
    tables = [moments(r) for r in runs]
    plots = render_plots(runs[0].program, list(zip(labels, tables)), options)
    return _commit(output, "comparison.csv", comparison(*tables), plots, options)
