#!/usr/bin/env bash
# Fuzzes the matrix-file reader with libFuzzer for a bounded time.
#   tools/fuzz.sh [SECONDS]        (default 60)
# A crashing input is copied to tests/fuzz/regressions/, which the unit tests
# replay on every run; the script then fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
tools/install_deps.sh --fuzz
out=build-fuzz
mkdir -p "$out/corpus" "$out/artifacts"
# Its own CMake configuration: clang, the shared library instrumented for
# libFuzzer, the fuzz target and the seed-corpus writer.
cmake -S . -B "$out" -DKESTRUNE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j"$(nproc)" --target load_matrix_fuzz make_seed_corpus
"$out/tests/fuzz/make_seed_corpus" "$out/corpus"
cp tests/fuzz/regressions/* "$out/corpus/" 2>/dev/null || true
status=0
"$out/tests/fuzz/load_matrix_fuzz" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 -timeout=10 \
  -artifact_prefix="$out/artifacts/" -print_final_stats=1 "$out/corpus" 2>"$out/fuzz.log" || status=$?
tail -n 12 "$out/fuzz.log"
if [[ $status -ne 0 ]]; then
  mkdir -p tests/fuzz/regressions
  cp "$out"/artifacts/* tests/fuzz/regressions/ 2>/dev/null || true
  echo "fuzzer found a failing input; kept in tests/fuzz/regressions/" >&2
  exit 1
fi
echo "fuzzer ran ${seconds}s without a finding"
