#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
#
# Every speed and size target of movrel-cli in one run, at one commit:
#
#   bash bench/targets.sh
#
#   1. the large site against wget, wget2 and httrack (site.sh large --zip --peers): wall time,
#      CPU time, peak memory, coverage of what our rules fetch, working links;
#   2. the small site with a 5 ms server delay against the same tools (DELAY_MS=5), and behind
#      a simulated 20 ms round trip against wget and wget2 (latency.sh);
#   3. Movrel mode (into a Zip archive) against the folder copy, on the large site;
#   4. the huge site (about 200,000 URLs): peak memory and the request rate per quarter;
# then a table of the targets with the figures that decide them. Everything site.sh and the
# shared harness print stays in the results folder ($MOVREL_BENCH_RESULTS, default a new
# folder below $TMPDIR). Takes about ten minutes here; the harness settings pass through.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
results=${MOVREL_BENCH_RESULTS:-$(mktemp -d "${TMPDIR:-/tmp}/movrel-targets.XXXXXX")}
mkdir -p "$results"
cache=${MOVREL_BENCH_CACHE:-${TMPDIR:-/tmp}/movrel-bench}
commit=$(git -C "$repo" describe --always --dirty 2>/dev/null || echo unknown)
echo "targets.sh: commit $commit, results in $results"

# newest FILE...: the most recently written of the files named
newest() { ls -t "$@" 2>/dev/null | head -n 1; }

echo "== the large site, Movrel mode and the other copiers"
bash "$repo/bench/site.sh" large --zip --peers | tee "$results/large.txt"
cp "$(newest "$cache"/harness/results-large*.json)" "$results/peers-large.json"

echo "== the small site, 5 ms server delay"
DELAY_MS=5 bash "$repo/bench/site.sh" small --peers | tee "$results/small-delay5.txt"
cp "$(newest "$cache"/harness/results-small*.json)" "$results/peers-small-delay5.json"

echo "== the small site behind a 20 ms round trip"
RTT_MS=20 bash "$repo/bench/latency.sh" small | tee "$results/latency-small.txt"

echo "== the huge site"
bash "$repo/bench/site.sh" huge | tee "$results/huge.txt"

python3 - "$results" "$commit" <<'PY' | tee "$results/targets.txt"
import json, os, re, sys

folder, commit = sys.argv[1], sys.argv[2]
def load(name):
    with open(os.path.join(folder, name)) as f:
        return json.load(f)
def text(name):
    with open(os.path.join(folder, name)) as f:
        return f.read()

large, small = load("peers-large.json"), load("peers-small-delay5.json")
def tool(r, name):
    return r["tools"][name]
def wall(r, name):
    return tool(r, name)["wall_s"]["median"]
def cpu(r, name):
    return tool(r, name)["cpu_s"]["median"]
def ok(flag):
    return "MET" if flag else "NOT MET"

rows = []
m, wg, w2 = "movrel", "wget", "wget2"
rows.append(("1 large: wall <= 0.6 x wget2's",
             "%.2f s (wget2 %.2f s: %.2f x; wget %.2f s)" % (wall(large, m), wall(large, w2),
                                                          wall(large, m) / wall(large, w2), wall(large, wg)),
             ok(wall(large, m) <= 0.6 * wall(large, w2))))
rows.append(("1 large: CPU <= wget's",
             "%.2f s (wget %.2f s; %d requests on %d connections against wget's %d on %d)" % (
                 cpu(large, m), cpu(large, wg), tool(large, m)["http"]["requests"],
                 tool(large, m)["http"]["connections"], tool(large, wg)["http"]["requests"],
                 tool(large, wg)["http"]["connections"]),
             ok(cpu(large, m) <= cpu(large, wg))))
rss = tool(large, m)["max_rss_mb"]
rows.append(("1 large: peak memory < 100 MB", "%.1f MB" % rss, ok(rss < 100)))
by = tool(large, m)["check_last_round"]["coverage_by"]
ours = ["via:a", "via:img", "via:frame", "via:body-background"]
def frac(v):
    a, b = v.split("/")
    return int(a), int(b)
