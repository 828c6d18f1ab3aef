#!/usr/bin/env bash
# ./build.sh run [database-file]   install, build and start the program
# ./build.sh test                  install, build and run every test
# ./build.sh check                 install, build with the address and undefined-behaviour
#                                  sanitizers (in build-check) and run every test
# ./build.sh bench                 install, build and run the benchmarks
# QUOVADREL_WERROR=ON ./build.sh ...  treats compiler warnings as errors
set -euo pipefail
cd "$(dirname "$0")"
ROOT="$(pwd)"
cmd="${1:-run}"
shift || true

"$ROOT/scripts/install-deps.sh"

BUILD="$ROOT/build"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

configure() {
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUOVADREL_WERROR="${QUOVADREL_WERROR:-OFF}" "$@" >/dev/null
}

case "$cmd" in
  run)
    configure
    cmake --build "$BUILD" -j "$JOBS" --target quovadrel
    exec "$BUILD/app/quovadrel" "$@"
    ;;
  test)
    configure
    cmake --build "$BUILD" -j "$JOBS"
    cd "$BUILD"
    exec ctest --output-on-failure -j "$JOBS"
    ;;
  check)
    BUILD="$ROOT/build-check"
    configure -DQUOVADREL_SANITIZE=ON
    cmake --build "$BUILD" -j "$JOBS"
    cd "$BUILD"
    exec ctest --output-on-failure -j "$JOBS"
    ;;
  bench)
    configure -DQUOVADREL_BENCH=ON
    cmake --build "$BUILD" -j "$JOBS" --target qv_bench qv_bench_grids qv_bench_expressions qv_bench_glossaries qv_bench_ftp qv_bench_office qv_bench_transfer qv_bench_news qv_bench_mgs
    "$BUILD/bench/qv_bench" "$@"
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD/bench/qv_bench_grids"
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD/bench/qv_bench_expressions"
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD/bench/qv_bench_glossaries"
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD/bench/qv_bench_mgs"
    "$BUILD/bench/qv_bench_ftp"
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD/bench/qv_bench_office"
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD/bench/qv_bench_transfer"
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$BUILD/bench/qv_bench_news"
    ;;
  *)
    echo "usage: $0 run [database-file] | test | check | bench" >&2
    exit 2
    ;;
esac
