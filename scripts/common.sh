# shellcheck shell=bash
# Helpers shared by scripts/test.sh and scripts/demo.sh; source it, do not run it.
# Needs bash. Sets ZOLVAN_ROOT to the top of the source tree.

ZOLVAN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages that every build of the tree needs. Qt Test and the Qt 6
# CMake packages come with qtbase5-dev and qt6-base-dev; make is only a
# recommendation of cmake, so --no-install-recommends would leave it out.
# shellcheck disable=SC2034 # read by the scripts that source this file
ZOLVAN_BUILD_PACKAGES=(
    cmake make g++ pkg-config
    qtbase5-dev qt6-base-dev libgl-dev
    tcl8.6-dev tk8.6-dev
    xvfb xauth fonts-dejavu-core
)

# What the test command needs beyond the build: clang with libFuzzer for
# the fuzz targets, valgrind for the memcheck run, Tcl's Thread package for
# the tests of worker threads, Doxygen for the API reference, Qt's
# lupdate (Qt 5's and Qt 6's, with their CMake packages) for the
# translation template, and MinGW-w64's compiler with X11's headers (which
# Tk's want) for the compile for Windows.
# shellcheck disable=SC2034 # read by scripts/test.sh
ZOLVAN_CHECK_PACKAGES=(
    clang-14 libclang-rt-14-dev valgrind
    g++-mingw-w64-x86-64-posix libx11-dev
    tcl-thread
    doxygen
    qttools5-dev-tools qttools5-dev qt6-l10n-tools qt6-tools-dev
)

zolvan_log() {
    printf '==> %s\n' "$*"
}

zolvan_die() {
    printf 'error: %s\n' "$*" >&2
    exit 1
}

zolvan_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        zolvan_die "need root or sudo to run: $*"
    fi
}

# zolvan_install_packages <package...>: installs those not yet installed.
zolvan_install_packages() {
    local missing=() package
    for package in "$@"; do
        if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]; then
            missing+=("$package")
        fi
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    zolvan_log "installing ${missing[*]}"
    zolvan_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    zolvan_as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# zolvan_configure <build dir> [cmake arguments...]: configures once; later
# runs reuse the cache and let the build re-run cmake when a list changed.
zolvan_configure() {
    local dir="$1"
    shift
    if [ -f "$dir/CMakeCache.txt" ]; then
        return 0
    fi
    cmake -S "$ZOLVAN_ROOT" -B "$dir" "$@"
}

zolvan_build() {
    cmake --build "$1" -j"${ZOLVAN_JOBS:-$(nproc)}"
}

ZOLVAN_XVFB_PID=
ZOLVAN_XVFB_DIR=

# Starts a private Xvfb on the first free display from :90 on, with its own
# authorization cookie, and exports DISPLAY and XAUTHORITY once the server
# accepts connections. Call zolvan_stop_xvfb when done (an EXIT trap).
zolvan_start_xvfb() {
    local number cookie waited
    ZOLVAN_XVFB_DIR="$(mktemp -d "${TMPDIR:-/tmp}/zolvan-xvfb.XXXXXX")"
    cookie="$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
    for number in $(seq 90 189); do
        if [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; then
            continue
        fi
        : >"$ZOLVAN_XVFB_DIR/auth"
        xauth -q -f "$ZOLVAN_XVFB_DIR/auth" add ":$number" . "$cookie"
        : >"$ZOLVAN_XVFB_DIR/ready"
        # -displayfd makes Xvfb write the display number once it listens;
        # until then a client could race the server and fail to connect.
        Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp \
            -auth "$ZOLVAN_XVFB_DIR/auth" -displayfd 3 \
            3>"$ZOLVAN_XVFB_DIR/ready" >"$ZOLVAN_XVFB_DIR/log" 2>&1 &
        ZOLVAN_XVFB_PID=$!
        waited=0
        while [ ! -s "$ZOLVAN_XVFB_DIR/ready" ] && kill -0 "$ZOLVAN_XVFB_PID" 2>/dev/null \
            && [ "$waited" -lt 100 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        if [ -s "$ZOLVAN_XVFB_DIR/ready" ]; then
            export DISPLAY=":$number"
            export XAUTHORITY="$ZOLVAN_XVFB_DIR/auth"
            zolvan_log "Xvfb running on $DISPLAY"
            return 0
        fi
        # Another server took the number between the check and the start.
        kill "$ZOLVAN_XVFB_PID" 2>/dev/null
        wait "$ZOLVAN_XVFB_PID" 2>/dev/null
        ZOLVAN_XVFB_PID=
    done
    cat "$ZOLVAN_XVFB_DIR/log" >&2
    zolvan_die "could not start Xvfb"
}

zolvan_stop_xvfb() {
    if [ -n "$ZOLVAN_XVFB_PID" ]; then
        kill "$ZOLVAN_XVFB_PID" 2>/dev/null
        wait "$ZOLVAN_XVFB_PID" 2>/dev/null
        ZOLVAN_XVFB_PID=
    fi
    if [ -n "$ZOLVAN_XVFB_DIR" ]; then
        rm -rf "$ZOLVAN_XVFB_DIR"
        ZOLVAN_XVFB_DIR=
    fi
}

# Starts Xvfb when there is no display to use, and stops it on exit, also
# when the calling script fails or is interrupted.
zolvan_ensure_display() {
    trap zolvan_stop_xvfb EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    if [ -z "${DISPLAY:-}" ]; then
        zolvan_start_xvfb
    fi
}
