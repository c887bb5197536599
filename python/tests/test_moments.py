"""kestrune.moments on demo-size runs: the report's former per-cell arithmetic
(pandas, moments_reference.py) gives the same table once its groups are the
income groups defined here."""

from __future__ import annotations

import shutil

import numpy as np
import pandas as pd
import pytest

import kestrune

import moments_reference as report


@pytest.fixture(scope="module", params=["kestrune45", "kestrune20"])
def finished(request, demo_dir, tmp_path_factory):
    """A lean run of the bundled demo inputs (3,000 people): its input
    directory with the panels, and the results in memory."""
    program = request.param
    iofiles = tmp_path_factory.mktemp(program) / "iofiles"
    shutil.copytree(demo_dir / program / "iofiles", iofiles)
    results = kestrune.run(program, iofiles, threads=4, panel_dir=iofiles)
    return program, iofiles, results


def report_table(iofiles) -> pd.DataFrame:
    """The report's moments with each simulated person's tercile from
    pandas.qcut of pisim96 over the simulated people."""
    run = report.load_run(iofiles)
    frame = report.person_periods(run)
    simulated = np.isin(run.panels["mssim2"][0], (1, 2))
    tercile = pd.qcut(run.permanent_income[simulated], 3, labels=False) + 1
    frame["tercile"] = np.broadcast_to(tercile, (run.num_sim_periods, simulated.sum())).reshape(-1)
    by_age = frame.groupby(["ageFrom", "tercile"]).apply(report.cell).reset_index()
    by_age["ageGroup"] = by_age["ageFrom"].map(lambda a: f"{a}-{a + 4}")
    overall = frame.groupby("tercile").apply(report.cell).reset_index()
    overall["ageGroup"] = "all"
    table = pd.concat([by_age, overall], ignore_index=True)
    label = report.wealth_label(run.program)
    return table.rename(columns={"medianWealth": f"median{label}", "meanWealth": f"mean{label}"})


def test_equals_the_reports_arithmetic(finished):
    program, iofiles, results = finished
    got = kestrune.moments(iofiles)
    expected = report_table(iofiles)
    wealth = "Assets" if program == "kestrune45" else "CashOnHand"
    assert list(got.columns) == ["ageGroup", "tercile", "personPeriods", "livingPersonPeriods", "shareAlive",
                                 f"median{wealth}", f"mean{wealth}", "meanConsumption", "meanOopMedical",
                                 "meanTotalMedical", "shareOnFloor"]
    assert list(got["ageGroup"]) == list(expected["ageGroup"])
    assert list(got["tercile"]) == list(expected["tercile"])
    for column in ("personPeriods", "livingPersonPeriods", f"median{wealth}"):
        np.testing.assert_array_equal(got[column].to_numpy(float), expected[column].to_numpy(float), err_msg=column)
    for column in got.columns[4:]:
        np.testing.assert_allclose(got[column], expected[column].astype(float), rtol=1e-12, err_msg=column)
    # In memory, the same to the bit.
    pd.testing.assert_frame_equal(kestrune.moments(results), got, check_exact=True)


def test_named_moments_and_groups(finished):
    program, iofiles, results = finished
    wealth = "Assets" if program == "kestrune45" else "CashOnHand"
    table = kestrune.moments(results)
    vector = kestrune.moment_vector(results)
    assert len(vector) == 7 * len(table)
    named = vector.set_index("moment")
    row = table[(table.ageGroup == "85-89") & (table.tercile == 1)].iloc[0]
    assert named.loc[f"median{wealth}:85-89:1", "value"] == row[f"median{wealth}"]
    assert named.loc["shareOnFloor:all:3", "cells"] == table[(table.ageGroup == "all") & (table.tercile == 3)].iloc[0].livingPersonPeriods

    five = kestrune.moments(iofiles, income_groups=5, cohorts=[[70, 79], [80, 89]])
    assert list(five.columns[:3]) == ["cohort", "ageGroup", "quintile"]
    assert set(five.cohort) == {"70-79", "80-89"} and set(five.quintile) == {1, 2, 3, 4, 5}
    names = kestrune.moment_vector(iofiles, income_groups=5, cohorts=[[70, 79], [80, 89]]).moment
    assert names.iloc[0] == "shareAlive:70-79:70-74:1"

    with_variance = kestrune.moment_vector(results, variances=True, draws=50)
    np.testing.assert_array_equal(with_variance.value, vector.value)
    assert (with_variance.variance.dropna() >= 0).all() and with_variance.variance.notna().any()


def test_bootstrap_covariance_is_numpys_of_the_draws(finished):
    _, _, results = finished
    draws, covariance = kestrune.moment_bootstrap(results, draws=60, seed=5)
    vector = kestrune.moment_vector(results, variances=True, draws=60, seed=5)
    assert list(covariance.index) == list(vector.moment) and draws.shape == (60, len(vector))
    full = ~np.isnan(draws).any(axis=0)  # numpy's cov takes no missing values
    expected = np.cov(draws[:, full], rowvar=False)
    np.testing.assert_allclose(covariance.to_numpy()[np.ix_(full, full)], expected, rtol=1e-10, atol=1e-12 * np.abs(expected).max())
    np.testing.assert_array_equal(np.diag(covariance.to_numpy()), vector.variance.to_numpy())


def test_refusals(finished, tmp_path):
    _, iofiles, results = finished
    with pytest.raises(kestrune.InputError, match="income groups: 4"):
        kestrune.moments(results, income_groups=4)
    with pytest.raises(kestrune.InputError, match="overlap"):
        kestrune.moments(iofiles, cohorts=[[70, 80], [80, 89]])
    with pytest.raises(ValueError, match="no simulated panels"):
        kestrune.moments(tmp_path)
