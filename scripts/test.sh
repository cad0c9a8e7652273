#!/usr/bin/env bash
# Builds everything and runs every test: the suite in a normal build, a
# bounded fuzz run of the decoder (clang, libFuzzer with ASan and UBSan), and
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
# TARVEX_FUZZ_SECONDS sets the length of the fuzz run (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

jobs=$(nproc)
echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== fuzz the decoder for ${TARVEX_FUZZ_SECONDS:-60} s"
cmake -S . -B build-fuzz -G Ninja -DTARVEX_FUZZ=ON -DTARVEX_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "$jobs"
bash tests/fuzz/run.sh build-fuzz "${TARVEX_FUZZ_SECONDS:-60}"

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEX_SANITIZE=ON -DTARVEX_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
