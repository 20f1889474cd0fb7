#!/usr/bin/env bash
# Fuzzes the parsers of what comes from outside (the Cpk text file, ini
# files, share paths, .mdb files, Paradox tables) with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, each for a bounded time
# (KORVIX_FUZZ_SECONDS, 25 by default), in a clang build of its own
# (build-fuzz). Fails on any sanitizer report, crash, hang or broken check,
# leaving the input that caused it under <build>/fuzz-artifacts/ and printing
# how to run it again. Arguments, if any, name the targets to run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KORVIX_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${KORVIX_FUZZ_SECONDS:-25}
fixtures=tests/fixtures

# target, then its seeds (files, or folders whose files are seeds).
targets=(
  "fuzz_cpk_text_file $fixtures/fuzz/cpk_text_file"
  "fuzz_ini_file $fixtures/fuzz/ini_file"
  "fuzz_share_path $fixtures/fuzz/share_path"
  "fuzz_access_file $fixtures/QAData-sample.mdb $fixtures/fuzz/access_file"
  "fuzz_paradox_table $fixtures/paradox/STORE.DB $fixtures/paradox/bcd.db $fixtures/paradox/date4.db $fixtures/paradox/SERVER.DB $fixtures/paradox/CONTACTS.DB"
)

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIX_BUILD_TESTS=OFF -DKORVIX_BUILD_BENCH=OFF \
  -DKORVIX_HARDENING=OFF -DKORVIX_BUILD_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
if [ $# -gt 0 ]; then
  chosen=()
  for t in "${targets[@]}"; do
    for n in "$@"; do [ "${t%% *}" = "$n" ] && chosen+=("$t"); done
  done
  if [ ${#chosen[@]} -ne $# ]; then
    echo "unknown fuzz target among: $* (known: $(for t in "${targets[@]}"; do printf '%s ' "${t%% *}"; done))" >&2
    exit 2
  fi
  targets=("${chosen[@]}")
fi
names=()
for t in "${targets[@]}"; do names+=("${t%% *}"); done
cmake --build "$build" --target "${names[@]}" -j"$(nproc)"

# The targets' scratch files and QA database stay in the build folder.
rm -rf "$build/fuzz-tmp"
mkdir -p "$build/fuzz-tmp"
TMPDIR=$(cd "$build/fuzz-tmp" && pwd)
export TMPDIR
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
failed=()
for t in "${targets[@]}"; do
  read -r name seeds <<<"$t"
  corpus="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name"
  log="$build/fuzz-logs/$name.log"
  rm -rf "$corpus" "$artifacts"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  for s in $seeds; do
    if [ -d "$s" ]; then cp -r "$s"/. "$corpus"/; elif [ -e "$s" ]; then cp "$s" "$corpus"/; fi
  done
  echo "fuzzing $name for ${seconds}s ($(ls "$corpus" | wc -l) seeds)"
  # -timeout: one input taking a minute is a hang, however loaded the machine.
  if "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=60 -seed=1 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/  /" || true
    continue
  fi
  failed+=("$name")
  echo "FAILED: $name (log: $log)"
  tail -n 80 "$log"
  for a in "$artifacts"/*; do
    [ -e "$a" ] || continue
    echo "input that failed: $a ($(stat -c %s "$a") bytes); run again with: $build/tests/fuzz/$name $a"
    head -c 256 "$a" | od -A x -t x1z
  done
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
