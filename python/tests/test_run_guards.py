"""What kestrune.run and Inputs.set_parameter refuse, and a run stopped by Ctrl-C."""

from __future__ import annotations

import math
import os
import re
import signal
import threading
import time

import numpy as np
import pytest

import kestrune

# (threads, start of the ValueError's message): what the programs' --threads refuses,
# and what Python could pass for it by mistake.
REFUSED_THREADS = [
    (-1, "threads: -1 is outside 0 .. 4096"),
    (4097, "threads: 4097 is outside"),
    (100000, "threads: 100000 is outside"),  # crashed the interpreter in the OpenMP runtime
    (2**31 - 1, "threads: 2147483647 is outside"),
    (2**64, "threads: 18446744073709551616 is outside"),
    ("4", "threads: '4' is not a whole number"),
    (2.5, "threads: 2.5 is not a whole number"),
    (4.0, "threads: 4.0 is not a whole number"),
    (True, "threads: True is not a number"),
    (None, "threads: None is not a whole number"),
]


@pytest.mark.parametrize("threads, message", REFUSED_THREADS, ids=[repr(t) for t, _ in REFUSED_THREADS])
def test_threads_refused_before_the_run(tmp_path, threads, message):
    with pytest.raises(ValueError, match="^" + re.escape(message)):
        kestrune.run("kestrune45", tmp_path / "no-inputs", threads=threads)


@pytest.mark.parametrize("threads", [0, 1, np.int64(3), 4096], ids=repr)
def test_threads_taken(tmp_path, threads):
    # accepted: the run goes on to read its inputs, which are not there
    with pytest.raises(kestrune.FileError, match="no-inputs/"):
        kestrune.run("kestrune45", tmp_path / "no-inputs", threads=threads)


@pytest.mark.parametrize("program", kestrune.PROGRAMS)
def test_ctrl_c_stops_the_run_commits_nothing_and_raises_promptly(program, demo_dir, tmp_path):
    """SIGINT shortly after the start of a demo run: KeyboardInterrupt long before
    the run could have ended (the bound is generous), and neither directory
    holds anything new."""
    inputs = kestrune.load_inputs(program, demo_dir / program / "iofiles")
    output, panels = tmp_path / "output", tmp_path / "panels"
    output.mkdir()
    panels.mkdir()
    (output / "earlier.txt").write_text("an earlier result\n")
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        kestrune.run(program, inputs, threads=2, output_dir=output, panel_dir=panels)
    elapsed = time.monotonic() - start
    timer.join()
    assert elapsed < 10
    assert sorted(p.name for p in output.iterdir()) == ["earlier.txt"]
    assert list(panels.iterdir()) == []



def test_a_handler_that_does_not_raise_lets_the_run_finish(demo_dir):
    """Signals are handled while the run goes; only a handler that raises stops it."""
    seen = []
    previous = signal.signal(signal.SIGUSR1, lambda *_: seen.append(time.monotonic()))
    try:
        timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGUSR1))
        timer.start()
        results = kestrune.run("kestrune20", demo_dir / "kestrune20" / "iofiles", threads=2)
        done = time.monotonic()
        timer.join()
    finally:
        signal.signal(signal.SIGUSR1, previous)
    assert len(seen) == 1 and seen[0] < done  # handled during the run, not after it
    assert results["mssim2"].shape[1] == 3000


