#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
#
# The site benchmark: movrel-cli copies a generated site from a local nginx.
#
#   bash bench/site.sh [small|large|huge] [--zip] [--peers]
#
# Generates the site of the shared bench harness (gensite.py, PRESET default large; huge is
# the large site with 50,000 pages, about 200,000 URLs), serves it with its serve.sh on
# 127.0.0.1:$PORT, copies it with "movrel-cli get URL --to DIR" (fast mode, the command line's
# default) and prints the wall time, the CPU time and the peak memory of the copy
# (/usr/bin/time -v), the coverage and link figures of checklinks.py, and the request rate of
# each quarter of the copy's requests (from the server's access log), so that a cost growing
# with the URL list shows as a slower last quarter.
# --zip then copies the site again in Movrel mode (into a Zip archive, the program's default),
# prints the same figures, checks the archive with "unzip -t" and against the folder copy, and
# gives the time against the folder copy's.
# --peers then also runs the harness's run_peers.sh (from a copy in the cache folder, where its
# results stay) with movrel-cli as OURS_CMD, for a table against the other site copiers; its
# own settings (ROUNDS, PEERS, CEILING, ...) pass through.
#
# The harness is not part of this repository: it is looked for in $MOVREL_PEER_BENCH, then in
# ../shared/bench next to the repository.
#
# Environment: PORT (default 18081), CONNECTIONS (movrel-cli --connections), MOVREL_BUILD_DIR
# (default build/), MOVREL_BENCH_CACHE (generated sites; default $TMPDIR/movrel-bench),
# KEEP=1 keeps the copy.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
preset=large
peers=0
zip=0
for arg in "$@"; do
    case $arg in
    small | large | huge) preset=$arg ;;
    --peers) peers=1 ;;
    --zip) zip=1 ;;
    *) echo "usage: bench/site.sh [small|large|huge] [--zip] [--peers]" >&2; exit 2 ;;
    esac
done
port=${PORT:-18081}

harness=${MOVREL_PEER_BENCH:-$repo/../shared/bench}
for f in gensite.py serve.sh checklinks.py; do
    if [[ ! -f $harness/$f ]]; then
        echo "site.sh: the shared bench harness is missing ($harness/$f);" >&2
        echo "site.sh: set MOVREL_PEER_BENCH to the folder that holds gensite.py, serve.sh and checklinks.py" >&2
        exit 2
    fi
done
harness=$(cd "$harness" && pwd)

