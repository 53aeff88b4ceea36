#!/usr/bin/env bash
# The CPU the program takes while it sits idle, and while a request waits 20 s for a reply that
# never comes: the real program (test mode, offscreen) on a pseudo-terminal that takes what is
# sent and answers nothing. For each binary named, in turns (so that a change of the machine's
# load falls on all alike), it prints the CPU time (user + system, all threads) taken over a
# window of the wait, each run and the median.
#   bench/wait-cpu.sh [--runs N] [--window SECONDS] [--mode wait|idle|both] BINARY...
#   bench/wait-cpu.sh /work/base/build-bench/bin/quorvex build-bench/bin/quorvex
# wait: automatic scan at start of one address at a 20 s time-out; the window opens 1 s after the
#       request went out (so it holds nothing of the start) and closes before the time-out.
# idle: no scan; the window opens 6 s after the start.
# Needs socat (scripts/install-deps.sh). Uses a settings folder of its own: a user's settings are
# never read or touched.
set -euo pipefail

runs=5
window=15
mode=both
while [ $# -gt 0 ]; do
  case "$1" in
  --runs) runs=$2; shift 2 ;;
  --window) window=$2; shift 2 ;;
  --mode) mode=$2; shift 2 ;;
  -h | --help) sed -n '2,13p' "$0"; exit 0 ;;
  *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--runs N] [--window SECONDS] [--mode wait|idle|both] BINARY..." >&2; exit 2; }
[ "$window" -le 18 ] || { echo "wait-cpu.sh: the window must end before the 20 s time-out (at most 18 s)" >&2; exit 2; }
command -v socat >/dev/null || { echo "wait-cpu.sh: needs socat (scripts/install-deps.sh)" >&2; exit 1; }
for b in "$@"; do [ -x "$b" ] || { echo "wait-cpu.sh: $b is not a program" >&2; exit 1; }; done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Nanoseconds on a CPU, all the threads of process Pid together.
cpu_ns() {
  local sum=0 ns _
  for f in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$f" 2>/dev/null || continue
    sum=$((sum + ns))
  done
  echo "$sum"
}

# One run: sets ms to the CPU milliseconds of Binary over the window, in Mode.
one_run() {
  local bin=$1 mode=$2 run=$work/run$RANDOM
  mkdir -p "$run/config/Quorvex" "$run/data" "$run/rt"
  chmod 700 "$run/rt"
  : >"$run/wire"
  # The silent line: the program's end of a pseudo-terminal, whose other end only takes.
  socat PTY,link="$run/port",raw,echo=0 SYSTEM:"cat >>'$run/wire'" &
  local sock=$!
  pids+=("$sock")
  for _ in $(seq 100); do [ -e "$run/port" ] && break; sleep 0.05; done
  [ -e "$run/port" ] || { echo "wait-cpu.sh: socat made no pseudo-terminal" >&2; exit 1; }
  local auto=false
  [ "$mode" = wait ] && auto=true
  cat >"$run/config/Quorvex/Quorvex.ini" <<INI
[COM]
Device1=$(readlink -f "$run/port")
[Modbus]
Timeout2=20000
Retries2=1
MinAddress=1
MaxAddress=1
[Options]
Autoscan=$auto
INI
  XDG_CONFIG_HOME=$run/config XDG_DATA_HOME=$run/data XDG_RUNTIME_DIR=$run/rt HOME=$run \
    QT_QPA_PLATFORM=offscreen "$bin" -TEST >"$run/out" 2>&1 &
  local pid=$!
  pids+=("$pid")
  if [ "$mode" = wait ]; then
    # A wake-up broadcast (4 bytes), then the request to address 1 (4 bytes), whose wait follows.
    for _ in $(seq 300); do [ "$(stat -c %s "$run/wire")" -ge 8 ] && break; sleep 0.1; done
    [ "$(stat -c %s "$run/wire")" -ge 8 ] || { echo "wait-cpu.sh: $bin sent no request (see $run/out)" >&2; exit 1; }
    sleep 1
  else
    sleep 6
  fi
  local a b sent
  kill -0 "$pid" 2>/dev/null || { echo "wait-cpu.sh: $bin ended (see $run/out)" >&2; exit 1; }
  sent=$(stat -c %s "$run/wire")
  a=$(cpu_ns "$pid")
  sleep "$window"
  b=$(cpu_ns "$pid")
  [ "$(stat -c %s "$run/wire")" -eq "$sent" ] || echo "wait-cpu.sh: bytes went out during the window" >&2
  kill "$pid" "$sock" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  wait "$sock" 2>/dev/null || true
  pids=()
  ms=$(((b - a) / 1000000))
}

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

modes=("$mode")
[ "$mode" = both ] && modes=(idle wait)
echo "CPU ms over ${window} s, ${runs} runs each (load: $(cut -d' ' -f1-3 /proc/loadavg))"
for m in "${modes[@]}"; do
  declare -A got=()
  for ((r = 1; r <= runs; r++)); do
    for b in "$@"; do
      one_run "$b" "$m"
      got[$b]="${got[$b]:-} $ms"
    done
  done
  for b in "$@"; do
    printf '%-5s %-60s median %5s ms   runs:%s\n' "$m" "$b" "$(echo "${got[$b]}" | median)" "${got[$b]}"
  done
  unset got
done
