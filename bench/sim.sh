#!/usr/bin/env bash
# The simulator's figures, each over several runs (min / median / max), with the machine's
# load: CPU seconds per seed (user + system of the whole process, start-up included) and
# wall time for 100 h of greedy play on one seed, a rich player's idle and tapping hour, and
# 100 h x 8 seeds side by side; the start-up alone (a run of one simulated second) and its
# share of the idle hour; then where the time goes (perf, when it is installed), and the idle
# hour against the game's own headless hour: their save files must be the same.
#   bash bench/sim.sh [BUILD-DIR]        RUNS=5 (how often each figure is taken)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
sim="$build/clutch-sim"
game="$build/clutch"
runs="${RUNS:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# min / median / max of the numbers on stdin, one a line
spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
  printf "%.3g / %.3g / %.3g", v[1], m, v[NR] }'; }

# measure NAME SIMULATED-SECONDS-PER-SEED SEEDS ARGS...: runs the simulator $runs times (0
# simulated seconds: no rate)
measure() {
  local name="$1" simulated="$2" seeds="$3"; shift 3
  : >"$work/cpu" ; : >"$work/wall"; : >"$work/rate"
  for i in $(seq 1 "$runs"); do
    rm -rf "$work/out"
    local TIMEFORMAT='%R %U %S'
    { time "$sim" "$@" --no-plots --out "$work/out" >"$work/said" 2>&1; } 2>"$work/time"
    read -r wall user sys <"$work/time"
    awk -v u="$user" -v s="$sys" -v n="$seeds" 'BEGIN { print (u + s) / n }' >>"$work/cpu"
    echo "$wall" >>"$work/wall"
    awk -v u="$user" -v s="$sys" -v n="$seeds" -v t="$simulated" 'BEGIN { print t / ((u + s) / n) }' >>"$work/rate"
  done
  echo "== $name ($runs runs, min / median / max)"
  echo "  CPU seconds per seed: $(spread <"$work/cpu")"
  echo "  wall seconds:         $(spread <"$work/wall")"
  [ "$simulated" = 0 ] || echo "  x real time per CPU:  $(spread <"$work/rate")"
}

echo "load before: $(uptime)"
measure "100 h of greedy play, one seed (aim: under 10 s of CPU)" 360000 1 --hours 100 --policy greedy --jobs 1
measure "a rich player's idle hour (31 species x 1000, every achievement; aim: 50000x)" 3600 1 --rich --hours 1 --policy idle
cp "$work/cpu" "$work/idle-cpu"
measure "a rich player's tapping hour, 5 taps a second (aim: 20000x)" 3600 1 --rich --hours 1 --policy tapper
measure "the start-up alone: a rich player's idle second" 0 1 --rich --hours 0.0002778 --policy idle
idle_median=$(spread <"$work/idle-cpu" | awk -F' / ' '{ print $2 }')
start_median=$(spread <"$work/cpu" | awk -F' / ' '{ print $2 }')
awk -v s="$start_median" -v h="$idle_median" 'BEGIN { printf "  start-up share of the idle hour (medians): %.0f %%\n", 100 * s / h }'
RUNS="${BATCH_RUNS:-3}" runs="${BATCH_RUNS:-3}" measure "100 h of greedy play, 8 seeds side by side" 360000 8 --hours 100 --seeds 8 --policy greedy
echo "load after: $(uptime)"

if command -v perf >/dev/null 2>&1; then
  for what in "rich idle hour|--rich --hours 1 --policy idle" "rich tapper hour|--rich --hours 1 --policy tapper" \
    "10 h of greedy play|--hours 10 --policy greedy"; do
    label="${what%%|*}"; read -r -a args <<<"${what#*|}"
    rm -rf "$work/out"
    if perf record -q -F 2000 -o "$work/perf.data" "$sim" "${args[@]}" --no-plots --out "$work/out" >/dev/null 2>&1; then
      echo "== where the time goes: $label (perf, self time, top 12)"
      perf report -i "$work/perf.data" --no-children --stdio --percent-limit 1 >"$work/report" 2>&1 || true
      grep -E '^ +[0-9]' "$work/report" | head -12 | awk '{ $2 = ""; $3 = ""; $4 = ""; print "  " $0 }' | cut -c1-120
      grep -qE '^ +[0-9]' "$work/report" || { echo "  (no samples; perf report said:)"; head -3 "$work/report" | sed 's/^/  /'; }
    else
      echo "== perf could not record here (perf_event_paranoid?): no profile"
    fi
  done
else
  echo "== no perf installed: no profile"
fi

echo "== the idle hour against the game's headless hour (seed 1)"
rm -rf "$work/idle"
"$sim" --hours 1 --policy idle --no-plots --out "$work/idle" | sed 's/^/  sim:  /'
mkdir -p "$work/game"
echo '5 text Sim' > "$work/name.txt" # a new player, named at step 5 as the simulator's is
start=$(date +%s.%N)
"$game" --headless --score-server off --seed 1 --start-time 20000.5 --steps 216000 --data-dir "$work/game" \
  --script "$work/name.txt"
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "  game: 1 h in %.2f s: %.0fx real time\n", e - s, 3600 / (e - s) }'
same=yes
for f in persistent.ini temporary.ini; do
  cmp -s "$work/game/$f" "$work/idle/saves/seed-1/$f" || same=no
done
echo "  the two hours end with the same save files: $same"
[ "$same" = yes ]
