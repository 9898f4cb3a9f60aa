#!/usr/bin/env bash
# A session whose saves all fail: the data folder is a small tmpfs filled to its last byte
# before the game starts, and the autoclicker and a tap every other step play for N steps
# (default 1,000,000: about 4.6 hours of play). Prints the peak resident memory, the debug
# log's lines about writing (from the state dump: the full disk cannot hold debug.log either)
# and the notice at the end, against the same run on a folder with room. Needs root (it mounts).
#   bash bench/save_failing.sh [STEPS] [GAME]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
steps="${1:-1000000}"
game="${2:-$here/build/clutch}"
work="$(mktemp -d)"
cleanup() {
  for d in "$work"/full "$work"/room; do mountpoint -q "$d" && umount "$d"; done
  rm -rf "$work"
}
trap cleanup EXIT
awk -v n="$steps" 'BEGIN { for (s = 2; s < n; s += 2) print s, "press 360 690" }' > "$work/taps.txt"
run() { # folder -> "peak-KB write-lines notice"
  local dir="$1"
  printf '[player]\nusername="Bench"\npid="ID_bench"\n' > "$dir/persistent.ini"
  printf '[player]\ngold=100\n' > "$dir/temporary.ini"
  if [ "${2:-}" = fill ]; then cat /dev/zero > "$dir/filler" 2>/dev/null || true; fi
  /usr/bin/time -f '%M' -o "$work/rss" "$game" --headless --data-dir "$dir" --steps "$steps" \
    --script "$work/taps.txt" --seed 1 --score-server off --start-time 20000 \
    --dump-state "$work/dump.json" >/dev/null 2>&1 || true
  echo "$(cat "$work/rss") $(python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
print(sum(1 for l in d["log"] if "write" in l or "written" in l), json.dumps(d["notice"]))' "$work/dump.json")"
}
mkdir -p "$work/full" "$work/room"
mount -t tmpfs -o size=256k tmpfs "$work/full"
mount -t tmpfs -o size=64m tmpfs "$work/room"
read -r full_rss full_lines full_notice <<< "$(run "$work/full" fill)"
read -r room_rss room_lines room_notice <<< "$(run "$work/room")"
echo "steps:                 $steps"
echo "peak RSS, saves fail:  $full_rss KB   log lines about writing: $full_lines   notice: $full_notice"
echo "peak RSS, saves work:  $room_rss KB   log lines about writing: $room_lines   notice: $room_notice"
echo "difference:            $(( full_rss - room_rss )) KB"
