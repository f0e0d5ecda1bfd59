#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The cost rule of Zip archives: builds the benchmark and adds N small files (default 20,000)
# one at a time and in one batch; then "unzip -t" checks the archives it wrote.
# Usage: bench/zip.sh [N] [N closed after each] [folder for the files]
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOVREL_BUILD_TESTS=OFF -DMOVREL_BUILD_GUI=OFF >/dev/null
cmake --build build-bench --target bench_zip >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
build-bench/bench/bench_zip "${1:-20000}" "${2:-2000}" "${3:-${TMPDIR:-/tmp}}" --keep | tee "$out" || status=$?
kept=$(sed -n 's/^kept: //p' "$out")
if [ -n "$kept" ]; then
    for archive in batch run killed; do
        if unzip -tq "$kept/$archive.zip" >/dev/null; then
            echo "unzip -t $archive.zip: no errors"
        else
            echo "unzip -t $archive.zip: ERRORS"
            status=1
        fi
    done
    rm -rf "$kept"
fi
exit $status
