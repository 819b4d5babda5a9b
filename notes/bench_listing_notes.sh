#!/usr/bin/env bash
# Times the whole D listing of a real ROM image (D 0 FFFFF in batch mode,
# the output to /dev/null) without notes and with a notes file of COUNT
# notes (default 30,000), each with a name and a comment, spread over the
# image; the listing with notes shows every name and comment. Run by hand,
# never by the test suite:
#
#   notes/bench_listing_notes.sh [-n RUNS] [-c CPU] REAL_DIR [BUILD [COUNT]]
#
# REAL_DIR holds ROM48R.BIN with ENTR48G.ADD and UENTR48G.ADD; they are
# copied into a scratch folder and nothing is written in REAL_DIR. BUILD is
# the build folder (default build). The runs alternate, RUNS of each
# (default 11); the figures are the medians of the CPU time (user + system)
# and of the pages first touched (minor faults), and the time's ratio.
# With -c, every timed run is on that processor: on a virtual machine
# whose processors differ in speed from one moment to the next, the two
# sides then share the same one.
set -euo pipefail
runs=11
cpu=
while [ $# -ge 2 ]; do
  case $1 in
    -n) runs=$2 ;;
    -c) cpu=$2 ;;
    *) break ;;
  esac
  shift 2
done
[ $# -ge 1 ] || { sed -n '2,18s/^# \{0,1\}//p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
real=$(cd "$1" && pwd)
build=$(cd "${2:-$here/build}" && pwd)
count=${3:-30000}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for side in plain notes; do
  mkdir "$scratch/$side"
  cp "$real/ROM48R.BIN" "$real/ENTR48G.ADD" "$real/UENTR48G.ADD" "$scratch/$side/"
done
bytes=$(stat -c %s "$real/ROM48R.BIN")
python3 - "$scratch/notes/ROM48R.BIN.notes" "$count" "$bytes" <<'PY'
import sys
path, count, nibbles = sys.argv[1], int(sys.argv[2]), 2 * int(sys.argv[3])
with open(path, "w") as f:
    for k in range(count):
        a = k * (nibbles - 1) // count
        f.write(f"{a:05X}\tn_{a:05X}\twhat the code at {a:05X} does, in a few words\n")
PY
# A first run builds the index files, and in the notes folder rewrites the
# notes once (the first line that names the image).
for side in plain notes; do
  (cd "$scratch/$side" && "$build/zarnik" /R -e "D 0 1" >/dev/null)
done
(cd "$scratch/notes" && "$build/zarnik" /R -e "C 0 first" >/dev/null)
echo "notes: $(grep -vc '^#' "$scratch/notes/ROM48R.BIN.notes") lines"
for side in plain notes; do
  (cd "$scratch/$side" && "$build/zarnik" /R -e "D 0 FFFFF" | wc -lc | awk -v s="$side" '{print s ": " $1 " lines, " $2 " bytes"}')
done
python3 - "$scratch" "$build/zarnik" "$runs" "$cpu" <<'PY'
import os, statistics, subprocess, sys
scratch, zarnik, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
if sys.argv[4]:
    os.sched_setaffinity(0, {int(sys.argv[4])})
def run(side):
    child = subprocess.Popen([zarnik, "/R", "-e", "D 0 FFFFF"], cwd=os.path.join(scratch, side),
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{side}: status {status}")
    faults[side].append(usage.ru_minflt)
    return usage.ru_utime + usage.ru_stime
times = {"plain": [], "notes": []}
# The pages first touched: unlike the time, the same from run to run, and
# on a virtual machine a large part of it.
faults = {"plain": [], "notes": []}
for k in range(runs):
    for side in (("plain", "notes") if k % 2 == 0 else ("notes", "plain")):
        times[side].append(run(side))
for side in ("plain", "notes"):
    print(f"{side}: CPU median {statistics.median(times[side]) * 1000:.1f} ms,"
          f" {statistics.median(faults[side]):.0f} pages first touched")
ratios = [n / p for p, n in zip(times["plain"], times["notes"])]
print(f"ratio notes/plain: median {statistics.median(ratios):.3f}"
      f" (ratio of medians {statistics.median(times['notes']) / statistics.median(times['plain']):.3f})")
PY
