"""The simulated panels of a run as one tidy table (pandas)."""

from __future__ import annotations

import os
from collections.abc import Mapping
from typing import Optional, Union

import numpy as np
import pandas as pd

from . import _kestrune

# Markers the simulation writes where a value does not exist (a dead or
# unsimulated person's period): -100000 in every panel of amounts and shock
# values, -1 in the node-index panels (and, in kestrune45, medical need and
# the out-of-pocket share).
AMOUNT_MARKER = -100000.0
INDEX_MARKER = -1.0
_INDEX_MARKED = {
    "kestrune45": frozenset({"ztaindxsim", "xiindxsim", "_musim", "_qsim"}),
    "kestrune20": frozenset({"ztaindexsim", "xiindexsim"}),
}
# Panels that hold no markers at all: the marital status as the simulation used it.
_UNMARKED = frozenset({"mssim2"})

# The sample inputs the table's descriptive columns come from.
_SAMPLE_INPUTS = ("simvec", "pisim96", "agesim96", "healsimh", "healsimw")


def panel_names(program: str) -> list[str]:
    """The simulated panels of `program`, named after their files (without
    ``.fmt``), in the order the program writes them."""
    return [f[: -len(".fmt")] for f in _kestrune.panel_files(program)]


def detect_program(iofiles: Union[str, "os.PathLike[str]"]) -> str:
    """The program whose inputs lie in `iofiles`: kestrune45 reads the
    initial assets (asim96.fmt), kestrune20 the initial cash on hand
    (cohsim96.fmt)."""
    has45 = os.path.exists(os.path.join(iofiles, "asim96.fmt"))
    has20 = os.path.exists(os.path.join(iofiles, "cohsim96.fmt"))
    if has45 == has20:
        raise ValueError(
            f"{os.fspath(iofiles)}: cannot tell the program (asim96.fmt for kestrune45, "
            "cohsim96.fmt for kestrune20); pass program="
        )
    return "kestrune45" if has45 else "kestrune20"


def _whole(v: np.ndarray) -> np.ndarray:
    """The model's conversion of a stored whole number: floor(v + 0.0001)."""
    return np.floor(v + 0.0001)


def _descriptive_columns(
    status: np.ndarray, agesim96: np.ndarray, pisim96: np.ndarray, healsimh: np.ndarray, healsimw: np.ndarray
) -> dict[str, np.ndarray]:
    """age, sex, permanent income, status and health, each (periods + 1) x
    individuals. Sex and health follow the simulation's rules: status 1 is a
    man (sex 0) with health from healsimh, status 2 a woman (sex 1) with
    health from healsimw, any other living status keeps the sex and health of
    the period before; a dead period (status 0) keeps the sex, has no health."""
    periods1, n = status.shape
    age = _whole(agesim96)[None, :] + np.arange(periods1, dtype=float)[:, None]
    income = np.broadcast_to(pisim96[None, :], (periods1, n))
    sex = np.full((periods1, n), np.nan)
    health = np.full((periods1, n), np.nan)
    prevSex = np.full(n, np.nan)
    prevHealth = np.full(n, np.nan)
    for t in range(periods1):
        s = status[t]
        man, woman, dead = s == 1, s == 2, s == 0
        sexT = np.where(man, 0.0, np.where(woman, 1.0, prevSex))
        healthT = np.where(man, _whole(healsimh[t]), np.where(woman, _whole(healsimw[t]), prevHealth))
        healthT = np.where(dead, np.nan, healthT)
        sex[t], health[t] = sexT, healthT
        prevSex, prevHealth = sexT, healthT
    return {"age": age, "sex": sex, "permanent_income": income, "status": status, "health": health}


