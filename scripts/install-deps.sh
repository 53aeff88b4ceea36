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
  locales
)

# The C library's German and French locales: the tests write every file under them, as a German
# or French desktop runs the program, and compare the bytes with those written under C.
LOCALES=(de_DE.UTF-8 fr_FR.UTF-8)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# "de_DE.UTF-8" is listed by `locale -a` as "de_DE.utf8".
missing_locales=()
for l in "${LOCALES[@]}"; do
  listed="${l%.UTF-8}.utf8"
  if ! locale -a 2>/dev/null | grep -qx "$listed"; then
    missing_locales+=("$l")
  fi
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_locales[@]} -gt 0 ]; then
  echo "Generating locales: ${missing_locales[*]}"
  for l in "${missing_locales[@]}"; do
    # Uncomment the locale's line in /etc/locale.gen, or add it when the file lacks one.
    if grep -q "^# *$l UTF-8\$" /etc/locale.gen 2>/dev/null; then
      $SUDO sed -i "s/^# *$l UTF-8\$/$l UTF-8/" /etc/locale.gen
    elif ! grep -q "^$l UTF-8\$" /etc/locale.gen 2>/dev/null; then
      echo "$l UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
  done
  $SUDO locale-gen
fi
