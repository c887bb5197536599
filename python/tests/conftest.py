"""Shared fixtures: where the build and the sources are (CTest sets both)."""

from __future__ import annotations

import os
import pathlib

import pytest


def _dir(variable: str, fallback: pathlib.Path) -> pathlib.Path:
    return pathlib.Path(os.environ.get(variable, fallback)).resolve()


SOURCE_DIR = _dir("KESTRUNE_SOURCE_DIR", pathlib.Path(__file__).parents[2])
BUILD_DIR = _dir("KESTRUNE_BUILD_DIR", SOURCE_DIR / "build")


@pytest.fixture(scope="session")
def build_dir() -> pathlib.Path:
    return BUILD_DIR


@pytest.fixture(scope="session")
def demo_dir() -> pathlib.Path:
    """The bundled demo inputs of a program: demo_dir / "kestrune45" / "iofiles"."""
    return SOURCE_DIR / "examples"


@pytest.fixture
def write_fmt(tmp_path: pathlib.Path):
    """write_fmt(name, matrix) writes tmp_path/name.fmt byte by byte and returns its path."""
    from report_runs import fmt_writer

    return fmt_writer(tmp_path)
