"""The run a report is of: where its moments come from, and the sample they
are of (what two runs compared must share)."""
from __future__ import annotations

from collections.abc import Mapping
from dataclasses import dataclass
from pathlib import Path
from typing import Union

import numpy as np

from .._kestrune import read_fmt
from ..frame import panel_names, program_of, whole
from ..moments import detect_program

RunSource = Union[str, Path, Mapping]

# The sample files the report reads beside the panels.
SAMPLE_FILES = ("simvec", "pisim96", "agesim96")


@dataclass
class Run:
    """One finished run: its input directory, or what :func:`kestrune.run`
    returned (``source``), with its program and sample."""

    program: str
    source: RunSource
    num_sim: int
    num_sim_periods: int
    permanent_income: np.ndarray  # pisim96, the first numSim values
    first_age: np.ndarray  # agesim96, the first numSim values

    @property
    def iofiles(self) -> Path | None:
        """The run's input directory; None for a run made in this process."""
        return None if isinstance(self.source, Mapping) else Path(self.source)

    @property
    def name(self) -> str:
        """How messages name the run."""
        return str(self.iofiles) if self.iofiles is not None else f"the {self.program} run in this process"

    def input_files(self) -> list[Path]:
        """Every file the report reads of this run (none for one in process)."""
        if self.iofiles is None:
            return []
        return [self.iofiles / f"{name}.fmt" for name in (*SAMPLE_FILES, *panel_names(self.program))]


def _sample(program: str, source: RunSource, simvec, pisim96, agesim96) -> Run:
    simvec = np.asarray(simvec, dtype=float).reshape(-1)
    if simvec.size < 2:
        raise ValueError(f"{source}: simvec holds {simvec.size} values, needs numSim and numSimPeriods")
    num_sim, periods = whole(simvec[0]), whole(simvec[1])
    vectors = []
    for name, v in (("pisim96", pisim96), ("agesim96", agesim96)):
        v = np.asarray(v, dtype=float).reshape(-1)
        if v.size < num_sim:  # the programs read the first numSim values
            raise ValueError(f"{source}: {name} holds {v.size} values, the run has numSim = {num_sim}")
        vectors.append(v[:num_sim])
    return Run(program, source, num_sim, periods, vectors[0], vectors[1])


def load_run(iofiles: Union[str, Path]) -> Run:
    """The run in `iofiles`: its program (from the panels present; ValueError
    when none or both) and its sample (simvec, pisim96, agesim96)."""
    iofiles = Path(iofiles)
    program = detect_program(iofiles)
    return _sample(program, iofiles, *(read_fmt(iofiles / f"{n}.fmt") for n in SAMPLE_FILES))


def as_run(source: RunSource) -> Run:
    """A finished run: its input directory (see :func:`load_run`) or what
    :func:`kestrune.run` returned (its ``inputs`` give the sample)."""
    if not isinstance(source, Mapping):
        return load_run(source)
    program = program_of(source)
    inputs = {**(getattr(source, "inputs", None) or {}), **source}
    return _sample(program, source, *(inputs[n] for n in SAMPLE_FILES))
