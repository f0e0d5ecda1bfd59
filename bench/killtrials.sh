#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
#
# Fault trials: copies of a generated site killed with SIGKILL at random moments and resumed.
#
#   bash bench/killtrials.sh [--trials N] [--mode folder|zip|both] [--seed S] [--pages N]
#
# Serves the shared bench harness's generated site (gensite.py, small preset; --pages makes it
# smaller or larger) with its serve.sh on 127.0.0.1:$PORT, makes one clean copy per mode, then
# for every trial starts "movrel-cli get" (folder mode: --to DIR; Movrel mode: into a Zip
# archive), kills it with SIGKILL at a random moment, and runs "movrel-cli run TASK --mode
# resume" until the task completes, killing some of the resumes too (1 to 3 kills a trial).
# Every trial is then checked against the clean copy:
#   identical  the copy is byte for byte the clean copy (folder tree, or the archive's entries
#              unpacked), with no file more or less
#   unzip -t   the archive passes "unzip -t" (Movrel mode)
#   counters   the task file's counters equal those of its URL list, and the clean run's
#   once       no page changed twice: no page holds two banner blocks, and the URL list holds
#              the clean run's URLs, no more (a page parsed twice adds URLs such as .../index.htm)
# and a table of the figures is printed. Exit status 0 when every trial passed every check.
#
# Not part of the test suite: it takes a few minutes. The harness is looked for in
# $MOVREL_PEER_BENCH, then in ../shared/bench next to the repository (or next to its
# worktrees' folder).
#
# Environment: PORT (default 18093), DELAY_MS (the server's wait before each answer, default 10,
# so that a copy takes a few seconds), MOVREL_BUILD_DIR (default build/), KEEP=1 keeps the work
# folder, CLASSIC=0 leaves out --classic (which gives the banner blocks the "once" check counts),
# MOVREL_CLI runs that movrel-cli instead of building one.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
trials=20
modes=(folder zip)
seed=${SEED:-$$}
pages=300
while [[ $# -gt 0 ]]; do
    case $1 in
    --trials) trials=$2; shift 2 ;;
    --mode)
        case $2 in folder | zip) modes=("$2") ;; both) modes=(folder zip) ;; *) echo "bad --mode: $2" >&2; exit 2 ;; esac
        shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    *) echo "usage: bench/killtrials.sh [--trials N] [--mode folder|zip|both] [--seed S] [--pages N]" >&2; exit 2 ;;
    esac
done
port=${PORT:-18093}
RANDOM=$seed

harness=${MOVREL_PEER_BENCH:-$repo/../shared/bench}
[[ -n ${MOVREL_PEER_BENCH:-} || -f $harness/gensite.py ]] || harness=$repo/../../shared/bench # a worktree
for f in gensite.py serve.sh; do
    [[ -f $harness/$f ]] || { echo "killtrials.sh: the bench harness is missing ($harness/$f); set MOVREL_PEER_BENCH" >&2; exit 2; }
done
harness=$(cd "$harness" && pwd)
for tool in unzip python3; do
    command -v $tool >/dev/null || { echo "killtrials.sh: $tool is missing" >&2; exit 2; }
done

if [[ -n ${MOVREL_CLI:-} ]]; then
    cli=$MOVREL_CLI # a movrel-cli built elsewhere, as it is
else
    build=${MOVREL_BUILD_DIR:-$repo/build}
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build" --target movrel-cli >/dev/null
    cli="$(cd "$build" && pwd)/movrel-cli"
fi
classic=()
if [[ ${CLASSIC:-1} == 1 ]] && "$cli" --help | grep -q -- '--classic'; then
    classic=(--classic)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/movrel-killtrials.XXXXXX")
