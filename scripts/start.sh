#!/usr/bin/env bash
# Installs what is missing, builds Tesk and starts it with the repository's root as the working
# directory (the ROM images are read from rom/ there, tesk.cfg is written there).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tesk -j "$(nproc)"
exec ./build/release/tesk
