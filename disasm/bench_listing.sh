#!/usr/bin/env bash
# Times the full D listing of a real ROM image with two builds of zarnik side
# by side: D 0, then Enter until the last line below 0x100000 is listed, then
# Esc, the listing going to /dev/null; once with both real entry tables and
# once with empty ones. Run by hand, never by the test suite:
#
#   disasm/bench_listing.sh [-n RUNS] REAL_DIR [BASE [NEW]]
#
# REAL_DIR holds ROM48R.BIN with ENTR48G.ADD and UENTR48G.ADD (the monitor is
# started there as "zarnik /R"); its files are copied into a scratch folder
# and nothing is written in it. BASE and NEW are each a build folder holding
# zarnik, a zarnik binary, or a git revision of this repository, built here
# without the tests; BASE defaults to HEAD, NEW to the build folder of the
# work tree. The runs alternate between the two, RUNS times each (default
# 15); the figures are medians of the CPU time (user + system) and of the
# wall time, the median of the ratios NEW / BASE of the runs taken in pairs,
# and the peak memory (through time(1), when it is there). The outputs of the
# two are compared by checksum, and a difference makes the script fail.
set -euo pipefail

runs=15
if [ "${1:-}" = -n ]; then
  runs=$2
  shift 2
fi
[ $# -ge 1 ] || { sed -n '2,18s/^# \{0,1\}//p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
real=$(cd "$1" && pwd)
base_side=${2:-HEAD}
new_side=${3:-$here/build}
for f in ROM48R.BIN ENTR48G.ADD UENTR48G.ADD; do
  [ -f "$real/$f" ] || { echo "no $f in $real" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# binary_of SIDE NAME: the path of the zarnik that SIDE names, building a
# git revision in $scratch/NAME.
binary_of() {
  local side=$1 name=$2
  if [ -d "$side" ] && [ -x "$side/zarnik" ]; then
    echo "$(cd "$side" && pwd)/zarnik"
  elif [ -f "$side" ] && [ -x "$side" ]; then
    echo "$(cd "$(dirname "$side")" && pwd)/$(basename "$side")"
  elif commit=$(git -C "$here" rev-parse --verify --quiet "$side^{commit}"); then
    mkdir "$scratch/$name"
    git -C "$here" archive "$commit" | tar -x -C "$scratch/$name"
    echo "building $side ($(git -C "$here" log -1 --format='%h %s' "$commit"))" >&2
    cmake -S "$scratch/$name" -B "$scratch/$name/build" -DZARNIK_TESTS=OFF >/dev/null
    cmake --build "$scratch/$name/build" -j "${JOBS:-4}" --target zarnik >/dev/null
    echo "$scratch/$name/build/zarnik"
  else
    echo "$side: neither a build folder, a binary nor a revision" >&2
    exit 1
  fi
}
base=$(binary_of "$base_side" base)
new=$(binary_of "$new_side" new)

# Each binary lists in folders of its own, so that neither reads index
# files the other wrote.
for who in base new; do
  mkdir -p "$scratch/$who-names" "$scratch/$who-plain"
  cp "$real/ROM48R.BIN" "$real/ENTR48G.ADD" "$real/UENTR48G.ADD" "$scratch/$who-names/"
  cp "$real/ROM48R.BIN" "$scratch/$who-plain/"
  : >"$scratch/$who-plain/ENTR48G.ADD"
  : >"$scratch/$who-plain/UENTR48G.ADD"
done

# keys PAGES: the input that lists PAGES pages from address 0.
keys() {
  printf 'D 0\n'
  local k
  for ((k = 1; k < $1; ++k)); do printf '\r'; done
  printf '\033Q\n'
}

# A first run builds the index files and finds how many pages reach the end
# of the address space: the first six-digit address lies past it.
keys 40000 >"$scratch/probe.in"
(cd "$scratch/base-names" && "$base" /R <"$scratch/probe.in" >"$scratch/probe.out")
# The first listing line follows the prompt.
hex='[0-9A-F]'
lines=$(awk -v five="^$hex$hex$hex$hex$hex " -v six="^$hex$hex$hex$hex$hex$hex " '
          NR == 1 { sub(/^[^:]*: /, "") }
          $0 ~ six { print n; exit }
          $0 ~ five { n++ }' "$scratch/probe.out")
[ "${lines:-0}" -ge 20 ] || { echo "the probe listing did not reach 0x100000" >&2; exit 1; }
pages=$(((lines + 19) / 20))
keys "$pages" >"$scratch/full.in"

# A first run in each folder builds its index files; the outputs compared
# are those of the second.
differs=0
for tables in names plain; do
  for who in base new; do
    (cd "$scratch/$who-$tables" && "${!who}" /R </dev/null >/dev/null &&
      "${!who}" /R <"$scratch/full.in" >"$scratch/$who-$tables.out")
  done
  if ! cmp -s "$scratch/base-$tables.out" "$scratch/new-$tables.out"; then
    differs=1
  fi
done

echo "base: $base"
echo "new:  $new"
echo "full listing: $pages pages, $((pages * 20)) lines ($lines below 0x100000)," \
  "$(wc -c <"$scratch/base-names.out") bytes of output; $runs runs each, alternating"

python3 - "$scratch" "$base" "$new" "$runs" <<'EOF'
import hashlib, os, shutil, statistics, subprocess, sys, time

scratch, base, new, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
binaries = {"base": base, "new": new}

def run(who, tables):
    """One listing: CPU seconds (user + system) and wall seconds."""
    # Spawned, not forked: a forked copy of this interpreter would charge the
    # child its own page copies before the exec, the same for both binaries,
    # which pulls every ratio towards 1.
    with open(os.path.join(scratch, "full.in"), "rb") as keys:
        start = time.perf_counter()
        child = subprocess.Popen([binaries[who], "/R"], cwd=os.path.join(scratch, f"{who}-{tables}"),
                                 stdin=keys, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{who} ended with status {status}")
    return usage.ru_utime + usage.ru_stime, wall

def peak_kb(who, tables):
    """The peak resident memory of one listing, through time(1): the rusage of
    a spawned child counts the memory of its parent before the exec."""
    if not shutil.which("/usr/bin/time"):
        return None
    with open(os.path.join(scratch, "full.in"), "rb") as keys:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", binaries[who], "/R"],
                              cwd=os.path.join(scratch, f"{who}-{tables}"), stdin=keys,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(done.stderr.split()[-1])

def checksum(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:16]

for tables, label in (("names", "with both real entry tables"), ("plain", "with empty entry tables")):
    times = {"base": [], "new": []}
    for k in range(runs):
        order = ("base", "new") if k % 2 == 0 else ("new", "base")
        for who in order:
            times[who].append(run(who, tables))
    ratios = [n[0] / b[0] for b, n in zip(times["base"], times["new"]) if b[0] > 0]
    print(f"{label}:")
    for who in ("base", "new"):
        cpu = statistics.median(t[0] for t in times[who]) * 1000
        wall = statistics.median(t[1] for t in times[who]) * 1000
        peak = peak_kb(who, tables)
        rss = f"{peak / 1024:5.1f} MB" if peak is not None else "unknown"
        out = checksum(os.path.join(scratch, f"{who}-{tables}.out"))
        print(f"  {who + ':':5} CPU {cpu:7.1f} ms, wall {wall:7.1f} ms (medians), peak {rss},"
              f" output sha256 {out}")
    print(f"  CPU ratio new/base: median {statistics.median(ratios):.3f}"
          f" (from {min(ratios):.3f} to {max(ratios):.3f})")
EOF

if [ "$differs" = 1 ]; then
  echo "THE OUTPUTS DIFFER: compare $scratch/base-*.out and new-*.out (kept)" >&2
  trap - EXIT
  exit 1
fi
echo "outputs identical"
