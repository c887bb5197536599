#!/usr/bin/env bash
# A sweep of kestrune20 over the grid beta x rhoHC (2 x 2) on a tiny sample,
# rhoHC = 1.5 refused by the program: the two refused points keep their rows
# with status and message and the sweep goes on; each good point's inputs
# are exactly what kestrune-inputs make writes from the TOML with the two
# values changed, and its moments in moments.csv equal, value for value,
# those of that single lean run (kestrune.moments of its directory).
#   sweep_runs.sh BUILD
set -euo pipefail
build=$(cd "${1:?usage: sweep_runs.sh BUILD}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export PYTHONPATH=$build/python PYTHONDONTWRITEBYTECODE=1

"$build/kestrune20/kestrune20-demo-inputs" --people 60 --periods 4 "$work/in" >/dev/null
"$build/tools/kestrune-inputs" describe "$work/in" >"$work/base.toml"
cat >"$work/runs.toml" <<'TOML'
[sweep]
program = "kestrune20"
inputs = "base.toml"
output = "sweep"
[[sweep.parameter]]
name = "beta"
values = [0.95, 0.97]
[[sweep.parameter]]
name = "rhoHC"
values = [0.9, 1.5]
TOML

status=0
"$build/batch/kestrune-batch" "$work/runs.toml" --threads 2 >"$work/table" || status=$?
[[ $status -eq 1 ]] || fail "sweep exit status $status, expected 1 (two points fail)"
grep -qx '4 runs: 2 succeeded, 2 failed' "$work/table" || fail "summary: $(tail -1 "$work/table")"
for f in moments.csv points.csv moments.svg manifest.json; do [[ -f $work/sweep/$f ]] || fail "sweep/$f missing"; done

# The good points against single lean runs made from the TOML by kestrune-inputs.
for point in "1 0.95" "3 0.97"; do
  read -r k beta <<<"$point"
  dir=$work/single$k
  sed -E "s/^beta = [^#]*/beta = $beta /; s/^rhoHC = [^#]*/rhoHC = 0.9 /" "$work/base.toml" >"$work/single$k.toml"
  "$build/tools/kestrune-inputs" make "$work/single$k.toml" "$dir/iofiles"
  mkdir -p "$dir/output"
  for f in "$dir"/iofiles/*.fmt; do
    cmp -s "$f" "$work/sweep/run00$k/iofiles/${f##*/}" || fail "point $k: ${f##*/} differs from kestrune-inputs make's"
  done
  "$build/kestrune20/kestrune20" --iofiles "$dir/iofiles" --output "$dir/output" --rule-text=no --threads 2 >/dev/null
done

/usr/bin/python3 - "$work" <<'PY' || fail "moments.csv against the single runs"
import json, sys, xml.etree.ElementTree as ET
import pandas as pd
import kestrune
work = sys.argv[1]
m = pd.read_csv(f"{work}/sweep/moments.csv", float_precision="round_trip", keep_default_na=False, na_values=[""])
assert list(m.columns[:3]) == ["run", "beta", "rhoHC"], list(m.columns)
assert list(m.columns[-2:]) == ["status", "message"]
for run, beta in ((1, 0.95), (3, 0.97)):
    rows = m[m["run"] == run].reset_index(drop=True)
    assert (rows["beta"] == beta).all() and (rows["rhoHC"] == 0.9).all() and (rows["status"] == 0).all()
    single = kestrune.moments(f"{work}/single{run}/iofiles")
    assert len(rows) == len(single), (len(rows), len(single))
    for column in single.columns:
        got, want = rows[column], single[column]
        if column == "ageGroup":
            assert (got.astype(str) == want.astype(str)).all(), column
        else:
            assert ((got == want) | (got.isna() & want.isna())).all(), (column, got.tolist(), want.tolist())
for run in (2, 4):
    rows = m[m["run"] == run]
    assert len(rows) == 1 and rows["status"].iloc[0] == 2 and rows["rhoHC"].iloc[0] == 1.5
    assert "rhoHC" in rows["message"].iloc[0] and rows["ageGroup"].isna().all(), rows.to_dict("records")
points = pd.read_csv(f"{work}/sweep/points.csv", keep_default_na=False)
assert points["directory"].tolist() == ["run001", "run002", "run003", "run004"]
assert points["status"].tolist() == [0, 2, 0, 2]
assert points["solver"].tolist() == ["exact"] * 4  # the sweep gives no --solver
manifest = json.load(open(f"{work}/sweep/manifest.json"))
assert manifest["exit_status"] == 1 and [p["exit_status"] for p in manifest["points"]] == [0, 2, 0, 2]
assert [p["values"] for p in manifest["parameters"]] == [[0.95, 0.97], [0.9, 1.5]]
point = json.load(open(f"{work}/sweep/run003/output/manifest.json"))
assert point["sweep_point"] == {"run": 3, "beta": 0.97, "rhoHC": 0.9}, point["sweep_point"]
svg = ET.parse(f"{work}/sweep/moments.svg").getroot()
lines = svg.findall(".//{http://www.w3.org/2000/svg}polyline")
assert len(lines) == 7 * 3, len(lines)  # a line per family and tercile
PY
# A point again from its manifest: kestrune-inputs describe of its input
# directory, made anew, gives the files the manifest's digests name.
"$build/tools/kestrune-inputs" describe --relative-to "$work" "$work/sweep/run003/iofiles" >"$work/again.toml"
"$build/tools/kestrune-inputs" make "$work/again.toml" "$work/again/iofiles"
/usr/bin/python3 -c 'import json, sys
for d in json.load(open(sys.argv[1]))["inputs"]: print(d["sha256"] + "  " + d["file"])' \
  "$work/sweep/run003/output/manifest.json" >"$work/again.sums"
[[ $(wc -l <"$work/again.sums") -eq $(ls "$work/again/iofiles" | wc -l) ]] || fail "manifest lists other inputs"
(cd "$work/again/iofiles" && sha256sum --quiet -c "$work/again.sums") || fail "inputs made again differ from the manifest"

echo "sweep of 4 points: 2 kept as failed, 2 with the moments of single lean runs"
