"""The report on small runs whose moments can be checked by hand."""
from __future__ import annotations

import math
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import kestrune
from kestrune._kestrune import income_group_colour

from kestrune.report import load_run, main, moments
from report_runs import K45_PANELS, K45_PEOPLE, cell, write_run

def test_kestrune45_moments_by_age_group_and_tercile(write_fmt):
    # The simulated people's terciles of pisim96 (0.1, 0.2, 0.9): one person each.
    table = moments(load_run(write_run(write_fmt, "kestrune45", K45_PEOPLE, K45_PANELS)))
    young = cell(table, "70-74", 1)  # person 0 twice; the last row is no period
    assert (young.personPeriods, young.livingPersonPeriods, young.shareAlive) == (2, 2, 1.0)
    assert (young.medianAssets, young.meanAssets) == (200, 200)
    assert (young.meanConsumption, young.meanOopMedical, young.meanTotalMedical) == (15, 0.5, 4)
    assert young.shareOnFloor == 0.5
    dead = cell(table, "75-79", 2)  # person 1's death period counts, but not in the money moments
    assert (dead.personPeriods, dead.livingPersonPeriods, dead.shareAlive) == (1, 0, 0.0)
    assert math.isnan(dead.medianAssets)
    top = cell(table, "70-74", 3)
    assert (top.personPeriods, top.medianAssets, top.meanOopMedical, top.shareOnFloor) == (2, 2000, 6, 0)
    overall = cell(table, "all", 2)
    assert (overall.personPeriods, overall.livingPersonPeriods, overall.shareAlive) == (2, 1, 0.5)
    # person 3 (status 3) is not in the sample: three people, two periods each
    assert table[table.ageGroup == "all"].personPeriods.sum() == 6


def test_kestrune20_uses_rows_after_the_first_and_cash_on_hand(write_fmt):
    # Row 0 is the initial cash on hand; medical costs start in row 1.
    people = {"pi": [0.5, 0.5], "age": [80, 80], "mstat": [[1, 2], [1, 2]]}  # one tercile
    panels = {
        "mssim2": [[1, 2], [1, 2]],
        "cohsim": [[9999, 9999], [4000, 2700]],
        "conssim": [[9999, 9999], [3000, 2700]],
        "medexsim": [[0, 0], [500, 100]],
        "Medicaidsim": [[0, 0], [0, 900]],
        "transfersim": [[0, 0], [0, 1200]],
    }
    table = moments(load_run(write_run(write_fmt, "kestrune20", people, panels)))
    c = cell(table, "80-84", 1)
    assert (c.personPeriods, c.medianCashOnHand, c.meanCashOnHand) == (2, 3350, 3350)
    assert (c.meanOopMedical, c.meanTotalMedical, c.shareOnFloor) == (300, 750, 0.5)
    assert "medianAssets" not in table.columns


def test_command_writes_moments_and_three_plots(write_fmt, tmp_path, capsys):
    iofiles = write_run(write_fmt, "kestrune45", K45_PEOPLE, K45_PANELS)
    assert main(["--iofiles", str(iofiles), "--output", str(tmp_path / "report")]) == 0
    written = capsys.readouterr().out.split()
    names = sorted(Path(p).name for p in written)
    assert names == ["floor_share_by_age.png", "median_wealth_by_age.png", "moments.csv", "oop_medical_by_age.png"]
    for p in written:
        assert Path(p).stat().st_size > 0
    assert pd.read_csv(tmp_path / "report" / "moments.csv")["ageGroup"].iloc[0] == "70-74"


@pytest.mark.parametrize("remove, message", [
    ("_musim", "no simulated panels"),
    (None, "both programs' panels"),
])
def test_command_refuses_a_directory_without_one_finished_run(write_fmt, tmp_path, capsys, remove, message):
    iofiles = write_run(write_fmt, "kestrune45", K45_PEOPLE, K45_PANELS)
    if remove:
        (iofiles / f"{remove}.fmt").unlink()
    else:
        write_fmt("medexsim", [0.0, 0.0])
    assert main(["--iofiles", str(iofiles), "--output", str(tmp_path / "out")]) == 2
    assert message in capsys.readouterr().err


def test_reader_undoes_a_foreign_byte_order(write_fmt):
    """The report reads through kestrune.read_fmt; here on files made byte by byte."""
    load_matrix = kestrune.read_fmt
    m = np.array([[1.5, -2.0, 3e300], [np.inf, 0.25, -0.0]])
    for big in (False, True):
        got = load_matrix(write_fmt("m", m, big_endian=big))
        assert got.shape == (2, 3) and got.tobytes() == m.tobytes()
    assert load_matrix(write_fmt("one", np.array([[7.0]]), big_endian=True)).shape == (1, 1)


@pytest.mark.parametrize("fmt, magic", [("png", b"\x89PNG"), ("pdf", b"%PDF"), ("svg", b"<?xml")])
def test_formats_are_reproducible_files(write_fmt, tmp_path, fmt, magic):
    iofiles = write_run(write_fmt, "kestrune45", K45_PEOPLE, K45_PANELS)
    written = []
    for out in ("a", "b"):
        assert main(["--iofiles", str(iofiles), "--output", str(tmp_path / out), "--format", fmt]) == 0
        written.append((tmp_path / out / f"median_wealth_by_age.{fmt}").read_bytes())
    assert written[0].startswith(magic) and written[0] == written[1]


def test_plots_mark_cells_of_few_person_periods_and_draw_wealth_on_a_log_scale(write_fmt):
    from kestrune.report import PlotOptions, draw_plots

    table = moments(load_run(write_run(write_fmt, "kestrune45", K45_PEOPLE, K45_PANELS)))
    figures = draw_plots("kestrune45", [("", table)], PlotOptions(log_wealth=True, min_cell=2))
    wealth = figures["median_wealth_by_age.png"].axes[0]
    assert wealth.get_yscale() == "log"
    assert figures["oop_medical_by_age.png"].axes[0].get_yscale() == "linear"
    # 70-74: bottom third 2 living person-periods (filled), middle third 1 (hollow).
    markers = {(tuple(line.get_xdata()), line.get_color(), line.get_markerfacecolor())
               for line in wealth.get_lines() if line.get_marker() == "o" and len(line.get_xdata())}
    bottom, middle = income_group_colour(1), income_group_colour(2)
    assert ((72,), bottom, bottom) in markers and ((72,), middle, "white") in markers
    assert "fewer than 2 living person-periods" in [t.get_text() for t in wealth.get_legend().get_texts()]


def test_version(capsys):
    assert main(["--version"]) == 0
    assert capsys.readouterr().out == f"kestrune-report {getattr(kestrune, '__version__', None) or '0.1.0'}\n"
