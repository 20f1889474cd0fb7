#!/usr/bin/env bash
# Builds the Debian package from a configured build folder, checks it with
# lintian (no errors, no missing hardening), unpacks it into a temporary folder and runs the
# unpacked executable. Nothing is installed on the machine.
# Usage: scripts/check-package.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${KORVIX_BUILD_DIR:-build}}
rm -f "$build"/korvix4100tools_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/korvix4100tools_*.deb)
lintian --fail-on error "$deb"
# Info-level tags lintian does not fail on by itself: the build must carry
# Debian's hardening flags (the top CMakeLists.txt's KORVIX_HARDENING).
hardening=$(lintian -I --tags hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-relro "$deb" || true)
if [ -n "$hardening" ]; then
  printf '%s\n' "$hardening" >&2
  echo "check-package: the executable lacks Debian's hardening flags" >&2
  exit 1
fi
unpacked=$(mktemp -d "${TMPDIR:-/tmp}/kx-deb-XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
QT_QPA_PLATFORM=offscreen "$unpacked/usr/bin/korvix4100tools" --version
# Its modules load from the package: the commands (a command's help), and
# the windows (without a display the window says so and ends with 2).
"$unpacked/usr/bin/korvix4100tools" --help >/dev/null
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE XDG_RUNTIME_DIR="$unpacked" \
    "$unpacked/usr/bin/korvix4100tools" 2>/dev/null || status=$?
if [ "$status" -ne 2 ]; then
  echo "check-package: the window's module did not load from the package (status $status)" >&2
  exit 1
fi
# The modules loaded on first use load from the package too: a workbook's
# save (the workbooks) and a rewrite (the hashes), on the demo; a password
# (the secrets), whose Secret Service may well be out of reach here; and an
# Access import (of a file that is none, refused by mdbtools).
export KORVIX4100_ROOT="$unpacked/root"
tool="$unpacked/usr/bin/korvix4100tools"
"$tool" demo "$unpacked/demo" >/dev/null
"$tool" testplan --program ATX650-A01 --save "$unpacked/plan.xlsx" >/dev/null
"$tool" adjust-load --program ATX650-A01 --old 1 --new 2 >/dev/null
"$tool" stations add 192.0.2.7 --label S >/dev/null
secrets=$(echo password | "$tool" stations set-password 192.0.2.7 --password-stdin 2>&1 || true)
secrets="$secrets$("$tool" import-qadata "$unpacked/plan.xlsx" </dev/null 2>&1 || true)"
if echo "$secrets" | grep -q "cannot load"; then
  printf '%s\n' "$secrets" >&2
  echo "check-package: a module loaded on first use did not load from the package" >&2
  exit 1
fi
echo "package OK: $deb"
