"""kestrune in Python: matrix files, the two programs' runs, tidy panels.

- :func:`load_inputs` and :func:`run`: a run of kestrune45 or kestrune20 in
  this process, inputs and results as numpy arrays;
- :func:`panel_frame`: the simulated panels as a pandas DataFrame indexed by
  (individual, period);
- :func:`moments` and :func:`moment_vector`: a run's moments by age group
  and income group, as a table and by name (with bootstrap variances);
- :func:`read_fmt` and :func:`write_fmt`: matrix files.

Matrix files (``.fmt``) are read and written by the programs' own reader and
writer, so every rule of theirs holds here: little-endian files as the programs
write them, big-endian and bit-reversed files read too, a 1 x 1 matrix stored
without dimension words, and errors that name the file.

Errors are exceptions carrying the programs' messages word for word:

- :class:`FileError` (also an :class:`OSError`): a file that cannot be read or
  written or does not hold what it must; ``.path`` is the file.
- :class:`InputError` (also a :class:`ValueError`): any other input the model
  cannot use.
- :class:`RunExit`: the run ended with an exit status of its own (``.status``).

All three derive from :class:`Error`.
"""

from __future__ import annotations

import difflib
import operator
import os
import warnings
from collections.abc import Mapping
from typing import NamedTuple, Optional, Union

import numpy as np

from . import _kestrune
from ._kestrune import Error, FileError, InputError, RunExit
from ._version import __version__
from .frame import missing_as_nan, panel_frame
from .moments import moment_vector, moments

PathLike = Union[str, "os.PathLike[str]"]

PROGRAMS = tuple(_kestrune.programs())

MAX_THREADS: int = _kestrune.MAX_THREADS
"""The most threads a run may be given, as the programs' ``--threads``."""

__all__ = [
    "PROGRAMS",
    "MAX_THREADS",
    "Error",
    "FileError",
    "InputError",
    "RunExit",
    "Inputs",
    "Parameter",
    "Results",
    "read_fmt",
    "write_fmt",
    "parameters",
    "describe_model",
    "load_inputs",
    "run",
    "panel_frame",
    "missing_as_nan",
    "moments",
    "moment_vector",
]


def read_fmt(path: PathLike) -> np.ndarray:
    """Read a matrix file into a float64 array of shape (rows, cols).

    A file without dimension words (a single number) gives shape (1, 1), a
    column file (one dimension) shape (rows, 1). Files in big-endian byte
    order or bit-reversed order (header bytes 20 and 24) are converted.
    Raises :class:`FileError` naming the file when it is missing, unreadable,
    shorter than its header, or holds fewer values than its header promises.
    """
    return _kestrune.read_fmt(path)


def write_fmt(path: PathLike, array: "np.typing.ArrayLike") -> None:
    """Write an array as a little-endian matrix file, as the programs do.

    A number (0 dimensions) is written as a 1 x 1 matrix, a vector of n
    values as an n x 1 column (the panels' layout), a 2-D array as rows x
    cols, values converted to float64. The file appears under its name only
    when complete. Raises :class:`FileError` when it cannot be written and
    ValueError for an array of more than two dimensions.
    """
    _kestrune.write_fmt(path, array)


class Parameter(NamedTuple):
    """Where a named parameter lives: element `element` (from 0) of the
    parameter vector `file` (its file name without ``.fmt``)."""

    file: str
    element: int
    meaning: str


def parameters(program: str) -> dict[str, Parameter]:
    """Every element of `program`'s parameter vectors by name, in file order:
    the names of kestrune-inputs' TOML files (``beta``, ``eMin``,
    ``switchFloor``, ``numSim``, ...)."""
    return {name: Parameter(file, element, meaning)
            for name, file, element, meaning in _kestrune.parameters(program)}


