"""kestrune in Python: matrix files, the two programs' runs, tidy panels.

- :func:`parameters`: where each named parameter lives in its vector;
- :func:`panel_frame`: the simulated panels as a pandas DataFrame indexed by
  (individual, period);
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

import os
from typing import NamedTuple, Union

import numpy as np

from . import _kestrune
from ._kestrune import Error, FileError, InputError, RunExit
from .frame import panel_frame

PathLike = Union[str, "os.PathLike[str]"]

PROGRAMS = ("kestrune45", "kestrune20")

__all__ = [
    "PROGRAMS",
    "Error",
    "FileError",
    "InputError",
    "RunExit",
    "Parameter",
    "read_fmt",
    "write_fmt",
    "parameters",
    "panel_frame",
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
