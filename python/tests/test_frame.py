"""panel_frame on a hand-made finished run: index, markers, descriptive columns."""

from __future__ import annotations

import numpy as np
import pandas as pd
import pytest

import kestrune
from kestrune.frame import panel_names

# Three people over periods 0..2 (numSimPeriods = 2):
#   0: a man who is once recorded with status 3 (kept sex and health), alive throughout;
#   1: a woman who dies in period 2;
#   2: not simulated (status 0 in period 0), markers in rows 0 and 1, row 2 untouched.
STATUS = np.array([[1, 2, 0], [3, 2, 0], [1, 0, 0]], dtype=float)
HEALSIMH = np.array([[1, 0, 0], [0, 0, 0], [0, 0, 0]], dtype=float) - 1e-9  # 1 - 1e-9 is health 1
HEALSIMW = np.array([[0, 1, 0], [0, 0, 0], [0, 1, 0]], dtype=float)
AGESIM96 = np.array([75.99995, 80.0, np.nan])  # a whole number as stored: 75.99995 is 76
PISIM96 = np.array([0.1, 0.9, 0.5])
DEAD = np.array([[False, False, True], [False, False, True], [False, True, False]])
INDEX_PANELS = {"kestrune45": {"ztaindxsim", "xiindxsim", "_musim", "_qsim"},
                "kestrune20": {"ztaindexsim", "xiindexsim"}}


def _panels(program: str) -> dict[str, np.ndarray]:
    panels = {}
    for k, name in enumerate(panel_names(program)):
        v = 100.0 * k + 10.0 * np.arange(3)[None, :] + np.arange(3)[:, None]  # 100k + 10i + t
        if name == "mssim2":
            v = STATUS.copy()
        else:
            v[DEAD] = -1.0 if name in INDEX_PANELS[program] else -100000.0
        panels[name] = v
    panels["conssim"][0, 0] = -1.0  # an amount of -1 is a value, not a marker
    return panels


@pytest.fixture(params=["kestrune45", "kestrune20"])
def finished_run(request, tmp_path):
    """An input directory after a run: the sample inputs and every panel as the programs store them."""
    program = request.param
    initial = "asim96" if program == "kestrune45" else "cohsim96"
    files = {"simvec": [3, 2], "pisim96": PISIM96, "agesim96": AGESIM96, initial: np.zeros(3),
             "healsimh": HEALSIMH, "healsimw": HEALSIMW}
    for name, values in files.items():
        kestrune.write_fmt(tmp_path / f"{name}.fmt", values)
    panels = _panels(program)
    for name, values in panels.items():
        kestrune.write_fmt(tmp_path / f"{name}.fmt", values.ravel())
    return program, tmp_path, panels


def test_index_and_one_column(finished_run):
    program, iofiles, panels = finished_run
    df = kestrune.panel_frame(iofiles)
    assert df.index.names == ["id", "period"]
    assert list(df.index) == [(i, t) for i in range(3) for t in range(3)]
    assert list(df.columns[:5]) == ["age", "sex", "permanent_income", "status", "health"]
    assert list(df.columns[5:]) == panel_names(program)
    cons = df["conssim"]
    assert cons[(1, 1)] == panels["conssim"][1, 1] and cons[(0, 0)] == -1.0
    assert cons[(2, 2)] == panels["conssim"][2, 2]  # the unsimulated person's untouched last row


def test_markers_are_nan(finished_run):
    program, iofiles, panels = finished_run
    df = kestrune.panel_frame(iofiles)
    for name in panel_names(program):
        dead = df[name].to_numpy().reshape(3, 3).T[DEAD]
        if name == "mssim2":
            assert (dead == 0).all()
        else:
            assert np.isnan(dead).all(), name
    alive = df.drop(columns=["age", "sex", "health"]).loc[[(0, 0), (0, 1), (1, 0), (1, 1)]]
    assert not alive.isna().any().any()


def test_descriptive_columns(finished_run):
    _, iofiles, _ = finished_run
    df = kestrune.panel_frame(iofiles)
    expected = pd.DataFrame(
        {"age": [76, 77, 78, 80, 81, 82, np.nan, np.nan, np.nan],
         "sex": [0, 0, 0, 1, 1, 1, np.nan, np.nan, np.nan],
         "permanent_income": np.repeat(PISIM96, 3),
         "status": [1, 3, 1, 2, 2, 0, 0, 0, 0],
         "health": [1, 1, 0, 1, 0, np.nan, np.nan, np.nan, np.nan]},
        index=df.index, dtype=float)
    pd.testing.assert_frame_equal(df[expected.columns], expected)


def test_results_mapping_gives_the_same_table(finished_run):
    program, iofiles, panels = finished_run
    inputs = {name: kestrune.read_fmt(iofiles / f"{name}.fmt") for name in ["pisim96", "agesim96", "healsimh", "healsimw"]}
    pd.testing.assert_frame_equal(kestrune.panel_frame({**inputs, **panels}), kestrune.panel_frame(iofiles))


def test_errors(finished_run, tmp_path):
    program, iofiles, panels = finished_run
    with pytest.raises(ValueError, match="sample inputs pisim96, agesim96, healsimh, healsimw"):
        kestrune.panel_frame(panels)
    (iofiles / "conssim.fmt").unlink()
    with pytest.raises(kestrune.FileError, match="conssim.fmt: file not found"):
        kestrune.panel_frame(iofiles)
    with pytest.raises(ValueError, match="cannot tell the program"):
        kestrune.panel_frame(tmp_path / "elsewhere")
