"""Fixtures of the report tests: matrix files written byte by byte."""
from __future__ import annotations

import struct
import sys
from pathlib import Path

import numpy as np
import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "report"))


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


@pytest.fixture
def write_fmt(tmp_path: Path):
    """write_fmt(name, matrix) writes tmp_path/name.fmt and returns its path."""

    def write(name: str, matrix, big_endian: bool = False) -> Path:
        path = tmp_path / f"{name}.fmt"
        path.write_bytes(fmt_bytes(np.asarray(matrix), big_endian))
        return path

    return write
