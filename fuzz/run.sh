#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time, starting from the committed seeds in
# fuzz/corpus/<target>, and fails on any crash, hang, leak or sanitizer report.
#
#   bash fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]
#
# BUILD_DIR is a build of the fuzz preset (cmake --preset fuzz && cmake --build --preset fuzz).
# New inputs found on the way go to a scratch directory, so the committed corpus stays as it is;
# an input that fails is kept as BUILD_DIR/fuzz/artifacts/<target>-crash-... (or -timeout-,
# -leak-, -oom-) and can be replayed by passing it to the target.
set -euo pipefail

build=${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]}
seconds=${2:-30}
build=$(cd "$build" && pwd) # the targets change their working directory
here=$(cd "$(dirname "$0")" && pwd)
targets=(settings_fuzz text_image_fuzz binary_image_fuzz prompt_fuzz typein_fuzz command_line_fuzz
         uri_list_fuzz snapshot_fuzz symbols_fuzz dap_fuzz tape_fuzz)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"

# UBSan reports would otherwise be printed and the run would go on.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0

failed=()
for target in "${targets[@]}"; do
  binary="$build/fuzz/$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz: $binary is missing" >&2
    failed+=("$target")
    continue
  fi
  mkdir -p "$scratch/$target"
  log="$scratch/$target.log"
  printf 'fuzz: %s for %s s ... ' "$target" "$seconds"
  if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -artifact_prefix="$artifacts/$target-" -print_final_stats=1 \
      "$scratch/$target" "$here/corpus/$target" >"$log" 2>&1; then
    echo "ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs)"
  else
    echo "FAILED"
    tail -n 60 "$log" >&2
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
