#!/usr/bin/env bash
# Peak resident memory of a long headless run against a short one: the autoclicker playing
# for 1 hour and for 100 hours of game time (60 steps a second), on a returning player's save.
# Prints both peaks and their difference; memory is flat when the difference stays within 5 MB.
# The 100-hour run takes about two minutes.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="${1:-$here/build/clutch}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
peak() { # hours -> peak RSS in KB
  local dir="$work/h$1"
  mkdir -p "$dir"
  printf '[player]\nusername="Bench"\npid="ID_bench"\n' > "$dir/persistent.ini"
  /usr/bin/time -f '%M' -o "$dir/rss" "$game" --headless --data-dir "$dir" --steps $(( $1 * 216000 )) \
    --seed 1 --score-server off --start-time 20000
  cat "$dir/rss"
}
one="$(peak 1)"
hundred="$(peak 100)"
echo "peak RSS, 1 hour:    $one KB"
echo "peak RSS, 100 hours: $hundred KB"
echo "difference:          $(( hundred - one )) KB (bound: 5120 KB)"
