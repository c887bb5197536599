"""read_fmt and write_fmt against files the programs' C++ writer made."""

from __future__ import annotations

import subprocess

import numpy as np
import pytest

import kestrune

# (CSV given to the C++ writer, the array it stands for)
SHAPES = {
    "number": ("2.5\n", np.array([[2.5]])),
    "column": ("1\n-2\n3e300\n-0\n5e-324\n", np.array([[1.0], [-2.0], [3e300], [-0.0], [5e-324]])),
    "row": ("1,2,3,4,5\n", np.arange(1.0, 6.0).reshape(1, 5)),
    "table": ("".join(",".join(str(4 * i + j + 0.25) for j in range(4)) + "\n" for i in range(3)),
              np.arange(12.0).reshape(3, 4) + 0.25),
}


@pytest.fixture(params=sorted(SHAPES))
def cpp_file(request, tmp_path, build_dir):
    """A matrix file written by the C++ writer (kestrune-fmt from-csv) and the array it holds."""
    csv, expected = SHAPES[request.param]
    (tmp_path / "m.csv").write_text(csv)
    path = tmp_path / "cpp.fmt"
    subprocess.run([build_dir / "tools" / "kestrune-fmt", "from-csv", tmp_path / "m.csv", path], check=True)
    return path, expected


def test_read_and_write_agree_with_the_cpp_writer(cpp_file, tmp_path):
    path, expected = cpp_file
    got = kestrune.read_fmt(path)
    assert got.dtype == np.float64 and got.shape == expected.shape
    assert got.tobytes() == expected.tobytes()  # to the bit, -0.0 and subnormals included
    kestrune.write_fmt(tmp_path / "py.fmt", expected)
    assert (tmp_path / "py.fmt").read_bytes() == path.read_bytes()


@pytest.mark.parametrize("name", ["job", "prefvec", "healsimh", "mstatsim"])
def test_demo_inputs_round_trip_byte_for_byte(demo_dir, tmp_path, name):
    original = demo_dir / "kestrune45" / "iofiles" / f"{name}.fmt"
    kestrune.write_fmt(tmp_path / "copy.fmt", kestrune.read_fmt(original))
    assert (tmp_path / "copy.fmt").read_bytes() == original.read_bytes()


def test_a_vector_is_written_as_a_column(tmp_path):
    kestrune.write_fmt(tmp_path / "v.fmt", [1, 2, 3])
    data = (tmp_path / "v.fmt").read_bytes()
    assert len(data) == 136 + 3 * 8
    assert np.frombuffer(data[60:64], "<i4")[0] == 1  # one dimension word in use
    assert kestrune.read_fmt(tmp_path / "v.fmt").shape == (3, 1)


def _foreign(data: bytes, swap_bytes: bool, mirror_bits: bool) -> bytes:
    """The same matrix file as another machine would store it: every number
    the reader uses byte-reversed and/or every byte bit-mirrored, flagged in
    header bytes 20 and 24."""
    out = bytearray(data)
    dims = np.frombuffer(data[60:64], "<i4")[0]
    words = [60] + ([128, 132] if dims > 0 else [])
    start = 136 if dims > 0 else 128
    spans = [(w, 4) for w in words] + [(o, 8) for o in range(start, len(data), 8)]
    mirror = bytes(int(f"{b:08b}"[::-1], 2) for b in range(256))
    for offset, width in spans:
        chunk = data[offset:offset + width]
        if swap_bytes:
            chunk = chunk[::-1]
        if mirror_bits:
            chunk = chunk.translate(mirror)
        out[offset:offset + width] = chunk
    out[20] = 0xFF if swap_bytes else 0
    out[24] = 0xFF if mirror_bits else 0
    return bytes(out)


@pytest.mark.parametrize("swap_bytes,mirror_bits", [(True, False), (False, True), (True, True)],
                         ids=["big-endian", "bit-reversed", "both"])
def test_foreign_orders_read_as_the_native_file(cpp_file, tmp_path, swap_bytes, mirror_bits):
    path, expected = cpp_file
    foreign = tmp_path / "foreign.fmt"
    foreign.write_bytes(_foreign(path.read_bytes(), swap_bytes, mirror_bits))
    got = kestrune.read_fmt(foreign)
    assert got.shape == expected.shape and got.tobytes() == expected.tobytes()
    # written back in the native order, it is the C++ writer's file again
    kestrune.write_fmt(tmp_path / "native.fmt", got)
    assert (tmp_path / "native.fmt").read_bytes() == path.read_bytes()


def _short(tmp_path):
    """A 6-value column with its last value cut off."""
    kestrune.write_fmt(tmp_path / "f.fmt", np.arange(6.0))
    data = (tmp_path / "f.fmt").read_bytes()
    (tmp_path / "f.fmt").write_bytes(data[:-8])


def _tiny(tmp_path):
    (tmp_path / "f.fmt").write_bytes(b"\0" * 100)


def _dir(tmp_path):
    (tmp_path / "f.fmt").mkdir()


@pytest.mark.parametrize("make,reason", [
    (lambda p: None, "file not found"),
    (_dir, "is a directory, not a matrix file"),
    (_tiny, "file of 100 bytes is shorter than the 128-byte matrix header"),
    (_short, "header promises 6 values (6 x 1), file holds 5"),
])
def test_read_errors_name_the_file(tmp_path, make, reason):
    make(tmp_path)
    path = str(tmp_path / "f.fmt")
    with pytest.raises(kestrune.FileError) as e:
        kestrune.read_fmt(path)
    assert str(e.value) == f"{path}: {reason}"
    assert e.value.path == path and isinstance(e.value, OSError)


def test_write_errors(tmp_path):
    path = str(tmp_path / "missing" / "f.fmt")
    with pytest.raises(kestrune.FileError, match=r"^" + path + r": cannot create file \(No such file"):
        kestrune.write_fmt(path, [1.0, 2.0])
    with pytest.raises(ValueError, match="3 dimensions"):
        kestrune.write_fmt(tmp_path / "cube.fmt", np.zeros((2, 2, 2)))
    assert not (tmp_path / "cube.fmt").exists()
