"""PNG plots of the moments by age, one line per permanent-income tercile."""
from __future__ import annotations

from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import pandas as pd  # noqa: E402

from .moments import TERCILE_NAMES, assets_label  # noqa: E402

# Cells with fewer living person-periods than this are left out of the plots
# (their medians are noise); moments.csv still has them.
MIN_CELL = 10


def _plot(table: pd.DataFrame, column: str, ylabel: str, title: str, path: Path, percent: bool = False) -> None:
    fig, ax = plt.subplots(figsize=(8, 5), dpi=100)
    for tercile, name in TERCILE_NAMES.items():
        cells = table[(table["tercile"] == tercile) & (table["livingPersonPeriods"] >= MIN_CELL)]
        x = cells["ageGroup"].map(lambda g: int(g.split("-")[0]) + 2)
        y = cells[column] * (100 if percent else 1)
        ax.plot(x, y, marker="o", linewidth=2, label=f"permanent income: {name}")
    ax.set_xlabel("age (five-year groups, plotted at their middle year)", fontsize=12)
    ax.set_ylabel(ylabel, fontsize=12)
    ax.set_title(title, fontsize=13)
    ax.tick_params(labelsize=11)
    if not percent:
        ax.yaxis.set_major_formatter(matplotlib.ticker.StrMethodFormatter("{x:,.0f}"))
    ax.grid(alpha=0.3)
    ax.legend(fontsize=11)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def write_plots(table: pd.DataFrame, program: str, output: Path) -> list[Path]:
    """Writes the three plots into `output` and returns their paths."""
    by_age = table[table["ageGroup"] != "all"]
    label = assets_label(program)
    wealth = "assets" if program == "kestrune45" else "cash on hand"
    paths = [output / "median_wealth_by_age.png", output / "oop_medical_by_age.png",
             output / "floor_share_by_age.png"]
    _plot(by_age, f"median{label}", f"median {wealth} (dollars)",
          f"{program}: median {wealth} of the living, by age", paths[0])
    _plot(by_age, "meanOopMedical", "mean out-of-pocket medical spending (dollars per year)",
          f"{program}: out-of-pocket medical spending of the living, by age", paths[1])
    _plot(by_age, "shareOnFloor", "share receiving floor transfers or Medicaid (percent)",
          f"{program}: share of the living on the floor, by age", paths[2], percent=True)
    return paths
