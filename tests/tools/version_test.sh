#!/usr/bin/env bash
# Every executable answers --version with its name and the build's version,
# "<name> <release> (git <description>)", on standard output and with status
# 0; the description is the checkout's (`git describe`), and the Python
# package's kestrune.__version__ is the same text.
#   version_test.sh SOURCE_DIR RELEASE PYTHONPATH_OR_- NAME=EXE...
set -euo pipefail
src=$1 release=$2 pythonpath=$3
shift 3
fail() { echo "FAIL: $*" >&2; exit 1; }

# The description must name the checkout's commit or, when commits were made
# after the build, one of its ancestors (a file edited after the build makes
# the checkout dirty without changing what was built).
in_git=0
git -C "$src" rev-parse --git-dir >/dev/null 2>&1 && in_git=1
describes_checkout() {
  local commit=${1%-dirty}
  ((in_git)) || { [[ $commit == unknown ]]; return; }
  git -C "$src" rev-parse -q --verify "$commit^{commit}" >/dev/null &&
    git -C "$src" merge-base --is-ancestor "$commit" HEAD
}

versions=()
for pair in "$@"; do
  name=${pair%%=*} exe=${pair#*=}
  out=$("$exe" --version) || fail "$name --version: exit status $?"
  [[ $out =~ ^$name\ ([0-9.]+)\ \(git\ ([^\)]+)\)$ ]] || fail "$name --version printed '$out'"
  [[ ${BASH_REMATCH[1]} == "$release" ]] || fail "$name: release ${BASH_REMATCH[1]}, expected $release"
  got_git=${BASH_REMATCH[2]}
  describes_checkout "$got_git" || fail "$name: git $got_git is not the checkout's commit ($(git -C "$src" describe --always --tags 2>/dev/null || echo unknown)) nor an ancestor"
  versions+=("${out#"$name "}")
done
for v in "${versions[@]}"; do [[ $v == "${versions[0]}" ]] || fail "versions differ: '$v' and '${versions[0]}'"; done

if [[ $pythonpath != - ]]; then
  py=$(PYTHONPATH=$pythonpath PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c 'import kestrune; print(kestrune.__version__)')
  [[ $py == "${versions[0]}" ]] || fail "kestrune.__version__ is '$py', the executables say '${versions[0]}'"
fi
echo "${#versions[@]} executables: ${versions[0]}"
