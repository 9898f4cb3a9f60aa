#!/usr/bin/env bash
# How long the game takes to exit after SIGTERM: the save, then the HTTP worker and the
# embedded score server stopping. Baseline: the game started and stopped with nothing to save
# and no server. Then a game that has played: registered with its embedded server, tapped
# the egg, the leaderboard open (kept-alive connections), and, where python3 is there, one
# with a request hanging on a server that never answers. Headless and, with Xvfb, in a window.
# Prints the median and the worst of several runs; the target is under 200 ms.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="${1:-$here/build/clutch}"
work="$(mktemp -d)"
mute_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$mute_pid" ] && kill "$mute_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
runs=7
export SDL_AUDIODRIVER=dummy

{
  echo "1 text Bench"
  for s in $(seq 20 3 80); do echo "$s press 360 690"; done
  echo "90 press 650 1216"
} > "$work/played.txt"

# close_ms NAME WAIT_S ARGS...: one line with the median and the worst close time.
close_ms() {
  local name="$1" wait="$2"
  shift 2
  local times=()
  for i in $(seq $runs); do
    local d="$work/save-$name-$i"
    mkdir -p "$d"
    "$game" --data-dir "$d" --seed 1 "$@" >/dev/null 2>&1 &
    local pid=$!
    sleep "$wait"
    local t0 t1
    t0=$(date +%s%N)
    kill -TERM "$pid"
    wait "$pid" || true
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000000)))
  done
  local sorted
  sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  printf '  %-44s median %4d ms, worst %4d ms\n' "$name" "${sorted[$((runs / 2))]}" "${sorted[$((runs - 1))]}"
}

mute_url=""
if command -v python3 >/dev/null; then
  python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(64)
print(s.getsockname()[1], flush=True)
time.sleep(3600)' > "$work/mute.port" &
  mute_pid=$!
  for _ in $(seq 50); do [ -s "$work/mute.port" ] && break; sleep 0.1; done
  mute_url="http://127.0.0.1:$(cat "$work/mute.port")"
fi

scenarios() {
  local mode="$1"
  shift
  close_ms "$mode baseline (nothing to save, no server)" 1 "$@" --score-server off
  close_ms "$mode played, embedded server, leaderboard open" 3 "$@" --script "$work/played.txt"
  [ -n "$mute_url" ] && close_ms "$mode a request hanging on a mute server" 1.5 "$@" --score-server "$mute_url" --script "$work/played.txt"
  return 0
}

echo "== close after SIGTERM, headless"
scenarios headless --headless --steps 100000000
if command -v Xvfb >/dev/null; then
  display=":$((100 + RANDOM % 800))"
  Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  echo "== close after SIGTERM, in a window (Xvfb)"
  DISPLAY="$display" scenarios window
fi
