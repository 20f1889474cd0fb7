#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on a demo test
# system of its own, so a first try never touches a real user's files.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${KORVIX_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target korvix4100tools
program="$PWD/$build/app/exe/korvix4100tools"

# Settings, data-source registry, win.ini and QA database of the demo live
# below this root (see "How the Windows environment maps onto Linux").
root="${XDG_DATA_HOME:-$HOME/.local/share}/Korvix4100Tools-demo"
export KORVIX4100_ROOT="$root"
mkdir -p "$root/config"

if "$program" demo --help >/dev/null 2>&1; then
  # The root is also the test system's home, as after `demo DIR` without a
  # root of one's own, so the README's examples read the same files.
  "$program" demo "$root" >/dev/null
  # win.ini keeps at most 49 characters of Home; reach a deep home through a
  # short private link instead of letting it be cut.
  home="$root"
  if [ ${#home} -gt 49 ]; then
    link_dir=""
    if [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -d "$XDG_RUNTIME_DIR" ] && [ -O "$XDG_RUNTIME_DIR" ]; then
      link_dir="$XDG_RUNTIME_DIR/korvix-demo"
      mkdir -p "$link_dir"
    fi
    if [ -z "$link_dir" ] || [ ${#link_dir} -gt 44 ]; then
      link_dir=$(mktemp -d /tmp/korvix.XXXXXX)
    fi
    ln -sfn "$home" "$link_dir/home"
    home="$link_dir/home"
  fi
  printf '[Korvix]\nHome=%s\n' "$home" >"$root/config/win.ini"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo.sh: no display found; on a machine without one run: xvfb-run -a ./scripts/demo.sh" >&2
  exit 1
fi
exec "$program"
