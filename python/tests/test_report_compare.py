"""The report's comparison of two runs: differences cell by cell, and the runs it refuses."""
from __future__ import annotations

import json
import math
from pathlib import Path

import pandas as pd
import pytest

from kestrune.report import COMPARISON_COLUMNS, compare, main
from report_runs import K45_PANELS, K45_PEOPLE, M, fmt_writer, write_run


def run_in(directory: Path, program: str, people: dict, panels: dict) -> Path:
    """write_run into a directory of its own."""
    directory.mkdir()
    return write_run(fmt_writer(directory), program, people, panels)


# The policy experiment: person 0 keeps less (assets 300 -> 200 in period 1)
# and leaves the floor; person 2's consumption rises.
ALT_PANELS = {**K45_PANELS,
              "asstsim": [[100, 500, 1000, 0], [200, M, 3000, 0], [999, M, 999, 0]],
              "conssim": [[10, 40, 80, M], [20, M, 70, M], [0, 0, 0, 0]],
              "transfersim": [[0, 0, 0, M], [0, M, 0, M], [0, 0, 0, 0]],
              "Medicaidsim": [[0, 0, 0, M], [0, M, 0, M], [0, 0, 0, 0]]}


@pytest.fixture
def pair(tmp_path: Path) -> tuple[Path, Path]:
    return (run_in(tmp_path / "base", "kestrune45", K45_PEOPLE, K45_PANELS),
            run_in(tmp_path / "alt", "kestrune45", K45_PEOPLE, ALT_PANELS))


def row(table: pd.DataFrame, group: str, tercile: int, moment: str) -> pd.Series:
    rows = table[(table.ageGroup == group) & (table.tercile == tercile) & (table.moment == moment)]
    assert len(rows) == 1, (group, tercile, moment)
    return rows.iloc[0]


def test_differences_cell_by_cell(pair):
    table = compare(*pair)
    assert list(table.columns) == COMPARISON_COLUMNS
    # (group, tercile, moment): base, alternative; the bottom third's 70-74
    # holds person 0's two periods (assets 100, 300 -> 200).
    expected = [
        ("70-74", 1, "medianAssets", 200, 150),
        ("70-74", 1, "meanAssets", 200, 150),
        ("70-74", 1, "shareOnFloor", 0.5, 0),
        ("70-74", 1, "personPeriods", 2, 2),
        ("70-74", 3, "meanConsumption", 60, 75),
        ("all", 1, "meanAssets", 200, 150),
    ]
    for group, tercile, moment, base, alt in expected:
        r = row(table, group, tercile, moment)
        assert (r.base, r.alternative) == (pytest.approx(base), pytest.approx(alt)), (group, tercile, moment)
        assert r.difference == pytest.approx(alt - base)
    dead = row(table, "75-79", 2, "medianAssets")  # no living person-period in either run
    assert math.isnan(dead.base) and math.isnan(dead.alternative) and math.isnan(dead.difference)
    # Every cell's moments together, cells in the moments table's order.
    assert table.groupby(["ageGroup", "tercile"], sort=False).ngroups * 9 == len(table)
    assert list(table.moment[:2]) == ["personPeriods", "livingPersonPeriods"]


def test_command_writes_the_comparison_and_both_scenarios_plots(pair, tmp_path, capsys):
    out = tmp_path / "cmp"
    argv = ["--iofiles", str(pair[0]), "--compare", str(pair[1]), "--output", str(out),
            "--labels", "baseline,floor -20%", "--format", "svg"]
    assert main(argv) == 0
    names = sorted(Path(p).name for p in capsys.readouterr().out.split())
    assert names == ["comparison.csv", "floor_share_by_age.svg", "median_wealth_by_age.svg", "oop_medical_by_age.svg"]
    written = pd.read_csv(out / "comparison.csv")
    assert list(written.columns) == COMPARISON_COLUMNS
    assert row(written, "70-74", 1, "medianAssets").difference == -50
    assert not (out / "moments.csv").exists()


def _different_program(tmp: Path) -> Path:
    people = {"pi": [0.1, 0.2, 0.9, 0.5], "age": [70, 74, 73, 80], "mstat": K45_PEOPLE["mstat"]}
    return run_in(tmp, "kestrune20", people, {"mssim2": K45_PANELS["mssim2"]})


