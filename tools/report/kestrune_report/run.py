"""The simulated panels of a finished run, with the sample they belong to."""
from __future__ import annotations

import math
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from kestrune import read_fmt as load_matrix

# The panels each program writes into its input directory, in writing order.
PANELS = {
    "kestrune45": [
        "asstsim", "cohsim", "netIncomesim", "ztaindxsim", "xiindxsim", "ztasim", "xisim",
        "totmedexsim", "oopmedexsim", "Medicaidsim", "conssim", "beqsim", "mssim2", "_qsim",
        "_musim", "transfersim",
    ],
    "kestrune20": [
        "cohsim", "asstsim", "netIncomesim", "ztasim", "ztaindexsim", "xisim", "xiindexsim",
        "Medicaidsim", "medexsim", "conssim", "beqsim", "mssim2", "transfersim",
    ],
}

# A panel file only one of the programs writes tells which program ran.
_SIGNATURE = {"kestrune45": "_musim.fmt", "kestrune20": "medexsim.fmt"}


def whole(value: float) -> int:
    """A whole number stored as a double, as the programs read it."""
    return math.floor(value + 0.0001)


@dataclass
class Run:
    """One finished run: panels are (numSimPeriods + 1) x numSim arrays."""

    program: str
    num_sim: int
    num_sim_periods: int
    permanent_income: np.ndarray  # pisim96, one rank per individual
    first_age: np.ndarray  # whole age in period 0
    panels: dict[str, np.ndarray]

    def simulated_rows(self) -> range:
        """Rows that are simulated periods: kestrune45 decides in rows 0 .. T - 1
        (row T holds only the state after the last period), kestrune20 in rows
        1 .. T (row 0 is the initial cash on hand, before any medical cost)."""
        t = self.num_sim_periods
        return range(0, t) if self.program == "kestrune45" else range(1, t + 1)


def detect_program(iofiles: str | Path) -> str:
    """The program whose panels lie in the directory; ValueError when none or both."""
    iofiles = Path(iofiles)
    found = [p for p, f in _SIGNATURE.items() if (iofiles / f).is_file()]
    if len(found) != 1:
        what = "both programs' panels" if found else "no simulated panels (_musim.fmt or medexsim.fmt)"
        raise ValueError(f"{iofiles}: holds {what}; expected one finished kestrune45 or kestrune20 run")
    return found[0]


def load_run(iofiles: str | Path) -> Run:
    """Reads simvec.fmt, the sample vectors and every simulated panel of the run in `iofiles`."""
    iofiles = Path(iofiles)
    program = detect_program(iofiles)
    simvec = load_matrix(iofiles / "simvec.fmt").reshape(-1)
    num_sim, periods = whole(simvec[0]), whole(simvec[1])
    cells = (periods + 1) * num_sim

    def values(name: str, count: int) -> np.ndarray:
        v = load_matrix(iofiles / f"{name}.fmt").reshape(-1)
        if v.size < count:
            raise ValueError(f"{iofiles / (name + '.fmt')}: holds {v.size} values, the run needs {count}")
        return v[:count]

    panels = {name: values(name, cells).reshape(periods + 1, num_sim) for name in PANELS[program]}
    panels["mstatsim"] = values("mstatsim", cells).reshape(periods + 1, num_sim)
    panels["healsimh"] = values("healsimh", cells).reshape(periods + 1, num_sim)
    panels["healsimw"] = values("healsimw", cells).reshape(periods + 1, num_sim)
    ages = np.floor(values("agesim96", num_sim) + 0.0001).astype(np.int64)
    return Run(program, num_sim, periods, values("pisim96", num_sim), ages, panels)
