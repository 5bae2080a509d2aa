#!/usr/bin/env bash
# Runs each fuzz target for a bounded time from its seed corpus.
#   fuzz/run.sh <build dir> [seconds per target, default 60] [target...]
# The build dir holds a build of fuzz/ (see fuzz/CMakeLists.txt). New inputs
# go to <build dir>/corpus/<target>, crashes to <build dir>/crashes/; the
# committed seeds are only read. Tk needs a display: without DISPLAY an
# Xvfb of its own is started. Exits non-zero when a target finds a fault.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/common.sh
source "$here/../scripts/common.sh"

[ $# -ge 1 ] || zolvan_die "usage: fuzz/run.sh <build dir> [seconds per target] [target...]"
build="$(cd "$1" && pwd)" || exit 1
seconds="${2:-60}"
shift $(($# >= 2 ? 2 : 1))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_output_channels fuzz_console_commands fuzz_run_script fuzz_completion fuzz_prompt_colours)

zolvan_ensure_display
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# Leaks are left to the valgrind run: Qt and Tk keep what they allocate once.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=0
mkdir -p "$build/crashes"
for target in "${targets[@]}"; do
    [ -x "$build/$target" ] || zolvan_die "$build/$target is not built"
    mkdir -p "$build/corpus/$target"
    zolvan_log "$target for ${seconds}s"
    log="$build/$target.log"
    if "$build/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$build/crashes/$target-" \
        "$build/corpus/$target" "$here/corpus/$target" >"$log" 2>&1; then
        grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added)' "$log" | sed 's/^/    /'
    else
        failed=1
        tail -n 60 "$log"
        echo "$target: FAILED (log: $log)"
    fi
done
exit "$failed"
