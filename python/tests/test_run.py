"""kestrune.run against the programs run as processes, on small samples."""

from __future__ import annotations

import fcntl
import filecmp
import os
import re
import shutil
import subprocess
import threading
import time

import numpy as np
import pandas as pd
import pytest

import kestrune
from kestrune.frame import panel_names

THREADS = 4

# Neither the elapsed time nor kestrune45's clock stamp nor a manifest's times
# are the same in two runs.
ELAPSED = re.compile(r"This program ends in +\d+ minutes +\d+ seconds \n")
CLOCKED = {"timeStamp.txt", "manifest.json"}


def make_inputs(build_dir, program, directory, people=60, periods=4):
    generator = build_dir / program / f"{program}-demo-inputs"
    subprocess.run([generator, "--people", str(people), "--periods", str(periods), directory],
                   check=True, stdout=subprocess.DEVNULL)


class ProcessRun:
    """A small demo input set and the program's own run on it."""

    def __init__(self, build_dir, program, root):
        self.program = program
        self.inputs = root / "inputs"
        self.iofiles = root / "iofiles"
        self.output = root / "output"
        make_inputs(build_dir, program, self.inputs)
        shutil.copytree(self.inputs, self.iofiles)
        self.output.mkdir()
        # kestrune45's decision-rule text is a gigabyte; kestrune20's is small.
        rule_text = "no" if program == "kestrune45" else "yes"
        done = subprocess.run([build_dir / program / program, "--iofiles", self.iofiles, "--output", self.output,
                               "--threads", str(THREADS), f"--rule-text={rule_text}", "--manifest"],
                              check=True, capture_output=True, text=True)
        self.stdout = done.stdout
        self.rule_text = rule_text == "yes"


@pytest.fixture(scope="module", params=["kestrune45", "kestrune20"])
def process_run(request, build_dir, tmp_path_factory):
    return ProcessRun(build_dir, request.param, tmp_path_factory.mktemp(request.param))


@pytest.fixture(scope="module")
def api_run(process_run, tmp_path_factory):
    """The same run through the API, from the input directory, writing its text results;
    the panels raw, as the program writes them."""
    output = tmp_path_factory.mktemp("api-output")
    results = kestrune.run(process_run.program, process_run.inputs, threads=THREADS,
                           rule_text=process_run.rule_text, output_dir=output, tables=True, raw=True)
    return results, output


def test_panels_equal_the_programs_to_the_bit(process_run, api_run):
    results, _ = api_run
    numSim, periods = 60, 4
    for name in panel_names(process_run.program):
        from_program = kestrune.read_fmt(process_run.iofiles / f"{name}.fmt")
        assert results[name].shape == (periods + 1, numSim), name
        assert results[name].tobytes() == from_program.tobytes(), name


def test_text_results_and_messages_equal_the_programs(process_run, api_run):
    results, output = api_run
    names = sorted(p.name for p in process_run.output.iterdir())
    assert names == sorted(p.name for p in output.iterdir())
    compared = [n for n in names if n not in CLOCKED]
    _, mismatch, errors = filecmp.cmpfiles(process_run.output, output, compared, shallow=False)
    assert mismatch == [] and errors == []
    assert ELAPSED.sub("", results.messages) == ELAPSED.sub("", process_run.stdout)


def test_panel_frame_of_a_run_equals_that_of_its_directory(process_run, api_run):
    results, _ = api_run
    pd.testing.assert_frame_equal(kestrune.panel_frame(results), kestrune.panel_frame(process_run.iofiles))


def test_panel_frame_is_the_export_table(process_run, build_dir, tmp_path):
    csv = tmp_path / "panels.csv"
    subprocess.run([build_dir / "tools" / "kestrune-export", "--iofiles", process_run.iofiles, "--format", "csv",
                    "--output", csv], check=True)
    exported = pd.read_csv(csv, index_col=["id", "period"], float_precision="round_trip")
    pd.testing.assert_frame_equal(kestrune.panel_frame(process_run.iofiles), exported, check_dtype=False,
                                  check_exact=True)


