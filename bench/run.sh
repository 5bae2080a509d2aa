#!/usr/bin/env bash
# Builds the benchmark program in Release (build/bench) and runs every
# measurement side by side, round after round, then prints the table. The
# event-loop rows compare the console with tclsh and wish running the same
# bench/eventscripts.tcl.
#
#   ROUNDS=5                  rounds of every measurement
#   SIZES="1000 10000 100000" line counts of the output scripts
#   PROGRAM_LINES=1000000     lines of the program typed at the prompt
#   MILLION_LINES=1000000     lines of `puts` against the counting channel,
#                             and the process's memory holding them
#   LONG_LINE=10000000        characters of the one long line written
#   TKCON_FULL_ROUNDS=1       rounds in which tkcon also runs the largest size
#                             (it takes minutes there; the other sizes run
#                             every round)
#   EXEC_LINES=1000000        lines of `exec seq 1 N >@stdout`
#   GAP_DELAYS="20 37 38 39 40 41 60"
#                             ms after a first `after` script began that a
#                             second, 700 ms long, comes due; the host's 10 ms
#                             timer's largest gap while it runs is measured
#   BENCH_BUILD_DIR=build/bench
#
# Starts its own Xvfb when DISPLAY is unset. Installs tkcon (Debian package)
# when it is missing; without it the tkcon rows are left out.
set -uo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
cd "$ZOLVAN_ROOT" || exit 1

ROUNDS="${ROUNDS:-5}"
SIZES="${SIZES:-1000 10000 100000}"
TKCON_FULL_ROUNDS="${TKCON_FULL_ROUNDS:-1}"
BUILD_DIR="${BENCH_BUILD_DIR:-build/bench}"

zolvan_install_packages "${ZOLVAN_BUILD_PACKAGES[@]}" || exit 1
TKCON_NOTE=
zolvan_install_packages tkcon || TKCON_NOTE="tkcon could not be installed: its rows are left out"

zolvan_configure "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DZOLVAN_BUILD_BENCHMARKS=ON \
    -DZOLVAN_BUILD_TESTS=OFF -DZOLVAN_BUILD_EXAMPLES=OFF || exit 1
cmake --build "$BUILD_DIR" -j"${ZOLVAN_JOBS:-$(nproc)}" --target zolvanbench || exit 1
BENCH="$BUILD_DIR/bench/zolvanbench"

zolvan_ensure_display
if [ -z "$TKCON_NOTE" ] && ! echo 'package require tkcon; exit' | wish >/dev/null 2>&1; then
    TKCON_NOTE="tkcon does not load: its rows are left out"
fi
WORK="$(mktemp -d "${TMPDIR:-/tmp}/zolvan-bench.XXXXXX")"
trap 'rm -rf "$WORK"; zolvan_stop_xvfb' EXIT
RESULTS="$WORK/results"
: >"$RESULTS"
LARGEST="$(tr ' ' '\n' <<<"$SIZES" | sort -n | tail -n 1)"

# record <round> <measurement> <command...>: runs one measurement in a
# process of its own and files its "key value" lines under the measurement.
record() {
    local round="$1" name="$2" output
    shift 2
    if ! output="$("$@" 2>"$WORK/stderr")"; then
        echo "warning: $name failed in round $round:" >&2
        cat "$WORK/stderr" >&2
        return 0
    fi
    while read -r key value; do
        [ -n "$key" ] && echo "$round $name $key $value" >>"$RESULTS"
    done <<<"$output"
}

# through_file <program> <driver> <script file> [arguments...]: runs a Tcl
# driver with its stdout (to DRIVER_STDOUT if set) and stderr to /dev/null
# and prints its result file.
through_file() {
    local program="$1" driver="$2" script="$3"
    shift 3
    rm -f "$WORK/result"
    "$program" "$driver" "$script" "$WORK/result" "$@" >"${DRIVER_STDOUT:-/dev/null}" 2>/dev/null || return 1
    cat "$WORK/result"
}

EXEC_LINES="${EXEC_LINES:-1000000}"
echo "exec seq 1 $EXEC_LINES >@stdout" >"$WORK/exec.tcl"

# A program printing that many lines, typed at the console's prompt and run
# by tclsh's `exec` with stdout on a file.
PROGRAM_LINES="${PROGRAM_LINES:-1000000}"
echo "exec seq $PROGRAM_LINES >@stdout" >"$WORK/program.tcl"

