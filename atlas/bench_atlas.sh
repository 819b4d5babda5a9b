#!/usr/bin/env bash
# Times the atlas of a real ROM image and measures what it writes: wall time
# and peak memory of `zarnik /R --atlas`, the size of the atlas's files and
# their number. Run by hand, never by the test suite:
#
#   atlas/bench_atlas.sh [BUILD_DIR] [REAL_DIR] [RUNS]
#   CORES=0,1 atlas/bench_atlas.sh ...   (the runs on those cores alone, by taskset)
#
# REAL_DIR holds ROM48R.BIN with ENTR48G.ADD and UENTR48G.ADD. They are
# copied into a scratch directory, where the index files are built by a first
# run that is not timed; each timed run then replaces the atlas of the one
# before, as a user's rerun would.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
real=${2:-$here/../shared/real}
runs=${3:-3}
zarnik=$build/zarnik
[ -x "$zarnik" ] || { echo "no $zarnik: build it first" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$real/ROM48R.BIN" "$real/ENTR48G.ADD" "$real/UENTR48G.ADD" "$scratch/"
cd "$scratch"
"$zarnik" /R --atlas atlas > /dev/null

on_cores=()
[ -n "${CORES:-}" ] && on_cores=(taskset -c "$CORES")
for run in $(seq "$runs"); do
  /usr/bin/time -f "run $run: %e s wall, %U s user, %S s system, peak memory %M KB" \
    "${on_cores[@]}" "$zarnik" /R --atlas atlas > /dev/null 2> "$scratch/closing" || { cat "$scratch/closing" >&2; exit 1; }
  grep -v '^Atlas' "$scratch/closing" >&2 || true
done
echo "cores: ${CORES:-all} ($("${on_cores[@]}" nproc) usable)"
bytes=$(du -sb atlas | cut -f1)
echo "atlas: $(find atlas -type f | wc -l) files, $((bytes / 1000000)) MB ($bytes bytes)," \
     "$(find atlas/entry -type f | wc -l) entry pages, $(find atlas/code -type f | wc -l) code pages," \
     "$(find atlas/graphic -type f | wc -l) pictures"
