#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole set-up in one command: install the packages, configure, build, run every test; then
# the same suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of its own (build-asan). Both runs must pass.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
jobs=${MOVREL_JOBS:-$(nproc)}
started=$SECONDS
bash tools/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")
echo "test.sh: normal build and suite passed after $((SECONDS - started)) s"

# The sanitizer run. A finding ends its test with a report (ASan always stops at the first
# error; UBSan is built not to recover). Leaks are reported too: the suppression file names
# only third-party libraries whose global state lives until the process ends.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOVREL_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
(cd build-asan && ctest --output-on-failure -j "$jobs")
echo "test.sh: sanitizer build and suite passed; $((SECONDS - started)) s in all"
