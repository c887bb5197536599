"""The moments computed a second way, in pandas (the report's arithmetic before
it moved to the one C++ definition): an independent form to check that
definition against on demo-size runs."""
from __future__ import annotations

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np
import pandas as pd

import kestrune
from kestrune.frame import panel_names
from kestrune.moments import detect_program


@dataclass
class Run:
    program: str
    num_sim_periods: int
    permanent_income: np.ndarray
    first_age: np.ndarray
    panels: dict[str, np.ndarray]

    def simulated_rows(self) -> range:
        t = self.num_sim_periods
        return range(0, t) if self.program == "kestrune45" else range(1, t + 1)


def load_run(iofiles: Path) -> Run:
    program = detect_program(iofiles)
    simvec = kestrune.read_fmt(iofiles / "simvec.fmt").reshape(-1)
    num_sim, periods = math.floor(simvec[0] + 0.0001), math.floor(simvec[1] + 0.0001)
    read = lambda name, n: kestrune.read_fmt(iofiles / f"{name}.fmt").reshape(-1)[:n]  # noqa: E731
    panels = {name: read(name, (periods + 1) * num_sim).reshape(periods + 1, num_sim) for name in panel_names(program)}
    ages = np.floor(read("agesim96", num_sim) + 0.0001).astype(np.int64)
    return Run(program, periods, read("pisim96", num_sim), ages, panels)


def wealth_label(program: str) -> str:
    return "Assets" if program == "kestrune45" else "CashOnHand"


def person_periods(run: Run) -> pd.DataFrame:
    """One row per simulated person and simulated period (fixed terciles of
    pisim96; the caller may regroup)."""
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


def cell(group: pd.DataFrame) -> pd.Series:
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
