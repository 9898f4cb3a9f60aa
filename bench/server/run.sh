#!/usr/bin/env bash
# The score server's benchmark: seeds a million players into each backend, runs the load over
# loopback, and prints every figure, each beside its baseline from the same run:
#   - "gr" of the lowest-ranked player and "lb" at the deepest page, p99, on SQLite (in-process
#     index) and on PostgreSQL + Redis;
#   - "lb" (first page and the deepest) and "gr" throughput under wrk against nginx serving a static
#     reply of the same size with the same connections and threads (worker_processes auto), and
#     "lb" again while 1,000 score posts a second arrive;
#   - 2,000 trickling and 1,000 idle connections and four endless header sections beside a
#     legitimate client: its latency and failures, and the server's memory before and after;
#   - score posts on SQLite at 5,000 a second for 60 s, p99 of each 10 s window, and 20,000 a
#     second offered: the rate sustained and its p99;
#   - resident and anonymous memory with the players loaded;
#   - rebuild-ranks, with another Redis client's latency meanwhile;
#   - SIGKILL of the server under a write load (SQLite, and PostgreSQL + Redis), a PostgreSQL
#     restart and a Redis restart under a write load: acknowledged writes lost, and the ranks
#     converging by themselves.
# Installs wrk and nginx-light (Debian) when they are missing; starts a throwaway PostgreSQL and
# Redis through scripts/test-services. Takes a few minutes. Every server it starts listens on loopback.
#   bash bench/server/run.sh            (CLUTCH_BENCH_PLAYERS=N for another number of players)
#   CLUTCH_BENCH_ONLY=throughput bash bench/server/run.sh
#                                       (only the wrk figures on SQLite against nginx, then stop)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$here"

players="${CLUTCH_BENCH_PLAYERS:-1000000}"
only="${CLUTCH_BENCH_ONLY:-}"
case "$only" in "" | throughput) ;; *) echo "bench: CLUTCH_BENCH_ONLY is empty or throughput"; exit 2 ;; esac
deepest=$((players - 10))
wrk_threads=4
wrk_connections=64
wrk_seconds=10
latency_requests=5000

for tool in wrk nginx; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x /usr/sbin/nginx ]; then
        echo "bench: installing wrk and nginx-light"
        sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update >/dev/null
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends wrk nginx-light >/dev/null
        break
    fi
done
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

echo "== building (Release)"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCLUTCH_TESTS=OFF -DCLUTCH_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target clutch-scores clutch_scores_load >/dev/null
server_bin="$here/build-bench/server/clutch-scores"
load="$here/build-bench/server/clutch_scores_load"

work="$(mktemp -d /tmp/clutch-bench.XXXXXX)"
server_pid=""
nginx_pid=""
# shellcheck source=/dev/null
source scripts/test-services
cleanup() {
    [ -n "$server_pid" ] && kill -9 "$server_pid" 2>/dev/null || true
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
    test_services_stop
    rm -rf "$work"
}
trap cleanup EXIT
CLUTCH_TEST_PG_DURABLE=1 test_services_start

free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 12000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
    done
}

# start_server NAME ARGS...: starts clutch-scores on a free port and waits for /healthz.
start_server() {
    local name="$1"; shift
    port="$(free_port)"
    local started
    started=$(date +%s.%N)
    "$server_bin" --listen "127.0.0.1:$port" --access-log off --register-limit 0 "$@" >"$work/$name.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 600); do
        if curl -sf "http://127.0.0.1:$port/healthz" >/dev/null 2>&1; then
            printf '%s: up in %.2f s\n' "$name" "$(echo "$(date +%s.%N) - $started" | bc)"
            return 0
        fi
        kill -0 "$server_pid" 2>/dev/null || { cat "$work/$name.log"; return 1; }
        sleep 0.1
    done
    echo "$name did not start"; cat "$work/$name.log"; return 1
}

stop_server() {
    kill -TERM "$server_pid"
    wait "$server_pid" || true
    server_pid=""
}

kill_server() {
    kill -9 "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
}

rss() {
    awk '/VmRSS|VmHWM|RssAnon|RssFile/ {printf "%s %.0f MB  ", $1, $2 / 1024}' "/proc/$server_pid/status"
    echo
}

rss_kb() {
    awk '/VmRSS/ {print $2}' "/proc/$server_pid/status"
}

# nginx serving one static reply (the body of the given request to our server), on nginx_port.
start_nginx() {
    local reply="$1"
    nginx_port="$(free_port)"
    rm -rf "$work/nginx"; mkdir -p "$work/nginx"
    cat >"$work/nginx/nginx.conf" <<EOF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    server {
        listen 127.0.0.1:$nginx_port;
        location / { default_type text/plain; return 200 '$reply'; }
    }
}
EOF
    "$nginx_bin" -c "$work/nginx/nginx.conf" -p "$work/nginx" &
    nginx_pid=$!
    for _ in $(seq 1 50); do curl -sf -d x "http://127.0.0.1:$nginx_port/" >/dev/null && break; sleep 0.1; done
}

