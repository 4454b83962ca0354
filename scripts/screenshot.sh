#!/usr/bin/env bash
# Regenerates docs/screenshot.png, the README's picture of the window: builds Tesk and the
# end-to-end harness, runs a short session at the monitor under a private Xvfb and saves the
# window as a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --test
cmake --preset default >/dev/null
cmake --build --preset default --target tesk tesk_screenshot -j "$(nproc)"
./build/default/tests/e2e/tesk_screenshot docs/screenshot.png
echo "wrote docs/screenshot.png"
