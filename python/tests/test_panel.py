"""kestrune.data_moments: a person-year DataFrame gives what
kestrune-estimate data-moments gives of the same table as CSV, and bad frames
are refused naming the row and column."""

from __future__ import annotations

import re
import subprocess

import numpy as np
import pandas as pd
import pytest

import kestrune

COLUMNS = {"id": "pid", "age": "age", "alive": "alive", "permanent_income": "inc", "wealth": "assets",
           "consumption": "cons", "on_floor": "medicaid", "weight": "wgt"}


def _panel() -> pd.DataFrame:
    """120 people in waves two years apart, weighted, some consumption missing,
    incomes as levels."""
    rng = np.random.default_rng(3)
    rows = []
    for p in range(120):
        first, income, weight = int(rng.integers(70, 76)), float(rng.lognormal(10, 0.5)), float(rng.uniform(0.5, 3))
        dead = False
        for age in range(first, first + 12, 2):
            dead = dead or rng.uniform() < 0.08
            rows.append({"pid": f"p{p}", "age": age, "alive": 0 if dead else 1, "inc": income,
                         "assets": np.nan if dead else float(rng.lognormal(11, 1)),
                         "cons": np.nan if dead or rng.uniform() < 0.2 else float(rng.uniform(5e3, 2e4)),
                         "medicaid": np.nan if dead else float(rng.uniform() < 0.1), "wgt": weight})
    return pd.DataFrame(rows)


def test_frame_gives_the_command_files(tmp_path, build_dir):
    frame = _panel()
    frame.to_csv(tmp_path / "panel.csv", index=False)
    mapping = "".join(f'{k} = "{v}"\n' for k, v in COLUMNS.items())
    (tmp_path / "data.toml").write_text('table = "panel.csv"\nprogram = "kestrune45"\nmin_cell = 10\ndraws = 50\n'
                                        'seed = 4\npermanent_income = "level"\n[columns]\n' + mapping)
    subprocess.run([str(build_dir / "estimate" / "kestrune-estimate"), "data-moments", str(tmp_path / "data.toml"),
                    str(tmp_path / "data.csv"), "--threads", "2"], check=True, capture_output=True)
    with pytest.warns(UserWarning, match="meanOopMedical: its column is not mapped"):
        moments, covariance = kestrune.data_moments(frame, COLUMNS, min_cell=10, draws=50, seed=4,
                                                    permanent_income="level", threads=2)
    written = pd.read_csv(tmp_path / "data.csv", float_precision="round_trip")
    assert len(written) > 20
    assert moments["moment"].tolist() == written["moment"].tolist()
    for column in ("value", "variance"):
        assert moments[column].to_numpy().tobytes() == written[column].to_numpy().tobytes()
    written_cov = pd.read_csv(tmp_path / "data_cov.csv", index_col="moment", float_precision="round_trip")
    assert covariance.to_numpy().tobytes() == written_cov.to_numpy().tobytes()
    assert np.array_equal(np.diag(covariance.to_numpy()), moments["variance"].to_numpy())


@pytest.mark.parametrize("change, message", [
    (lambda f: f.assign(cons=f["cons"].astype(object).where(f.index != 5, "lots")),
     "row 5: column 'cons' (consumption) holds 'lots', not a number"),
    (lambda f: f.drop(columns="wgt"), "no column 'wgt' (weight)"),
    (lambda f: f.assign(wgt=f["wgt"].where(f.index != 7, -1.0)), "row 7: column 'wgt' (weight) is -1"),
    (lambda f: f.assign(age=f["age"].where(f.index != 1, f["age"][0])), "row 1: person 'p0' has a second row for age"),
])
def test_bad_frames_are_refused_by_row_and_column(change, message):
    with pytest.raises((ValueError, KeyError), match=re.escape(message)):
        kestrune.data_moments(change(_panel()), COLUMNS, draws=10, permanent_income="level")