def describe_model(program: str) -> dict:
    """The description of `program`'s files, the one every tool reads:

    - ``inputs``: each input file in reading order, a dict with ``file``,
      ``stem``, ``group`` ("vector", "coefficients" or "sample"),
      ``comment``, ``length`` (how many values it must hold at least:
      "elements", "fixed" with ``count``, "4 x numPeriods + 132", "numSim",
      "(numSimPeriods + 1) x numSim", "numSimPeriods + 1") and, for a
      parameter vector, ``elements``: dicts with ``key``, ``meaning``,
      ``comment``, ``kind`` (what the program accepts: "unread", "finite",
      "whole" or "whole, 0 or more"; a whole number is read as
      floor(v + 0.0001)) and ``usual`` (the values the model gives a meaning
      to, (low, high), high None for no bound; None for none);
    - ``panels``: each simulated panel in writing order: ``file``, ``stem``,
      ``column`` (its name in :func:`panel_frame`), ``kind``, ``meaning``,
      ``rows`` (the rows written for a simulated person), ``missing`` (the
      missing-value marker, None for none) and ``units``;
    - ``text_outputs``: ``file`` and ``when`` ("always", "rule text",
      "continuous solver");
    - ``marker_input``, ``marker_panel``: the input file and the panel only
      this program has, which tell its input sets and finished runs apart.
    """
    return _kestrune.describe_model(program)


class Inputs(dict):
    """What :func:`load_inputs` returns: {file name without ``.fmt``: array},
    with the program's parameters by name.

    ``inputs.set_parameter("beta", 0.95)`` sets element 1 of
    ``inputs["prefvec"]``; ``inputs.parameter("beta")`` reads it.
    """

    def __init__(self, arrays: Mapping, program: str):
        super().__init__(arrays)
        self.program = program

    def _where(self, name: str) -> Parameter:
        known = parameters(self.program)
        if name not in known:
            close = difflib.get_close_matches(name, known, n=3)
            hint = f" (did you mean {', '.join(close)}?)" if close else ""
            raise KeyError(f"{self.program} has no parameter '{name}'{hint}")
        return known[name]

    def parameter(self, name: str) -> float:
        """The value of the named parameter."""
        p = self._where(name)
        return float(np.asarray(self[p.file]).flat[p.element])

    def set_parameter(self, name: str, value: float) -> None:
        """Sets the named parameter in its vector (in place).

        A value the model refuses is refused here, before anything changes,
        with :class:`InputError` (a ValueError) naming the parameter, as
        ``kestrune-inputs make`` and the programs refuse it: NaN or infinity,
        a size, age or switch no int holds (``numSim``, ``ageMin``; a
        negative size), a negative variance or bequest shifter, a shock
        autocorrelation the discretisation cannot take, ... What the programs
        read as it comes is kept (a switch of 2, a size of 3000.5, read as
        3000). The check is of the whole set with the new value (a domain may
        depend on another parameter, as ``rhoHC``'s on ``switchZeta``).
        """
        p = self._where(name)
        _kestrune.check_parameter(self.program, self, name, float(value))
        vector = np.array(self[p.file], dtype=np.float64)
        vector.flat[p.element] = value
        self[p.file] = vector


def load_inputs(program: str, iofiles_dir: PathLike) -> Inputs:
    """Read every input file of `program` from `iofiles_dir`, checked as the
    program checks them before a run (the same messages, as exceptions).

    Returns an :class:`Inputs` dict {file name without ``.fmt``: array} in the
    program's reading order, each array shaped as its file (rows x cols): the
    parameter vectors (``prefvec``, ``asstvec``, ``agevec``, ``swchvec``,
    ``simvec``, ``medexvec``, kestrune45's ``job``), the profile coefficients
    and the simulation inputs (``pisim96``, ``agesim96``, ..., ``mstatsim``,
    the draws). Change values (``set_parameter`` by name, or the arrays
    themselves), then pass it to :func:`run`.
    """
    return Inputs(_kestrune.load_inputs(program, iofiles_dir), program)


class Results(dict):
    """What :func:`run` returns: a dict of arrays, with the run's context.

    Attributes: ``program``; ``inputs``, the inputs the run used (what
    :func:`panel_frame` takes the sample from); ``messages``, the program's
    standard-output text of the run; ``seconds``, the wall time of the run
    itself (the C++ call, without the conversions around it); ``solver``, the
    solver it ran with.
    """

    def __init__(self, panels: dict, program: str, inputs: Mapping, messages: str, seconds: float,
                 solver: str = "exact"):
        super().__init__(panels)
        self.program = program
        self.inputs = inputs
        self.messages = messages
        self.seconds = seconds
        self.solver = solver


