#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
#
# The latency benchmark: the generated site behind a simulated network round trip.
#
#   bash bench/latency.sh [small|large]        (RTT_MS=20 ROUNDS=3 by default)
#
# Serves the shared harness's site (gensite.py) with its nginx on 127.0.0.1:$((PORT + 1)), puts
# bench/delayproxy.py in front of it on 127.0.0.1:$PORT (every byte half a round trip late in
# each direction, one more round trip for a new connection's handshake), and copies the site
# through the proxy with wget, wget2 and movrel-cli in interleaved rounds. Prints each tool's
# median wall time, with its CPU time, request and connection counts (from nginx's log).
#
# Environment: RTT_MS (default 20), ROUNDS (3), PORT (18085), PEERS ("wget wget2"),
# MOVREL_BUILD_DIR (build/), MOVREL_BENCH_CACHE, PEER_TIMEOUT (600 s), KEEP=1.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-small}
case $preset in small | large) ;; *) echo "usage: bench/latency.sh [small|large]" >&2; exit 2 ;; esac
rtt=${RTT_MS:-20}
rounds=${ROUNDS:-3}
port=${PORT:-18085}
upstream=$((port + 1))
peers=${PEERS:-wget wget2}
limit=${PEER_TIMEOUT:-600}

harness=${MOVREL_PEER_BENCH:-$repo/../shared/bench}
[[ -f $harness/gensite.py && -f $harness/serve.sh ]] || {
    echo "latency.sh: the shared bench harness is missing ($harness); set MOVREL_PEER_BENCH" >&2
    exit 2
}
harness=$(cd "$harness" && pwd)

need=()
[[ -x /usr/bin/time ]] || need+=(time)
for p in $peers; do command -v "$p" >/dev/null || need+=("$p"); done
if [[ ${#need[@]} -gt 0 ]]; then
    if [[ $(id -u) -eq 0 ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}" >&2 ||
            { apt-get update -q >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}" >&2; }
    else
        echo "latency.sh: missing: ${need[*]} (apt-get install them)" >&2
        exit 1
    fi
fi

build=${MOVREL_BUILD_DIR:-$repo/build}
[[ -f $build/CMakeCache.txt ]] || cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target movrel-cli >/dev/null
cli="$(cd "$build" && pwd)/movrel-cli"

# The site is generated for the proxy's port: its absolute links go through the proxy too.
cache=${MOVREL_BENCH_CACHE:-${TMPDIR:-/tmp}/movrel-bench}
site="$cache/site-$preset-p$port"
stamp=$(sha256sum "$harness/gensite.py" | cut -c1-16)
if [[ ! -f $site/manifest.json || $(cat "$site/.stamp" 2>/dev/null) != "$stamp" ]]; then
    rm -rf "$site"
    python3 "$harness/gensite.py" "$site" --preset "$preset" --port "$port" --host 127.0.0.1 >/dev/null
    echo "$stamp" >"$site/.stamp"
fi
url="http://127.0.0.1:$port/index.html"

work=$(mktemp -d "${TMPDIR:-/tmp}/movrel-latency.XXXXXX")
export STATE="$work/nginx"
proxy_pid=
cleanup() {
    [[ -n $proxy_pid ]] && kill "$proxy_pid" 2>/dev/null || true
    bash "$harness/serve.sh" stop "$site/www" "$upstream" >/dev/null 2>&1 || true
    if [[ ${KEEP:-0} == 1 ]]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
bash "$harness/serve.sh" start "$site/www" "$upstream" >/dev/null
python3 "$repo/bench/delayproxy.py" "$port" "$upstream" --rtt-ms "$rtt" --seconds 7200 &
proxy_pid=$!
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done
log="$STATE/access.log"

command_of() {
    case $1 in
    wget) echo wget --mirror --convert-links --page-requisites --no-parent -e robots=off -nv "$url" ;;
    wget2) echo wget2 --mirror --convert-links --page-requisites --no-parent --robots=off --max-threads=10 -nv "$url" ;;
    movrel) echo env MOVREL_HOME="$2/.home" "$cli" get "$url" --to "$2/copy" --no-robots ;;
    esac
}

echo "site: $preset  url: $url  round trip: ${rtt} ms  rounds: $rounds"
results="$work/results.tsv"
: >"$results"
for round in $(seq "$rounds"); do
    for tool in $peers movrel; do
        out="$work/$tool-$round"
        mkdir -p "$out"
        before=$(wc -l <"$log")
        status=0
        (cd "$out" && timeout "$limit" /usr/bin/time -f '%e %U %S %M' -o "$out/.time" \
            $(command_of "$tool" "$out") >"$out/.stdout" 2>"$out/.stderr") || status=$?
        tail -n +"$((before + 1))" "$log" >"$out/.access"
        read -r wall user sys rss < <(tail -n 1 "$out/.time") || true
        requests=$(wc -l <"$out/.access")
        # The access log's connection serial tells how many connections the tool opened.
        conns=$(awk -F'\t' '{ print $6 }' "$out/.access" | sort -u | wc -l)
        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$tool" "$wall" "$user" "$sys" "$rss" "$requests" "$conns" "$status" >>"$results"
        printf '  round %d %-7s wall %6.2f s  cpu %5.2f s  %5d requests on %5d connections  status %d\n' \
            "$round" "$tool" "$wall" "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" "$requests" "$conns" "$status"
        [[ ${KEEP:-0} == 1 ]] || rm -rf "$out"
    done
done

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    tool, wall, user, sys_, rss, req, conns, status = line.rstrip("\n").split("\t")
    rows.setdefault(tool, []).append((float(wall), float(user) + float(sys_), int(rss) / 1024, int(req), int(conns)))
print(f"\n{'tool':8} {'wall s median (min-max)':26} {'cpu s':>7} {'RSS MB':>7} {'requests':>9} {'conns':>7}")
for tool, runs in rows.items():
    walls = [r[0] for r in runs]
    print(f"{tool:8} {statistics.median(walls):6.2f} ({min(walls):.2f}-{max(walls):.2f}){'':11} "
          f"{statistics.median(r[1] for r in runs):7.2f} {statistics.median(r[2] for r in runs):7.1f} "
          f"{int(statistics.median(r[3] for r in runs)):9d} {int(statistics.median(r[4] for r in runs)):7d}")
PY
