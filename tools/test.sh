#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole set-up in one command: install the packages, configure, build, run every test.
set -eu
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
cd build && ctest --output-on-failure -j "$(nproc)"
