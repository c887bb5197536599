"""The package's surface: the compiled module's stubs, run()'s keyword options
(and the old forms, deprecated), program_of, and pip install into a virtual
environment."""

from __future__ import annotations

import ast
import os
import pathlib
import subprocess
import venv

import numpy as np
import pytest

import kestrune
from kestrune import _kestrune
from kestrune.frame import program_of

from conftest import BUILD_DIR, SOURCE_DIR

STUBS = SOURCE_DIR / "python" / "kestrune" / "_kestrune.pyi"


def test_stubs_name_what_the_module_defines():
    tree = ast.parse(STUBS.read_text())
    stubbed = {n.name for n in tree.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
    stubbed |= {n.target.id for n in tree.body if isinstance(n, ast.AnnAssign)}
    defined = {n for n in dir(_kestrune) if not n.startswith("_")}
    assert stubbed - {"_Path"} == defined


# (positional options, keyword options, the warning, the error): the old forms still
# reach the same checks, with a DeprecationWarning; the new ones warn nothing.
OLD_AND_NEW = [
    ((), {"threads": 2}, None, kestrune.FileError),
    ((2,), {}, "pass threads as a keyword", kestrune.FileError),
    ((True,), {}, "pass threads as a keyword", ValueError),  # positional 1st is threads: refused as a bool
    ((1, False, None), {}, "pass output_dir as a keyword", kestrune.FileError),
    ((), {"rules": True, "threads": 1}, "rules= is now tables=", kestrune.FileError),
    ((1, False, None, True), {}, None, TypeError),
]


@pytest.mark.parametrize("positional, keywords, warning, error", OLD_AND_NEW)
def test_options_are_keywords_and_old_forms_warn(tmp_path, recwarn, positional, keywords, warning, error):
    with pytest.raises(error):
        kestrune.run("kestrune45", tmp_path / "no-inputs", *positional, **keywords)
    messages = [str(w.message) for w in recwarn if issubclass(w.category, DeprecationWarning)]
    if warning is None:
        assert messages == []
    else:
        assert any(warning in m for m in messages), messages


def _markers() -> dict[str, str]:
    return {p: kestrune.describe_model(p)["marker_panel"][: -len(".fmt")] for p in kestrune.PROGRAMS}


def test_program_of_tells_or_refuses():
    markers = _markers()
    panel = np.zeros((2, 2))
    for program, marker in markers.items():
        assert program_of({marker: panel, "asstsim": panel}) == program
    with pytest.raises(ValueError, match="no marker panel"):
        program_of({"asstsim": panel})
    with pytest.raises(ValueError, match="both marker panels"):
        program_of({m: panel for m in markers.values()})
    told = kestrune.Results({"asstsim": panel}, "kestrune45", {}, "", 0.0)
    assert program_of(told) == "kestrune45"


@pytest.mark.skipif(not (BUILD_DIR / "CMakeCache.txt").is_file(), reason="needs the CMake build")
def test_pip_install_into_a_virtual_environment(tmp_path):
    """From the clone, with no network: the package, its stubs and kestrune-report on the
    environment's PATH, importable from anywhere."""
    env = tmp_path / "env"
    venv.EnvBuilder(system_site_packages=True, with_pip=True).create(env)
    python = env / "bin" / "python"
    subprocess.run([python, "-m", "pip", "install", "-q", "--no-build-isolation", "--no-index",
                    SOURCE_DIR / "python"], check=True, env={**os.environ, "KESTRUNE_BUILD_DIR": str(BUILD_DIR), "KESTRUNE_BUILT": "1"})
    clean = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    where = subprocess.run([python, "-c", "import kestrune, pathlib; p = pathlib.Path(kestrune.__file__).parent; "
                            "print(p, (p / 'py.typed').is_file(), (p / '_kestrune.pyi').is_file())"],
                           check=True, cwd=tmp_path, env=clean, capture_output=True, text=True).stdout.split()
    assert pathlib.Path(where[0]).is_relative_to(env) and where[1:] == ["True", "True"]
    subprocess.run([env / "bin" / "kestrune-report", "--help"], check=True, cwd=tmp_path, env=clean,
                   stdout=subprocess.DEVNULL)
