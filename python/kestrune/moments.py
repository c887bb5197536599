"""The moments of a run: the one definition (C++) the report, the estimator
and the sweeps use, as pandas tables."""

from __future__ import annotations

import os
from collections.abc import Mapping, Sequence
from pathlib import Path
from typing import Optional, Union

import numpy as np
import pandas as pd

from . import _kestrune
from .frame import program_of

Source = Union[Mapping, str, "os.PathLike[str]"]
Cohorts = Optional[Sequence[Sequence[int]]]


def detect_program(iofiles: Union[str, "os.PathLike[str]"]) -> str:
    """The program whose panels lie in the directory (the panel only that
    program writes, as its description names it); ValueError when none or both."""
    iofiles = Path(iofiles)
    programs = _kestrune.programs()
    markers = {p: _kestrune.describe_model(p)["marker_panel"] for p in programs}
    found = [p for p, f in markers.items() if (iofiles / f).is_file()]
    if len(found) != 1:
        what = "both programs' panels" if found else f"no simulated panels ({' or '.join(markers.values())})"
        raise ValueError(f"{iofiles}: holds {what}; expected one finished {' or '.join(programs)} run")
    return found[0]


def _call(function, source: Source, income_groups: int, cohorts: Cohorts, *rest):
    bands = [(int(a), int(b)) for a, b in (cohorts or [])]
    if isinstance(source, Mapping):
        program = program_of(source)
        arrays = {**(getattr(source, "inputs", None) or {}), **source}
        if "mssim2" not in arrays:
            raise KeyError("moments need the panels (mssim2, ...) and the sample (pass what run() returned)")
        status = np.asarray(arrays["mssim2"])
        if status.ndim != 2:
            raise ValueError("mssim2: expected a (numSimPeriods + 1) x numSim panel as run() returns it")
        return function(program, arrays, status.shape[1], status.shape[0] - 1, int(income_groups), bands, *rest)
    directory = os.fspath(source)
    return function(detect_program(directory), directory, 0, 0, int(income_groups), bands, *rest)


def moments(source: Source, income_groups: int = 3, cohorts: Cohorts = None) -> pd.DataFrame:
    """The moments of a run by (cohort,) age group and income group.

    `source` is what :func:`kestrune.run` returned or the input directory of
    a finished run of either program. `income_groups`: 3 (terciles, column
    ``tercile``) or 5 (quintiles, column ``quintile``), 1 the lowest: equal
    shares of the people covered by pisim96, as ``pandas.qcut`` makes them.
    `cohorts`: optional bands ``[[70, 74], [75, 79], ...]`` of the whole
    first age; people outside every band are left out, and the table gains
    a first column ``cohort`` ("70-74").

    One row per five-year age group of the simulated age (``ageGroup``
    "85-89") and income group, then one per income group over all ages
    (``ageGroup`` "all"), cohort by cohort. Columns: ``personPeriods``
    (simulated periods of simulated people, alive or dead),
    ``livingPersonPeriods``, ``shareAlive``, ``medianAssets`` and
    ``meanAssets`` (kestrune45) or ``medianCashOnHand`` and
    ``meanCashOnHand`` (kestrune20), ``meanConsumption``,
    ``meanOopMedical``, ``meanTotalMedical``, ``shareOnFloor``. Money
    moments and the floor share are over living person-periods (NaN when a
    cell has none). People the model does not simulate (status 0 or 3 in
    period 0) are left out. See docs/moments.md.
    """
    columns = _call(_kestrune.moment_table, source, income_groups, cohorts)
    return pd.DataFrame(columns)


def moment_vector(
    source: Source,
    income_groups: int = 3,
    cohorts: Cohorts = None,
    *,
    variances: bool = False,
    draws: int = 1000,
    seed: int = 20261221,
    threads: int = 0,
) -> pd.DataFrame:
    """The same moments by name, as the estimator matches them.

    One row a moment: ``moment`` ("medianAssets:85-89:1"; with cohorts
    "medianAssets:70-74:85-89:1"), ``value``, ``cells`` (the living
    person-periods behind it; for ``shareAlive`` its person-periods), family
    by family in a fixed order (shareAlive, median and mean wealth,
    consumption, out-of-pocket and total medical spending, the floor share),
    each family's cells in the order of :func:`moments`. With `variances`,
    also ``variance``: the variance of each moment's estimate by a bootstrap
    over people (`draws` resamples, `seed`; the same on any thread count).
    ``.set_index("moment")["value"]`` maps name to value;
    ``[["moment", "value", "variance"]]`` is the estimator's data layout.
    """
    columns = _call(_kestrune.moment_vector, source, income_groups, cohorts,
                    int(draws) if variances else 0, int(seed), int(threads))
    return pd.DataFrame(columns)


def moment_bootstrap(
    source: Source,
    income_groups: int = 3,
    cohorts: Cohorts = None,
    *,
    draws: int = 1000,
    seed: int = 20261221,
    threads: int = 0,
) -> tuple[np.ndarray, pd.DataFrame]:
    """The bootstrap over people behind :func:`moment_vector`'s variances.

    Returns the draws, a ``draws`` x M array (one row a resample of the
    people, one column a moment in :func:`moment_vector`'s order, NaN where
    the resample leaves the cell empty), and the M x M covariance of the
    moments as a table indexed and headed by the moment names: each pair
    over the draws in which both have a value (divisor n - 1), its diagonal
    the ``variance`` column. ``covariance.rename_axis("moment").to_csv(path)``
    is the estimator's ``data_covariance`` file for these moments.
    """
    columns = _call(_kestrune.moment_bootstrap, source, income_groups, cohorts, int(draws), int(seed), int(threads))
    names = list(columns["moment"])
    covariance = pd.DataFrame(np.asarray(columns["covariance"]), index=names, columns=names)
    return np.asarray(columns["draws"]), covariance
