"""The simulated panels of a finished run, with the sample they belong to."""
from __future__ import annotations

import math
from collections.abc import Mapping
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from .._kestrune import read_fmt
from ..frame import panel_names

# A panel file only one of the programs writes tells which program ran.
_SIGNATURE = {"kestrune45": "_musim.fmt", "kestrune20": "medexsim.fmt"}

# The sample inputs the report reads beside the panels.
SAMPLE_FILES = ("simvec", "pisim96", "agesim96")


def whole(value: float) -> int:
    """A whole number stored as a double, as the programs read it."""
    return math.floor(value + 0.0001)


@dataclass
class Run:
    """One finished run: panels are (numSimPeriods + 1) x numSim arrays."""

    program: str
    iofiles: Path | None  # None for a run made in this process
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

    @property
    def name(self) -> str:
        """How messages name the run."""
        return str(self.iofiles) if self.iofiles is not None else f"the {self.program} run in this process"

    def input_files(self) -> list[Path]:
        """Every file the report reads of this run (none for one in process)."""
        if self.iofiles is None:
            return []
        return [self.iofiles / f"{name}.fmt" for name in (*SAMPLE_FILES, *panel_names(self.program))]


def detect_program(iofiles: str | Path) -> str:
    """The program whose panels lie in the directory; ValueError when none or both."""
    iofiles = Path(iofiles)
    found = [p for p, f in _SIGNATURE.items() if (iofiles / f).is_file()]
    if len(found) != 1:
        what = "both programs' panels" if found else "no simulated panels (_musim.fmt or medexsim.fmt)"
        raise ValueError(f"{iofiles}: holds {what}; expected one finished kestrune45 or kestrune20 run")
    return found[0]


def load_run(iofiles: str | Path) -> Run:
    """Reads simvec.fmt, the sample vectors and every simulated panel of the
    run in `iofiles`. Each panel must hold exactly (numSimPeriods + 1) x numSim
    values: a panel of another size (one left from a larger earlier run) is
    refused by name. The sample vectors are read as the programs read them
    (their first numSim values)."""
    iofiles = Path(iofiles)
    program = detect_program(iofiles)
    simvec = read_fmt(iofiles / "simvec.fmt").reshape(-1)
    if simvec.size < 2:
        raise ValueError(f"{iofiles / 'simvec.fmt'}: holds {simvec.size} values, needs numSim and numSimPeriods")
    num_sim, periods = whole(simvec[0]), whole(simvec[1])
    cells = (periods + 1) * num_sim

    def values(name: str, count: int, what: str, exact: bool = True) -> np.ndarray:
        v = read_fmt(iofiles / f"{name}.fmt").reshape(-1)
        if v.size < count or (exact and v.size != count):
            raise ValueError(f"{iofiles / (name + '.fmt')}: holds {v.size} values, the run's simvec.fmt "
                             f"(numSim {num_sim}, numSimPeriods {periods}) implies {what} = {count}")
        return v[:count]

    def panel(name: str) -> np.ndarray:
        return values(name, cells, "(numSimPeriods + 1) x numSim").reshape(periods + 1, num_sim)

    panels = {name: panel(name) for name in panel_names(program)}
    ages = np.floor(values("agesim96", num_sim, "numSim", exact=False) + 0.0001).astype(np.int64)
    pi = values("pisim96", num_sim, "numSim", exact=False)
    return Run(program, iofiles, num_sim, periods, pi, ages, panels)


def as_run(source: "str | Path | Mapping") -> Run:
    """A finished run: its input directory (see :func:`load_run`) or what
    :func:`kestrune.run` returned (its ``inputs`` give the sample)."""
    if not isinstance(source, Mapping):
        return load_run(source)
    program = getattr(source, "program", None) or ("kestrune45" if "_qsim" in source else "kestrune20")
    inputs = getattr(source, "inputs", None) or source
    simvec = np.asarray(inputs["simvec"], dtype=float).reshape(-1)
    num_sim, periods = whole(simvec[0]), whole(simvec[1])
    panels = {name: np.asarray(source[name], dtype=float).reshape(periods + 1, num_sim)
              for name in panel_names(program)}
    pi = np.asarray(inputs["pisim96"], dtype=float).reshape(-1)[:num_sim]
    ages = np.floor(np.asarray(inputs["agesim96"], dtype=float).reshape(-1)[:num_sim] + 0.0001).astype(np.int64)
    return Run(program, None, num_sim, periods, pi, ages, panels)
