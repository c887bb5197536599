#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
#   tools/install_deps.sh          build and test tools
#   tools/install_deps.sh --fuzz   also clang and its sanitizer/fuzzer runtime
set -euo pipefail

packages=(cmake gcc g++ make libgtest-dev libcli11-dev libhdf5-dev  # libhdf5-dev: kestrune-export
          libtomlplusplus-dev libopenmpi-dev openmpi-bin  # kestrune-batch, KESTRUNE_MPI
          python3 python3-numpy python3-pandas python3-matplotlib python3-pytest
          pybind11-dev python3-dev  # the Python package kestrune (python/)
          python3-setuptools python3-wheel python3-venv  # pip install of the package into a virtual environment
          libnlopt-cxx-dev libsqlite3-dev  # kestrune-estimate: the optimisers and the evaluation log
          jupyter-nbconvert python3-ipykernel)  # the example notebook, executed by the tests
[[ "${1:-}" == "--fuzz" ]] && packages+=(clang libclang-rt-dev libomp-dev)  # the sanitizer, fuzzer and OpenMP runtimes of the default clang

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "installing: ${missing[*]}" >&2
if [[ $(id -u) -eq 0 ]]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
elif command -v sudo >/dev/null; then
  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "please install these Debian packages: ${missing[*]}" >&2
  exit 1
fi