if [[ ! -x /usr/bin/time ]]; then
    if [[ $(id -u) -eq 0 ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q time >&2 ||
            { apt-get update -q >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -q time >&2; }
    else
        echo "site.sh: /usr/bin/time is missing (apt-get install time)" >&2
        exit 1
    fi
fi

build=${MOVREL_BUILD_DIR:-$repo/build}
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target movrel-cli >/dev/null
cli="$(cd "$build" && pwd)/movrel-cli" # the peers' harness runs it from its output folder

# The site, generated once per preset, port and generator version.
cache=${MOVREL_BENCH_CACHE:-${TMPDIR:-/tmp}/movrel-bench}
site="$cache/site-$preset-p$port"
stamp=$(sha256sum "$harness/gensite.py" | cut -c1-16)
if [[ ! -f $site/manifest.json || $(cat "$site/.stamp" 2>/dev/null) != "$stamp" ]]; then
    rm -rf "$site"
    gen=(--preset "$preset")
    [[ $preset == huge ]] && gen=(--preset large --pages 50000 --images-per-page 3 --backgrounds 400 --seed 2)
    python3 "$harness/gensite.py" "$site" "${gen[@]}" --port "$port" --host 127.0.0.1 >/dev/null
    echo "$stamp" >"$site/.stamp"
fi
url="http://127.0.0.1:$port/index.html"

work=$(mktemp -d "${TMPDIR:-/tmp}/movrel-site-$preset.XXXXXX")
export STATE="$work/nginx"
cleanup() {
    bash "$harness/serve.sh" stop "$site/www" "$port" >/dev/null 2>&1 || true
    if [[ ${KEEP:-0} == 1 ]]; then echo "kept: $work"; else rm -rf "$work"; fi
}
bash "$harness/serve.sh" start "$site/www" "$port" >/dev/null
trap cleanup EXIT
trap 'exit 130' INT TERM

# The other copiers are run with robots.txt off (wget -e robots=off); so is ours.
extra=(--no-robots)
[[ -n ${CONNECTIONS:-} ]] && extra+=(--connections "$CONNECTIONS")
log="$STATE/access.log"

# copy NAME ARGS...: one timed copy; its figures go to $work/NAME.*
copy() {
    local name=$1 status=0 before
    shift
    before=$(wc -l <"$log")
    rm -rf "$work/home-$name"
    MOVREL_HOME="$work/home-$name" /usr/bin/time -v -o "$work/$name.time" \
        "$cli" get "$url" "$@" "${extra[@]}" >"$work/$name.out" 2>"$work/$name.err" || status=$?
    if [[ $status -ne 0 && $status -ne 1 ]]; then
        echo "site.sh: movrel-cli ended with status $status:" >&2
        tail -n 20 "$work/$name.err" >&2
        exit 1
    fi
    echo "$status" >"$work/$name.status"
    tail -n +"$((before + 1))" "$log" >"$work/$name.log"
}

field() { sed -n "s/^[[:space:]]*$2: //p" "$work/$1.time"; }
seconds() { awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; printf "%.2f", s }' <<<"$1"; }

report() {
    local name=$1 files=$2 wall user sys rss
    wall=$(field "$name" 'Elapsed (wall clock) time (h:mm:ss or m:ss)')
    user=$(field "$name" 'User time (seconds)')
    sys=$(field "$name" 'System time (seconds)')
    rss=$(field "$name" 'Maximum resident set size (kbytes)')
    echo "exit status:   $(cat "$work/$name.status") ($files files, $(awk '/ not found$/ { n += $1 } END { print n + 0 }' "$work/$name.out") failed URLs)"
    echo "wall time:     $(seconds "$wall") s"
    awk -v u="$user" -v s="$sys" 'BEGIN { printf "CPU time:      %.2f s (user %.2f s, system %.2f s)\n", u + s, u, s }'
    awk -v k="$rss" 'BEGIN { printf "peak memory:   %.1f MB\n", k / 1024 }'
    python3 - "$work/$name.log" <<'PY'
import sys
# The access log's first field is the time of the request in seconds (msec resolution).
times = []
for line in open(sys.argv[1], errors="replace"):
    try:
        times.append(float(line.split("\t", 1)[0]))
    except ValueError:
        pass
times.sort()
if len(times) < 8:
    sys.exit(0)
n = len(times)
rates = []
for q in range(4):
    part = times[q * n // 4:(q + 1) * n // 4]
    span = max(part[-1] - part[0], 1e-3)
    rates.append(len(part) / span)
print("requests:      %d in %.2f s; per quarter of them: %s requests/s (last/first %.2f)" % (
    n, times[-1] - times[0], " / ".join("%.0f" % r for r in rates), rates[3] / rates[0]))
# Tenths show whether a slower end is the last few URLs (fewer left than connections) or a
# cost that grows along the run.
tenths = []
for q in range(10):
    part = times[q * n // 10:(q + 1) * n // 10]
    tenths.append(len(part) / max(part[-1] - part[0], 1e-3))
print("               per tenth: %s" % " / ".join("%.0f" % r for r in tenths))
PY
}

links() {
    python3 "$harness/checklinks.py" "$1" "$site/manifest.json" --json "$work/$2.links.json" -q >/dev/null 2>&1 || true
    python3 - "$work/$2.links.json" <<'PY'
import json, sys
try:
    r = json.load(open(sys.argv[1]))
except (OSError, ValueError):
    print("coverage:      (checklinks.py found no site in the copy)")
    sys.exit(0)
def pct(v):
    return "%.1f %%" % (100 * v) if isinstance(v, (int, float)) else str(v)
print("coverage:      %s of the manifest's URLs" % pct(r.get("coverage")))
print("links ok:      %s (converted: %s; broken %s, root-relative %s, unconverted %s)" % (
    pct(r.get("correctness")), pct(r.get("conversion")), r.get("links_broken"),
    r.get("links_rootrel"), r.get("links_unconverted")))
PY
}

echo "site.sh: copying the $preset site at $url"
out="$work/copy"
copy folder --to "$out"
echo
echo "preset:        $preset ($url), folder copy (movrel-cli get URL --to DIR)"
report folder "$(find "$out" -type f | wc -l)"
links "$out" folder

if [[ $zip == 1 ]]; then
    # The Temp folder of the Movrel-mode copy is its own, as the folder copy's output is.
    echo
    echo "site.sh: copying it again in Movrel mode (into a Zip archive)"
    mkdir -p "$work/tmp-zip"
    saved_tmpdir=${TMPDIR-}
    export TMPDIR="$work/tmp-zip"
    copy zip
    if [[ -n $saved_tmpdir ]]; then export TMPDIR=$saved_tmpdir; else unset TMPDIR; fi
    # The archive takes the start page's title as its name when the run completes.
    archive=$(find "$work/home-zip/Downloads" -name '*.zip' | head -n 1)
    entries=$(unzip -Z1 "$archive" 2>/dev/null | grep -vc '/$' || true)
    echo
    echo "preset:        $preset, Movrel mode (movrel-cli get URL): $archive"
    report zip "$entries"
    if unzip -tq "$archive" >/dev/null 2>&1; then test="no errors"; else test="ERRORS"; fi
    folderFiles=$(find "$out" -type f | wc -l)
    echo "archive:       unzip -t: $test; $entries entries, the folder copy has $folderFiles files"
    links "$(dirname "$archive")" zip
    fw=$(seconds "$(field folder 'Elapsed (wall clock) time (h:mm:ss or m:ss)')")
    zw=$(seconds "$(field zip 'Elapsed (wall clock) time (h:mm:ss or m:ss)')")
    awk -v z="$zw" -v f="$fw" 'BEGIN { printf "Movrel mode:   %.2f s against %.2f s in folder mode: %.2f times\n", z, f, z / f }'
fi

if [[ $peers == 1 ]]; then
    cleanup
    trap - EXIT
    # run_peers.sh writes its cache and results next to itself: it runs from a copy, so the
    # harness's own folder stays as it is.
    copy="$cache/harness"
    mkdir -p "$copy"
    cp -p "$harness"/* "$copy"/
    chmod u+w "$copy"/*
    echo
    echo "site.sh: comparing with the other site copiers (run_peers.sh $preset, results in $copy)"
    OURS_NAME=${OURS_NAME:-movrel} OURS_CMD="MOVREL_HOME=\$(mktemp -d) '$cli' get {url} --to {out} --no-robots" \
        bash "$copy/run_peers.sh" "$preset"
fi
