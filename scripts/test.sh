#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${KORVIX_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -LE stations
# Station shares and passwords: Samba servers on loopback, gvfs and a Secret
# Service in a D-Bus session of their own.
./scripts/test-stations.sh "$build"
# The Debian package: lintian, then the unpacked executable (nothing installed).
./scripts/check-package.sh "$build"
# The Paradox reader under AddressSanitizer on damaged files, then the
# parsers of outside input fuzzed for a bounded time.
if [ -x scripts/test-asan.sh ]; then ./scripts/test-asan.sh; fi
