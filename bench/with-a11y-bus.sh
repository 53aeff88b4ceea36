#!/usr/bin/env bash
# Runs a command as on a desktop where a screen reader listens: on a virtual X display, with an
# accessibility bus on a private session bus and Qt's accessibility bridge switched on, so that
# the program describes every change of its windows and sends it on the bus.
#   bench/with-a11y-bus.sh build-bench/bench/bench_ProgressWindows [arguments]
set -euo pipefail
launcher=/usr/libexec/at-spi-bus-launcher
if [ ! -x "$launcher" ] || ! command -v dbus-run-session >/dev/null || ! command -v xvfb-run >/dev/null; then
  echo "with-a11y-bus.sh: needs at-spi2-core, dbus-daemon and xvfb (scripts/install-deps.sh)" >&2
  exit 1
fi
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- bash -c '
  "$0" --launch-immediately & bus=$!
  sleep 1
  rc=0
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 xvfb-run -a "$@" || rc=$?
  kill "$bus" 2>/dev/null || true
  exit "$rc"' "$launcher" "$@"
