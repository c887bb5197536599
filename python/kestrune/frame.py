"""The simulated panels of a run as one tidy table (pandas)."""

from __future__ import annotations

import os
from collections.abc import Mapping
from typing import Union

import numpy as np
import pandas as pd

from . import _kestrune


def panel_names(program: str) -> list[str]:
    """The simulated panels of `program`, named after their files (without
    ``.fmt``), in the order the program writes them."""
    return [p["stem"] for p in _kestrune.describe_model(program)["panels"]]


def program_of(results: Mapping) -> str:
    """The program of a run's results: its ``program``, else the one program
    whose marker panel (the panel only it writes) is among the keys.
    ValueError when that does not tell: no marker panel, or more than one."""
    program = getattr(results, "program", None)
    if program is not None:
        return program
    markers = {p: _kestrune.describe_model(p)["marker_panel"][: -len(".fmt")] for p in _kestrune.programs()}
    found = [p for p, marker in markers.items() if marker in results]
    if len(found) == 1:
        return found[0]
    told = ", ".join(f"{m} ({p})" for p, m in markers.items())
    what = "both marker panels" if found else "no marker panel"
    raise ValueError(f"which program's results these are cannot be told: they hold {what} of {told}; "
                     "pass what kestrune.run() returned, or include the panels")


def _sizes(program: str, arrays: Mapping) -> tuple[int, int]:
    """numSim and numSimPeriods: from simvec as the programs read it
    (ValueError when they would refuse it), else from the panels' shape
    ((numSimPeriods + 1) x numSim, as run() returns them)."""
    if "simvec" in arrays:
        return _kestrune.sample_shape(program, arrays["simvec"])
    if "mssim2" not in arrays:
        raise KeyError("panel_frame needs the panels (mssim2, ...) and the sample (pass what run() returned)")
    status = np.asarray(arrays["mssim2"])
    return status.shape[1], status.shape[0] - 1


def _program_and_arrays(results: Mapping) -> tuple[str, dict]:
    """The program of a run's results and its panels together with the sample."""
    return program_of(results), {**(getattr(results, "inputs", None) or {}), **results}


def missing_as_nan(results: Mapping) -> dict[str, np.ndarray]:
    """The simulated panels of `results` (what :func:`kestrune.run` returns
    with ``raw=True``, or a dict of the sample and the panels) with NaN
    wherever :func:`panel_frame` has NaN: the missing-value markers and the
    entries the program never writes. Each is a new array shaped
    (numSimPeriods + 1) x numSim; the other entries keep their values to the
    bit."""
    program, arrays = _program_and_arrays(results)
    numSim, numSimPeriods = _sizes(program, arrays)
    return _kestrune.missing_as_nan(program, arrays, numSim, numSimPeriods)


def panel_frame(results_or_dir: Union[Mapping, str, "os.PathLike[str]"]) -> pd.DataFrame:
    """The simulated panels as one tidy table, the table kestrune-export writes.

    `results_or_dir` is what :func:`run` returned (its ``inputs`` give the
    sample), a dict holding the sample inputs and the panels, or the input
    directory of a finished run of either program.

    Index: (``id``, ``period``), the individual (column of the panels, from 0)
    and the simulated period (from 0). Columns, all float64:

    - ``age``: age in the period (initial age + period);
    - ``sex``: 0 man, 1 woman (from the period-0 status), for the people the
      model simulates (period-0 status 1 or 2);
    - ``permanentIncome``: permanent-income rank (0 to 1);
    - ``status``: marital status as the simulation used it (0 dead, 1 man,
      2 woman, 3 not modelled), as given for people it does not simulate;
    - ``health``: health state (0 or 1) of a simulated person's living period;
    - then every simulated panel of the program, named after its file without
      a leading underscore (``asstsim``, ``conssim``, ..., kestrune45's
      ``qsim`` and ``musim``).

    NaN stands for the programs' missing-value markers (-100000 for amounts
    and shock values, -1 for node indices and kestrune45's medical need and
    out-of-pocket share) and for entries a program never writes (kestrune45's
    last period but for assets and the persistent shock, kestrune20's
    period-0 flows, the last period of people not simulated); the panels of
    :func:`kestrune.run` hold the same NaN unless asked for raw values
    (:func:`missing_as_nan` is that rule).
    """
    if isinstance(results_or_dir, Mapping):
        program, arrays = _program_and_arrays(results_or_dir)
        numSim, numSimPeriods = _sizes(program, arrays)
        ids, periods, columns = _kestrune.frame_columns(program, arrays, numSim, numSimPeriods)
    else:
        _, (ids, periods, columns) = _kestrune.frame_columns_of_dir(os.fspath(results_or_dir))
    index = pd.MultiIndex.from_arrays([ids, periods], names=["id", "period"])
    return pd.DataFrame(columns, index=index, copy=False)
