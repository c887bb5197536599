"""Two runs side by side: a policy experiment's moments against the baseline's."""
from __future__ import annotations

import numpy as np
import pandas as pd

from .run import Run

COLUMNS = ["ageGroup", "tercile", "moment", "base", "alternative", "difference"]


def check_comparable(base: Run, alternative: Run) -> None:
    """ValueError naming what differs unless both runs are of the same
    program, the same solver (where both record theirs) and the same sample
    (numSim, numSimPeriods, pisim96 and agesim96 identical): only then is
    each cell the same people under two policies, and a difference the
    policy's rather than the solvers'."""
    if base.program != alternative.program:
        raise ValueError(f"{base.name} is a {base.program} run, {alternative.name} a {alternative.program} run: "
                         "only runs of the same program can be compared")
    if base.solver and alternative.solver and base.solver != alternative.solver:
        raise ValueError(f"{base.name} ran with the {base.solver} solver, {alternative.name} with the "
                         f"{alternative.solver} solver: only runs of the same solver can be compared")
    for what, a, b in (("numSim", base.num_sim, alternative.num_sim),
                       ("numSimPeriods", base.num_sim_periods, alternative.num_sim_periods)):
        if a != b:
            raise ValueError(f"{base.name} and {alternative.name}: {what} differs ({a} and {b}); "
                             "only runs of the same sample can be compared")
    for name, a, b in (("pisim96", base.permanent_income, alternative.permanent_income),
                       ("agesim96", base.first_age, alternative.first_age)):
        if a.tobytes() != b.tobytes():
            first = int(np.flatnonzero(a != b)[0]) if a.shape == b.shape and (a != b).any() else 0
            raise ValueError(f"{base.name} and {alternative.name}: {name} differs (first at individual {first}); "
                             "only runs of the same sample can be compared")


def comparison(base: pd.DataFrame, alternative: pd.DataFrame) -> pd.DataFrame:
    """The two moment tables as one long table: a row per (age group,
    tercile, moment) with ``base``, ``alternative`` and ``difference``
    (alternative minus base), in the base table's row and column order. A
    cell missing from one table (no such person-periods) has NaN there."""
    keys = ["ageGroup", "tercile"]
    moments = [c for c in base.columns if c not in keys]
    long = [t.melt(id_vars=keys, value_vars=moments, var_name="moment", value_name=v)
            for t, v in ((base, "base"), (alternative, "alternative"))]
    table = long[0].merge(long[1], on=[*keys, "moment"], how="outer", sort=False)
    # Cell by cell, each cell's moments in the tables' column order.
    cells = pd.concat([base[keys], alternative[keys]]).drop_duplicates().reset_index(drop=True)
    cells["cellOrder"] = range(len(cells))
    table = table.merge(cells, on=keys)
    table["momentOrder"] = table["moment"].map({m: i for i, m in enumerate(moments)})
    table = table.sort_values(["cellOrder", "momentOrder"], kind="stable")
    table["base"] = table["base"].astype(float)
    table["alternative"] = table["alternative"].astype(float)
    table["difference"] = table["alternative"] - table["base"]
    return table[COLUMNS].reset_index(drop=True)
