"""Reader of matrix files (.fmt): a 128-byte header, two dimension words unless
the matrix is a single number, then the doubles row-major.

Header byte 20 non-zero marks a file whose numbers are byte-reversed, byte 24
one whose bytes are bit-mirrored; both are undone here.
"""
from __future__ import annotations

from pathlib import Path

import numpy as np

HEADER_BYTES = 128
_MIRROR = np.array([int(f"{b:08b}"[::-1], 2) for b in range(256)], dtype=np.uint8)


def _reorder(raw: np.ndarray, width: int, reverse_bytes: bool, reverse_bits: bool) -> np.ndarray:
    """Undoes the byte and bit order of consecutive numbers of `width` bytes."""
    out = raw.reshape(-1, width)
    if reverse_bytes:
        out = out[:, ::-1]
    if reverse_bits:
        out = _MIRROR[out]
    return np.ascontiguousarray(out).reshape(-1)


def parse_matrix(data: bytes, name: str = "matrix") -> np.ndarray:
    """Returns the matrix held in the bytes of a whole matrix file as a
    rows x cols float64 array. Raises ValueError naming `name` on a short file."""
    if len(data) < HEADER_BYTES:
        raise ValueError(f"{name}: file of {len(data)} bytes is shorter than the 128-byte matrix header")
    reverse_bytes, reverse_bits = data[20] != 0, data[24] != 0

    def word(offset: int) -> int:
        raw = np.frombuffer(data, dtype=np.uint8, count=4, offset=offset)
        return int(_reorder(raw, 4, reverse_bytes, reverse_bits).view("<i4")[0])

    dims = word(60)
    rows, cols, offset = 1, 1, HEADER_BYTES
    if dims > 0:
        if len(data) < HEADER_BYTES + 8:
            raise ValueError(f"{name}: header promises dimension words but the file ends at byte {len(data)}")
        rows = word(128)
        if dims == 2:
            cols = word(132)
        offset += 8
    if rows < 0 or cols < 0:
        raise ValueError(f"{name}: negative dimension {rows} x {cols}")
    count = rows * cols
    if (len(data) - offset) // 8 < count:
        raise ValueError(f"{name}: header promises {count} values, file holds {(len(data) - offset) // 8}")
    raw = np.frombuffer(data, dtype=np.uint8, count=8 * count, offset=offset)
    if reverse_bytes or reverse_bits:
        raw = _reorder(raw, 8, reverse_bytes, reverse_bits)
    return raw.view("<f8").reshape(rows, cols).copy()


def load_matrix(path: str | Path) -> np.ndarray:
    """Reads a matrix file; see parse_matrix."""
    path = Path(path)
    return parse_matrix(path.read_bytes(), str(path))