GAP_DELAYS="${GAP_DELAYS:-20 37 38 39 40 41 60}"
MILLION_LINES="${MILLION_LINES:-1000000}"
LONG_LINE="${LONG_LINE:-10000000}"

for round in $(seq 1 "$ROUNDS"); do
    zolvan_log "round $round of $ROUNDS"
    for kind in plain mixed; do
        for n in $SIZES; do
            script="$WORK/$kind-$n.tcl"
            "$BENCH" script "$kind" "$n" >"$script"
            record "$round" "limit-$kind-$n" "$BENCH" limit "$kind" "$n"
            record "$round" "tclsh-$kind-$n" through_file tclsh bench/tclshdriver.tcl "$script"
            record "$round" "console-$kind-$n" "$BENCH" console "$kind" "$n"
            if [ "$kind" = plain ]; then
                # The bare widget paints as often as the console did in this round.
                per_paint="$(awk -v r="$round" -v m="console-plain-$n" -v n="$n" '
                    $1 == r && $2 == m && $3 == "paints" { paints = $4 }
                    END { print (paints > 0 ? int(n / paints) + 1 : n) }' "$RESULTS")"
                record "$round" "bare-$n" "$BENCH" bare 0 "$(cat "$script")" "$per_paint"
            fi
            if [ -z "$TKCON_NOTE" ] && { [ "$n" != "$LARGEST" ] || [ "$round" -le "$TKCON_FULL_ROUNDS" ]; }; then
                record "$round" "tkcon-$kind-$n" through_file wish bench/tkcondriver.tcl "$script" "$n"
            fi
        done
        record "$round" "memory-$kind" "$BENCH" memory "$kind" 100000
    done
    record "$round" million-limit "$BENCH" limit plain "$MILLION_LINES"
    record "$round" million-console "$BENCH" console plain "$MILLION_LINES"
    record "$round" million-memory "$BENCH" memory plain "$MILLION_LINES"
    record "$round" longline "$BENCH" longline "$LONG_LINE"
    record "$round" growth "$BENCH" growth
    record "$round" bare-growth-empty "$BENCH" bare 0 "$("$BENCH" script plain 1000)"
    record "$round" bare-growth-full "$BENCH" bare 100000 "$("$BENCH" script plain 1000)"
    record "$round" bare-puts "$BENCH" bare 100000
    record "$round" find "$BENCH" find 1000000
    record "$round" prompt "$BENCH" prompt
    record "$round" exec-console "$BENCH" exec "$EXEC_LINES"
    DRIVER_STDOUT="$WORK/stdout" record "$round" exec-tclsh through_file tclsh bench/tclshdriver.tcl "$WORK/exec.tcl"
    for kind in loop incr sleep program child safe-child; do
        record "$round" "stop-$kind" "$BENCH" stop "$kind"
    done
    for form in typed exec; do
        record "$round" "program-$form" "$BENCH" program "$form" "$PROGRAM_LINES"
    done
    DRIVER_STDOUT="$WORK/stdout" record "$round" program-tclsh through_file tclsh bench/tclshdriver.tcl "$WORK/program.tcl"
    record "$round" startup-tcl "$BENCH" startup-tcl
    record "$round" host "$BENCH" host
    record "$round" post "$BENCH" post
    record "$round" startup-console "$BENCH" startup-console
    for delay in $GAP_DELAYS; do
        record "$round" "gaps-$delay" "$BENCH" gaps "$delay"
    done
    record "$round" idle-bare "$BENCH" idle-bare 3
    for consoles in 0 1 2 3; do
        record "$round" "idle-$consoles" "$BENCH" idle "$consoles" 3
    done
    for measurement in afterLatency afterZero repack; do
        record "$round" "events-$measurement-console" "$BENCH" events "$measurement" bench/eventscripts.tcl
    done
    record "$round" events-afterLatency-tclsh through_file tclsh bench/eventdriver.tcl bench/eventscripts.tcl afterLatency
    for measurement in afterZero repack; do
        record "$round" "events-$measurement-wish" through_file wish bench/eventdriver.tcl bench/eventscripts.tcl "$measurement"
    done
done

echo
echo "zolvanTcl benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs," \
    "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1), $("$BENCH" versions)"
[ -n "$TKCON_NOTE" ] && echo "$TKCON_NOTE"
tclsh bench/summarize.tcl "$RESULTS"
