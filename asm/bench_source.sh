#!/usr/bin/env bash
# The round trip of a real ROM image: `zarnik /R --source`, then zarnik-asm
# on what it wrote; the image assembled must be the image, byte for byte.
# Times each step (CPU and wall, the medians of RUNS runs) and prints the
# closing line, with the share of the image written as data. Run by hand,
# never by the test suite:
#
#   asm/bench_source.sh [BUILD_DIR] [REAL_DIR] [RUNS]
#   CORES=2 asm/bench_source.sh ...   (the runs on those cores alone, by taskset)
#
# REAL_DIR holds ROM48R.BIN with ENTR48G.ADD and UENTR48G.ADD; they are
# copied into a scratch directory, where a first run that is not timed
# builds the index files of the tables.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
real=${2:-$here/../shared/real}
runs=${3:-5}
zarnik=$build/zarnik
assembler=$build/zarnik-asm
[ -x "$zarnik" ] && [ -x "$assembler" ] || { echo "no $zarnik or $assembler: build them first" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$real/ROM48R.BIN" "$real/ENTR48G.ADD" "$real/UENTR48G.ADD" "$scratch/"
cd "$scratch"
"$zarnik" /R --source source 2> closing

on_cores=()
[ -n "${CORES:-}" ] && on_cores=(taskset -c "$CORES")
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for run in $(seq "$runs"); do
  /usr/bin/time -f "%U %S %e" -o t.source "${on_cores[@]}" "$zarnik" /R --source source 2> closing
  /usr/bin/time -f "%U %S %e" -o t.asm "${on_cores[@]}" "$assembler" source -o BACK.BIN
  awk '{ print $1 + $2, $3 }' t.source >> source.times
  awk '{ print $1 + $2, $3 }' t.asm >> asm.times
done
cmp ROM48R.BIN BACK.BIN || { echo "the assembled image differs from ROM48R.BIN" >&2; exit 1; }
echo "cores: ${CORES:-all}, $runs runs"
echo "identical: BACK.BIN = ROM48R.BIN ($(stat -c %s BACK.BIN) bytes)"
echo "--source:   CPU $(cut -d' ' -f1 source.times | median) s, wall $(cut -d' ' -f2 source.times | median) s (medians)"
echo "zarnik-asm: CPU $(cut -d' ' -f1 asm.times | median) s, wall $(cut -d' ' -f2 asm.times | median) s (medians)"
echo "source: $(ls source | wc -l) files, $(du -sb source | cut -f1) bytes, $(cat source/*.zas | wc -l) lines"
cat closing
