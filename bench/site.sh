#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
#
# The site benchmark: movrel-cli copies a generated site from a local nginx.
#
#   bash bench/site.sh [small|large] [--peers]
#
# Generates the site of the shared bench harness (gensite.py, PRESET default large), serves it
# with its serve.sh on 127.0.0.1:$PORT, copies it with "movrel-cli get URL --to DIR" (fast mode,
# the command line's default) and prints the wall time, the CPU time and the peak memory of the
# copy (/usr/bin/time -v) and the coverage and link figures of checklinks.py.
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
for arg in "$@"; do
    case $arg in
    small | large) preset=$arg ;;
    --peers) peers=1 ;;
    *) echo "usage: bench/site.sh [small|large] [--peers]" >&2; exit 2 ;;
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
cli="$build/movrel-cli"

# The site, generated once per preset, port and generator version.
cache=${MOVREL_BENCH_CACHE:-${TMPDIR:-/tmp}/movrel-bench}
site="$cache/site-$preset-p$port"
stamp=$(sha256sum "$harness/gensite.py" | cut -c1-16)
if [[ ! -f $site/manifest.json || $(cat "$site/.stamp" 2>/dev/null) != "$stamp" ]]; then
    rm -rf "$site"
    python3 "$harness/gensite.py" "$site" --preset "$preset" --port "$port" --host 127.0.0.1 >/dev/null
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

out="$work/copy"
extra=()
[[ -n ${CONNECTIONS:-} ]] && extra+=(--connections "$CONNECTIONS")
echo "site.sh: copying the $preset site at $url"
status=0
MOVREL_HOME="$work/home" /usr/bin/time -v -o "$work/time.txt" \
    "$cli" get "$url" --to "$out" "${extra[@]}" >"$work/cli.out" 2>"$work/cli.err" || status=$?
if [[ $status -ne 0 && $status -ne 1 ]]; then
    echo "site.sh: movrel-cli ended with status $status:" >&2
    tail -n 20 "$work/cli.err" >&2
    exit 1
fi

field() { sed -n "s/^[[:space:]]*$1: //p" "$work/time.txt"; }
wall=$(field 'Elapsed (wall clock) time (h:mm:ss or m:ss)')
user=$(field 'User time (seconds)')
sys=$(field 'System time (seconds)')
rss=$(field 'Maximum resident set size (kbytes)')
files=$(find "$out" -type f | wc -l)
failed=$(awk '/ not found$/ { n += $1 } END { print n + 0 }' "$work/cli.out")

python3 "$harness/checklinks.py" "$out" "$site/manifest.json" --json "$work/links.json" -q || true
echo
echo "preset:        $preset ($url)"
echo "exit status:   $status ($files files, $failed failed URLs)"
echo "wall time:     $wall"
awk -v u="$user" -v s="$sys" 'BEGIN { printf "CPU time:      %.2f s (user %.2f s, system %.2f s)\n", u + s, u, s }'
awk -v k="$rss" 'BEGIN { printf "peak memory:   %.1f MB\n", k / 1024 }'
python3 - "$work/links.json" <<'PY'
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
    OURS_NAME=${OURS_NAME:-movrel} OURS_CMD="MOVREL_HOME=\$(mktemp -d) '$cli' get {url} --to {out}" \
        bash "$copy/run_peers.sh" "$preset"
fi
