#!/usr/bin/env bash
# Re-records the SHA-256 digests of the committed answer sets from a build
# (tests/answers/README.md says when that is allowed).
#   tools/update_answers.sh [--build DIR] [SET...]   all sets when none is named
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
if [[ ${1:-} == --build ]]; then
  build=${2:?usage: tools/update_answers.sh [--build DIR] [SET...]}
  shift 2
fi
sets=("$@")
if ((${#sets[@]} == 0)); then
  for d in tests/answers/*/; do [[ -d $d/inputs ]] && sets+=("$(basename "$d")"); done
fi
for set in "${sets[@]}"; do
  case $set in
    k45_*) prog=kestrune45 threads="2 4" ;;
    k20_*) prog=kestrune20 threads="1 4" ;;
    *) echo "update_answers.sh: $set: not an answer set (k45_* or k20_*)" >&2; exit 2 ;;
  esac
  [[ -d tests/answers/$set/inputs ]] || { echo "update_answers.sh: no tests/answers/$set/inputs" >&2; exit 2; }
  [[ -x $build/$prog/$prog ]] || { echo "update_answers.sh: build $build/$prog/$prog first" >&2; exit 2; }
  # shellcheck disable=SC2086
  tests/answers/check_answers.sh --update "$build/$prog/$prog" "tests/answers/$set" $threads
done
git --no-pager diff --stat -- tests/answers
