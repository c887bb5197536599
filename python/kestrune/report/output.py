"""The report's files, written as the programs write theirs: each under an
exclusive temporary name in the output directory (".<name>.kestrune-<16 hex>",
created with O_EXCL | O_NOFOLLOW and locked), flushed to disk, and all renamed
into place together once every one is complete. A failure or a stop before
the commit replaces nothing; a link planted at an output's name is replaced,
never followed."""
from __future__ import annotations

import os
from collections.abc import Iterable
from pathlib import Path

from .._kestrune import OutputStage


def _same_file(a: Path, b: Path) -> bool:
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def refuse_inputs_as_outputs(output: Path, names: Iterable[str], inputs: Iterable[Path]) -> None:
    """ValueError naming the output when one of `names` in `output` is one of
    the run's input files (by path or as the same file). The output directory
    may be the run's own input directory."""
    inputs = list(inputs)
    resolved = {os.path.realpath(p) for p in inputs}
    for name in names:
        target = output / name
        if os.path.realpath(target) in resolved or any(_same_file(target, p) for p in inputs):
            raise ValueError(f"{target}: names one of the run's input files; choose another --output")


class ReportFiles:
    """The report's outputs in one directory, put in place together.

    ``with ReportFiles(dir, names) as files: files.write(name, data); ...;
    files.commit()``: leaving the block without the commit (an error, a
    signal turned into an exception) removes every temporary file.
    """

    def __init__(self, output: Path, names: Iterable[str], sync: bool = True):
        self.output = Path(output)
        self.names = list(names)
        self._stage = OutputStage(sync)

    def __enter__(self) -> "ReportFiles":
        if self.output.exists() and not self.output.is_dir():
            raise ValueError(f"{self.output}: is not a directory (--output names the report's directory)")
        self.output.mkdir(parents=True, exist_ok=True)
        # Checks the directory takes new files and that no directory stands at
        # an output's name; sweeps the temporaries of earlier killed writers.
        self._stage.add_directory(self.output, self.names)
        return self

    def write(self, name: str, data: bytes) -> None:
        """One complete output, staged under its temporary name."""
        if name not in self.names:
            raise ValueError(f"{name}: not one of the report's outputs")
        self._stage.write(self.output, name, data)

    def commit(self) -> list[Path]:
        """Puts every staged file in place and returns their paths."""
        self._stage.commit()
        return [self.output / n for n in self.names]

    def __exit__(self, *exc) -> None:
        self._stage.discard()