chmod 755 "$work" # the server's workers read the site below it
site="$work/site"
python3 "$harness/gensite.py" "$site" --preset small --pages "$pages" --port "$port" --host 127.0.0.1 >/dev/null
export STATE="$work/nginx"
export DELAY_MS=${DELAY_MS:-10}
server_up=0
cleanup() {
    [[ $server_up == 1 ]] && bash "$harness/serve.sh" stop "$site/www" "$port" >/dev/null 2>&1 || true
    if [[ ${KEEP:-0} == 1 ]]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
bash "$harness/serve.sh" start "$site/www" "$port" >/dev/null
server_up=1
url="http://127.0.0.1:$port/index.html"

# The checks of one copy, in Python: counters against the URL list, banner blocks, URL set.
cat >"$work/check.py" <<'EOF'
import os, sys, json
SEP = "\u00b6"

def task_values(path):
    values, section = {}, None
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line.startswith("["):
                section = line.strip("[]").lower()
            elif section == "task" and "=" in line:
                k, v = line.split("=", 1)
                values[k.lower()] = v
    return values

def list_counts(dwn):
    with open(dwn, encoding="utf-8", errors="replace", newline="") as f:
        lines = f.read().split("\r\n")
    urls, c = [], dict(pages=0, resources=0, pages_saved=0, resources_saved=0, page_errors=0, resource_errors=0, bytes=0)
    for i in range(0, len(lines) - 1, 2):
        fields = lines[i + 1].split(SEP)
        urls.append(lines[i])
        state, page = int(fields[0]), fields[2] == "HTML"
        c["pages" if page else "resources"] += 1
        if state == 3 or state >= 5:
            c["pages_saved" if page else "resources_saved"] += 1
        if state == 3:
            c["page_errors" if page else "resource_errors"] += 1
        if state >= 5:
            result = fields[1]
            if result.startswith("Incomplete ("):
                c["bytes"] += int(result[12:].split(" ")[0] or 0)
            else:
                c["bytes"] += int(fields[9] or 0)
    return urls, c

KEYS = dict(pages="total pages", resources="total resources", pages_saved="pages saved",
            resources_saved="resources saved", page_errors="page errors", resource_errors="resource errors",
            bytes="total bytes")

def banners(folder):
    worst = 0
    for root, _, files in os.walk(folder):
        for name in files:
            if name.lower().endswith((".htm", ".html")):
                with open(os.path.join(root, name), "rb") as f:
                    worst = max(worst, f.read().count(b"Halvermont Movrel Ad Banner Insert -->"))
    return worst

cmd = sys.argv[1]
if cmd == "facts":  # task file, copy folder -> json of what the checks compare
    task, copy = sys.argv[2], sys.argv[3]
    urls, counts = list_counts(task[:-4] + ".dwn")
    values = task_values(task)
    stored = {k: int(values.get(v, "0") or 0) for k, v in KEYS.items()}
    print(json.dumps(dict(urls=sorted(urls), counts=counts, stored=stored, banners=banners(copy),
                          status=values.get("status", ""))))
elif cmd == "compare":  # clean facts, trial facts -> "counters once" words, each ok or FAIL
    clean, trial = (json.load(open(p)) for p in sys.argv[2:4])
    counters = trial["stored"] == trial["counts"] and trial["counts"] == clean["counts"]
    once = trial["banners"] <= 1 and trial["urls"] == clean["urls"]
    print(("ok" if counters else "FAIL"), ("ok" if once else "FAIL"))
    if not counters:
        print("  counters: stored %s, list %s, clean %s" % (trial["stored"], trial["counts"], clean["counts"]), file=sys.stderr)
    if not once:
        extra = sorted(set(trial["urls"]) - set(clean["urls"]))[:5]
        missing = sorted(set(clean["urls"]) - set(trial["urls"]))[:5]
        print("  once: banners %d, extra %s, missing %s" % (trial["banners"], extra, missing), file=sys.stderr)
EOF

# get_args MODE DIR: the arguments of "get" for a mode (DIR: the folder copy's root)
get_args() {
    if [[ $1 == folder ]]; then echo "get $url --to $2 ${classic[*]}"; else echo "get $url ${classic[*]}"; fi
}

# archive_of HOME: the Zip archive of a Movrel-mode copy
archive_of() { ls "$1"/Downloads/*.zip 2>/dev/null | head -1 || true; }

# clean MODE: one copy run to its end; leaves $work/clean-MODE.{home,out,facts} and its time
clean_copy() {
    local mode=$1 home="$work/clean-$mode.home" out="$work/clean-$mode.out"
    mkdir -p "$home" "$out"
    local start end
    start=$(date +%s.%N)
    # shellcheck disable=SC2046
    MOVREL_HOME=$home "$cli" $(get_args "$mode" "$out") >"$work/clean-$mode.log" 2>&1 || true
    end=$(date +%s.%N)
    local task
    task=$(ls "$home"/Tasks/General/*.mvt | head -1)
    if [[ $mode == zip ]]; then
        unzip -q "$(archive_of "$home")" -d "$out"
    fi
    python3 "$work/check.py" facts "$task" "$out" >"$work/clean-$mode.facts"
    python3 -c "print(f'{$end - $start:.1f}')"
}

declare -A total_kills total_resumes ok_identical ok_unzip ok_counters ok_once ok_all done_trials
failures=()

trial() {
    local mode=$1 n=$2 limit=$3
    local home="$work/$mode-$n.home" out="$work/$mode-$n.out"
    mkdir -p "$home" "$out"
    local kills=$((1 + RANDOM % 3)) killed=0 resumes=0 rc=0 task="" args attempt=0
    # shellcheck disable=SC2207
    args=($(get_args "$mode" "$out"))
    while :; do
        if ((killed == 0 && resumes == 0 && attempt > 0)); then
            # The copy ended before its first kill: the trial starts over, with earlier kills.
            rm -rf "$home" "$out"
            mkdir -p "$home" "$out"
            task=""
            args=($(get_args "$mode" "$out"))
        fi
        MOVREL_HOME=$home "$cli" "${args[@]}" >>"$work/$mode-$n.log" 2>&1 &
        local pid=$!
        if ((killed < kills)); then
            # a random moment within the clean copy's time (in ms)
            local wait_ms=$((50 + (RANDOM * 32768 + RANDOM) % (limit - 50)))
            sleep "$(printf '%d.%03d' $((wait_ms / 1000)) $((wait_ms % 1000)))"
            if kill -0 $pid 2>/dev/null; then
                kill -9 $pid 2>/dev/null || true
                killed=$((killed + 1))
            fi
        fi
        rc=0
        { wait $pid; } 2>/dev/null || rc=$?
        [[ -n $task ]] || task=$(ls "$home"/Tasks/General/*.mvt 2>/dev/null | head -1 || true)
        if [[ $rc == 0 || $rc == 1 ]] && ((killed == 0 && attempt < 4)); then
            attempt=$((attempt + 1))
            limit=$((limit > 400 ? limit / 2 : limit))
            continue
        fi
        if [[ $rc == 0 || $rc == 1 ]]; then break; fi
        if ((resumes > 12)); then break; fi
        if [[ -z $task ]]; then
            args=($(get_args "$mode" "$out")) # killed before the task file existed: get again
        else
            args=(run "$task" --mode resume)
            resumes=$((resumes + 1))
        fi
    done
    total_kills[$mode]=$((${total_kills[$mode]:-0} + killed))
    total_resumes[$mode]=$((${total_resumes[$mode]:-0} + resumes))
    done_trials[$mode]=$((${done_trials[$mode]:-0} + 1))

    local identical=FAIL unzipped="-" counters=FAIL once=FAIL why=""
    if [[ $rc == 0 || $rc == 1 ]] && [[ -n $task ]]; then
        if [[ $mode == zip ]]; then
            local archive
            archive=$(archive_of "$home")
            if [[ -n $archive ]] && unzip -tq "$archive" >/dev/null 2>&1; then unzipped=ok; else unzipped=FAIL; fi
            [[ -n $archive && $(basename "$archive") == $(basename "$(archive_of "$work/clean-zip.home")") ]] ||
                why+=" archive name $(basename "${archive:-none}")"
            [[ -n $archive ]] && unzip -q "$archive" -d "$out" 2>/dev/null || true
        fi
        if diff -r -q "$work/clean-$mode.out" "$out" >"$work/$mode-$n.diff" 2>&1; then identical=ok; else why+=" $(head -3 "$work/$mode-$n.diff" | tr '\n' ';')"; fi
        python3 "$work/check.py" facts "$task" "$out" >"$work/$mode-$n.facts"
        read -r counters once < <(python3 "$work/check.py" compare "$work/clean-$mode.facts" "$work/$mode-$n.facts" 2>>"$work/$mode-$n.why")
        why+=" $(tr '\n' ' ' <"$work/$mode-$n.why" 2>/dev/null)"
    else
        why+=" did not complete (exit $rc)"
    fi
    [[ $identical == ok ]] && ok_identical[$mode]=$((${ok_identical[$mode]:-0} + 1))
    [[ $unzipped == ok ]] && ok_unzip[$mode]=$((${ok_unzip[$mode]:-0} + 1))
    [[ $counters == ok ]] && ok_counters[$mode]=$((${ok_counters[$mode]:-0} + 1))
    [[ $once == ok ]] && ok_once[$mode]=$((${ok_once[$mode]:-0} + 1))
    if [[ $identical == ok && $counters == ok && $once == ok && $unzipped != FAIL && -z ${why// /} ]]; then
        ok_all[$mode]=$((${ok_all[$mode]:-0} + 1))
    else
        failures+=("$mode trial $n ($killed kills, $resumes resumes):$why")
    fi
    printf '%-6s %3d  kills %d  resumes %2d  identical %-4s unzip %-4s counters %-4s once %-4s\n' \
        "$mode" "$n" "$killed" "$resumes" "$identical" "$unzipped" "$counters" "$once"
    [[ ${KEEP:-0} == 1 ]] || rm -rf "$home" "$out"
}

echo "site: $(python3 -c "import json;m=json.load(open('$site/manifest.json'));print(m['counts']['urls'])") URLs, served with a ${DELAY_MS} ms delay; seed $seed; get ${classic[*]:-with its defaults}"
for mode in "${modes[@]}"; do
    secs=$(clean_copy "$mode")
    limit=$(python3 -c "print(max(200, int($secs * 1000)))")
    found=$(python3 -c "import json;print(len(json.load(open('$work/clean-$mode.facts'))['urls']))")
    echo "clean $mode copy: ${secs} s, $found URLs"
    if ((found < 10)); then
        echo "killtrials.sh: the clean copy failed (see $work/clean-$mode.log)" >&2
        KEEP=1
        exit 1
    fi
    for ((n = 1; n <= trials; ++n)); do
        trial "$mode" "$n" "$limit"
    done
done

echo
printf '%-8s %7s %6s %8s %10s %9s %9s %6s %8s\n' mode trials kills resumes identical "unzip -t" counters once "all ok"
for mode in "${modes[@]}"; do
    printf '%-8s %7d %6d %8d %10s %9s %9s %6s %8s\n' "$mode" "${done_trials[$mode]:-0}" "${total_kills[$mode]:-0}" \
        "${total_resumes[$mode]:-0}" "${ok_identical[$mode]:-0}/${done_trials[$mode]:-0}" \
        "$([[ $mode == zip ]] && echo "${ok_unzip[$mode]:-0}/${done_trials[$mode]:-0}" || echo -)" \
        "${ok_counters[$mode]:-0}/${done_trials[$mode]:-0}" "${ok_once[$mode]:-0}/${done_trials[$mode]:-0}" \
        "${ok_all[$mode]:-0}/${done_trials[$mode]:-0}"
done
if ((${#failures[@]} > 0)); then
    echo
    printf '%s\n' "${failures[@]}"
    exit 1
fi
