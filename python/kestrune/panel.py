"""A survey panel's data moments: the moments the estimator matches, by the
one moment definition (C++) the simulations use, of a person-year table."""

from __future__ import annotations

import warnings
from collections.abc import Mapping, Sequence
from typing import Optional

import numpy as np
import pandas as pd

from . import _kestrune

COLUMN_KEYS = ("id", "age", "alive", "sex", "permanent_income", "health", "wealth",
               "oop_medical", "total_medical", "consumption", "on_floor", "weight")
"""The keys of the column mapping, as in a data-moments TOML's [columns]."""


def _numbers(frame: pd.DataFrame, key: str, column: str) -> np.ndarray:
    """The column as floats (empty: NaN); ValueError naming the first row that
    holds something else."""
    raw = frame[column]
    values = pd.to_numeric(raw, errors="coerce")
    bad = values.isna() & raw.notna() & (raw.astype(str).str.strip() != "")
    if bad.any():
        row = int(np.flatnonzero(bad.to_numpy())[0])
        raise ValueError(f"the frame: row {row}: column '{column}' ({key}) holds {raw.iloc[row]!r}, not a number")
    return values.to_numpy(dtype=np.float64)


def data_moments(
    frame: pd.DataFrame,
    columns: Mapping[str, str],
    program: str = "kestrune45",
    *,
    min_cell: int = 0,
    income_groups: int = 3,
    cohorts: Optional[Sequence[Sequence[int]]] = None,
    draws: int = 1000,
    seed: int = 20261221,
    permanent_income: str = "rank",
    threads: int = 0,
) -> tuple[pd.DataFrame, pd.DataFrame]:
    """The data moments of a person-year table and their full covariance.

    `frame` holds one row a person and year; `columns` maps the keys of
    :data:`COLUMN_KEYS` to its column names (``id``, ``age`` and ``alive``
    required), exactly as ``kestrune-estimate data-moments`` reads a CSV
    table (docs/data_moments.md): the same moments, names, refusals (rows
    named by position), weights, bootstrap (`draws`, `seed`) and drops
    (`min_cell`). `permanent_income`: "rank" (ranks in [0, 1]) or "level"
    (turned into ranks over people). Families whose column is not mapped are
    left out, and every moment dropped is named, each with a warning.

    Returns the moments (``moment``, ``value``, ``variance``: the estimator's
    data layout) and their covariance, indexed and labelled by moment.
    """
    unknown = sorted(set(columns) - set(COLUMN_KEYS))
    if unknown:
        raise KeyError(f"columns: {', '.join(unknown)} not among {', '.join(COLUMN_KEYS)}")
    for key in ("id", "age", "alive"):
        if key not in columns:
            raise KeyError(f"columns: '{key}' is required (id, age and alive always are)")
    missing = [f"'{c}' ({k})" for k, c in columns.items() if c not in frame.columns]
    if missing:
        raise KeyError(f"the frame has no column {', '.join(missing)}")
    if permanent_income not in ("rank", "level"):
        raise ValueError(f"permanent_income: {permanent_income!r}; it takes 'rank' or 'level'")
    ids = frame[columns["id"]].astype(str).where(frame[columns["id"]].notna(), "").tolist()
    values = {k: _numbers(frame, k, c) for k, c in columns.items() if k != "id"}
    bands = [(int(a), int(b)) for a, b in (cohorts or [])]
    out = _kestrune.panel_moments(program, ids, values, dict(columns), permanent_income == "level",
                                  int(income_groups), bands, int(min_cell), int(draws), int(seed), int(threads))
    for line in out["notes"] + out["warnings"]:
        warnings.warn(line, stacklevel=2)
    moments = pd.DataFrame({"moment": out["moment"], "value": out["value"], "variance": out["variance"]})
    covariance = pd.DataFrame(out["covariance"], index=out["moment"], columns=out["moment"])
    covariance.index.name = "moment"
    return moments, covariance
