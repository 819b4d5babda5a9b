#!/usr/bin/env bash
# Times a full D listing of a real ROM image: D 0, then Enter until the whole
# 20-bit address space is listed, then Esc, the listing going to /dev/null.
# Run by hand, never by the test suite:
#
#   disasm/bench_listing.sh [BUILD_DIR] [REAL_DIR] [RUNS]
#
# REAL_DIR holds ROM48R.BIN with ENTR48G.ADD and UENTR48G.ADD (the monitor is
# started there as "zarnik /R"). The files are copied into a scratch
# directory, so the index files built on the first run stay out of REAL_DIR.
# A second set of runs with empty entries files shows the share of the name
# lookups.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
real=${2:-$here/../shared/real}
runs=${3:-5}
zarnik=$build/zarnik
[ -x "$zarnik" ] || { echo "no $zarnik: build it first" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/names" "$scratch/plain"
cp "$real/ROM48R.BIN" "$real/ENTR48G.ADD" "$real/UENTR48G.ADD" "$scratch/names/"
cp "$real/ROM48R.BIN" "$scratch/plain/"
: > "$scratch/plain/ENTR48G.ADD"
: > "$scratch/plain/UENTR48G.ADD"

# keys PAGES: the input that lists PAGES pages from address 0.
keys() {
  printf 'D 0\n'
  local k
  for ((k = 1; k < $1; ++k)); do printf '\r'; done
  printf '\033Q\n'
}

# A first run builds the index files and finds how many pages reach the end
# of the address space: the first six-digit address lies past it.
cd "$scratch/names"
keys 40000 > "$scratch/probe.in"
"$zarnik" /R < "$scratch/probe.in" > "$scratch/probe.out"
# The first listing line follows the prompt.
hex='[0-9A-F]'
lines=$(awk -v five="^$hex$hex$hex$hex$hex " -v six="^$hex$hex$hex$hex$hex$hex " '
          NR == 1 { sub(/^[^:]*: /, "") }
          $0 ~ six { print n; exit }
          $0 ~ five { n++ }' "$scratch/probe.out")
[ "${lines:-0}" -ge 20 ] || { echo "the probe listing did not reach 0x100000" >&2; exit 1; }
pages=$(((lines + 19) / 20))
keys "$pages" > "$scratch/full.in"
(cd "$scratch/plain" && "$zarnik" /R < /dev/null > /dev/null)

# time_runs DIR: the wall time of each run in milliseconds, sorted.
time_runs() {
  cd "$1"
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$zarnik" /R < "$scratch/full.in" > /dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
  done | sort -n
}

listed=$((pages * 20))
report() {
  local label=$1; shift
  local best=$1 median
  median=$(printf '%s\n' "$@" | sed -n "$(((runs + 1) / 2))p")
  echo "$label: best $best ms, median $median ms over $runs runs;" \
    "$((listed * 1000 / (best > 0 ? best : 1))) instructions per second (best)"
}

echo "full listing: $pages pages, $listed lines ($lines below 0x100000)," \
  "$(keys "$pages" | (cd "$scratch/names" && "$zarnik" /R) | wc -c) bytes of output"
report "with both real entry tables" $(time_runs "$scratch/names")
report "with empty entry tables" $(time_runs "$scratch/plain")