def test_panels_hold_nan_where_the_table_has_none(process_run, api_run):
    """By default the panels have NaN exactly where panel_frame has, every other value to the bit."""
    raw, _ = api_run
    results = kestrune.run(process_run.program, process_run.inputs, threads=THREADS)
    table = kestrune.panel_frame(raw)
    periods = raw["mssim2"].shape[0]
    for name in panel_names(process_run.program):
        expected = table[name.lstrip("_")].to_numpy().reshape(-1, periods).T  # [period, individual]
        np.testing.assert_array_equal(results[name], expected, err_msg=name)
        written = ~np.isnan(expected)
        assert results[name][written].tobytes() == raw[name][written].tobytes(), name
    assert (raw["asstsim"] == -100000).any() and not (results["asstsim"] == -100000).any()  # the dead
    assert np.nanmean(results["asstsim"]) == pytest.approx(table["asstsim"].mean(), rel=1e-12)
    pd.testing.assert_frame_equal(kestrune.panel_frame(results), table)


def test_decision_rules(process_run, api_run):
    results, output = api_run
    if process_run.program == "kestrune45":
        savings = results["savingsF"]
        assert savings.shape == (2, 33, 5, 2, 8, 200, 8) and not savings.flags.writeable
        assert np.isin(savings, results["aA"]).all()  # next period's assets are grid points
        return
    # kestrune20: blocks of consumptionF.txt, formatted from the array in the
    # file's order: sex, period from 32 down, income point, health, then 8
    # lines (zeta) of 235 values (cash on hand).
    assert results["consumptionF"].shape == (2, 33, 5, 2, 8, 235)
    assert results["valueF"].shape == (2, 34, 5, 2, 8, 235)
    lines = (output / "consumptionF.txt").read_text().split("\n")
    for g, t, s, h in [(0, 32, 0, 0), (1, 0, 4, 1), (0, 17, 2, 1)]:
        block = ((g * 33 + (32 - t)) * 5 + s) * 2 + h
        expected = ["".join(f"{v:12.4f}  " for v in results["consumptionF"][g, t, s, h, z]) for z in range(8)]
        assert lines[9 * block: 9 * block + 8] == expected, (g, t, s, h)


def test_inputs_in_memory_and_the_gil_released(process_run, api_run, tmp_path):
    """The run from the loaded dict, in a second thread (which holds no GIL
    while it runs), equals the run from the directory. This thread holds the
    output directory's commit lock, so the run cannot end before this thread,
    running Python, has seen its staged files (which exist only inside the C++
    run) and let the lock go: were the GIL held, the two would never meet."""
    inputs = kestrune.load_inputs(process_run.program, process_run.inputs)
    assert set(inputs) >= {"prefvec", "simvec", "pisim96", "mstatsim"} and inputs["prefvec"].shape[1] == 1
    output = tmp_path / "output"
    output.mkdir()
    lock = os.open(output, os.O_RDONLY)
    fcntl.flock(lock, fcntl.LOCK_EX)
    out = {}
    worker = threading.Thread(target=lambda: out.update(
        r=kestrune.run(process_run.program, inputs, threads=THREADS, output_dir=output, raw=True)))
    worker.start()
    try:
        while not any(kestrune._kestrune.is_temporary_name(n) for n in os.listdir(output)):
            assert worker.is_alive(), "the run ended before its commit"
            time.sleep(0.01)
    finally:
        fcntl.flock(lock, fcntl.LOCK_UN)
        os.close(lock)
        worker.join()
    results, _ = api_run
    assert out["r"].inputs is inputs
    for name in panel_names(process_run.program):
        assert out["r"][name].tobytes() == results[name].tobytes(), name


@pytest.mark.parametrize("program, solver",
                         [("kestrune45", "continuous"), ("kestrune20", "continuous"), ("kestrune20", "egm")])
