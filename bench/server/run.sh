#!/usr/bin/env bash
# The score server's benchmark: seeds a million players into each backend, runs the load over
# loopback, and prints every figure, each beside its baseline from the same run:
#   - "gr" of the lowest-ranked player and "lb" at the deepest page, p99, on SQLite (in-process
#     index) and on PostgreSQL + Redis;
#   - "lb" (first page and the deepest) and "gr" throughput under wrk against nginx serving a static
#     reply of the same size with the same connections and threads (worker_processes auto), and
#     "lb" again while 1,000 score posts a second arrive;
#   - at the connection cap: 12,000 idle connections from 1,200 addresses, each back as soon as it
#     is closed, and 500 trickling: a new connection's latency and a kept-alive client's closures;
#   - 2,000 trickling and 1,000 idle connections and four endless header sections beside a
#     legitimate client: its latency and failures, and the server's memory before and after;
#   - score posts on SQLite at 5,000 a second for 60 s, p99 of each 10 s window, and 20,000 a
#     second offered: the rate sustained and its p99; 10,000 a second offered with --durability
#     full (each commit synced before its answer) and normal: the rate sustained and its p99;
#   - resident and anonymous memory with the players loaded;
#   - rebuild-ranks, with another Redis client's latency meanwhile, and verify-ranks (every player
#     on both sides) with its time and memory;
#   - the nginx front of server/README.md (TLS, two instances on one PostgreSQL + Redis): "lb" and
#     "gr" through it over https beside one instance directly, a score posted through it ranked by
#     both instances at once, and the slow clients through it;
#   - SIGKILL of the server under a write load (SQLite, and PostgreSQL + Redis), a PostgreSQL
#     restart and a Redis restart under a write load: acknowledged writes lost, and the ranks
#     converging by themselves.
# Installs wrk, nginx-light and openssl (Debian) when they are missing; starts a throwaway PostgreSQL and
# Redis through scripts/test-services. The headline figures (the ratios against nginx, the posts
# with each durability) are printed beside the last run's, kept in the build folder. Takes a few minutes. Every server it starts listens on loopback.
#   bash bench/server/run.sh            (CLUTCH_BENCH_PLAYERS=N for another number of players)
#   CLUTCH_BENCH_ONLY=throughput bash bench/server/run.sh
#                                       (only the wrk figures on SQLite against nginx, then stop)
#   CLUTCH_BENCH_ONLY=durability bash bench/server/run.sh
#                                       (only score posts on SQLite with --durability full and normal)
#   CLUTCH_BENCH_ONLY=cap bash bench/server/run.sh
#                                       (only the connection cap under idle connections that come back)
#   CLUTCH_BENCH_ONLY=front bash bench/server/run.sh
#                                       (only the nginx front on PostgreSQL + Redis)
#   CLUTCH_BENCH_PLAYERS=10000000 CLUTCH_BENCH_ONLY=scale bash bench/server/run.sh
#                                       (only seeding, deep "gr"/"lb" latency, memory, start-up,
#                                        rebuild-ranks and verify-ranks, on both backends)
# CLUTCH_BENCH_BUILD=DIR builds in another folder than build-bench.
# CLUTCH_BENCH_SERVER_ARGS="--reactors 8 …" adds flags to every clutch-scores the bench starts.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$here"

players="${CLUTCH_BENCH_PLAYERS:-1000000}"
only="${CLUTCH_BENCH_ONLY:-}"
case "$only" in "" | throughput | traffic | durability | cap | front | scale) ;; *) echo "bench: CLUTCH_BENCH_ONLY is empty, throughput, traffic, durability, cap, front or scale"; exit 2 ;; esac
deepest=$((players - 10))
wrk_threads=4
wrk_connections=64
wrk_seconds=10
latency_requests=5000
traffic_rounds="${CLUTCH_BENCH_ROUNDS:-3}"

