"""manifest.json of kestrune.run with an output directory: the build's
version and the SHA-256 of every input file, read from a directory or given
as arrays."""

from __future__ import annotations

import hashlib
import json
import subprocess

import kestrune


def sha256(path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


def test_manifest_of_runs_from_a_directory_and_from_arrays(build_dir, tmp_path):
    iofiles = tmp_path / "iofiles"
    subprocess.run([build_dir / "kestrune20" / "kestrune20-demo-inputs", "--people", "40", "--periods", "3",
                    iofiles], check=True, stdout=subprocess.DEVNULL)
    from_dir, from_arrays = tmp_path / "from-dir", tmp_path / "from-arrays"
    from_dir.mkdir()
    from_arrays.mkdir()

    kestrune.run("kestrune20", iofiles, threads=2, output_dir=from_dir)
    m = json.loads((from_dir / "manifest.json").read_text())
    assert m["program"] == "kestrune20" and m["version"] == kestrune.__version__
    assert m["exit_status"] == 0 and m["threads"] == 2 and m["ranks"] == 1
    assert m["input_directory"] == str(iofiles.resolve())
    digests = {d["file"]: d["sha256"] for d in m["inputs"]}
    inputs = {p.name for p in iofiles.glob("*.fmt")}
    assert set(digests) == inputs
    assert all(digests[name] == sha256(iofiles / name) for name in inputs)

    # Arrays: the digests of the files they make, which are the files read.
    arrays = kestrune.load_inputs("kestrune20", iofiles)
    kestrune.run("kestrune20", arrays, threads=2, output_dir=from_arrays)
    m = json.loads((from_arrays / "manifest.json").read_text())
    assert m["input_directory"] is None
    assert {d["file"]: d["sha256"] for d in m["inputs"]} == digests

    # No output directory, no file at all.
    kestrune.run("kestrune20", iofiles, threads=2)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["from-arrays", "from-dir", "iofiles"]
