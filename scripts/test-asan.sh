#!/usr/bin/env bash
# Builds the Paradox reader and its mutation test with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan) and runs it: damaged tables must end
# in data or a ParadoxError, never in a memory fault.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KORVIX_ASAN_BUILD_DIR:-build-asan}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIX_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target tsdb_paradox_mutation_tests -j"$(nproc)"
# pxlib (uninstrumented, used only to generate seed tables) leaks on its own.
supp="$build/lsan-suppressions.txt"
printf 'leak:libpx.so\n' >"$supp"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/$supp:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
KORVIX_MUTATIONS=${KORVIX_MUTATIONS:-1000} "$build/tests/tsdb/tsdb_paradox_mutation_tests"
# The parsers of outside input under libFuzzer, each for a bounded time.
./scripts/test-fuzz.sh
