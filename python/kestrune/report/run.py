"""The run a report is of: where its moments come from, and the sample they
are of (what two runs compared must share)."""
from __future__ import annotations

import json
from collections.abc import Mapping
from dataclasses import dataclass
from pathlib import Path
from typing import Union

import numpy as np

from .._kestrune import read_fmt, sample_shape
from ..frame import panel_names, program_of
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
    solver: str | None = None  # the solver the run used; None: not recorded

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
    try:
        num_sim, periods = sample_shape(program, simvec)
    except ValueError as e:
        raise ValueError(f"{source}: {e}") from None
    vectors = []
    for name, v in (("pisim96", pisim96), ("agesim96", agesim96)):
        v = np.asarray(v, dtype=float).reshape(-1)
        if v.size < num_sim:  # the programs read the first numSim values
            raise ValueError(f"{source}: {name} holds {v.size} values, the run has numSim = {num_sim}")
        vectors.append(v[:num_sim])
    return Run(program, source, num_sim, periods, vectors[0], vectors[1])


def recorded_solver(iofiles: Union[str, Path]) -> str | None:
    """The solver a run in `iofiles` used, as its files record it: the
    ``solver`` of a manifest.json in `iofiles`; for a directory named
    ``iofiles``, of the manifest.json in the ``output`` directory beside it
    (the programs' and the batch's layout), else of that directory's
    parameter.txt (its last line names a solver other than the default,
    exact). None when none of them is there."""
    iofiles = Path(iofiles)
    beside = [iofiles.parent / "output" / "manifest.json"] if iofiles.resolve().name == "iofiles" else []
    for manifest in (iofiles / "manifest.json", *beside):
        if manifest.is_file():
            try:
                solver = json.loads(manifest.read_text()).get("solver")
            except (ValueError, AttributeError):
                continue
            if isinstance(solver, str):
                return solver
    parameters = iofiles.parent / "output" / "parameter.txt"
    if beside and parameters.is_file():
        lines = parameters.read_text(errors="replace").splitlines()
        last = lines[-1] if lines else ""
        return last.split(":", 1)[1].strip() if last.startswith("solver:") else "exact"
    return None


def load_run(iofiles: Union[str, Path]) -> Run:
    """The run in `iofiles`: its program (from the panels present; ValueError
    when none or both), its sample (simvec, pisim96, agesim96) and its solver
    (:func:`recorded_solver`)."""
    iofiles = Path(iofiles)
    program = detect_program(iofiles)
    run = _sample(program, iofiles, *(read_fmt(iofiles / f"{n}.fmt") for n in SAMPLE_FILES))
    run.solver = recorded_solver(iofiles)
    return run


def as_run(source: RunSource) -> Run:
    """A finished run: its input directory (see :func:`load_run`) or what
    :func:`kestrune.run` returned (its ``inputs`` give the sample)."""
    if not isinstance(source, Mapping):
        return load_run(source)
    program = program_of(source)
    inputs = {**(getattr(source, "inputs", None) or {}), **source}
    run = _sample(program, source, *(inputs[n] for n in SAMPLE_FILES))
    run.solver = getattr(source, "solver", None)
    return run
