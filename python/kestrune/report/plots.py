"""The report's plots of the moments by age, one colour per permanent-income
tercile (the palette and labels of every figure the tools draw); a
comparison draws the baseline as dots on solid lines and the alternative as
larger rings on dashed lines, so that neither hides the other. Shares and
amounts are drawn from zero."""
from __future__ import annotations

import io
import re
from collections.abc import Iterator
from dataclasses import dataclass

import matplotlib.ticker
import pandas as pd
from matplotlib.figure import Figure
from matplotlib.lines import Line2D

from .._kestrune import income_group_colour, income_group_label, moment_wealth_name
from .moments import wealth_column

FORMATS = ("png", "pdf", "svg")

# The plots: file stem, moment column (None: the program's wealth median),
# y label and title (both completed with the program's wealth name).
_PLOTS = (
    ("median_wealth_by_age", None, "median {wealth} (dollars)", "{program}: median {wealth} of the living, by age"),
    ("oop_medical_by_age", "meanOopMedical", "mean out-of-pocket medical spending (dollars per year)",
     "{program}: out-of-pocket medical spending of the living, by age"),
    ("floor_share_by_age", "shareOnFloor", "share receiving floor transfers or Medicaid (percent)",
     "{program}: share of the living on the floor, by age"),
)
# Each tercile's colour and label, those of every figure the tools draw.
_COLOURS = {t: income_group_colour(t) for t in (1, 2, 3)}
_STYLES = ("-", "--")
# The first scenario's dots, the second's rings drawn over them.
_MARKERS = ({"marker": "o", "markersize": 6}, {"marker": "o", "markersize": 10, "markerfacecolor": "none"})


@dataclass(frozen=True)
class PlotOptions:
    """How the plots are drawn: file format, wealth on a log scale, and the
    number of living person-periods below which a cell's marker is hollow
    (its value rests on few people)."""

    format: str = "png"
    log_wealth: bool = False
    min_cell: int = 10


def plot_names(options: PlotOptions) -> list[str]:
    """The plots' file names, in writing order."""
    return [f"{stem}.{options.format}" for stem, *_ in _PLOTS]


def _wealth_name(program: str) -> str:
    """The wealth of the program's moments in words ("assets", "cash on hand")."""
    return re.sub(r"(?<!^)(?=[A-Z])", " ", moment_wealth_name(program)).lower()


def _figure(scenarios: list[tuple[str, pd.DataFrame]], column: str, ylabel: str, title: str,
            options: PlotOptions, percent: bool, log: bool) -> Figure:
    # A figure of its own, outside pyplot: no backend is chosen or changed
    # (a notebook's inline display stays as it is) and nothing is left open.
    fig = Figure(figsize=(8, 5), dpi=100)
    ax = fig.subplots()
    few = False
    for (label, table), style, mark in zip(scenarios, _STYLES, _MARKERS):
        by_age = table[table["ageGroup"] != "all"]
        for tercile, colour in _COLOURS.items():
            cells = by_age[(by_age["tercile"] == tercile) & by_age[column].notna()]
            if cells.empty:
                continue
            x = cells["ageGroup"].map(lambda g: int(g.split("-")[0]) + 2).to_numpy()
            y = cells[column].to_numpy(dtype=float) * (100 if percent else 1)
            small = cells["livingPersonPeriods"].to_numpy() < options.min_cell
            few |= bool(small.any())
            ax.plot(x, y, linestyle=style, color=colour, linewidth=2)
            ax.plot(x[~small], y[~small], linestyle="none", color=colour, **mark)
            # A cell of few person-periods: its marker white inside, and thin.
            ax.plot(x[small], y[small], linestyle="none", color=colour, markeredgewidth=0.8,
                    **{**mark, "markerfacecolor": "white" if "markerfacecolor" not in mark else "none"})
    handles = [Line2D([], [], color=c, linewidth=2, marker="o", label=income_group_label(t, 3)) for t, c in _COLOURS.items()]
    if len(scenarios) > 1:
        handles += [Line2D([], [], color="black", linestyle=s, label=label, **m)
                    for (label, _), s, m in zip(scenarios, _STYLES, _MARKERS)]
    if few:
        handles.append(Line2D([], [], color="black", linestyle="none", marker="o", markerfacecolor="white",
                              markeredgewidth=0.8, label=f"fewer than {options.min_cell} living person-periods"))
    ax.set_xlabel("age (five-year groups, plotted at their middle year)", fontsize=12)
    ax.set_ylabel(ylabel, fontsize=12)
    ax.set_title(title, fontsize=13)
    ax.tick_params(labelsize=11)
    if log:
        ax.set_yscale("log")
    else:
        ax.set_ylim(bottom=0)
    if not percent:
        ax.yaxis.set_major_formatter(matplotlib.ticker.StrMethodFormatter("{x:,.0f}"))
    ax.grid(alpha=0.3)
    ax.legend(handles=handles, fontsize=10, title="permanent income", title_fontsize=10)
    fig.tight_layout()
    return fig


def _bytes(fig: Figure, fmt: str) -> bytes:
    # No creation date in PDF or SVG and fixed SVG ids: the same moments give
    # the same bytes.
    metadata = {"pdf": {"CreationDate": None}, "svg": {"Date": None}}.get(fmt, {})
    buffer = io.BytesIO()
    with matplotlib.rc_context({"svg.hashsalt": "kestrune"}):
        fig.savefig(buffer, format=fmt, metadata=metadata)
    return buffer.getvalue()


def draw_plots(program: str, scenarios: list[tuple[str, pd.DataFrame]],
               options: PlotOptions = PlotOptions()) -> dict[str, Figure]:
    """The plots as matplotlib figures by file name (not pyplot's: a notebook
    shows one as the value of a cell).
    `scenarios` is [(label, moments)]: one table (the report) or two (the
    baseline drawn solid, the alternative dashed)."""
    if options.format not in FORMATS:
        raise ValueError(f"--format {options.format}: not one of {', '.join(FORMATS)}")
    wealth = _wealth_name(program)
    figures = {}
    for name, (stem, column, ylabel, title) in zip(plot_names(options), _PLOTS):
        column = column or f"median{wealth_column(program)}"
        log = options.log_wealth and stem == "median_wealth_by_age"
        figures[name] = _figure(scenarios, column, ylabel.format(wealth=wealth) + (", log scale" if log else ""),
                                title.format(program=program, wealth=wealth), options,
                                percent=column == "shareOnFloor", log=log)
    return figures


def render_plots(program: str, scenarios: list[tuple[str, pd.DataFrame]],
                 options: PlotOptions) -> Iterator[tuple[str, bytes]]:
    """The plots' file names and contents, each drawn only when asked for
    (see :func:`draw_plots`), so that a writer stages each as it comes."""
    figures = draw_plots(program, scenarios, options)
    for name, fig in figures.items():
        yield name, _bytes(fig, options.format)