for tool in wrk nginx openssl; do
    if ! command -v "$tool" >/dev/null 2>&1 && ! { [ "$tool" = nginx ] && [ -x /usr/sbin/nginx ]; }; then
        echo "bench: installing wrk, nginx-light and openssl"
        sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo apt-get update >/dev/null
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends wrk nginx-light openssl >/dev/null
        break
    fi
done
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

echo "== building (Release)"
build="${CLUTCH_BENCH_BUILD:-build-bench}"
# Warnings are not errors here: GCC 12 at -O3 warns falsely of overlapping copies in string
# concatenations (-Wrestrict); the project's own builds keep them errors.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCLUTCH_TESTS=OFF -DCLUTCH_BENCH=ON -DCLUTCH_WERROR=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target clutch-scores clutch_scores_load >/dev/null
server_bin="$(cd "$build" && pwd)/server/clutch-scores"
# Each headline figure of this run is kept here and printed beside the same figure of the next.
figures="$(cd "$build" && pwd)/bench-figures.txt"
touch "$figures"
figures_now="$(mktemp /tmp/clutch-bench-figures.XXXXXX)"
load="$(cd "$build" && pwd)/server/clutch_scores_load"

work="$(mktemp -d /tmp/clutch-bench.XXXXXX)"
server_pid=""
nginx_pid=""
front_pids=()
# shellcheck source=/dev/null
source scripts/test-services
cleanup() {
    if [ -n "$server_pid" ]; then kill -9 "$server_pid" 2>/dev/null || true; fi
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; fi
    for pid in "${front_pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    test_services_stop
    rm -rf "$work"
    # This run's figures replace those they were printed beside; figures it did not make stay.
    if [ -s "$figures_now" ]; then
        awk -F'\t' 'NR == FNR { now[$1] = $0; next } !($1 in now) { print } END { for (k in now) print now[k] }' \
            "$figures_now" "$figures" >"$figures.new" && mv "$figures.new" "$figures"
    fi
    rm -f "$figures_now"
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
    # shellcheck disable=SC2086 # the extra flags are words
    "$server_bin" --listen "127.0.0.1:$port" --access-log off --register-limit 0 --post-limit 0 --hold-factor 0 ${CLUTCH_BENCH_SERVER_ARGS:-} "$@" >"$work/$name.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 600); do
        if curl -sf "http://127.0.0.1:$port/healthz" >/dev/null 2>&1; then
            printf '%s: up in %.2f s (%s)\n' "$name" "$(echo "$(date +%s.%N) - $started" | bc)" \
                "$(sed -n 's/^clutch-scores: \(database opened.*\)/\1/p' "$work/$name.log")"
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

# last_round NAME VALUE: keeps the value for the next run (under the extra server flags, if any)
# and prints the last run's.
last_round() {
    local previous key="$1${CLUTCH_BENCH_SERVER_ARGS:+ (${CLUTCH_BENCH_SERVER_ARGS})}"
    previous="$(awk -F'\t' -v k="$key" '$1 == k { print $2 }' "$figures")"
    printf '%s\t%s\n' "$key" "$2" >>"$figures_now"
    echo "(last round: ${previous:-none})"
}

# versus NAME BODY: our throughput for the request beside nginx's for a static reply of the same size.
versus() {
    local name="$1" body="$2" reply ours theirs ratio
    reply="$(curl -s -d "$body" "http://127.0.0.1:$port/Shellquake/sq_player.php?")"
    ours=$(wrk_rate "http://127.0.0.1:$port/Shellquake/sq_player.php?" "$body")
    start_nginx "$reply"
    theirs=$(wrk_rate "http://127.0.0.1:$nginx_port/" "$body")
    stop_nginx
    ratio="$(echo "scale=2; $ours / $theirs" | bc)"
    printf '%-24s clutch-scores %10s req/s   nginx static (same %d-byte reply) %10s req/s   ratio %s %s\n' \
        "$name" "$ours" "${#reply}" "$theirs" "$ratio" "$(last_round "ratio $name" "$ratio")"
    last_nginx_rate="$theirs"
}

# cpu_ticks PID...: CPU time (user + system, in clock ticks) of the processes and their children.
cpu_ticks() {
    local total=0 pid child
    for pid in "$@"; do
        for child in "$pid" $(pgrep -P "$pid" || true); do
            total=$((total + $(awk '{print $14 + $15}' "/proc/$child/stat" 2>/dev/null || echo 0)))
        done
    done
    echo "$total"
}

# wrk_random URL KIND IDS: wrk asking a different player's rank ("gr", from the ids file) or a
# different page ("lb", anywhere on the board) each request: "RATE CPU-SECONDS-PER-MILLION" of the
# process given as CPU_PID.
wrk_random() {
    local url="$1" kind="$2" ids="$3" before after rate
    cat >"$work/random.lua" <<EOF
local ids = {}
for line in io.lines("$ids") do ids[#ids + 1] = line end
local pages = math.floor($players / 10)
local headers = {["Content-Type"] = "application/x-www-form-urlencoded"}
function init(args)
    math.randomseed(os.time() + tonumber(tostring({}):match("0x(%x+)") or "0", 16) % 100000)
end
function request()
    local body
    if "$kind" == "gr" then
        body = "f=gr&pid=" .. ids[math.random(#ids)]
    else
        body = "f=lb&p=" .. (math.random(pages) - 1) * 10
    end
    return wrk.format("POST", nil, headers, body)
end
EOF
    before=$(cpu_ticks "$CPU_PID")
    rate=$(wrk -t"$wrk_threads" -c"$wrk_connections" -d"${wrk_seconds}s" -s "$work/random.lua" "$url" | awk '/Requests\/sec/ {print $2}')
    after=$(cpu_ticks "$CPU_PID")
    echo "$rate $(echo "scale=1; ($after - $before) * 1000000 / ($(getconf CLK_TCK) * $rate * $wrk_seconds)" | bc)"
}

# stats V...: "min / median / max" of the values.
stats() {
    printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {printf "%s / %s / %s", v[1], v[int((NR + 1) / 2)], v[NR]}'
}

# real_traffic NAME IDS: random-player "gr" and random-page "lb" beside nginx serving a static
# reply of the same size to the same requests, interleaved (ours, nginx, ours, nginx…) over
# $traffic_rounds rounds, with each side's CPU per million requests and the machine's load. The
# sampled ids are few enough for the server to keep all of them after a moment, so "gr" is asked
# again of ids from the whole board (IDS with .every.ids for .ids, when the seed wrote it): most of
# those are asked for the first time.
real_traffic() {
    local name="$1" ids="$2" kind label file body reply round r ours theirs ask
    local every="${ids%.ids}.every.ids"
    echo "-- real traffic on $name: a different player or page each request, wrk -t$wrk_threads -c$wrk_connections -d${wrk_seconds}s, $traffic_rounds rounds interleaved with nginx (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    local asks=("gr gr $ids" "lb lb $ids")
    [ -s "$every" ] && asks+=("gr gr-of-every-player $every")
    for ask in "${asks[@]}"; do
        read -r kind label file <<<"$ask"
        if [ "$kind" = gr ]; then body="f=gr&pid=$(head -1 "$file")"; else body="f=lb&p=$((players / 2))"; fi
        reply="$(curl -s -d "$body" "http://127.0.0.1:$port/Shellquake/sq_player.php?")"
        start_nginx "$reply"
        local our_rates=() their_rates=() ratios=() our_cpu=() their_cpu=()
        for round in $(seq 1 "$traffic_rounds"); do
            r=$(CPU_PID="$server_pid" wrk_random "http://127.0.0.1:$port/Shellquake/sq_player.php?" "$kind" "$file")
            ours="${r%% *}"; our_rates+=("$ours"); our_cpu+=("${r##* }")
            r=$(CPU_PID="$nginx_pid" wrk_random "http://127.0.0.1:$nginx_port/" "$kind" "$file")
            theirs="${r%% *}"; their_rates+=("$theirs"); their_cpu+=("${r##* }")
            ratios+=("$(echo "scale=2; $ours / $theirs" | bc)")
        done
        stop_nginx
        printf '%s random %s: clutch-scores %s req/s, nginx static (%d-byte reply) %s req/s, ratio %s %s\n' \
            "$name" "$label" "$(stats "${our_rates[@]}")" "${#reply}" "$(stats "${their_rates[@]}")" \
            "$(stats "${ratios[@]}")" "$(last_round "ratio $name random $label" "$(stats "${ratios[@]}")")"
        printf '%s random %s: CPU-s per million requests: clutch-scores %s, nginx %s\n' \
            "$name" "$label" "$(stats "${our_cpu[@]}")" "$(stats "${their_cpu[@]}")"
    done
    echo "(load after: $(cut -d' ' -f1-3 /proc/loadavg))"
}

throughput() { # LOWEST_ID
    echo "-- throughput under wrk -t$wrk_threads -c$wrk_connections -d${wrk_seconds}s"
    versus "lb first page" "f=lb&p=0"
    versus "lb deepest page" "f=lb&p=$deepest"
    versus "gr lowest player" "f=gr&pid=$1"
}

# durability_posts: score posts at 10,000 a second for 10 s on SQLite, with each commit synced
# before its answer (full, the default) and with commits only in the WAL file (normal).
durability_posts() {
    local mode out rate p99
    for mode in full normal; do
        start_server "durability-$mode" --db "sqlite:$work/scores.db" --durability "$mode"
        out="$("$load" posts --port "$port" --ids "$work/sqlite.ids" --rate 10000 --seconds 10 --connections 64)"
        stop_server
        echo "$out"
        rate="$(sed -n 's/.* = \([0-9]*\)\/s;.*/\1/p' <<<"$out" | head -1)"
        p99="$(sed -n 's/.* p99 \([0-9.]*\) .*/\1/p' <<<"$out" | head -1)"
        echo "--durability $mode: $rate posts/s sustained $(last_round "posts/s $mode" "$rate"), p99 $p99 ms $(last_round "post p99 ms $mode" "$p99")"
    done
}

# at_the_cap: the server at its connection cap (10,000) under idle connections that come back at
# once when closed, with tricklers held.
at_the_cap() {
    local out p99
    out="$("$load" cap --port "$port" --idle 12000 --addresses 1200 --trickling 500 --seconds 20 || true)"
    echo "$out"
    p99="$(sed -n 's/.* p99 \([0-9.]*\) .*/\1/p' <<<"$out" | head -1)"
    echo "a new connection at the cap: p99 $p99 ms $(last_round "new connection p99 ms at the cap" "$p99")"
}

deep_queries() { # LOWEST_ID IDS_FILE
    local lowest="$1"
    "$load" latency --port "$port" --body "f=gr&pid=$lowest" --requests "$latency_requests" --connections 1
    "$load" latency --port "$port" --body "f=gr&pid=$lowest" --requests "$((latency_requests * 4))" --connections 8
    "$load" latency --port "$port" --body "f=lb&p=$deepest" --requests "$latency_requests" --connections 1 --expect-rows 10
    "$load" latency --port "$port" --body "f=lb&p=$deepest" --requests "$((latency_requests * 4))" --connections 8 --expect-rows 10
    # A repeated request may be answered from a cache: the same again for a different player or page
    # each time (players of the sampled ids, pages anywhere in the lower half).
    local c
    for c in 1 8; do
        "$load" latency --port "$port" --body "f=gr&pid={id}" --ids "$2" --requests "$((latency_requests * c))" \
            --connections "$c"
        "$load" latency --port "$port" --body "f=lb&p={page}" --pages "$((players / 2)):$deepest" \
            --requests "$((latency_requests * c))" --connections "$c" --expect-rows 10
    done
}

# wrk_latency URL BODY: "RATE P99" of wrk --latency for the request (and its errors, if any).
wrk_latency() {
    printf 'wrk.method = "POST"\nwrk.body = "%s"\nwrk.headers["Content-Type"] = "application/x-www-form-urlencoded"\n' "$2" >"$work/req.lua"
    wrk -t"$wrk_threads" -c"$wrk_connections" -d"${wrk_seconds}s" --latency -s "$work/req.lua" "$1" |
        awk '/Requests\/sec/ {rate = $2} /^ +99%/ {p99 = $2} /Non-2xx|Socket errors/ {err = err " [" $0 "]"}
             END {print rate " " p99 err}'
}

# as_ms "RATE P99 …": wrk's p99 (600.00us, 3.10ms, 1.20s) in milliseconds.
as_ms() {
    awk '{v = $2 + 0; if ($2 ~ /us$/) v /= 1000; else if ($2 ~ /[0-9]s$/) v *= 1000; printf "%.2f", v}' <<<"$1"
}

# nginx_main DIR: the main settings of server/README.md's nginx front (its first nginx block), with
# the bench's own files under $work/DIR, and the opening of the http block.
nginx_main() {
    awk '/^### Behind nginx/ {f = 1} f && /^```nginx/ {g = 1; next} g && /^```/ {exit} g {print}' server/README.md
    cat <<EOF
daemon off;
pid $work/$1/nginx.pid;
error_log $work/$1/error.log;
http {
    access_log off;
    client_body_temp_path $work/$1/body;
    proxy_temp_path $work/$1/proxy;
EOF
}

# The requests asked of the front, and front_body NAME LOWEST_ID: the body of each.
front_names=("lb first page" "lb deepest page" "gr lowest player")
front_body() {
    case "$1" in
    "lb first page") echo "f=lb&p=0" ;;
    "lb deepest page") echo "f=lb&p=$deepest" ;;
    *) echo "f=gr&pid=$2" ;;
    esac
}

# The nginx front of server/README.md, started from the README's own block with the bench's ports
# and a self-signed certificate, in front of two instances on the same PostgreSQL + Redis.
front() { # LOWEST_ID
    local lowest="$1" a_port b_port a_pid b_pid conf block
    echo "-- two instances behind the nginx front (server/README.md), TLS, wrk -t$wrk_threads -c$wrk_connections -d${wrk_seconds}s"
    start_server front-a --db "$pg" --rank "$redis" --trusted-proxy 127.0.0.1/32
    a_port="$port"; a_pid="$server_pid"; front_pids+=("$server_pid"); server_pid=""
    start_server front-b --db "$pg" --rank "$redis" --trusted-proxy 127.0.0.1/32
    b_port="$port"; b_pid="$server_pid"; front_pids+=("$server_pid"); server_pid=""
    mkdir -p "$work/front"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=localhost \
        -keyout "$work/front/key.pem" -out "$work/front/cert.pem" 2>/dev/null
    front_tls="$(free_port)"
    front_plain="$(free_port)"
    block="$(awk '/^### Behind nginx/ {f = 1} f && /^```nginx/ {g++; next} g == 2 && /^```/ {exit} g == 2 {print}' server/README.md)"
    # The README's block with the bench's instances, ports and certificate; a second, plain-HTTP
    # listener on loopback in the same server block for the load tool, which speaks no TLS.
    block="$(printf '%s\n' "$block" | sed \
        -e "s|server 127.0.0.1:8081 |server 127.0.0.1:$a_port |" \
        -e "s|server 127.0.0.1:8082 |server 127.0.0.1:$b_port |" \
        -e "s|listen 443 ssl http2;|listen 127.0.0.1:$front_tls ssl http2; listen 127.0.0.1:$front_plain;|" \
        -e "s|ssl_certificate .*|ssl_certificate $work/front/cert.pem;|" \
        -e "s|ssl_certificate_key .*|ssl_certificate_key $work/front/key.pem;|")"
    for want in "127.0.0.1:$a_port" "127.0.0.1:$b_port" "$front_tls ssl" "$work/front/key.pem"; do
        grep -qF "$want" <<<"$block" || { echo "bench: the README's nginx block has changed shape ($want)"; return 1; }
    done
    conf="$work/front/nginx.conf"
    { nginx_main front; printf '%s\n}\n' "$block"; } >"$conf"
    "$nginx_bin" -c "$conf" -p "$work/front" &
    nginx_pid=$!
    for _ in $(seq 1 50); do curl -sfk "https://127.0.0.1:$front_tls/healthz" >/dev/null && break; sleep 0.1; done

    # nginx itself serving each reply as a static one over TLS: the same main settings, the same
    # listener and TLS lines as the front's server block, a location per request.
    local name body reply static_tls static_pid static_locations="" round r ours theirs
    static_tls="$(free_port)"
    for name in "${front_names[@]}"; do
        body="$(front_body "$name" "$lowest")"
        reply="$(curl -sk -d "$body" "https://127.0.0.1:$front_tls/Shellquake/sq_player.php")"
        static_locations+="        location = /${name// /-} { default_type text/plain; return 200 '$reply'; }"$'\n'
    done
    mkdir -p "$work/static"
    {
        nginx_main static
        echo "    server {"
        echo "        listen 127.0.0.1:$static_tls ssl http2;"
        printf '%s\n' "$block" | grep -E '^ *ssl_' | sed 's/^ */        /'
        printf '%s' "$static_locations"
        echo "    }"
        echo "}"
    } >"$work/static/nginx.conf"
    "$nginx_bin" -c "$work/static/nginx.conf" -p "$work/static" &
    static_pid=$!
    front_pids+=("$static_pid")
    for _ in $(seq 1 50); do curl -sfk -d x "https://127.0.0.1:$static_tls/lb-first-page" >/dev/null && break; sleep 0.1; done

    echo "(load before: $(cut -d' ' -f1-3 /proc/loadavg)); $traffic_rounds rounds interleaved: front, nginx static, front…"
    for name in "${front_names[@]}"; do
        body="$(front_body "$name" "$lowest")"
        local our_rates=() their_rates=() ratios=() our_p99=() their_p99=()
        for round in $(seq 1 "$traffic_rounds"); do
            r="$(wrk_latency "https://127.0.0.1:$front_tls/Shellquake/sq_player.php" "$body")"
            ours="${r%% *}"; our_rates+=("$ours"); our_p99+=("$(as_ms "$r")")
            r="$(wrk_latency "https://127.0.0.1:$static_tls/${name// /-}" "$body")"
            theirs="${r%% *}"; their_rates+=("$theirs"); their_p99+=("$(as_ms "$r")")
            ratios+=("$(echo "scale=2; $ours / $theirs" | bc)")
        done
        printf '%s over TLS: front + 2 instances %s req/s (p99 %s ms), nginx static %s req/s (p99 %s ms), ratio %s %s\n' \
            "$name" "$(stats "${our_rates[@]}")" "$(stats "${our_p99[@]}")" "$(stats "${their_rates[@]}")" \
            "$(stats "${their_p99[@]}")" "$(stats "${ratios[@]}")" \
            "$(last_round "ratio front $name" "$(stats "${ratios[@]}")")"
    done
    echo "(load after: $(cut -d' ' -f1-3 /proc/loadavg))"
    kill "$static_pid"; wait "$static_pid" 2>/dev/null || true
    for name in "${front_names[@]}"; do
        r="$(wrk_latency "http://127.0.0.1:$a_port/Shellquake/sq_player.php?" "$(front_body "$name" "$lowest")")"
        printf '%s direct to one instance (http): %s req/s, p99 %s\n' "$name" "${r%% *}" "${r#* }"
    done

    echo "-- a score posted through the front, then at once the player's rank asked of each instance directly"
    local id both=0 tries=20 i points got_a="" got_b=""
    id="$(curl -sk -d "f=u&pid=&n=Front&s=1" "https://127.0.0.1:$front_tls/Shellquake/sq_player.php")"
    for i in $(seq 1 "$tries"); do
        points=$((2000000000 + i))
        [ "$(curl -sk -d "f=u&pid=$id&n=Front&s=$points" "https://127.0.0.1:$front_tls/Shellquake/sq_player.php")" = 1 ] || continue
        got_a="$(curl -s -d "f=gr&pid=$id" "http://127.0.0.1:$a_port/Shellquake/sq_player.php?")"
        got_b="$(curl -s -d "f=gr&pid=$id" "http://127.0.0.1:$b_port/Shellquake/sq_player.php?")"
        [ "$got_a" = "1;$points" ] && [ "$got_b" = "1;$points" ] && both=$((both + 1))
    done
    echo "posts through the front ranked at once by both instances: $both of $tries (last: instance A $got_a, instance B $got_b)"

    echo "-- slow clients: 2,000 trickling, 1,000 idle, 4 endless header sections, 20 s, through the front"
    local before_a before_b
    before_a=$(awk '/VmRSS/ {print $2}' "/proc/$a_pid/status")
    before_b=$(awk '/VmRSS/ {print $2}' "/proc/$b_pid/status")
    "$load" slow --port "$front_plain" --trickling 2000 --idle 1000 --endless 4 --seconds 20 || true
    printf 'instances resident memory: A %.0f -> %.0f MB, B %.0f -> %.0f MB; nginx (all processes) %.0f MB\n' \
        "$(echo "$before_a / 1024" | bc -l)" "$(awk '/VmRSS/ {print $2 / 1024}' "/proc/$a_pid/status")" \
        "$(echo "$before_b / 1024" | bc -l)" "$(awk '/VmRSS/ {print $2 / 1024}' "/proc/$b_pid/status")" \
        "$(ps -o rss= --ppid "$nginx_pid" -p "$nginx_pid" | awk '{s += $1} END {print s / 1024}')"
    echo "-- the same, direct to one instance (baseline)"
    "$load" slow --port "$a_port" --trickling 2000 --idle 1000 --endless 4 --seconds 20 || true
    stop_nginx
    kill -TERM "$a_pid" "$b_pid"
    wait "$a_pid" "$b_pid" || true
    front_pids=()
}

sqlite_seed() {
    echo "-- seeding"
    "$load" seed --db "sqlite:$work/scores.db" --players "$players" --out "$work/sqlite"
    sync # the seeding's dirty pages reach the disk now, not in the middle of the measured writes
    stat -c %s "$work/scores.db" | awk '{printf "database file: %.0f MB\n", $1 / 1048576}'
}

pg_seed() {
    echo "-- seeding"
    "$load" seed --db "$pg" --players "$players" --out "$work/pg"
    sync
}

# pg_ranks RUNS: rebuild-ranks RUNS times (a second swaps over a full live set), another Redis
# client's PING meanwhile; then verify-ranks, every player on both sides.
pg_ranks() {
    local runs="$1" watcher redis_port
    redis_port="${CLUTCH_TEST_REDIS_URL##*:}"
    echo "-- rebuild-ranks ($runs); another Redis client's PING meanwhile"
    "$load" redis-watch --port "$redis_port" --seconds 3 | sed 's/^/  idle: /'
    for _ in $(seq 1 "$runs"); do
        "$load" redis-watch --port "$redis_port" --seconds 600 >"$work/redis-watch.txt" &
        watcher=$!
        /usr/bin/time -f "rebuild-ranks: %e s" "$server_bin" rebuild-ranks --db "$pg" --rank "$redis"
        sleep 1 # the old set is freed in the background: its time counts too
        kill -TERM "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null || true
        sed 's/^/  during: /' "$work/redis-watch.txt"
    done
    echo "-- verify-ranks (every player: ZSCAN in chunks against the database in seq order); PING meanwhile"
    "$load" redis-watch --port "$redis_port" --seconds 600 >"$work/redis-watch.txt" &
    watcher=$!
    /usr/bin/time -f "verify-ranks: %e s, %M KB at most resident" \
        "$server_bin" verify-ranks --db "$pg" --rank "$redis" || true
    kill -TERM "$watcher" 2>/dev/null; wait "$watcher" 2>/dev/null || true
    sed 's/^/  during: /' "$work/redis-watch.txt"
}

pg="$CLUTCH_TEST_PG_URL"
redis="$CLUTCH_TEST_REDIS_URL?key=clutch:bench"

if [ "$only" = front ]; then
    echo
    echo "== the nginx front: PostgreSQL 15 + Redis, $players players"
    pg_seed
    pg_ranks 1
    front "$(cat "$work/pg.lowest")"
    exit 0
fi

echo
echo "== SQLite with the in-process index, $players players"
sqlite_seed
if [ "$only" = durability ]; then
    echo "-- score posts at 10,000 a second offered for 10 s, 64 connections"
    durability_posts
    exit 0
fi
start_server sqlite --db "sqlite:$work/scores.db"
if [ "$only" = traffic ]; then
    real_traffic SQLite "$work/sqlite.ids"
    stop_server
    echo
    echo "== PostgreSQL 15 + Redis, $players players"
    pg_seed
    pg_ranks 1
    start_server postgres --db "$pg" --rank "$redis"
    real_traffic "PostgreSQL + Redis" "$work/pg.ids"
    stop_server
    exit 0
fi
if [ "$only" = throughput ]; then
    throughput "$(cat "$work/sqlite.lowest")"
    stop_server
    exit 0
fi
if [ "$only" = cap ]; then
    echo "-- at the connection cap: 12,000 idle connections from 1,200 addresses coming back, 500 trickling, 20 s"
    at_the_cap
    stop_server
    exit 0
fi
echo "-- rank of the lowest-ranked player, and the deepest page"
deep_queries "$(cat "$work/sqlite.lowest")" "$work/sqlite.ids"
echo "-- resident memory after those"
rss
if [ "$only" != scale ]; then
    echo "-- score posts (WAL, one writer, group commit): 5,000 a second for 60 s"
    "$load" posts --port "$port" --ids "$work/sqlite.ids" --rate 5000 --seconds 60 --connections 16 --window 10
    stat -c %s "$work/scores.db-wal" 2>/dev/null | awk '{printf "WAL file after: %.1f MB\n", $1 / 1048576}' || true
    echo "-- 20,000 a second offered for 10 s"
    "$load" posts --port "$port" --ids "$work/sqlite.ids" --rate 20000 --seconds 10 --connections 64 --window 10
    echo "-- resident memory after the posts"
    rss

    throughput "$(cat "$work/sqlite.lowest")"
    real_traffic SQLite "$work/sqlite.ids"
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
    echo "-- at the connection cap: 12,000 idle connections from 1,200 addresses coming back, 500 trickling, 20 s"
    at_the_cap
fi
stop_server
if [ "$only" != scale ]; then
    echo "-- score posts at 10,000 a second offered for 10 s, 64 connections: each commit synced or not"
    durability_posts
fi
if [ "$only" = scale ]; then rm -f "$work/scores.db" "$work/scores.db-wal" "$work/scores.db-shm"; fi

echo
echo "== PostgreSQL 15 + Redis, $players players"
pg_seed
pg_ranks 2
start_server postgres --db "$pg" --rank "$redis"
echo "-- rank of the lowest-ranked player, and the deepest page"
deep_queries "$(cat "$work/pg.lowest")" "$work/pg.ids"
echo "-- resident memory"
rss
if [ "$only" = scale ]; then
    stop_server
    exit 0
fi
throughput "$(cat "$work/pg.lowest")"
real_traffic "PostgreSQL + Redis" "$work/pg.ids"
echo "-- score posts"
"$load" posts --port "$port" --ids "$work/pg.ids" --rate 2000 --seconds 5 --connections 16
stop_server

echo
echo "== the nginx front"
front "$(cat "$work/pg.lowest")"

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
