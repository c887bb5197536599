"""panel_frame on a hand-made finished run: index, markers, descriptive columns."""

from __future__ import annotations

import numpy as np
import pandas as pd
import pytest

import kestrune
from kestrune.frame import panel_names

# Three people over periods 0..2 (numSimPeriods = 2):
#   0: a man, once recorded with status 3, alive throughout;
#   1: a woman who dies in period 2;
#   2: not simulated (status 3 in period 0): markers in rows 0 and 1, row 2 untouched.
MSTATSIM = np.array([[1, 2, 3], [3, 2, 3], [1, 0, 3]], dtype=float)
MSSIM2 = np.array([[1, 2, 0], [3, 2, 0], [1, 0, 0]], dtype=float)
HEALSIMH = np.array([[1, 0, 0], [0, 0, 0], [0, 0, 0]], dtype=float) - 1e-9  # 1 - 1e-9 is health 1
HEALSIMW = np.array([[0, 1, 0], [0, 0, 0], [0, 1, 0]], dtype=float)
AGESIM96 = np.array([75.99995, 80.0, np.nan])  # a whole number as stored: 75.99995 is 76
PISIM96 = np.array([0.1, 0.9, 0.5])
MARKED = np.array([[False, False, True], [False, False, True], [False, True, False]])
INDEX_PANELS = {"kestrune45": {"ztaindxsim", "xiindxsim", "_musim", "_qsim"},
                "kestrune20": {"ztaindexsim", "xiindexsim"}}


def _panels(program: str) -> dict[str, np.ndarray]:
    panels = {}
    for k, name in enumerate(panel_names(program)):
        v = 100.0 * k + 10.0 * np.arange(3)[None, :] + np.arange(3)[:, None]  # 100k + 10i + t
        if name == "mssim2":
            v = MSSIM2.copy()
        else:
            v[MARKED] = -1.0 if name in INDEX_PANELS[program] else -100000.0
        panels[name] = v
    panels["cohsim"][0, 0] = -1.0  # an amount of -1 is a value, not a marker
    return panels


@pytest.fixture(params=["kestrune45", "kestrune20"])
def finished_run(request, tmp_path):
    """An input directory after a run: the sample inputs and every panel as the programs store them."""
    program = request.param
    files = {"simvec": [3, 2], "pisim96": PISIM96, "agesim96": AGESIM96, "mstatsim": MSTATSIM,
             "healsimh": HEALSIMH, "healsimw": HEALSIMW}
    for name, values in files.items():
        kestrune.write_fmt(tmp_path / f"{name}.fmt", values)
    panels = _panels(program)
    for name, values in panels.items():
        kestrune.write_fmt(tmp_path / f"{name}.fmt", values.ravel())
    return program, tmp_path, panels, files


def test_index_and_one_column(finished_run):
    program, iofiles, panels, _ = finished_run
    df = kestrune.panel_frame(iofiles)
    assert df.index.names == ["id", "period"]
    assert list(df.index) == [(i, t) for i in range(3) for t in range(3)]
    assert list(df.columns[:5]) == ["age", "sex", "permanentIncome", "status", "health"]
    assert list(df.columns[5:]) == [n.lstrip("_") for n in panel_names(program)]
    assert df["cohsim"][(1, 1)] == panels["cohsim"][1, 1] and df["cohsim"][(0, 0)] == -1.0


def test_markers_and_unwritten_entries_are_nan(finished_run):
    program, iofiles, panels, _ = finished_run
    df = kestrune.panel_frame(iofiles)
    for name in panel_names(program):
        got = df[name.lstrip("_")].to_numpy().reshape(3, 3).T  # back to [period, individual]
        if name == "mssim2":
            assert (got == MSSIM2).all()
            continue
        assert np.isnan(got[MARKED]).all(), name
        assert np.isnan(got[2, 2]), name  # last row of a person not simulated
        assert got[1, 0] == panels[name][1, 0], name
    # what each program leaves at its initial zero
    if program == "kestrune45":  # the last period holds only the state after the last decision
        assert np.isnan(df["conssim"][(0, 2)]) and df["asstsim"][(0, 2)] == panels["asstsim"][2, 0]
    else:  # period 0 has no flows, only the initial cash on hand and its consumption
        assert np.isnan(df["medexsim"][(0, 0)]) and df["conssim"][(0, 0)] == panels["conssim"][0, 0]


def test_descriptive_columns(finished_run):
    _, iofiles, _, _ = finished_run
    df = kestrune.panel_frame(iofiles)
    nan = np.nan
    expected = pd.DataFrame(
        {"age": [76, 77, 78, 80, 81, 82, nan, nan, nan],
         "sex": [0, 0, 0, 1, 1, 1, nan, nan, nan],
         "permanentIncome": np.repeat(PISIM96, 3),
         "status": [1, 3, 1, 2, 2, 0, 3, 3, 3],  # as simulated; as given for person 2
         "health": [1, 0, 0, 1, 0, nan, nan, nan, nan]},
        index=df.index, dtype=float)
    pd.testing.assert_frame_equal(df[expected.columns], expected)


def test_mapping_gives_the_same_table(finished_run):
    program, iofiles, panels, files = finished_run
    pd.testing.assert_frame_equal(kestrune.panel_frame({**files, **panels}), kestrune.panel_frame(iofiles))


def test_errors(finished_run, tmp_path):
    program, iofiles, panels, _ = finished_run
    with pytest.raises(KeyError, match="needs 'pisim96'"):
        kestrune.panel_frame(panels)
    (iofiles / "conssim.fmt").unlink()
    with pytest.raises(kestrune.FileError, match="conssim.fmt: file not found"):
        kestrune.panel_frame(iofiles)
    with pytest.raises(kestrune.FileError, match="holds no finished run"):
        kestrune.panel_frame(tmp_path / "elsewhere")