def _changed(key: str, value):
    return lambda tmp: run_in(tmp, "kestrune45", {**K45_PEOPLE, key: value}, K45_PANELS)


def _more_people(tmp: Path) -> Path:
    people = {"pi": [*K45_PEOPLE["pi"], 0.4], "age": [*K45_PEOPLE["age"], 75],
              "mstat": [r + [0] for r in K45_PEOPLE["mstat"]]}
    return run_in(tmp, "kestrune45", people, {k: [r + [0] for r in v] for k, v in K45_PANELS.items()})


def _fewer_periods(tmp: Path) -> Path:
    people = {**K45_PEOPLE, "mstat": K45_PEOPLE["mstat"][:2]}
    return run_in(tmp, "kestrune45", people, {k: v[:2] for k, v in K45_PANELS.items()})


@pytest.mark.parametrize("make_alt, message", [
    (_different_program, "is a kestrune45 run, "),
    (_more_people, "numSim differs (4 and 5)"),
    (_fewer_periods, "numSimPeriods differs (2 and 1)"),
    (_changed("pi", [0.1, 0.2, 0.8, 0.5]), "pisim96 differs (first at individual 2)"),
    (_changed("age", [71, 74, 73, 80]), "agesim96 differs (first at individual 0)"),
])
def test_runs_of_another_program_or_sample_are_refused(pair, tmp_path, capsys, make_alt, message):
    alt = make_alt(tmp_path / "other")
    out = tmp_path / "cmp"
    assert main(["--iofiles", str(pair[0]), "--compare", str(alt), "--output", str(out)]) == 2
    err = capsys.readouterr().err
    assert message in err and err.count("\n") == 1 and err.startswith("kestrune-report: ")
    assert not out.exists() or not any(out.iterdir())


def _solver_in_manifest(solver: str):
    def make(tmp: Path) -> Path:
        iofiles = run_in(tmp, "kestrune45", K45_PEOPLE, ALT_PANELS)
        (iofiles / "manifest.json").write_text(json.dumps({"program": "kestrune-estimate", "solver": solver}))
        return iofiles
    return make


def _layout_with_parameter_txt(last_line: str):
    def make(tmp: Path) -> Path:
        tmp.mkdir()
        iofiles = run_in(tmp / "iofiles", "kestrune45", K45_PEOPLE, ALT_PANELS)
        (tmp / "output").mkdir()
        (tmp / "output" / "parameter.txt").write_text(f"beta 0.97\n{last_line}")
        return iofiles
    return make


# The solver as each run records it: its own manifest, or parameter.txt in
# the output directory beside an iofiles directory (no solver line: exact).
# Refused naming both; a run of the same solver beside it is compared.
@pytest.mark.parametrize("make_base, make_alt, alt_solver, named", [
    (_solver_in_manifest("exact"), _solver_in_manifest("continuous"), "continuous",
     "ran with the exact solver, "),
    (_layout_with_parameter_txt("gamma 2\n"), _layout_with_parameter_txt("solver: continuous\n"), "continuous",
     "ran with the exact solver, "),
    (_layout_with_parameter_txt("solver: continuous\n"), _solver_in_manifest("exact"), "exact",
     "ran with the continuous solver, "),
])
def test_runs_of_two_solvers_are_refused_naming_both(tmp_path, capsys, make_base, make_alt, alt_solver, named):
    base, alt = make_base(tmp_path / "base"), make_alt(tmp_path / "alt")
    assert main(["--iofiles", str(base), "--compare", str(alt), "--output", str(tmp_path / "cmp")]) == 2
    err = capsys.readouterr().err
    assert named in err and f"with the {alt_solver} solver: only runs of the same solver" in err, err
    assert err.count("\n") == 1 and not (tmp_path / "cmp").exists()
    same = _solver_in_manifest(alt_solver)(tmp_path / "same")
    assert main(["--iofiles", str(alt), "--compare", str(same), "--output", str(tmp_path / "ok")]) == 0


@pytest.mark.parametrize("labels", ["baseline", "a,b,c", "a,"])
def test_labels_are_two_names(pair, tmp_path, capsys, labels):
    argv = ["--iofiles", str(pair[0]), "--compare", str(pair[1]), "--output", str(tmp_path / "o"), "--labels", labels]
    assert main(argv) == 2
    assert "--labels" in capsys.readouterr().err