stop_nginx() {
    kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true; nginx_pid=""
}

wrk_rate() { # URL BODY
    printf 'wrk.method = "POST"\nwrk.body = "%s"\nwrk.headers["Content-Type"] = "application/x-www-form-urlencoded"\n' "$2" >"$work/req.lua"
    wrk -t"$wrk_threads" -c"$wrk_connections" -d"${wrk_seconds}s" -s "$work/req.lua" "$1" | awk '/Requests\/sec/ {print $2}'
}

# versus NAME BODY: our throughput for the request beside nginx's for a static reply of the same size.
versus() {
    local name="$1" body="$2" reply ours theirs
    reply="$(curl -s -d "$body" "http://127.0.0.1:$port/Shellquake/sq_player.php?")"
    ours=$(wrk_rate "http://127.0.0.1:$port/Shellquake/sq_player.php?" "$body")
    start_nginx "$reply"
    theirs=$(wrk_rate "http://127.0.0.1:$nginx_port/" "$body")
    stop_nginx
    printf '%-24s clutch-scores %10s req/s   nginx static (same %d-byte reply) %10s req/s   ratio %s\n' \
        "$name" "$ours" "${#reply}" "$theirs" "$(echo "scale=2; $ours / $theirs" | bc)"
    last_nginx_rate="$theirs"
}

throughput() { # LOWEST_ID
    echo "-- throughput under wrk -t$wrk_threads -c$wrk_connections -d${wrk_seconds}s"
    versus "lb first page" "f=lb&p=0"
    versus "lb deepest page" "f=lb&p=$deepest"
    versus "gr lowest player" "f=gr&pid=$1"
}

deep_queries() {
    local lowest="$1"
    "$load" latency --port "$port" --body "f=gr&pid=$lowest" --requests "$latency_requests" --connections 1
    "$load" latency --port "$port" --body "f=gr&pid=$lowest" --requests "$((latency_requests * 4))" --connections 8
    "$load" latency --port "$port" --body "f=lb&p=$deepest" --requests "$latency_requests" --connections 1 --expect-rows 10
    "$load" latency --port "$port" --body "f=lb&p=$deepest" --requests "$((latency_requests * 4))" --connections 8 --expect-rows 10
}

echo
echo "== SQLite with the in-process index, $players players"
"$load" seed --db "sqlite:$work/scores.db" --players "$players" --out "$work/sqlite"
sync # the seeding's dirty pages reach the disk now, not in the middle of the measured writes
ls -l "$work/scores.db" | awk '{printf "database file: %.0f MB\n", $5 / 1048576}'
start_server sqlite --db "sqlite:$work/scores.db"
if [ "$only" = throughput ]; then
    throughput "$(cat "$work/sqlite.lowest")"
    stop_server
    exit 0
fi
echo "-- rank of the lowest-ranked player, and the deepest page"
deep_queries "$(cat "$work/sqlite.lowest")"
echo "-- resident memory after those"
rss
echo "-- score posts (WAL, one writer, group commit): 5,000 a second for 60 s"
"$load" posts --port "$port" --ids "$work/sqlite.ids" --rate 5000 --seconds 60 --connections 16 --window 10
ls -l "$work/scores.db-wal" 2>/dev/null | awk '{printf "WAL file after: %.1f MB\n", $5 / 1048576}' || true
echo "-- 20,000 a second offered for 10 s"
"$load" posts --port "$port" --ids "$work/sqlite.ids" --rate 20000 --seconds 10 --connections 64 --window 10
echo "-- resident memory after the posts"
rss

throughput "$(cat "$work/sqlite.lowest")"
versus "lb first page (again)" "f=lb&p=0"
theirs="$last_nginx_rate"
echo "-- the same lb load while 1,000 score posts a second arrive (each one clears the cached pages)"
"$load" posts --port "$port" --ids "$work/sqlite.ids" --rate 1000 --seconds "$wrk_seconds" --connections 4 >"$work/posts-during-wrk.txt" &
poster=$!
mixed=$(wrk_rate "http://127.0.0.1:$port/Shellquake/sq_player.php?" "f=lb&p=0")
wait "$poster"
echo "clutch-scores lb with posts arriving: $mixed requests/s (ratio to nginx $(echo "scale=2; $mixed / $theirs" | bc))"
cat "$work/posts-during-wrk.txt"