def _thread_count(threads: object) -> int:
    """`threads` as the programs' ``--threads`` takes it: a whole number from
    0 (the default) to :data:`MAX_THREADS`; ValueError for anything else."""
    rule = f"a whole number from 0 (all hardware threads) to {MAX_THREADS}"
    if isinstance(threads, (bool, np.bool_)):
        raise ValueError(f"threads: {threads!r} is not a number; threads takes {rule}")
    try:
        n = operator.index(threads)
    except TypeError:
        raise ValueError(f"threads: {threads!r} is not a whole number; threads takes {rule}") from None
    if not 0 <= n <= MAX_THREADS:
        raise ValueError(f"threads: {n} is outside 0 .. {MAX_THREADS}; threads takes {rule}")
    return n


# The options run() once took by position, in that order, and the old name
# of `tables`: still taken, with a DeprecationWarning.
_POSITIONAL_OPTIONS = ("threads", "rule_text", "output_dir")


def _legacy_options(positional: tuple, rules: Optional[bool], options: dict) -> None:
    """Moves options given the old way (by position, or ``rules=``) into
    `options`, with a DeprecationWarning naming the keyword to use."""
    if len(positional) > len(_POSITIONAL_OPTIONS):
        raise TypeError(f"run() takes the program and the inputs by position, then keywords only "
                        f"({len(positional) + 2} positional arguments given)")
    for name, value in zip(_POSITIONAL_OPTIONS, positional):
        warnings.warn(f"run(): pass {name} as a keyword ({name}=...); options by position are deprecated",
                      DeprecationWarning, stacklevel=3)
        options[name] = value
    if rules is not None:
        warnings.warn("run(): rules= is now tables= (the value and rule tables returned); rules= is deprecated",
                      DeprecationWarning, stacklevel=3)
        options["tables"] = rules


