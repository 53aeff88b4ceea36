#!/usr/bin/env bash
# Installs what is missing, builds and starts Quorvex. With no instrument attached (no USB or ACM
# serial device), the instrument simulator is started on a pseudo-terminal beside the program,
# offered in the port chooser as "COM 1", and stopped when the program exits.
#   QUORVEX_NO_SIM=1   never start the simulator
#   QUORVEX_SIM_ARGS   arguments for the simulator (default: instruments at 1, 3 and 5)
#   QUORVEX_SIM_MODEM  how the simulated telephone modem answers a dial (default connect:5; see
#                      quorvex-sim --modem): it is offered as "COM 2" and dialled through the
#                      connection "Simulated site"
set -euo pipefail
cd "$(dirname "$0")"
root="$PWD"

. scripts/build-env.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_TESTS=OFF -DQUORVEX_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build build --target quorvex quorvex-sim quorvex_data

sim_pid=""
lead_dir=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  if [ -n "$lead_dir" ]; then
    rm -rf "$lead_dir"
  fi
}
trap cleanup EXIT INT TERM

instrument_attached() {
  compgen -G "/dev/ttyUSB*" >/dev/null || compgen -G "/dev/ttyACM*" >/dev/null
}

if [ -z "${QUORVEX_NO_SIM:-}" ] && ! instrument_attached; then
  sim_out=$(mktemp)
  # The simulator's commands that move the lead come through a named pipe, held open here so
  # that neither end waits for the other.
  lead_dir=$(mktemp -d)
  lead="$lead_dir/lead"
  mkfifo "$lead"
  exec 3<>"$lead"
  # shellcheck disable=SC2086
  build/bin/quorvex-sim ${QUORVEX_SIM_ARGS:-} --modem "${QUORVEX_SIM_MODEM:-connect:5}" >"$sim_out" <&3 &
  sim_pid=$!
  for _ in $(seq 1 100); do
    [ "$(wc -l <"$sim_out")" -ge 2 ] && break
    sleep 0.05
  done
  sim_path=$(head -n 1 "$sim_out")
  modem_path=$(sed -n 2p "$sim_out")
  rm -f "$sim_out"
  if [ -z "$sim_path" ]; then
    echo "The simulator did not start." >&2
    exit 1
  fi
  echo "No instrument attached: simulated instruments on $sim_path (port COM 1)."
  echo "In Quorvex, View > Sensor Window (or F5) connects and scans them; click an instrument in"
  echo "the tree to see its state, then Start (or Single) for live readings."
  echo "To move the lead to another instrument while the port stays open, from another terminal:"
  echo "  echo 'move 3 12' >$lead    (a KP44 answers at 3; 'back 3' brings the one before back)"
  # Demo settings of their own, so a user's real settings are never touched.
  export XDG_CONFIG_HOME="$root/build/demo-config"
  mkdir -p "$XDG_CONFIG_HOME/Quorvex"
  ini="$XDG_CONFIG_HOME/Quorvex/Quorvex.ini"
  # set_com KEY VALUE [keep]: the key of the [COM] group (kept when it exists and keep is given).
  set_com() {
    if [ -f "$ini" ] && grep -q '^\[COM\]' "$ini"; then
      section=$(sed -n "/^\[COM\]/,/^\[/p" "$ini")
      if grep -q "^$1=" <<<"$section"; then
        [ -n "${3:-}" ] || sed -i "/^\[COM\]/,/^\[/{s|^$1=.*|$1=$2|}" "$ini"
      else
        sed -i "s|^\[COM\]|[COM]\n$1=$2|" "$ini"
      fi
    else
      printf '[COM]\n%s=%s\n' "$1" "$2" >>"$ini"
    fi
  }
  set_com Device1 "$sim_path"
  if [ -n "$modem_path" ]; then
    echo "A simulated telephone modem is on $modem_path (port COM 2): choose \"Simulated site\" in the"
    echo "port chooser and press F5 to dial it."
    set_com Device2 "$modem_path"
    set_com ModemPort 2 keep
    [ -e build/bin/connections.inf ] || printf 'Simulated site\t5551234\t8\t1200\t5\t\r\n' >build/bin/connections.inf
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under a virtual X server." >&2
  xvfb-run -a build/bin/quorvex "$@"
else
  build/bin/quorvex "$@"
fi
