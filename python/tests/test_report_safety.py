"""The report's files under faults: planted links, a failure or a signal
mid-report, stale temporaries, inputs named as outputs, panels of the wrong
size, a run with nobody simulated, standard output that cannot be written."""
from __future__ import annotations

import fcntl
import os
import resource
import signal
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

from kestrune.report import main
from report_runs import K45_PANELS, K45_PEOPLE, write_run

REPORT = ["moments.csv", "median_wealth_by_age.png", "oop_medical_by_age.png", "floor_share_by_age.png"]


@pytest.fixture
def run_dir(write_fmt) -> Path:
    return write_run(write_fmt, "kestrune45", K45_PEOPLE, K45_PANELS)


@pytest.fixture
def old_report(run_dir: Path, tmp_path: Path) -> tuple[Path, dict[str, bytes]]:
    """A finished report in tmp_path/report, with its files' contents."""
    out = tmp_path / "report"
    assert main(["--iofiles", str(run_dir), "--output", str(out)]) == 0
    return out, {n: (out / n).read_bytes() for n in REPORT}


def temporaries(directory: Path) -> list[str]:
    return [n for n in os.listdir(directory) if ".kestrune-" in n]


def command(run_dir: Path, out: Path, before: str = "", **kwargs) -> subprocess.CompletedProcess:
    """The report as its own process; `before` is Python run first (a fault)."""
    code = f"import sys\n{before}\nfrom kestrune.report import main\nsys.exit(main(sys.argv[1:]))"
    return subprocess.run([sys.executable, "-c", code, "--iofiles", str(run_dir), "--output", str(out)],
                          capture_output=True, text=True, **kwargs)


@pytest.mark.parametrize("name", ["moments.csv", "oop_medical_by_age.png"])
def test_a_link_planted_at_an_output_is_replaced_not_followed(run_dir, tmp_path, name):
    victim = tmp_path / "victim"
    victim.write_text("keep me")
    out = tmp_path / "report"
    out.mkdir()
    (out / name).symlink_to(victim)
    assert main(["--iofiles", str(run_dir), "--output", str(out)]) == 0
    assert victim.read_text() == "keep me"
    assert not (out / name).is_symlink() and (out / name).stat().st_size > 100


# Faults mid-report, while moments.csv and the first plot are staged (the
# fault notes how many temporary files it saw): the old report stays whole and
# no temporary file is left.
SAVEFIG_FAULT = """
import os, matplotlib.figure
calls = []
real = matplotlib.figure.Figure.savefig
def savefig(self, *a, **k):
    calls.append(1)
    if len(calls) == 2:
        staged = [n for n in os.listdir(os.environ["REPORT_OUT"]) if ".kestrune-" in n]
        open(os.environ["REPORT_SEEN"], "w").write(str(len(staged)))
        {fault}
    return real(self, *a, **k)
matplotlib.figure.Figure.savefig = savefig
"""


@pytest.mark.parametrize("fault, status, message", [
    ("raise OSError(28, 'No space left on device')", 2, "No space left on device"),
    ("import signal; os.kill(os.getpid(), signal.SIGINT)", 130, "stopped by SIGINT"),
    ("import signal; os.kill(os.getpid(), signal.SIGTERM)", 143, "stopped by SIGTERM"),
])
def test_a_failure_or_a_signal_mid_report_leaves_the_old_report_whole(run_dir, old_report, tmp_path,
                                                                      fault, status, message):
    out, before = old_report
    seen = tmp_path / "seen"
    env = {**os.environ, "REPORT_OUT": str(out), "REPORT_SEEN": str(seen)}
    done = command(run_dir, out, SAVEFIG_FAULT.format(fault=fault), env=env)
    assert done.returncode == status, done.stderr
    assert message in done.stderr and done.stderr.count("\n") == 1
    assert seen.read_text() == "2"
    assert {n: (out / n).read_bytes() for n in REPORT} == before
    assert temporaries(out) == []


def test_a_full_disk_replaces_nothing(run_dir, old_report):
    """The staged write itself fails (a file-size limit stands in for a full
    disk: the first plot cannot be written whole)."""
    out, before = old_report

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))

    done = command(run_dir, out, preexec_fn=limit)
    assert done.returncode == 2 and "write failed (File too large)" in done.stderr, done.stderr
    assert {n: (out / n).read_bytes() for n in REPORT} == before
    assert temporaries(out) == []


