"""Hand-made finished runs for the report's tests: matrix files written byte by byte."""
from __future__ import annotations

import struct
from pathlib import Path

import numpy as np
import pandas as pd

from kestrune.frame import panel_names


def fmt_bytes(matrix: np.ndarray, big_endian: bool = False) -> bytes:
    """The bytes of a matrix file holding `matrix` (2-D; a column when 1-D)."""
    m = np.asarray(matrix, dtype=np.float64)
    if m.ndim == 1:
        m = m.reshape(-1, 1)
    rows, cols = m.shape
    end = ">" if big_endian else "<"
    header = bytearray(128)
    struct.pack_into(end + "I", header, 0, 0xFFFFFFFF)
    header[20] = 0xFF if big_endian else 0
    dims = 0 if rows * cols == 1 else (1 if cols == 1 else 2)
    struct.pack_into(end + "i", header, 60, dims)
    words = b"" if dims == 0 else struct.pack(end + "ii", rows, cols if dims == 2 else 0)
    return bytes(header) + words + m.astype(end + "f8").tobytes()


def fmt_writer(directory: Path):
    """write(name, matrix) writes directory/name.fmt and returns its path."""

    def write(name: str, matrix, big_endian: bool = False) -> Path:
        path = directory / f"{name}.fmt"
        path.write_bytes(fmt_bytes(np.asarray(matrix), big_endian))
        return path

    return write


M = -100000.0  # the amount marker


def write_run(write_fmt, program: str, people: dict, panels: dict) -> Path:
    """A finished run: `people` holds pisim96, agesim96 and the status panel;
    panels not given are zero; returns the directory."""
    status = np.array(people["mstat"], dtype=float)
    rows, n = status.shape
    write_fmt("simvec", [n, rows - 1])
    write_fmt("pisim96", people["pi"])
    write_fmt("agesim96", people["age"])
    for name in ("mstatsim", "healsimh", "healsimw"):
        write_fmt(name, status if name == "mstatsim" else np.zeros_like(status))
    for name in panel_names(program):
        write_fmt(name, panels.get(name, np.zeros_like(status)))
    return write_fmt("simvec", [n, rows - 1]).parent


# Four people over rows 0 .. 2 (kestrune45 decides in rows 0 and 1):
# 0: bottom third, ages 70-71, on the floor in period 1;
# 1: bottom third, age 74, dead from period 1 (age 75, the next group);
# 2: top third, ages 73-74; 3: status 3, not simulated.
K45_PEOPLE = {
    "pi": [0.1, 0.2, 0.9, 0.5],
    "age": [70, 74, 73, 80],
    "mstat": [[1, 2, 1, 3], [1, 0, 1, 0], [1, 0, 1, 0]],
}
K45_PANELS = {
    "mssim2": [[1, 2, 1, 0], [1, 0, 1, 0], [1, 0, 1, 0]],
    "asstsim": [[100, 500, 1000, 0], [300, M, 3000, 0], [999, M, 999, 0]],
    "conssim": [[10, 40, 50, M], [20, M, 70, M], [0, 0, 0, 0]],
    "oopmedexsim": [[1, 4, 5, M], [0, M, 7, M], [0, 0, 0, 0]],
    "totmedexsim": [[2, 8, 10, M], [6, M, 14, M], [0, 0, 0, 0]],
    "transfersim": [[0, 0, 0, M], [5, M, 0, M], [0, 0, 0, 0]],
    "Medicaidsim": [[0, 0, 0, M], [3, M, 0, M], [0, 0, 0, 0]],
}


def cell(table: pd.DataFrame, group: str, tercile: int) -> pd.Series:
    rows = table[(table["ageGroup"] == group) & (table["tercile"] == tercile)]
    assert len(rows) == 1, (group, tercile)
    return rows.iloc[0]
