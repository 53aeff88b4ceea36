#!/usr/bin/env bash
# Installs the packages Quorvex needs to build, test and run, when any is missing.
# Idempotent: a machine that has them all is left alone and nothing is downloaded.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-serialport-dev libxlsxwriter-dev zlib1g-dev libgif-dev libmodbus-dev
  fonts-dejavu-core xvfb xauth socat ccache poppler-utils unzip
  dbus-daemon at-spi2-core
  clang libclang-rt-14-dev lld
  libssl-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