def test_stale_temporaries_are_swept_unless_locked(run_dir, tmp_path):
    out = tmp_path / "report"
    out.mkdir()
    stale = out / ".moments.csv.kestrune-0123456789abcdef"
    live = out / ".moments.csv.kestrune-fedcba9876543210"
    stale.write_text("left by a killed report")
    live.write_text("a writer still running")
    with open(live) as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        assert main(["--iofiles", str(run_dir), "--output", str(out)]) == 0
    assert temporaries(out) == [live.name]


@pytest.mark.parametrize("link", ["symbolic", "hard"])
def test_an_output_that_is_one_of_the_inputs_is_refused(run_dir, capsys, link):
    """The output directory may be the input directory, but no output may be an input file."""
    target = run_dir / "moments.csv"
    (target.symlink_to if link == "symbolic" else target.hardlink_to)(run_dir / "pisim96.fmt")
    before = (run_dir / "pisim96.fmt").read_bytes()
    assert main(["--iofiles", str(run_dir), "--output", str(run_dir)]) == 2
    assert f"{target}: names one of the run's input files" in capsys.readouterr().err
    assert (run_dir / "pisim96.fmt").read_bytes() == before
    target.unlink()
    assert main(["--iofiles", str(run_dir), "--output", str(run_dir)]) == 0


@pytest.mark.parametrize("extra", [1, -1])
def test_a_panel_of_another_size_is_refused_by_name(write_fmt, run_dir, tmp_path, capsys, extra):
    """A panel left from a larger earlier run, or one cut short."""
    panel = np.asarray(K45_PANELS["conssim"], dtype=float).reshape(-1)
    write_fmt("conssim", np.resize(panel, panel.size + extra))
    assert main(["--iofiles", str(run_dir), "--output", str(tmp_path / "o")]) == 2
    err = capsys.readouterr().err
    n = panel.size + extra
    assert f"conssim.fmt: holds {n} x 1 = {n} values; a panel of this run holds (numSimPeriods + 1) x numSim = 3 x 4 = 12" in err


def test_a_run_with_nobody_simulated_is_refused_with_a_message(write_fmt, tmp_path, capsys):
    dead = {"pi": [0.2, 0.8], "age": [70, 80], "mstat": [[0, 3], [0, 0]]}
    iofiles = write_run(write_fmt, "kestrune45", dead, {"mssim2": [[0, 3], [0, 0]]})
    assert main(["--iofiles", str(iofiles), "--output", str(tmp_path / "o")]) == 2
    assert "nobody in the sample is simulated" in capsys.readouterr().err


def test_a_run_whose_people_all_die_at_once_gives_empty_cells(write_fmt, tmp_path):
    """kestrune20 reports rows 1 .. T: alive in row 0 only, nobody is alive in a reported period."""
    people = {"pi": [0.2, 0.8], "age": [70, 80], "mstat": [[1, 2], [0, 0]]}
    iofiles = write_run(write_fmt, "kestrune20", people, {"mssim2": [[1, 2], [0, 0]]})
    assert main(["--iofiles", str(iofiles), "--output", str(tmp_path / "o")]) == 0
    text = (tmp_path / "o" / "moments.csv").read_text().splitlines()
    assert text[1] == "70-74,1,1,0,0,,,,,,"  # floats as the C++ tools write them


@pytest.mark.parametrize("options, redirect, reason", [
    ("", ">/dev/full", "No space left on device"),
    ("", ">&-", "Bad file descriptor"),
    ("--version", ">/dev/full", "No space left on device"),
    ("--help", ">/dev/full", "No space left on device"),
])
def test_standard_output_that_cannot_be_written(run_dir, tmp_path, options, redirect, reason):
    line = (f'"{sys.executable}" -m kestrune.report --iofiles "{run_dir}" --output "{tmp_path / "o"}" '
            f'{options} {redirect}')
    done = subprocess.run(["bash", "-c", line], stderr=subprocess.PIPE, text=True)
    assert done.returncode == 2
    assert done.stderr == f"kestrune-report: standard output: write failed ({reason})\n"
