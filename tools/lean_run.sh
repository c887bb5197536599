#!/usr/bin/env bash
# A lean run and its report from a work directory whose iofiles/ holds an
# input set (as kestrune-inputs make writes it):
#   tools/lean_run.sh WORK [THREADS]
# runs the program the inputs belong to without the decision-rule text files,
# writing WORK/output/, the panels into WORK/iofiles/, and the report into
# WORK/report/.
set -euo pipefail
work=${1:?usage: tools/lean_run.sh WORK [THREADS]}
threads=${2:-0}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
if [[ -f $work/iofiles/mu_mean.fmt ]]; then prog=kestrune45; else prog=kestrune20; fi
exe=$build/$prog/$prog
lean=()
"$exe" --help | grep -q -- '--rule-text' && lean=(--rule-text=no)
mkdir -p "$work/output"
"$exe" --iofiles "$work/iofiles" --output "$work/output" --threads "$threads" "${lean[@]}"
"$build/tools/kestrune-report" --iofiles "$work/iofiles" --output "$work/report"
