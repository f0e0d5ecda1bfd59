#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
# Copies the documentation sites of Debian packages from a server on 127.0.0.1, once with
# movrel-cli and once with wget, and reports for each: whether the run ended by itself, its peak
# memory, the 404 answers each tool got, and how the copy's pages compare with the originals.
# Needs: apache2-doc python3.11-doc postgresql-doc-15 debian-reference-en qtbase5-doc-html, wget.
# usage: bench/realsites.sh [BUILD_DIR] [WORK_DIR]   (every run is bounded by RUN_TIMEOUT seconds;
# SITES="apache qt" picks sites, MOVREL_ARGS="--aggressive page" adds options to the copy;
# a site's tree is copied below WORK_DIR/sites once)
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
work=${2:-$(mktemp -d)}
cli=$(find "$build" -name movrel-cli -type f | head -1)
timeout_s=${RUN_TIMEOUT:-600}
# a free port of this machine (others may serve on fixed ones)
port=${PORT:-$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
sites=(
    "apache /usr/share/doc/apache2-doc/manual index.html"
    "python /usr/share/doc/python3.11/html index.html"
    "postgresql /usr/share/doc/postgresql-doc-15/html index.html"
    "debref /usr/share/debian-reference index.en.html"
    "qt /usr/share/qt5/doc qtcore/qtcore-index.html"
)
printf '%-11s %-6s %8s %9s %6s %6s %s\n' site ended peakMB seconds 404s wget404 pages
for entry in "${sites[@]}"; do
    read -r name tree start <<<"$entry"
    [ -n "${SITES:-}" ] && [[ " $SITES " != *" $name "* ]] && continue
    [ -d "$tree" ] || { echo "$name: $tree missing"; continue; }
    root=$work/sites/$name
    [ -d "$root" ] || { mkdir -p "$root" && cp -rL "$tree/." "$root/" 2>/dev/null; }
    log=$work/$name.server.log
    : >"$log"
    (cd "$root" && exec timeout $((timeout_s * 3)) python3 -m http.server "$port" --bind 127.0.0.1) 2>>"$log" >/dev/null &
    server=$!
    sleep 1
    kill -0 "$server" 2>/dev/null || { echo "$name: the server did not start on port $port"; continue; }
    url="http://127.0.0.1:$port/$start"
    out=$work/$name.movrel
    rm -rf "$out" "$work/home-$name"
    begin=$(date +%s.%N)
    MOVREL_HOME=$work/home-$name timeout "$timeout_s" /usr/bin/time -v -o "$work/$name.time" \
        "$cli" get "$url" --to "$out" ${MOVREL_ARGS:-} >"$work/$name.out" 2>"$work/$name.err"
    rc=$?
    end=$(date +%s.%N)
    ended=yes; [ "$rc" -eq 124 ] && ended=no
    peak=$(awk '/Maximum resident/ {printf "%.0f", $6/1024}' "$work/$name.time")
    ours=$(grep -c '" 404 ' "$log")
    cp "$log" "$work/$name.movrel.log"
    : >"$log"
    (cd "$work" && rm -rf "$name.wget" && timeout "$timeout_s" wget -q -r -np -p -k -P "$name.wget" "$url")
    theirs=$(grep -c '" 404 ' "$log")
    cp "$log" "$work/$name.wget.log"
    kill "$server" 2>/dev/null; wait "$server" 2>/dev/null
    pages=$(python3 "$here/compare_pages.py" "$root" "$out/127.0.0.1" --show 3)
    printf '%-11s %-6s %8s %9.1f %6s %6s %s\n' "$name" "$ended" "$peak" "$(echo "$end - $begin" | bc)" \
        "$ours" "$theirs" "$(echo "$pages" | head -1)"
    echo "$pages" | tail -n +2
done
