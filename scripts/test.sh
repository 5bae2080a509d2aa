#!/usr/bin/env bash
# Builds and runs every test of the tree: with Qt 5, with Qt 6, and with Qt 5
# under AddressSanitizer and UndefinedBehaviorSanitizer; then installs the
# Qt 5 and Qt 6 builds side by side and builds hosts against the installed
# packages; builds the API reference and the translation templates; builds
# the fuzz targets with clang and runs each briefly; runs the Tcl console
# tests under valgrind. First it checks the include forms that the layers'
# include paths cannot stop, and compiles the library for 64-bit Windows.
# Build directories under build/ are reused, so a second run only rebuilds
# what changed. Exits non-zero when any stage fails; all stages run either
# way. Stages named as arguments (scripts/test.sh windows qt5) run alone,
# in the order given.
set -uo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ZOLVAN_ROOT" || exit 1

STAGE_RESULTS=()
FAILED_STAGES=0
TESTS_PASSED=0
TESTS_FAILED=0

# ctest_suite <preset> <log>: runs the suite of the preset's build and adds
# its counts.
ctest_suite() {
    local preset="$1" log="$2" status summary total failed
    ctest --preset "$preset" 2>&1 | tee "$log"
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

# build_and_test <preset>: configures, builds and tests with the configure,
# build and test presets of CMakePresets.json of that name; a configured
# build directory keeps its cache.
build_and_test() {
    local preset="$1"
    mkdir -p build
    cmake --preset "$preset" >"build/configure-$preset.log" ||
        { cat "build/configure-$preset.log"; return 1; }
    cmake --build --preset "$preset" -j"${ZOLVAN_JOBS:-$(nproc)}" &&
        ctest_suite "$preset" "build/ctest-$preset.log"
}

stage_qt5() {
    build_and_test linux-qt5
}

stage_qt6() {
    build_and_test linux-qt6
}

# The preset's tests run with leak checking off: Qt's and Tk's own
# allocations (fontconfig, Xlib, Tk's per-process caches) are never freed at
# exit and would drown any report of ours. Memory errors and undefined
# behaviour still stop a test.
stage_asan() {
    build_and_test linux-asan
}

# A host of the installed library in three lines, built through pkg-config.
write_pkgconfig_consumer() {
    cat >"$1" <<'EOF'
#include <zolvantcl/interpreter/itclinterpreter.h>
#include <zolvantcl/tclconsole/tclconsolefactory.h>

#include <memory>

int main(int, char **argv)
{
    Zolvan::Tcl::Console::TclConsolefactory factory(argv[0]);
    std::unique_ptr<Zolvan::Tcl::Interpreter::ITclInterpreter> interpreter(factory.createInterpreter());
    return interpreter->getHelpCommand() == QStringLiteral("help") ? 0 : 1;
}
EOF
}

# check_installed_layout <prefix> <Qt major>
check_installed_layout() {
    local prefix="$1" qt="$2" internal
    [ -n "$(find "$prefix" -name "libzolvanTcl$qt.so.*" -print -quit)" ] ||
        { echo "no versioned libzolvanTcl$qt.so under $prefix" >&2; return 1; }
    [ -f "$prefix/include/zolvanTcl$qt/zolvantcl/zolvantcl_export.h" ] ||
        { echo "no export header under $prefix/include/zolvanTcl$qt" >&2; return 1; }
    [ -f "$prefix/include/zolvanTcl$qt/zolvantcl/host/interp.h" ] ||
        { echo "no typed host API under $prefix/include/zolvanTcl$qt" >&2; return 1; }
    [ -f "$prefix/share/doc/zolvanTcl$qt/html/index.html" ] ||
        { echo "no API reference under $prefix/share/doc/zolvanTcl$qt" >&2; return 1; }
    internal="$(find "$prefix/include" -name '*_p.h' -o -name consoleprompt.h \
        -o -name consolelineedit.h -o -name consoleoutputdecoder.h -o -name safepoint.h)"
    [ -z "$internal" ] || { echo "internal headers installed: $internal" >&2; return 1; }
    # The test hooks live in the tests' static build of the library only.
    if nm -DC --defined-only "$(find "$prefix" -name "libzolvanTcl$qt.so.*" -print -quit)" | grep -E 'widgetsOf|promptFormats'; then
        echo "the installed library exports the test hooks" >&2
        return 1
    fi
}

# build_against_prefix <prefix> <Qt major> <work dir>: the demo host as a
# project of its own, found through the CMake package, and a small program
# through pkg-config, which is then run.
build_against_prefix() {
    local prefix="$1" qt="$2" work="$3" pcfile flags
    { cmake -S examples -B "$work/demo-qt$qt" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_PREFIX_PATH="$prefix" -DZOLVAN_QT_MAJOR_VERSION="$qt" &&
        zolvan_build "$work/demo-qt$qt" &&
        [ -x "$work/demo-qt$qt/zolvantcl-demo" ]; } || return 1

    pcfile="$(find "$prefix" -name "zolvantcl$qt.pc" -print -quit)"
    [ -n "$pcfile" ] || { echo "no zolvantcl$qt.pc under $prefix" >&2; return 1; }
    write_pkgconfig_consumer "$work/consumer.cpp"
    # Qt is built with -reduce-relocations and wants position-independent
    # code, which its pkg-config files do not ask for.
    flags="$(PKG_CONFIG_PATH="$(dirname "$pcfile")" pkg-config --cflags --libs "zolvantcl$qt")" &&
        # shellcheck disable=SC2086 # pkg-config's output is a list of words
        c++ -std=c++17 -fPIC -o "$work/consumer-qt$qt" "$work/consumer.cpp" $flags &&
        LD_LIBRARY_PATH="$(dirname "$(dirname "$pcfile")")" "$work/consumer-qt$qt"
}

# check_debian_packages <build dir> <Qt major> <work dir>: cpack's .deb files
# hold the library and the headers in the right package.
check_debian_packages() {
    local build="$1" qt="$2" work="$3" runtime dev
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb-qt$qt" >"$work/cpack-qt$qt.log" ||
        { cat "$work/cpack-qt$qt.log"; return 1; }
    runtime="$(find "$work/deb-qt$qt" -maxdepth 1 -name "libzolvantcl$qt-[0-9]*.deb" -print -quit)"
    dev="$(find "$work/deb-qt$qt" -maxdepth 1 -name "libzolvantcl$qt-dev_*.deb" -print -quit)"
    { [ -n "$runtime" ] && [ -n "$dev" ]; } ||
        { echo "cpack made no runtime and dev packages" >&2; return 1; }
    # grep reads to the end (no -q): with pipefail, dpkg-deb killed by a
    # closed pipe would fail the check.
    { dpkg-deb -c "$runtime" | grep "libzolvanTcl$qt\.so\.[0-9]" >/dev/null &&
        dpkg-deb -f "$runtime" Depends | grep libtk8.6 >/dev/null &&
        dpkg-deb -c "$dev" | grep "include/zolvanTcl$qt/zolvantcl/tclconsole/tclconsole.h" >/dev/null &&
        dpkg-deb -c "$dev" | grep "cmake/ZolvanTcl$qt/ZolvanTcl${qt}Config.cmake" >/dev/null &&
        dpkg-deb -c "$dev" | grep "share/doc/zolvanTcl$qt/html/index.html" >/dev/null; } ||
        { echo "the .deb files lack the library, its dependencies, its headers or its API reference" >&2; return 1; }
}

stage_package() {
    local work prefix qt status=0
    work="$(mktemp -d "${TMPDIR:-/tmp}/zolvan-package.XXXXXX")"
    prefix="$work/prefix"
    # One prefix for both: the two builds must install side by side.
    for qt in 5 6; do
        cmake --install "build/qt$qt" --prefix "$prefix" >"$work/install-qt$qt.log" ||
            { cat "$work/install-qt$qt.log"; status=1; }
    done
    for qt in 5 6; do
        [ "$status" -eq 0 ] || break
        { check_installed_layout "$prefix" "$qt" &&
            build_against_prefix "$prefix" "$qt" "$work" &&
            check_debian_packages "build/qt$qt" "$qt" "$work"; } || status=1
    done
    rm -rf "$work"
    return "$status"
}

# The API reference of the Qt 5 build, in which any Doxygen warning (an
# undocumented public name among them) is an error, and the translation
# template of each build, which must hold the console's texts.
stage_docs() {
    local qt template status=0
    cmake --build build/qt5 --target zolvantcl_docs ||
        { cat build/qt5/docs/api/warnings.log 2>/dev/null; status=1; }
    for qt in 5 6; do
        template="build/qt$qt/translations/zolvantcl.ts"
        { cmake --build "build/qt$qt" --target zolvantcl_ts &&
            grep -q '<name>Zolvan::Tcl::Console::TclConsole</name>' "$template" &&
            grep -q '<source>Run Script</source>' "$template"; } ||
            { echo "the Qt $qt build wrote no translation template with the console's texts" >&2; status=1; }
    done
    return "$status"
}

# The fuzz targets of fuzz/, built with clang and run a few seconds each from
# their seed corpora, so that they keep building and keep passing.
stage_fuzz() {
    local dir=build/fuzz
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S fuzz -B "$dir" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo || return 1
    fi
    zolvan_build "$dir" && fuzz/run.sh "$dir" "${ZOLVAN_FUZZ_SECONDS:-5}"
}

# The Tcl console tests of the Qt 5 build once under valgrind's memcheck.
# Qt's, fontconfig's, Xlib's and Tk's own allocations that live as long as
# the process are suppressed (tests/valgrind.supp); any other error or
# definite leak fails the stage.
# Beyond the console's own tests, those where memory changes hands in ways
# the address sanitizer does not see: a console deleted by its own command,
# in its dialogs, completion and handlers (returning through Qt's own code);
# events, worker threads and child interpreters; programs writing into the
# console's files or run at the prompt; the typed host API's commands,
# exposed objects, posts from other threads and signals' receivers. A child
# that Tcl forks and that fails to start a program is not checked: it leaves
# by _exit, with the threads it did not inherit holding their memory.
VALGRIND_PROGRAMS=(
    tclconsole/tst_tclconsole
    tclconsole/tst_tclconsolelifetime
    tclconsole/tst_tclconsoleguards
    tclconsole/tst_tclconsoleevents
    tclconsole/tst_tclconsoleidle
    tclconsole/tst_tclconsoleoutput
    tclconsole/tst_tclconsolechildren
    tclconsole/tst_tclconsoleexec
    tclconsole/tst_tclconsoleprograms
    host/tst_hostinterp
    host/tst_hostobject
    host/tst_hostposter
    host/tst_hostsignals
)
stage_valgrind() {
    local program status=0
    for program in "${VALGRIND_PROGRAMS[@]/#/build/qt5/tests/}"; do
        [ -x "$program" ] || { echo "$program is not built" >&2; return 1; }
        QT_QPA_PLATFORM=offscreen valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --child-silent-after-fork=yes \
            --errors-for-leak-kinds=definite --show-leak-kinds=definite --num-callers=30 \
            --suppressions=tests/valgrind.supp "$program" || status=1
    done
    return "$status"
}

# Every source of the library compiled for 64-bit Windows by MinGW-w64, as
# the Windows build picks them (CMake configured for Windows by
# cmake/toolchains/mingw-w64-x86_64.cmake): the _win files in, the _unix
# files out, _WIN32, UNICODE and the export macro's dllexport. Only the
# layers' objects are built; nothing is linked. Qt's headers are the same
# for every platform and Debian's Qt 5 serves; so do Debian's Tcl and Tk,
# with X11's headers for tk.h (Tk on Windows ships stubs of its own). They
# come in as system headers, so -Werror holds the project's code only.
stage_windows() {
    local dir=build/windows multiarch source object status=0
    multiarch="$(gcc -print-multiarch)" || return 1
    # X11's headers alone: /usr/include itself would put glibc's before
    # MinGW's own.
    mkdir -p "$dir/x11" && ln -sfn /usr/include/X11 "$dir/x11/X11" || return 1
    # -Wno-dev: Qt's imported targets have no Windows import libraries,
    # which only a link would need.
    zolvan_configure "$dir" -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$ZOLVAN_ROOT/cmake/toolchains/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        -DZOLVAN_BUILD_TESTS=OFF -DZOLVAN_BUILD_EXAMPLES=OFF -DZOLVAN_INSTALL=OFF \
        -DQt5_DIR="/usr/lib/$multiarch/cmake/Qt5" \
        -DTCL_INCLUDE_PATH=/usr/include/tcl8.6 -DTCL_LIBRARY="/usr/lib/$multiarch/libtcl8.6.so" \
        -DTK_INCLUDE_PATH="/usr/include/tcl8.6;$ZOLVAN_ROOT/$dir/x11" -DTK_LIBRARY="/usr/lib/$multiarch/libtk8.6.so" &&
        cmake --build "$dir" --target zolvanTcl_objects -j"${ZOLVAN_JOBS:-$(nproc)}" || return 1
    # Each source of src/ but the POSIX ones has its object, the POSIX ones none.
    while IFS= read -r source; do
        object="$(find "$dir/src/CMakeFiles" -path "*/${source#src/}.obj" -print -quit)"
        case "$source" in
        *_unix.cpp) [ -z "$object" ] || { echo "$source is compiled for Windows" >&2; status=1; } ;;
        *) [ -n "$object" ] || { echo "$source is not compiled for Windows" >&2; status=1; } ;;
        esac
    done < <(find src -name '*.cpp' | sort)
    return "$status"
}

