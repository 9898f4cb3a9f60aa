#!/usr/bin/env bash
# The simulator's figures: a hundred hours of greedy play on eight seeds side by side, a
# rich player's hour fast-forwarded (and, for comparison, saved and drawn as the game does),
# and the idle hour against the game's own headless hour: their save files must be the same.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
sim="$build/clutch-sim"
game="$build/clutch"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "== 100 h of greedy play, 8 seeds side by side (aim: under a minute, 6000x real time per seed)"
"$sim" --hours 100 --seeds 8 --policy greedy --no-plots --out "$work/greedy" | sed 's/^/  /'

echo "== a rich player's hour (31 species x 1000, every achievement), fast-forwarded (aim: 5000x, 20000x)"
for policy in idle tapper; do
  "$sim" --rich --hours 1 --policy "$policy" --no-plots --out "$work/rich-$policy" | sed 's/^/  /'
done
echo "  the same idle hour saved to the folder at every change and with every look, as the game does:"
"$sim" --rich --hours 1 --policy idle --no-fast --no-plots --out "$work/rich-plain" | sed 's/^/  /' 

echo "== the idle hour against the game's headless hour (seed 1)"
"$sim" --hours 1 --policy idle --no-plots --out "$work/idle" | sed 's/^/  sim:  /'
mkdir -p "$work/game"
printf '[player]\nusername="Sim"\npid="ID_sim"\n' > "$work/game/persistent.ini" # the simulator's new account
start=$(date +%s.%N)
"$game" --headless --score-server off --seed 1 --start-time 20000.5 --steps 216000 --data-dir "$work/game"
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "  game: 1 h in %.2f s: %.0fx real time\n", e - s, 3600 / (e - s) }'
same=yes
for f in persistent.ini temporary.ini; do
  cmp -s "$work/game/$f" "$work/idle/saves/seed-1/$f" || same=no
done
echo "  the two hours end with the same save files: $same"
[ "$same" = yes ]
