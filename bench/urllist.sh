#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The URL list at scale: builds the benchmark and runs it on a generated list (default 1,000,000 URLs).
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOVREL_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target bench_urllist >/dev/null
build-bench/bench/bench_urllist "${1:-1000000}"
