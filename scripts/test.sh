#!/usr/bin/env bash
# Builds everything and runs every test:
#  1. the suite in a normal build (g++, RelWithDebInfo), warnings as errors;
#  2. the suite again in a clang Debug build under AddressSanitizer and
#     UndefinedBehaviorSanitizer (leak check on), which also builds the
#     libFuzzer targets; then a bounded run of each fuzz target;
#  3. the thread tests under ThreadSanitizer (a build of those alone).
# TARVEX_FUZZ_SECONDS sets each fuzz target's run (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
fuzz_seconds=${TARVEX_FUZZ_SECONDS:-30}

echo "== build and test (g++, RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer (clang, Debug)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEX_WERROR=ON \
  -DTARVEX_SANITIZE=ON -DTARVEX_FUZZ=ON -DTARVEX_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz each target for $fuzz_seconds s"
bash tests/fuzz/run.sh build-asan "$fuzz_seconds"

echo "== thread tests under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_WERROR=ON \
  -DTARVEX_TSAN=ON -DTARVEX_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target thread_tests
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads --no-tests=error
