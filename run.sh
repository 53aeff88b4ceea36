#!/usr/bin/env bash
# Installs what is missing, builds and starts Quorvex. With no instrument attached (no USB or ACM
# serial device), the instrument simulator is started on a pseudo-terminal beside the program,
# offered in the port chooser as "COM 1", and stopped when the program exits.
#   QUORVEX_NO_SIM=1   never start the simulator
#   QUORVEX_SIM_ARGS   arguments for the simulator (default: instruments at 1, 3 and 5)
set -euo pipefail
cd "$(dirname "$0")"
root="$PWD"

. scripts/build-env.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_TESTS=OFF -DQUORVEX_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build build --target quorvex quorvex-sim quorvex_data

sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT INT TERM

instrument_attached() {
  compgen -G "/dev/ttyUSB*" >/dev/null || compgen -G "/dev/ttyACM*" >/dev/null
}

if [ -z "${QUORVEX_NO_SIM:-}" ] && ! instrument_attached; then
  sim_out=$(mktemp)
  # shellcheck disable=SC2086
  build/bin/quorvex-sim ${QUORVEX_SIM_ARGS:-} >"$sim_out" &
  sim_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$sim_out" ] && break
    sleep 0.05
  done
  sim_path=$(head -n 1 "$sim_out")
  rm -f "$sim_out"
  if [ -z "$sim_path" ]; then
    echo "The simulator did not start." >&2
    exit 1
  fi
  echo "No instrument attached: simulated instruments on $sim_path (port COM 1)."
  echo "In Quorvex, View > Sensor Window (or F5) connects and scans them; click an instrument in"
  echo "the tree to see its state, then Start (or Single) for live readings."
  # Demo settings of their own, so a user's real settings are never touched.
  export XDG_CONFIG_HOME="$root/build/demo-config"
  mkdir -p "$XDG_CONFIG_HOME/Quorvex"
  ini="$XDG_CONFIG_HOME/Quorvex/Quorvex.ini"
  if [ -f "$ini" ] && grep -q '^\[COM\]' "$ini"; then
    sed -i "/^\[COM\]/,/^\[/{s|^Device1=.*|Device1=$sim_path|}" "$ini"
    grep -q '^Device1=' "$ini" || sed -i "s|^\[COM\]|[COM]\nDevice1=$sim_path|" "$ini"
  else
    printf '[COM]\nDevice1=%s\n' "$sim_path" >>"$ini"
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under a virtual X server." >&2
  xvfb-run -a build/bin/quorvex "$@"
else
  build/bin/quorvex "$@"
fi
