#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need.
# Only missing packages are installed; nothing happens when all are present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev
  pxlib-dev libsqlite3-dev libxlsxwriter-dev libsecret-1-dev libssl-dev mdbtools-dev unzip
  python3 python3-openpyxl python3-numpy python3-scipy libreoffice-calc-nogui
  googletest libgtest-dev libgmock-dev libbenchmark-dev poppler-utils
  xvfb xauth dbus dbus-x11 gnome-keyring libglib2.0-bin
  help2man desktop-file-utils appstream man-db lintian
  fonts-liberation2 fonts-crosextra-carlito
  libglib2.0-dev libsecret-tools samba gvfs-backends gvfs-fuse fuse3 libboost-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
