"""The compiled module of kestrune, built by the project's CMake build.

The extension _kestrune and the package's _version.py are targets of the
CMake build of the checkout this file lives in: in $KESTRUNE_BUILD_DIR when
set, else in build/ of the checkout (configured in Release if it is not yet).
With KESTRUNE_BUILT=1 the build directory is taken as it is, not built again
(the tests do so, so as not to change the build they test).
Everything else is in pyproject.toml.
"""

from __future__ import annotations

import os
import pathlib
import re
import shutil
import subprocess
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent.parent


def project_version() -> str:
    """The release of the checkout, as the CMake project declares it."""
    found = re.search(r"project\(kestrune VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    if not found:
        raise RuntimeError(f"no project version in {ROOT / 'CMakeLists.txt'}")
    return found.group(1)


class CMakeBuild(build_ext):
    """Builds _kestrune with CMake and copies it, with _version.py, into the package."""

    def build_extension(self, ext: Extension) -> None:
        build = pathlib.Path(os.environ.get("KESTRUNE_BUILD_DIR", ROOT / "build")).resolve()
        if os.environ.get("KESTRUNE_BUILT") != "1":
            if not (build / "CMakeCache.txt").is_file():
                subprocess.check_call(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release"])
            jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
            subprocess.check_call(["cmake", "--build", str(build), "--target", "_kestrune", "-j", jobs])
        built = build / "python" / "kestrune"
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        module = built / f"_kestrune{suffix}"
        if not module.is_file():
            found = ", ".join(p.name for p in built.glob("_kestrune*.so")) or "none"
            raise RuntimeError(f"{build} holds no _kestrune for this interpreter ({module.name}; found: {found}): "
                               f"configure it with -DKESTRUNE_PYTHON=<this Python>")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)
        shutil.copyfile(built / "_version.py", target.parent / "_version.py")


setup(
    version=project_version(),
    ext_modules=[Extension("kestrune._kestrune", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
