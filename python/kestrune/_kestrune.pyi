"""The compiled module of kestrune (pybind11): the programs' readers, runs and
descriptions. Its functions are called through the package's own modules,
which check and document their arguments."""

from collections.abc import Mapping, Sequence
from os import PathLike
from typing import Any, Optional, Union

import numpy as np
import numpy.typing as npt

_Path = Union[str, PathLike[str]]

MAX_THREADS: int

class Error(Exception): ...

class FileError(Error, OSError):
    path: str

class InputError(Error, ValueError): ...

class RunExit(Error):
    status: int

class OutputStage:
    def __init__(self, sync: bool = True) -> None: ...
    def add_directory(self, dir: _Path, names: Sequence[str] = ...) -> None: ...
    def write(self, dir: _Path, name: str, data: bytes) -> None: ...
    def commit(self) -> None: ...
    def discard(self) -> None: ...

def read_fmt(path: _Path) -> npt.NDArray[np.float64]: ...
def write_fmt(path: _Path, array: npt.ArrayLike) -> None: ...
def programs() -> list[str]: ...
def describe_model(program: str) -> dict[str, Any]: ...
def parameters(program: str) -> list[tuple[str, str, int, str]]: ...
def panel_files(program: str) -> list[str]: ...
def check_parameter(program: str, inputs: Mapping[str, npt.ArrayLike], name: str, value: float) -> None: ...
def whole_number(value: float) -> Optional[int]: ...
def sample_shape(program: str, values: npt.ArrayLike) -> tuple[int, int]: ...
def load_inputs(program: str, iofiles_dir: _Path) -> dict[str, npt.NDArray[np.float64]]: ...
def run(
    program: str,
    inputs: Union[_Path, Mapping[str, npt.ArrayLike]],
    threads: int,
    solver: str,
    rule_text: bool,
    output_dir: str,
    panel_dir: str,
    rules: bool,
    raw: bool,
) -> tuple[dict[str, npt.NDArray[np.float64]], Optional[dict[str, npt.NDArray[np.float64]]], str, float]: ...
def frame_columns_of_dir(iofiles_dir: str) -> tuple[str, tuple[Any, ...]]: ...
def frame_columns(program: str, arrays: Mapping[str, npt.ArrayLike], num_sim: int, num_sim_periods: int) -> tuple[Any, ...]: ...
def missing_as_nan(
    program: str, arrays: Mapping[str, npt.ArrayLike], num_sim: int, num_sim_periods: int
) -> dict[str, npt.NDArray[np.float64]]: ...
def moment_table(
    program: str,
    source: Union[str, Mapping[str, npt.ArrayLike]],
    num_sim: int,
    num_sim_periods: int,
    income_groups: int,
    cohorts: Sequence[tuple[int, int]],
) -> dict[str, Any]: ...
def moment_vector(
    program: str,
    source: Union[str, Mapping[str, npt.ArrayLike]],
    num_sim: int,
    num_sim_periods: int,
    income_groups: int,
    cohorts: Sequence[tuple[int, int]],
    draws: int,
    seed: int,
    threads: int,
) -> dict[str, Any]: ...
def moment_bootstrap(
    program: str,
    source: Union[str, Mapping[str, npt.ArrayLike]],
    num_sim: int,
    num_sim_periods: int,
    income_groups: int,
    cohorts: Sequence[tuple[int, int]],
    draws: int,
    seed: int,
    threads: int,
) -> dict[str, Any]: ...
def panel_moments(
    program: str,
    ids: Sequence[str],
    columns: Mapping[str, npt.ArrayLike],
    names: Mapping[str, str],
    income_levels: bool,
    income_groups: int,
    cohorts: Sequence[tuple[int, int]],
    min_cell: int,
    draws: int,
    seed: int,
    threads: int,
) -> dict[str, Any]: ...
def moment_wealth_name(program: str) -> str: ...
def income_group_colour(group: int) -> str: ...
def income_group_label(group: int, groups: int) -> str: ...
def is_temporary_name(name: str) -> bool: ...
def csv_number(value: float) -> str: ...
def sweep_stale_temporaries(dir: _Path) -> int: ...
