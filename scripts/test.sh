#!/usr/bin/env bash
# Builds and runs every test of the tree: with Qt 5, with Qt 6, and with Qt 5
# under AddressSanitizer and UndefinedBehaviorSanitizer. Build directories
# under build/ are reused, so a second run only rebuilds what changed.
# Exits non-zero when any stage fails; all stages run either way.
set -uo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ZOLVAN_ROOT" || exit 1

STAGE_RESULTS=()
FAILED_STAGES=0
TESTS_PASSED=0
TESTS_FAILED=0

# ctest_suite <build dir> <log>: runs the suite and adds its counts.
ctest_suite() {
    local dir="$1" log="$2" status summary total failed
    ctest --test-dir "$dir" --output-on-failure -j2 2>&1 | tee "$log"
    status=${PIPESTATUS[0]}
    summary="$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)"
    if [ -n "$summary" ]; then
        failed="$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<<"$summary")"
        total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")"
        TESTS_PASSED=$((TESTS_PASSED + total - failed))
        TESTS_FAILED=$((TESTS_FAILED + failed))
    elif [ "$status" -eq 0 ]; then
        # ctest exits 0 when it finds no test at all; that is a failure here.
        status=1
    fi
    return "$status"
}

# build_and_test <build dir> [cmake arguments...]
build_and_test() {
    local dir="$1"
    shift
    zolvan_configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DZOLVAN_BUILD_TESTS=ON "$@" &&
        zolvan_build "$dir" &&
        ctest_suite "$dir" "$dir/ctest.log"
}

stage_qt5() {
    build_and_test build/qt5
}

stage_qt6() {
    build_and_test build/qt6 -DZOLVAN_QT_MAJOR_VERSION=6
}

stage_asan() {
    # Leak checking is off: Qt's and Tk's own allocations (fontconfig, Xlib,
    # Tk's per-process caches) are never freed at exit and would drown any
    # report of ours. Memory errors and undefined behaviour still stop a test.
    ASAN_OPTIONS=detect_leaks=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        build_and_test build/asan -DZOLVAN_SANITIZE=ON
}

# run_stage <name> <function>: runs one stage and records its outcome.
run_stage() {
    local name="$1" function="$2"
    zolvan_log "stage $name"
    if "$function"; then
        STAGE_RESULTS+=("$name: passed")
    else
        STAGE_RESULTS+=("$name: FAILED")
        FAILED_STAGES=$((FAILED_STAGES + 1))
    fi
}

zolvan_install_packages "${ZOLVAN_BUILD_PACKAGES[@]}" || exit 1
zolvan_ensure_display

run_stage qt5 stage_qt5
run_stage qt6 stage_qt6
run_stage asan stage_asan

zolvan_log "summary"
printf '    %s\n' "${STAGE_RESULTS[@]}"
echo "test.sh: $TESTS_PASSED passed, $TESTS_FAILED failed"
[ "$FAILED_STAGES" -eq 0 ]
