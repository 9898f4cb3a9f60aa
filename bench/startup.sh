#!/usr/bin/env bash
# Cold start and resident memory of the game with every picture loaded: headless (drawing
# its first frame off-screen) and, where Xvfb is there, in a real window. Prints one line
# per run: wall time from launch to exit after the first frame, and the peak resident size.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="${1:-$here/build/clutch}"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
printf '[player]\nusername="Bench"\npid="ID_bench"\n' > "$data/persistent.ini" # a returning player
runs=5
echo "== cold start to the first frame, headless (off-screen, every picture loaded)"
for _ in $(seq $runs); do
  /usr/bin/time -f '  %e s, peak RSS %M KB' "$game" --headless --steps 1 --screenshot "$data/first.png" \
    --data-dir "$data" --score-server off
done
if command -v xvfb-run >/dev/null; then
  echo "== cold start to the first frame in a window (Xvfb; its GL driver's own memory included)"
  for _ in $(seq $runs); do
    xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/time -f '  %e s, peak RSS %M KB' "$game" --steps 1 \
      --data-dir "$data" --score-server off
  done
fi