# The build gives each folder of src/ only the include path and the links of
# its layer (cmake/ZolvanTclLayers.cmake); these include forms pass a path
# by: a path relative to the file, or absolute; Tcl's and Tk's headers through
# a directory of the compiler's own search path (<tcl/tcl.h>, <tcl8.6/tk.h>);
# a Qt module's header through Qt's include root (<QtWidgets/QWidget>), which
# every module's include path holds. Each use found is listed.
stage_layers() {
    local status=0
    if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](\.\.?/|/|[A-Za-z]:)' src; then
        echo "an include relative to the file or absolute passes the layers' include paths" >&2
        status=1
    fi
    if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](tcl|tk)(8(\.[0-9]+)?)?/' src; then
        echo "Tcl's and Tk's headers are included as <tcl.h> and <tk.h>" >&2
        status=1
    fi
    if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]Qt[A-Za-z]+/' src; then
        echo "Qt's headers are included by class (<QWidget>), not through Qt's include root" >&2
        status=1
    fi
    # Where a system keeps tcl.h beside the other system headers, no path stops it.
    if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](tcl|tk)\.h[">]' src/console src/dialogs; then
        echo "the generic console and the dialogs include no Tcl" >&2
        status=1
    fi
    return "$status"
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

ALL_STAGES=(layers windows qt5 qt6 asan package docs fuzz valgrind)
STAGES=("$@")
[ "${#STAGES[@]}" -gt 0 ] || STAGES=("${ALL_STAGES[@]}")
for stage in "${STAGES[@]}"; do
    [[ " ${ALL_STAGES[*]} " == *" $stage "* ]] ||
        zolvan_die "no stage '$stage'; the stages: ${ALL_STAGES[*]}"
done

zolvan_install_packages "${ZOLVAN_BUILD_PACKAGES[@]}" "${ZOLVAN_CHECK_PACKAGES[@]}" || exit 1
zolvan_ensure_display

for stage in "${STAGES[@]}"; do
    run_stage "$stage" "stage_$stage"
done

zolvan_log "summary"
printf '    %s\n' "${STAGE_RESULTS[@]}"
echo "test.sh: $TESTS_PASSED passed, $TESTS_FAILED failed"
[ "$FAILED_STAGES" -eq 0 ]
