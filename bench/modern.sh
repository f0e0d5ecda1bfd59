#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
#
# Copies of today's sites, opened from disk in a real browser: for each site, movrel-cli with
# "Modern Web" (its default; "modern-site" adds --resources site, so that no resource of
# another host is fetched, as wget without -H fetches none) and with --classic, wget -p -k -E -r and httrack copy it from a
# private nginx on 127.0.0.1, and tools/browsercheck.py opens the copied pages in headless
# Chromium and counts the pages whose sub-resources all load from the disk (no failed request,
# none to the network; a request for a file the served site itself lacks counts as the site's
# own dead link, not against the copy). Prints one table row per site and tool: pages checked, share whole,
# files copied and the wall time of the copy.
#
#   bash bench/modern.sh [small] [large] [pydoc] [debref]      (default: all four)
#
# small, large: the generated bench site (gensite.py of the shared harness); pydoc: the
# python3.11-doc HTML (/usr/share/doc/python3.11/html); debref: debian-reference-en
# (/usr/share/debian-reference). SAMPLE (default 150) is the number of pages opened per copy,
# spread evenly; PORT (default 18090); MOVREL_BUILD_DIR (default build/); KEEP=1 keeps the copies.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
sites=("$@")
[[ ${#sites[@]} -eq 0 ]] && sites=(small large pydoc debref)
port=${PORT:-18090}
sample=${SAMPLE:-150}
harness=${MOVREL_PEER_BENCH:-$repo/../shared/bench}
harness=$(cd "$harness" && pwd)
build=${MOVREL_BUILD_DIR:-$repo/build}
cmake --build "$build" --target movrel-cli >/dev/null
cli="$(cd "$build" && pwd)/movrel-cli"
for tool in wget httrack chromium; do
    command -v "$tool" >/dev/null || { echo "modern.sh: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/movrel-modern.XXXXXX")
chmod 755 "$work" # nginx's workers read the generated site below it
export STATE="$work/nginx"
served=""
stop_server() {
    [[ -n $served ]] && bash "$harness/serve.sh" stop "$served" "$port" >/dev/null 2>&1 || true
    served=""
}
cleanup() {
    stop_server
    if [[ ${KEEP:-0} == 1 ]]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

printf '%-7s %-14s %6s %7s %7s %8s\n' site tool pages whole files wall_s
for name in "${sites[@]}"; do
    case $name in
    small | large)
        gen="$work/gen-$name"
        python3 "$harness/gensite.py" "$gen" --preset "$name" --port "$port" --host 127.0.0.1 >/dev/null
        root="$gen/www" start=/index.html ;;
    pydoc) root=/usr/share/doc/python3.11/html start=/index.html ;;
    debref) root=/usr/share/debian-reference start=/index.en.html ;;
    *) echo "modern.sh: unknown site $name" >&2; exit 2 ;;
    esac
    [[ -d $root ]] || { echo "modern.sh: $root is missing (apt-get install python3.11-doc debian-reference-en)" >&2; exit 2; }
    bash "$harness/serve.sh" start "$root" "$port" >/dev/null
    served=$root
    url="http://127.0.0.1:$port$start"
    for tool in modern modern-site classic wget httrack; do
        out="$work/$name-$tool"
        mkdir -p "$out"
        t0=$(date +%s.%N)
        case $tool in
        modern) MOVREL_HOME="$work/home-$name-$tool" "$cli" get "$url" --to "$out" --yes >"$out.log" 2>&1 || true ;;
        modern-site) MOVREL_HOME="$work/home-$name-$tool" "$cli" get "$url" --resources site --to "$out" --yes >"$out.log" 2>&1 || true ;;
        classic) MOVREL_HOME="$work/home-$name-$tool" "$cli" get "$url" --classic --to "$out" --yes >"$out.log" 2>&1 || true ;;
        wget) (cd "$out" && wget -p -k -E -r -l inf -np -e robots=off -nv "$url" >"$out.log" 2>&1) || true ;;
        httrack) (cd "$out" && httrack "$url" -O . -c10 '-%!' '-%c0' -A0 -s0 -q '-%v0' -I0 >"$out.log" 2>&1) || true ;;
        esac
        t1=$(date +%s.%N)
        files=$(find "$out" -type f | wc -l)
        result=$(python3 "$repo/tools/browsercheck.py" "$out" --sample "$sample" --origin-root "$root" --quiet --json "$out.json" | tail -n 1 || true)
        pages=$(awk '{print $2}' <<<"$result")
        whole=$(awk '{print $4}' <<<"$result")
        share=$(awk -v p="$pages" -v w="$whole" 'BEGIN { printf "%.1f%%", p ? 100 * w / p : 0 }')
        printf '%-7s %-14s %6s %7s %7s %8.1f\n' "$name" "$tool" "$pages" "$share" "$files" "$(echo "$t1 - $t0" | bc)"
    done
    stop_server
done
