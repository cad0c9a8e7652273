#!/usr/bin/env bash
# Fuzzes the decoder for a bounded time: run.sh BUILD_DIR SECONDS
# BUILD_DIR is a build configured with -DTARVEX_FUZZ=ON and clang++. The
# fuzzer works on a copy of the seed corpus in a temporary folder, so the
# seeds in the repository stay as they are. Exits non-zero when the target
# crashes; the crashing input is kept in BUILD_DIR/tests/fuzz/artifacts/.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
target="$build/tests/fuzz/tarvex_fuzz_decode"
if [ ! -x "$target" ]; then
  echo "$0: no $target: configure with -DTARVEX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ and build" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp "$here"/corpus/* "$work/corpus/"
artifacts="$build/tests/fuzz/artifacts"
mkdir -p "$artifacts"

# A PDU of the standard's types stays far below 4096 octets; longer inputs
# only slow the search down.
status=0
"$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$work/corpus" \
  >"$work/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 80 "$work/log"
  echo "$0: the fuzzer stopped with status $status; input in $artifacts/" >&2
  exit 1
fi
grep -E '^(Done|stat::)' "$work/log" || true
echo "$0: no crash in $seconds s"
