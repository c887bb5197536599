"""The moments a researcher checks first, by five-year age group and
permanent-income tercile."""
from __future__ import annotations

import numpy as np
import pandas as pd

from .run import Run

TERCILE_NAMES = {1: "bottom third", 2: "middle third", 3: "top third"}


def wealth_column(program: str) -> str:
    """What the report calls the wealth measure of a program."""
    return "Assets" if program == "kestrune45" else "CashOnHand"


def person_periods(run: Run) -> pd.DataFrame:
    """One row per simulated person and simulated period: the person's age,
    age group, income tercile, whether alive, and the amounts of that period.
    People the model does not simulate (status 0 or 3 in period 0) are left out."""
    p = run.panels
    rows = np.array(list(run.simulated_rows()), dtype=np.int64)
    simulated = np.isin(p["mssim2"][0], (1, 2))
    if run.program == "kestrune45":
        assets, oop, total = p["asstsim"], p["oopmedexsim"], p["totmedexsim"]
    else:
        assets, oop = p["cohsim"], p["medexsim"]
        total = p["medexsim"] + p["Medicaidsim"]
    floor = (p["transfersim"] > 0) | (p["Medicaidsim"] > 0)
    pick = (rows[:, None], np.flatnonzero(simulated)[None, :])
    age = run.first_age[None, :] + rows[:, None]
    pi = run.permanent_income
    tercile = np.where(pi < 1 / 3, 1, np.where(pi < 2 / 3, 2, 3))
    frame = pd.DataFrame({
        "age": age[:, simulated].reshape(-1),
        "tercile": np.broadcast_to(tercile[simulated], (rows.size, simulated.sum())).reshape(-1),
        "alive": (p["mssim2"][pick] != 0).reshape(-1),
        "assets": assets[pick].reshape(-1),
        "consumption": p["conssim"][pick].reshape(-1),
        "oopMedical": oop[pick].reshape(-1),
        "totalMedical": total[pick].reshape(-1),
        "onFloor": floor[pick].reshape(-1),
    })
    frame["ageFrom"] = 5 * (frame["age"] // 5)
    return frame


def _cell(group: pd.DataFrame) -> pd.Series:
    living = group[group["alive"]]
    n = len(living)
    mean = (lambda c: living[c].mean()) if n else (lambda c: np.nan)
    return pd.Series({
        "personPeriods": len(group),
        "livingPersonPeriods": n,
        "shareAlive": n / len(group),
        "medianWealth": living["assets"].median() if n else np.nan,
        "meanWealth": mean("assets"),
        "meanConsumption": mean("consumption"),
        "meanOopMedical": mean("oopMedical"),
        "meanTotalMedical": mean("totalMedical"),
        "shareOnFloor": mean("onFloor"),
    })


def moments(run: Run) -> pd.DataFrame:
    """A row per age group and tercile, then one per tercile over all ages
    (ageGroup "all"). Money moments are over living person-periods; shareAlive
    over all person-periods of simulated people. Wealth is assets for
    kestrune45 and cash on hand for kestrune20 (columns named so)."""
    frame = person_periods(run)
    if frame.empty:
        raise ValueError(f"{run.name}: nobody in the sample is simulated (every period-0 status in mssim2 "
                         "is 0 or 3): the run has no moments")
    by_age = frame.groupby(["ageFrom", "tercile"]).apply(_cell).reset_index()
    by_age["ageGroup"] = by_age["ageFrom"].map(lambda a: f"{a}-{a + 4}")
    overall = frame.groupby("tercile").apply(_cell).reset_index()
    overall["ageGroup"] = "all"
    overall["ageFrom"] = np.nan
    table = pd.concat([by_age, overall], ignore_index=True)
    label = wealth_column(run.program)
    table = table.rename(columns={"medianWealth": f"median{label}", "meanWealth": f"mean{label}"})
    table["personPeriods"] = table["personPeriods"].astype(int)
    table["livingPersonPeriods"] = table["livingPersonPeriods"].astype(int)
    first = ["ageGroup", "tercile", "personPeriods", "livingPersonPeriods", "shareAlive"]
    rest = [c for c in table.columns if c not in first and c != "ageFrom"]
    return table[first + rest]