def run(
    program: str,
    inputs: Union[PathLike, Mapping[str, "np.typing.ArrayLike"]],
    *positional: object,
    threads: int = 0,
    solver: str = "exact",
    output_dir: Optional[PathLike] = None,
    panel_dir: Optional[PathLike] = None,
    rule_text: bool = False,
    tables: bool = False,
    raw: bool = False,
    rules: Optional[bool] = None,
) -> Results:
    """Run `program` ("kestrune45" or "kestrune20") in this process.

    `inputs` is an input directory or a dict as :func:`load_inputs` returns it
    (every input, no other key); every option is a keyword. The run is the program's own, to the bit:
    the same checks, solution and simulation. The GIL is released while it
    runs; other Python threads go on.

    - `threads`: OpenMP threads for this run, a whole number from 1 to
      :data:`MAX_THREADS` (0: the process's default, all hardware threads
      unless OMP_NUM_THREADS says otherwise), as the programs' ``--threads``:
      anything else (a negative or larger number, a bool, a float, a string)
      is a ValueError, raised before the run. Results do not depend on it.
    - `output_dir`: where the text results (and kestrune45's logs) go, as with
      ``--output``; None writes no text file at all. `rule_text` adds the
      decision-rule text files there (the programs' ``--rule-text=yes``).
    - `panel_dir`: where the simulated panels are written as matrix files (the
      programs write them into their input directory); None writes none.
    - `tables`: also return the value and decision-rule tables and the grids
      they live on. (Before, `rules`; ``rules=`` and options given by
      position still work, with a DeprecationWarning.)
    - `raw`: the panels as the programs write them, markers included (below).
    - `solver`: ``"exact"`` (the grid search, the default), ``"continuous"``
      (choices between grid points; with `output_dir`, also writes
      ``accuracy.txt``) or ``"egm"`` (the same choices by the endogenous
      grid), as the programs' ``--solver``: the same results to the bit. Anything else is a ValueError, raised before the run.

    Ctrl-C (or any signal whose Python handler raises) stops the run at its
    next checkpoint: the next age (kestrune45) or period (kestrune20) of the
    solution, the end of the simulation, a block of the decision-rule text.
    Nothing is written (`output_dir` and `panel_dir` keep what they held) and
    the handler's exception, KeyboardInterrupt, is raised, within a fraction
    of a second of the signal. A Ctrl-C that comes during the final commit of the
    files lets the commit finish, then raises. Signals are handled this way
    when `run` is called from the main thread (the only one Python delivers
    them to).

    Returns a :class:`Results` dict. Its panels are keyed by their file names
    without ``.fmt`` (kestrune45: ``asstsim``, ``cohsim``, ``netIncomesim``,
    ``ztaindxsim``, ``xiindxsim``, ``ztasim``, ``xisim``, ``totmedexsim``,
    ``oopmedexsim``, ``Medicaidsim``, ``conssim``, ``beqsim``, ``mssim2``,
    ``_qsim``, ``_musim``, ``transfersim``; kestrune20: ``cohsim``,
    ``asstsim``, ``netIncomesim``, ``ztasim``, ``ztaindexsim``, ``xisim``,
    ``xiindexsim``, ``Medicaidsim``, ``medexsim``, ``conssim``, ``beqsim``,
    ``mssim2``, ``transfersim``), each shaped (numSimPeriods + 1) x numSim:
    [period, individual].

    Where a panel has no value, it holds NaN: the programs' missing-value
    markers (-100000 for amounts and shock values, -1 for node indices and
    kestrune45's medical need and out-of-pocket share) and the entries a
    program never writes (kestrune45's last period but for ``asstsim``,
    ``ztaindxsim`` and ``ztasim``; kestrune20's period-0 flows; the last
    period of people not simulated), exactly where :func:`panel_frame` has
    NaN. So ``np.nanmean(results["asstsim"])`` is the mean over the living
    person-periods. With ``raw=True`` the panels hold the programs' values,
    markers and unwritten zeros included, to the bit what `panel_dir` gets
    (:func:`missing_as_nan` turns them into the default form later).

    With `tables`, also (read-only views of the run's tables):

    - kestrune45: ``valueF``, ``consumptionF``, ``medicalF``,
      ``outofpocketmedF``, ``savingsF``, each shaped (2, 33, 5, 2, 8, 200, 8):
      [sex, age index, permanent-income point, health, zeta node, asset
      point, xi node]; ``aA`` (200 asset points) and ``incomeA`` (5 ranks).
    - kestrune20: ``valueF`` (2, 34, 5, 2, 8, 235): [sex, period (33: after
      the last), permanent-income point, health, zeta node, cash-on-hand
      point]; ``consumptionF`` (2, 33, 5, 2, 8, 235), the same without the
      slot after the last period; ``xA`` (235 cash-on-hand points) and
      ``incomeA`` (5 ranks).

    Errors are raised with the program's message: :class:`FileError`,
    :class:`InputError`, and :class:`RunExit` for kestrune45's exit with
    status 1 when nu or omega is 0. A missing or unknown key of `inputs` is
    a KeyError, an array of more than two dimensions a ValueError; a machine
    that cannot start the threads asked for, a RuntimeError naming them.
    """
    if positional or rules is not None:
        options = {"threads": threads, "rule_text": rule_text, "output_dir": output_dir, "tables": tables}
        _legacy_options(positional, rules, options)
        threads, rule_text, output_dir, tables = (options[k] for k in ("threads", "rule_text", "output_dir", "tables"))
    path = lambda d: "" if d is None else os.fspath(d)  # noqa: E731
    panels, loaded, messages, seconds = _kestrune.run(
        program, inputs, _thread_count(threads), solver, bool(rule_text), path(output_dir), path(panel_dir),
        bool(tables), bool(raw)
    )
    for name in ("valueF", "consumptionF", "medicalF", "outofpocketmedF", "savingsF"):
        if name in panels:
            panels[name].flags.writeable = False
    return Results(panels, program, inputs if loaded is None else loaded, messages, seconds, solver)
