#!/usr/bin/env bash
# Fuzzes every target for a bounded time: run.sh BUILD_DIR SECONDS
# BUILD_DIR is a build configured with -DTARVEX_FUZZ=ON and clang++; each
# tarvex_fuzz_NAME in it runs for SECONDS on a copy of its seeds in
# corpus/NAME/, so the seeds in the repository stay as they are. Exits
# non-zero when a target crashes; the crashing input is kept in
# BUILD_DIR/tests/fuzz/artifacts/NAME-*.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
shopt -s nullglob
targets=("$build"/tests/fuzz/tarvex_fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "$0: no fuzz target in $build/tests/fuzz: configure with -DTARVEX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ and build" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
artifacts="$build/tests/fuzz/artifacts"
mkdir -p "$artifacts"

for target in "${targets[@]}"; do
  name=${target##*/tarvex_fuzz_}
  mkdir "$work/$name"
  cp "$here/corpus/$name"/* "$work/$name/" 2>/dev/null || true
  # The PDUs and texts of SMPP stay far below 4096 octets; longer inputs
  # only slow the search down.
  status=0
  "$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$work/$name" \
    >"$work/$name.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 80 "$work/$name.log"
    echo "$0: $name stopped with status $status; input in $artifacts/" >&2
    exit 1
  fi
  grep -E '^(Done|stat::)' "$work/$name.log" || true
  echo "$0: $name: no crash in $seconds s"
done
