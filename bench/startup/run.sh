#!/usr/bin/env bash
# Start-up to the first window painted, KavimRel against a bare Qt program, in one run.
# Usage: bench/startup/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
BUILD_DIR="${1:-build}"
RUNS="${2:-15}"
cmake --build "$BUILD_DIR" --target bench_startup bench_startup_bare >/dev/null 2>&1
HOME_DIR="$(mktemp -d)"
trap 'rm -rf "$HOME_DIR"' EXIT
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" ISC_USER="${ISC_USER:-SYSDBA}"
"$BUILD_DIR/bench/startup/bench_startup" prepare "$HOME_DIR"
"$BUILD_DIR/bench/startup/bench_startup" run "$HOME_DIR" 18 # one check that it paints
echo "== KavimRel start-up (report 18) against a bare Qt program showing one empty window"
farm-bench -n "$RUNS" --warmup 2 --vs "$BUILD_DIR/bench/startup/bench_startup_bare" \
  -- "$BUILD_DIR/bench/startup/bench_startup" run "$HOME_DIR" 18
echo "== the same against a bare Qt program that first attaches the database and reads one row"
farm-bench -n "$RUNS" --warmup 2 --vs "$BUILD_DIR/bench/startup/bench_startup_bare $HOME_DIR/PLANTA.FDB" \
  -- "$BUILD_DIR/bench/startup/bench_startup" run "$HOME_DIR" 18
