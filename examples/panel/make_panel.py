#!/usr/bin/env python3
"""A synthetic survey panel from a known kestrune45 parameter set.

Draws a sample of 3,000 people with the demo generator (its built-in
parameters, those of examples/kestrune45/kestrune45.toml, are the truth; its
own seed, so the people differ from the bundled set the estimation
simulates), runs kestrune45 on it with the estimator's solver (continuous)
and writes what a survey would have recorded of it: one row a person and
wave, waves two years apart (ages at periods 0, 2, 4, 6 and 8), the first
wave at which a person is dead recorded once (an exit interview) and no row
after, survey weights, and consumption missing in about one living row in
six. The data are synthetic: no person
in them exists.

    PYTHONPATH=build/python python3 examples/panel/make_panel.py build examples/panel/panel.csv
"""

from __future__ import annotations

import argparse
import pathlib
import subprocess
import tempfile

import numpy as np
import pandas as pd

import kestrune

PEOPLE = 3000
SAMPLE_SEED = 101      # the demo generator's seed of the panel's people
SURVEY_SEED = 2027     # the weights and the missing consumption
WAVE_PERIODS = (0, 2, 4, 6, 8)
SOLVER = "continuous"  # the estimator's solver: data and model from the same one


def survey_panel(frame: pd.DataFrame) -> pd.DataFrame:
    """The waves a survey records of a run's tidy table (kestrune.panel_frame)."""
    rng = np.random.default_rng(SURVEY_SEED)
    t = frame.reset_index()
    t = t[t["sex"].notna() & t["period"].isin(WAVE_PERIODS)].copy()
    t["alive"] = (t["status"] != 0).astype(int)
    # Keep each person's rows up to the first wave at which they are dead.
    dead_before = t.groupby("id")["alive"].transform(lambda a: (1 - a).cumsum().shift(fill_value=0))
    t = t[dead_before == 0]
    people = t["id"].unique()
    weight = pd.Series(np.round(rng.lognormal(np.log(2500), 0.4, len(people))), index=people)
    living = t["alive"] == 1
    floor = (t["transfersim"].fillna(0) > 0) | (t["Medicaidsim"].fillna(0) > 0)
    cons = t["conssim"].where(living & (rng.uniform(size=len(t)) >= 1 / 6))
    return pd.DataFrame({
        "hhidpn": 100000 + t["id"],
        "age": t["age"].astype(int),
        "alive": t["alive"],
        "female": t["sex"].astype(int),
        "pi_rank": t["permanentIncome"],
        "health": t["health"].where(living),  # the program's health state, as its sample files code it
        "assets": t["asstsim"].where(living),
        "oop": t["oopmedexsim"].where(living),
        "totmed": t["totmedexsim"].where(living),
        "cons": cons,
        "medicaid": floor.astype(int).where(living),
        "wgt": weight.loc[t["id"]].to_numpy(),
    })


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", type=pathlib.Path, help="the build directory (its kestrune45-demo-inputs)")
    parser.add_argument("out", type=pathlib.Path, help="the CSV file to write")
    parser.add_argument("--threads", type=int, default=4)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([str(args.build / "kestrune45" / "kestrune45-demo-inputs"), "--people", str(PEOPLE),
                        "--seed", str(SAMPLE_SEED), tmp], check=True, stdout=subprocess.DEVNULL)
        results = kestrune.run("kestrune45", tmp, threads=args.threads, solver=SOLVER)
    panel = survey_panel(kestrune.panel_frame(results))
    panel.to_csv(args.out, index=False)
    print(f"{args.out}: {panel['hhidpn'].nunique()} people, {len(panel)} person-waves")


if __name__ == "__main__":
    main()
