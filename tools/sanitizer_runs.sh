#!/usr/bin/env bash
# One small end-to-end run of each program from a build directory (a
# sanitizer build in CI). Fails on a non-zero exit or any sanitizer report.
set -euo pipefail
build=${1:?usage: tools/sanitizer_runs.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for prog in kestrune45 kestrune20; do
  mkdir -p "$work/$prog/iofiles" "$work/$prog/output"
  case $prog in
    kestrune45) "$build/kestrune45/kestrune45-demo-inputs" --sample 40 "$work/$prog/iofiles" ;;
    kestrune20) "$build/kestrune20/kestrune20-demo-inputs" --people 40 "$work/$prog/iofiles" ;;
  esac
  echo "-- $prog under sanitizers"
  if ! "$build/$prog/$prog" --iofiles "$work/$prog/iofiles" --output "$work/$prog/output" \
      >"$work/$prog.out" 2>"$work/$prog.err"; then
    cat "$work/$prog.err" >&2
    echo "$prog failed under sanitizers" >&2
    exit 1
  fi
  if grep -qE 'runtime error|AddressSanitizer|LeakSanitizer' "$work/$prog.err"; then
    cat "$work/$prog.err" >&2
    exit 1
  fi
  tail -n 2 "$work/$prog.out"
done