def test_runs_after_a_fork_and_from_other_threads(demo_dir):
    """Runs go on threads that outlive them: a forked child (which has none of
    its parent's threads) and concurrent calls from Python threads get their own."""
    inputs = kestrune.load_inputs("kestrune20", demo_dir / "kestrune20" / "iofiles")
    refused = {**inputs, "simvec": inputs["simvec"].copy()}
    refused["simvec"].flat[0] = -1.0  # refused by the run itself, on its thread

    def refused_run() -> str:
        try:
            kestrune.run("kestrune20", refused, threads=2)
        except kestrune.FileError as e:
            return str(e)
        return "ran"

    assert "element 0 (numSim) is -1; it must be 0 or more" in refused_run()  # the parent's run thread exists now
    child = os.fork()
    if child == 0:
        os._exit(0 if "element 0 (numSim) is -1; it must be 0 or more" in refused_run() else 1)
    deadline = time.monotonic() + 60
    while (status := os.waitpid(child, os.WNOHANG))[0] == 0 and time.monotonic() < deadline:
        time.sleep(0.05)
    if status[0] == 0:
        os.kill(child, signal.SIGKILL)
        os.waitpid(child, 0)
    assert status[0] == child and os.waitstatus_to_exitcode(status[1]) == 0

    messages = []
    threads = [threading.Thread(target=lambda: messages.append(refused_run())) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert len(messages) == 4 and all("element 0 (numSim) is -1; it must be 0 or more" in m for m in messages)


# (program, parameter, value, message): values the model cannot use.
REFUSED_VALUES = [
    ("kestrune45", "sigma_xi_sq", -0.35, "sigma_xi_sq is -0.35; it must be 0 or more"),
    ("kestrune20", "sigma_epsilon_sq", -1e-9, "sigma_epsilon_sq is -1e-09"),
    ("kestrune45", "beta", math.nan, "beta is NaN; the model reads it and needs a finite number"),
    ("kestrune20", "mu_r", math.inf, "mu_r is +infinity"),
    ("kestrune45", "switchMor", 2.0**31, "switchMor is 2147483648, not a whole number an int can hold"),  # as make
    ("kestrune20", "numSim", -1, "numSim is -1; it must be 0 or more"),
    ("kestrune45", "rhoHC", 1.5, "rhoHC is 1.5; the shock's discretisation needs 0 <= rhoHC < 1 when switchZeta is 1"),
    ("kestrune45", "K0", -1.0, "K0 is -1; it must be 0 or more"),
    ("kestrune20", "eMin", -5.0, "eMin is -5; it must be 0 or more"),
]


@pytest.mark.parametrize("program, name, value, message", REFUSED_VALUES,
                         ids=[f"{p} {n}={v}" for p, n, v, _ in REFUSED_VALUES])
def test_set_parameter_refuses_what_the_model_refuses(demo_dir, program, name, value, message):
    inputs = kestrune.load_inputs(program, demo_dir / program / "iofiles")
    before = inputs.parameter(name)
    with pytest.raises(kestrune.InputError, match="^" + re.escape(message)):
        inputs.set_parameter(name, value)
    assert inputs.parameter(name) == before  # nothing changed


def test_set_parameter_keeps_what_the_programs_define(demo_dir):
    """beta above 1 is a model like any other; nu = 0 keeps the run's own exit (status 1); a
    switch outside its usual values and a whole number stored off it are read as they come."""
    inputs = kestrune.load_inputs("kestrune45", demo_dir / "kestrune45" / "iofiles")
    for name, value in (("beta", 1.7), ("nu", 0), ("switchMor", 2), ("switchBeq", -1), ("numSim", 3000.5)):
        inputs.set_parameter(name, value)
        assert inputs.parameter(name) == value
    k20 = kestrune.load_inputs("kestrune20", demo_dir / "kestrune20" / "iofiles")
    k20.set_parameter("switchRor", 3)
    assert k20.parameter("switchRor") == 3


def test_a_refused_value_set_by_hand_is_refused_by_the_run_too(demo_dir):
    inputs = kestrune.load_inputs("kestrune45", demo_dir / "kestrune45" / "iofiles")
    inputs["medexvec"] = inputs["medexvec"].copy()
    inputs["medexvec"][3, 0] = -0.35
    with pytest.raises(kestrune.Error, match="sigma_xi_sq"):
        kestrune.run("kestrune45", inputs, threads=1)


@pytest.mark.parametrize("program, other", [("kestrune45", "kestrune20"), ("kestrune20", "kestrune45")])
def test_the_other_programs_set_is_named(demo_dir, program, other):
    """load_inputs and run of the other program's set say whose set it is, as the programs do."""
    iofiles = demo_dir / other / "iofiles"
    message = f"{iofiles}: this is a {other} input set (it has "
    for call in (lambda: kestrune.load_inputs(program, iofiles), lambda: kestrune.run(program, iofiles, threads=1)):
        with pytest.raises(kestrune.FileError, match="^" + re.escape(message)) as raised:
            call()
        assert raised.value.path == str(iofiles)


def test_descriptions_tell_the_demo_sets_apart(demo_dir):
    """Each description's marker input lies in its own demo set only, and every input file it
    lists is in that set."""
    for program in kestrune.PROGRAMS:
        d = kestrune.describe_model(program)
        for other in kestrune.PROGRAMS:
            assert (demo_dir / other / "iofiles" / d["marker_input"]).is_file() == (other == program)
        assert all((demo_dir / program / "iofiles" / f["file"]).is_file() for f in d["inputs"])