def _read_run(iofiles: Union[str, "os.PathLike[str]"], program: str) -> tuple[dict, dict]:
    """The sample inputs and the panels of a finished run in `iofiles`,
    panels shaped (periods + 1) x individuals."""
    inputs = {name: _kestrune.read_fmt(os.path.join(iofiles, name + ".fmt")) for name in _SAMPLE_INPUTS}
    simvec = inputs["simvec"].ravel()
    n, periods = int(_whole(simvec[0])), int(_whole(simvec[1]))
    panels = {}
    for name in panel_names(program):
        path = os.path.join(iofiles, name + ".fmt")
        values = _kestrune.read_fmt(path).ravel()
        if values.size != (periods + 1) * n:
            raise ValueError(
                f"{path}: holds {values.size} values, the sample's panels have "
                f"(numSimPeriods + 1) * numSim = {(periods + 1) * n}"
            )
        panels[name] = values.reshape(periods + 1, n)
    return inputs, panels


def _sample_panel(values: np.ndarray, shape: tuple[int, int]) -> np.ndarray:
    """A sample input (stored as a column) seen as periods x individuals."""
    return np.asarray(values, dtype=float).ravel()[: shape[0] * shape[1]].reshape(shape)


def panel_frame(
    results_or_dir: Union[Mapping, str, "os.PathLike[str]"], program: Optional[str] = None
) -> pd.DataFrame:
    """The simulated panels as one tidy table: a row per individual and period.

    `results_or_dir` is what :func:`run` returned, or the input directory of a
    finished run of either program (the program is told by its files unless
    `program` is given).

    Index: (``id``, ``period``), the individual (column of the panels, from 0)
    and the simulated period (from 0). Columns, all float64:

    - ``age``: age in the period (initial age + period);
    - ``sex``: 0 man, 1 woman;
    - ``permanent_income``: permanent-income rank (0 to 1);
    - ``status``: marital status as the simulation used it (0 dead or not
      simulated, 1 man, 2 woman, 3 not modelled);
    - ``health``: health state (0 or 1) of a living period;
    - then every simulated panel of the program, named after its file
      (``asstsim``, ``conssim``, ..., kestrune45's ``_qsim`` and ``_musim``).

    The programs' missing-value markers (-100000 for amounts and shock
    values, -1 for node indices and kestrune45's medical need and
    out-of-pocket share) are NaN, and so are the sex and health of periods
    that have none.
    """
    if isinstance(results_or_dir, Mapping):
        results = results_or_dir
        program = program or getattr(results, "program", None)
        if program is None:
            program = "kestrune45" if "_qsim" in results else "kestrune20"
        inputs = dict(getattr(results, "inputs", {}) or {})
        inputs.update({k: v for k, v in results.items() if k in _SAMPLE_INPUTS})
        missing = [k for k in _SAMPLE_INPUTS[1:] if k not in inputs]
        if missing:
            raise ValueError("panel_frame needs the sample inputs " + ", ".join(missing) + " (pass run()'s result)")
        panels = {name: np.asarray(results[name], dtype=float) for name in panel_names(program)}
    else:
        program = program or detect_program(results_or_dir)
        inputs, panels = _read_run(results_or_dir, program)

    shape = panels["mssim2"].shape
    periods1, n = shape
    columns = _descriptive_columns(
        panels["mssim2"],
        np.asarray(inputs["agesim96"], dtype=float).ravel()[:n],
        np.asarray(inputs["pisim96"], dtype=float).ravel()[:n],
        _sample_panel(inputs["healsimh"], shape),
        _sample_panel(inputs["healsimw"], shape),
    )
    indexMarked = _INDEX_MARKED[program]
    for name, values in panels.items():
        v = values.astype(float, copy=True)
        if name not in _UNMARKED:
            v[v == AMOUNT_MARKER] = np.nan
            if name in indexMarked:
                v[v == INDEX_MARKER] = np.nan
        columns[name] = v

    index = pd.MultiIndex.from_product([np.arange(n), np.arange(periods1)], names=["id", "period"])
    # Individual-major rows: the transposed panels, flattened.
    return pd.DataFrame({name: np.ascontiguousarray(v.T).ravel() for name, v in columns.items()}, index=index)
