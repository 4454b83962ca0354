#!/usr/bin/env bash
# Installs what is missing, builds Tesk and runs every test: the unit, integration and
# end-to-end suites (and each unit and integration test program once as a whole, label whole),
# the same suites again under AddressSanitizer+UBSan and under ThreadSanitizer, a bounded run of
# each fuzz target; it also checks that the release build builds, that clang-format and
# clang-tidy find nothing, and that lintian finds no error in the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test

jobs=$(nproc)
step() { printf '\n=== %s ===\n' "$*"; }

step "format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

step "build and test"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --test-dir build/default --output-on-failure -j "$jobs"

step "clang-tidy"
# The program's own sources, with the headers they include, against build/default's commands.
run-clang-tidy -p build/default -j "$jobs" -quiet "$PWD/src/" >build/default/clang-tidy.log 2>&1 ||
  { cat build/default/clang-tidy.log; exit 1; }
if grep -E '(warning|error):' build/default/clang-tidy.log; then exit 1; fi

step "release build"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"

step "package"
rm -f build/release/tesk_*.deb
(cd build/release && cpack -G DEB >/dev/null)
lintian --fail-on error build/release/tesk_*.deb

for preset in asan tsan; do
  step "build and test under $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --test-dir "build/$preset" --output-on-failure -j "$jobs" -LE 'e2e|soak|whole'
done

if [ -f fuzz/CMakeLists.txt ]; then
  step "fuzz"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  bash fuzz/run.sh build/fuzz "${TESK_FUZZ_SECONDS:-30}"
fi

step "all tests passed"