def test_continuous_solver_equals_the_programs(build_dir, tmp_path, program, solver):
    """solver="continuous" (or "egm") is the program's --solver of that name,
    to the bit: the panels, every text file (accuracy.txt too) and the
    messages."""
    make_inputs(build_dir, program, tmp_path / "in", people=20, periods=3)
    shutil.copytree(tmp_path / "in", tmp_path / "io")
    for d in ("out", "api"):
        (tmp_path / d).mkdir()
    rule_text = "no" if program == "kestrune45" else "yes"
    done = subprocess.run([build_dir / program / program, "--iofiles", tmp_path / "io", "--output", tmp_path / "out",
                           "--threads", str(THREADS), f"--rule-text={rule_text}", "--solver", solver],
                          check=True, capture_output=True, text=True)
    results = kestrune.run(program, tmp_path / "in", threads=THREADS, rule_text=rule_text == "yes",
                           output_dir=tmp_path / "api", raw=True, solver=solver)
    for name in panel_names(program):
        assert results[name].tobytes() == kestrune.read_fmt(tmp_path / "io" / f"{name}.fmt").tobytes(), name
    names = sorted(p.name for p in (tmp_path / "out").iterdir())
    assert "accuracy.txt" in names and names == sorted(p.name for p in (tmp_path / "api").iterdir() if
                                                       p.name != "manifest.json")
    compared = [n for n in names if n not in CLOCKED]
    _, mismatch, errors = filecmp.cmpfiles(tmp_path / "out", tmp_path / "api", compared, shallow=False)
    assert mismatch == [] and errors == []
    assert ELAPSED.sub("", results.messages) == ELAPSED.sub("", done.stdout)
    exact = kestrune.run(program, tmp_path / "in", threads=THREADS, raw=True)
    assert exact["conssim"].tobytes() != results["conssim"].tobytes()  # the solver was not the exact one


def test_named_parameters(process_run):
    inputs = kestrune.load_inputs(process_run.program, process_run.inputs)
    assert (inputs.parameter("numSim"), inputs.parameter("numSimPeriods")) == (60, 4)
    inputs.set_parameter("beta", 0.9)
    assert inputs["prefvec"][1, 0] == 0.9 and inputs.parameter("beta") == 0.9
    with pytest.raises(KeyError, match="no parameter 'bta' \\(did you mean beta"):
        inputs.set_parameter("bta", 0.9)


def _set(name, index, value):
    def change(d):
        m = kestrune.read_fmt(d / f"{name}.fmt")
        m.flat[index] = value
        kestrune.write_fmt(d / f"{name}.fmt", m)
    return change


def _cut(name, keep):
    def change(d):
        kestrune.write_fmt(d / f"{name}.fmt", kestrune.read_fmt(d / f"{name}.fmt").ravel()[:keep])
    return change


# (program, change to a good input directory, exception the API raises)
BAD_INPUTS = {
    "kestrune45 short prefvec": ("kestrune45", _cut("prefvec", 3), kestrune.FileError),
    "kestrune20 NaN coefficient": ("kestrune20", _set("mortprfs", 5, -np.inf), kestrune.FileError),
    "kestrune45 period-0 status": ("kestrune45", _set("mstatsim", 0, 4), kestrune.InputError),
    "kestrune20 health": ("kestrune20", lambda d: (_set("mstatsim", 0, 1)(d), _set("healsimh", 0, 2)(d)),
                   kestrune.FileError),
    "kestrune45 nu is 0": ("kestrune45", _set("prefvec", 2, 0), kestrune.RunExit),
}


@pytest.mark.parametrize("case", sorted(BAD_INPUTS))
def test_errors_carry_the_programs_messages(build_dir, tmp_path, case):
    program, change, error = BAD_INPUTS[case]
    make_inputs(build_dir, program, tmp_path / "in", people=5, periods=2)
    (tmp_path / "out").mkdir()
    change(tmp_path / "in")
    done = subprocess.run([build_dir / program / program, "--iofiles", tmp_path / "in", "--output", tmp_path / "out",
                           "--rule-text=no"], capture_output=True, text=True)
    with pytest.raises(error) as raised:
        kestrune.run(program, tmp_path / "in")
    if error is kestrune.RunExit:
        assert raised.value.status == done.returncode == 1
        assert str(raised.value) in done.stdout
    else:
        assert done.returncode == 2
        assert done.stderr == f"{program}: {raised.value}\n"


def test_bad_calls(tmp_path):
    with pytest.raises(kestrune.FileError, match=f"^{tmp_path}/none/job.fmt: file not found$"):
        kestrune.load_inputs("kestrune45", tmp_path / "none")
    with pytest.raises(ValueError, match="unknown program 'kestrune99'"):
        kestrune.run("kestrune99", tmp_path)
    with pytest.raises(ValueError, match="solver: 'fast' is none of 'exact', 'continuous' or 'egm'"):
        kestrune.run("kestrune20", tmp_path, solver="fast")
    inputs = {"prefvec": np.zeros(6)}
    with pytest.raises(KeyError, match="no 'asstvec'"):
        kestrune.run("kestrune20", inputs)