got = sum(frac(by.get(k, "0/0"))[0] for k in ours)
want = sum(frac(by.get(k, "0/0"))[1] for k in ours)
rows.append(("1 large: pages and images our rules fetch",
             "%d/%d (%s)" % (got, want, ", ".join("%s %s" % (k[4:], by.get(k, "-")) for k in ours)),
             ok(got == want) + ("" if got == want else " (see the note on directory URLs)")))
attrs = tool(large, m)["check_last_round"]["links_by_attr"]
broken = {k: attrs.get(k, {}).get("broken", 0) for k in ("a-href", "img-src", "frame-src", "body-background")}
rows.append(("1 large: links of those elements working",
             "broken: " + ", ".join("%s %d" % kv for kv in broken.items()) + "; links ok overall %.1f %%" % (
                 100 * tool(large, m)["links_ok"]["median"]),
             ok(sum(broken.values()) == 0) + ("" if sum(broken.values()) == 0 else " (see examples in peers-large.json)")))
ceiling = [c for c in small.get("server_ceiling", {}).get("runs", [])
           if c.get("mode") == "http10-close" and c.get("connections") == 16]
floor = ""
if ceiling:
    floor = "; the server's HTTP/1.0 ceiling at 16 connections, %d req/s, needs %.2f s for our %d requests" % (
        ceiling[0]["req_per_s"], tool(small, m)["http"]["requests"] / ceiling[0]["req_per_s"],
        tool(small, m)["http"]["requests"])
rows.append(("2 small, 5 ms delay: wall <= 0.8 x wget2's",
             "%.2f s (wget2 %.2f s with %d requests: %.2f x)%s" % (
                 wall(small, m), wall(small, w2), tool(small, w2)["http"]["requests"],
                 wall(small, m) / wall(small, w2), floor),
             ok(wall(small, m) <= 0.8 * wall(small, w2))))
lat = {}
for line in text("latency-small.txt").splitlines():
    hit = re.match(r"(\w+)\s+([\d.]+) \(([\d.]+)-([\d.]+)\)\s+([\d.]+)\s+([\d.]+)\s+(\d+)\s+(\d+)$", line)
    if hit:
        lat[hit.group(1)] = (float(hit.group(2)), int(hit.group(7)), int(hit.group(8)))
if m in lat and w2 in lat:
    rows.append(("2 small, 20 ms round trip: wall <= 0.8 x wget2's",
                 "%.2f s, %d requests on %d connections (wget2 %.2f s: %.2f x)" % (
                     lat[m][0], lat[m][1], lat[m][2], lat[w2][0], lat[m][0] / lat[w2][0]),
                 ok(lat[m][0] <= 0.8 * lat[w2][0])))
mz = re.search(r"Movrel mode:\s+([\d.]+) s against ([\d.]+) s in folder mode: ([\d.]+) times", text("large.txt"))
arch = re.search(r"archive:\s+(.*)", text("large.txt"))
if mz:
    rows.append(("3 Movrel mode on large: <= 1.3 x folder, archive complete",
                 "%s s against %s s: %s x; %s" % (mz.group(1), mz.group(2), mz.group(3), arch.group(1) if arch else "?"),
                 ok(float(mz.group(3)) <= 1.3 and arch is not None and "no errors" in arch.group(1))))
huge = text("huge.txt")
hm = re.search(r"peak memory:\s+([\d.]+) MB", huge)
hq = re.search(r"requests:\s+(\d+) in ([\d.]+) s; per quarter of them: (.*) requests/s \(last/first ([\d.]+)\)", huge)
if hm and hq:
    rows.append(("4 huge (~200k URLs): < 600 MB, last quarter as fast as the first",
                 "%s MB; %s requests in %s s, per quarter %s req/s (last/first %s)" % (
                     hm.group(1), hq.group(1), hq.group(2), hq.group(3), hq.group(4)),
                 ok(float(hm.group(1)) < 600 and float(hq.group(4)) >= 0.9)))

print()
print("targets at commit %s (fast mode, medians of %s rounds for the peers' table)" % (
    commit, tool(large, m)["rounds"]))
width = max(len(r[0]) for r in rows)
for name, figures, verdict in rows:
    print("%-*s  %-8s %s" % (width, name, verdict.split(" (")[0], figures))
    if " (" in verdict:
        print("%-*s  %s" % (width, "", verdict[verdict.index(" (") + 1:]))
print("5 paced mode keeps the specified timings: the engine and run-control tests (ctest) check them")
PY
