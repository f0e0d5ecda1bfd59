#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
#
# The main job in one command: copy a website to the disk for offline browsing.
#
#   bash tools/demo.sh [OUT]
#
# Installs what is missing (Debian 12; needs root only then), builds movrel-cli (reusing
# build/), serves the sample site of assets/sample-site/ on 127.0.0.1 with Python's web server,
# copies it with "movrel-cli get http://127.0.0.1:PORT/ --to OUT" (OUT defaults to
# ./movrel-demo-copy) and prints where the copy and its start page are. Movrel's settings and
# tasks for the demo live in OUT/.movrel-home, so the user's own stay untouched.
# MOVREL_BUILD_DIR names another build folder than build/.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-./movrel-demo-copy}

bash "$repo/tools/install-deps.sh"

build=${MOVREL_BUILD_DIR:-$repo/build}
if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target movrel-cli >/dev/null
cli="$build/movrel-cli"

mkdir -p "$out"
out=$(cd "$out" && pwd)
export MOVREL_HOME="$out/.movrel-home"
mkdir -p "$MOVREL_HOME"

# A free port on the loopback interface, and the sample site served there until this script ends.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 "$port" --directory "$repo/assets/sample-site" \
    >"$MOVREL_HOME/http-server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || { echo "demo: the web server did not start (see $MOVREL_HOME/http-server.log)" >&2; exit 1; }
    sleep 0.1
done

url="http://127.0.0.1:$port/"
echo "demo: copying the sample site at $url into $out"
status=0
"$cli" get "$url" --to "$out" || status=$?
# 1 means "completed, some URLs failed": the sample site links to one page that does not exist.
if [[ $status -ne 0 && $status -ne 1 ]]; then
    echo "demo: movrel-cli ended with status $status" >&2
    exit "$status"
fi

start="$out/127.0.0.1/index.htm"
[[ -f $start ]] || { echo "demo: the copy has no start page ($start)" >&2; exit 1; }
files=$(find "$out/127.0.0.1" -type f | wc -l)
echo
echo "The copy ($files files) is in:  $out/127.0.0.1/"
echo "Its start page:                $start"
echo "Open it in a browser:          xdg-open '$start'"
