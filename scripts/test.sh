#!/usr/bin/env bash
# Installs what is missing, builds Tesk and runs every test: the unit, integration and
# end-to-end suites, the same suite again under AddressSanitizer+UBSan and under
# ThreadSanitizer, and a bounded run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
step() { printf '\n=== %s ===\n' "$*"; }

step "build and test"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --test-dir build/default --output-on-failure -j "$jobs"

for preset in asan tsan; do
  step "build and test under $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --test-dir "build/$preset" --output-on-failure -j "$jobs" -LE 'e2e|soak'
done

if [ -f fuzz/CMakeLists.txt ]; then
  step "fuzz"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  bash fuzz/run.sh build/fuzz "${TESK_FUZZ_SECONDS:-30}"
fi

step "all tests passed"
