"""The report's moments: kestrune.moments by five-year age group and
permanent-income tercile, the one definition the estimator and the sweeps use."""
from __future__ import annotations

import pandas as pd

from .._kestrune import moment_wealth_name
from ..moments import moments as moment_table
from .run import Run

def wealth_column(program: str) -> str:
    """The suffix of the report's wealth moments (``medianAssets`` or ``medianCashOnHand``)."""
    return moment_wealth_name(program)


def moments(run: Run) -> pd.DataFrame:
    """The moments table of the run (see :func:`kestrune.moments`, terciles).
    ValueError when nobody in the sample is simulated: such a run has no cell."""
    table = moment_table(run.source, income_groups=3)
    if table.empty:
        raise ValueError(f"{run.name}: nobody in the sample is simulated (every period-0 status in mssim2 "
                         "is 0 or 3): the run has no moments")
    return table