echo "-- slow clients: 2,000 trickling (one header byte a second), 1,000 idle, 4 endless header sections, 20 s"
before=$(rss_kb)
"$load" slow --port "$port" --trickling 2000 --idle 1000 --endless 4 --seconds 20 || true
after=$(rss_kb)
printf 'resident memory: %.0f MB before, %.0f MB after (growth %.0f MB)\n' \
    "$(echo "$before / 1024" | bc -l)" "$(echo "$after / 1024" | bc -l)" "$(echo "($after - $before) / 1024" | bc -l)"
stop_server

echo
echo "== PostgreSQL 15 + Redis, $players players"
pg="$CLUTCH_TEST_PG_URL"
redis="$CLUTCH_TEST_REDIS_URL?key=clutch:bench"
"$load" seed --db "$pg" --players "$players" --out "$work/pg"
sync
redis_port="${CLUTCH_TEST_REDIS_URL##*:}"
echo "-- rebuild-ranks, twice (the second swaps over a full live set); another Redis client's PING meanwhile"
"$load" redis-watch --port "$redis_port" --seconds 3 | sed 's/^/  idle: /'
for run in 1 2; do
    "$load" redis-watch --port "$redis_port" --seconds 600 >"$work/redis-watch.txt" &
    watcher=$!
    /usr/bin/time -f "rebuild-ranks: %e s" "$server_bin" rebuild-ranks --db "$pg" --rank "$redis"
    sleep 1 # the old set is freed in the background: its time counts too
    kill -TERM "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null || true
    sed 's/^/  during: /' "$work/redis-watch.txt"
done
"$server_bin" verify-ranks --db "$pg" --rank "$redis" || true
start_server postgres --db "$pg" --rank "$redis"
echo "-- rank of the lowest-ranked player, and the deepest page"
deep_queries "$(cat "$work/pg.lowest")"
echo "-- resident memory"
rss
throughput "$(cat "$work/pg.lowest")"
echo "-- score posts"
"$load" posts --port "$port" --ids "$work/pg.ids" --rate 2000 --seconds 5 --connections 16
stop_server

echo
echo "== durability: SIGKILL under a write load (SQLite)"
start_server crash-sqlite --db "sqlite:$work/crash.db"
"$load" crash --port "$port" --seconds 6 --connections 16 --journal "$work/crash-sqlite.journal" &
loader=$!
sleep 3
kill_server
echo "server killed with SIGKILL"
wait "$loader"
start_server crash-sqlite-again --db "sqlite:$work/crash.db"
"$load" verify --port "$port" --journal "$work/crash-sqlite.journal" || true
stop_server

echo
echo "== durability: SIGKILL under a write load (PostgreSQL + Redis)"
redis_crash="$CLUTCH_TEST_REDIS_URL?key=clutch:crash"
start_server crash-pg --db "$pg" --rank "$redis_crash"
"$load" crash --port "$port" --seconds 6 --connections 16 --journal "$work/crash-pg.journal" &
loader=$!
sleep 3
kill_server
echo "server killed with SIGKILL"
wait "$loader"
start_server crash-pg-again --db "$pg" --rank "$redis_crash"
wait_for_ranks() { # the ranks converge by themselves: the restarted instance re-applies recent changes
    local started
    started=$(date +%s.%N)
    for _ in $(seq 1 120); do
        if [ "$(curl -s "http://127.0.0.1:$port/healthz")" = "ok" ] &&
            "$server_bin" verify-ranks --db "$pg" --rank "$redis_crash" >/dev/null 2>&1; then
            break
        fi
        sleep 0.5
    done
    printf 'ranks converged %.1f s after the check began\n' "$(echo "$(date +%s.%N) - $started" | bc)"
    "$server_bin" verify-ranks --db "$pg" --rank "$redis_crash" || true
}
wait_for_ranks
"$load" verify --port "$port" --journal "$work/crash-pg.journal" || true

echo
echo "== PostgreSQL restarted under a write load"
"$load" crash --port "$port" --seconds 10 --connections 16 --journal "$work/restart-pg.journal" &
loader=$!
"$load" posts --port "$port" --ids "$work/pg.ids" --rate 1000 --seconds 10 --connections 8 &
poster=$!
sleep 3
started=$(date +%s.%N)
test_services_restart_pg
printf 'PostgreSQL restarted (pg_ctl restart -m fast) in %.2f s\n' "$(echo "$(date +%s.%N) - $started" | bc)"
wait "$loader"
wait "$poster"
"$load" verify --port "$port" --journal "$work/restart-pg.journal" || true
curl -s "http://127.0.0.1:$port/healthz"; echo " (healthz after the restart)"

echo
echo "== Redis restarted (empty) under a write load"
"$load" crash --port "$port" --seconds 10 --connections 16 --journal "$work/restart-redis.journal" &
loader=$!
sleep 3
test_services_restart_redis
echo "Redis restarted, empty"
wait "$loader"
wait_for_ranks
"$load" verify --port "$port" --journal "$work/restart-redis.journal" || true
stop_server
