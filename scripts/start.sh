#!/usr/bin/env bash
# Installs what is missing for building and running, builds Tesk and starts it with the
# repository's root as the working directory (the ROM images are read from rom/ there, tesk.cfg
# is written there). The start preset builds the program alone: no tests, no benchmarks, so
# neither GoogleTest nor Google Benchmark is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset start >/dev/null
cmake --build --preset start --target tesk -j "$(nproc)"
exec ./build/start/tesk "$@"
