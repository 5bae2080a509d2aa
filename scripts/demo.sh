#!/usr/bin/env bash
# Builds the library and the demo host application and starts the demo.
# With a display the demo opens its window; arguments are passed on to it.
# Without one it runs the showcase script on a private Xvfb and saves a
# screenshot of the window.
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$ZOLVAN_ROOT"

BUILD_DIR=build/demo
DEMO="$BUILD_DIR/examples/zolvantcl-demo"
SCREENSHOT="$ZOLVAN_ROOT/$BUILD_DIR/zolvantcl-demo.png"

zolvan_install_packages "${ZOLVAN_BUILD_PACKAGES[@]}"
zolvan_configure "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZOLVAN_BUILD_TESTS=OFF -DZOLVAN_BUILD_EXAMPLES=ON
zolvan_build "$BUILD_DIR"

[ -x "$DEMO" ] || zolvan_die "$DEMO was not built"

if [ -n "${DISPLAY:-}" ]; then
    exec "$DEMO" "$@"
fi

zolvan_ensure_display
rm -f "$SCREENSHOT"
"$DEMO" --script "$ZOLVAN_ROOT/examples/showcase.tcl" --screenshot "$SCREENSHOT" "$@"
[ -f "$SCREENSHOT" ] || zolvan_die "the demo exited without writing $SCREENSHOT"
zolvan_log "no display: the demo ran examples/showcase.tcl; screenshot saved to $SCREENSHOT"
