#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 20),
# starting from the seeds in fuzz/corpus. Fails on the first finding; the
# input that shows it is left in the artifacts folder.
#   fuzz/run.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(decoder objects libraries command_loop entries dump notes)

build=$(realpath -m "${FUZZ_BUILD:-build-fuzz}")  # absolute: the targets change directory
CC=clang CXX=clang++ cmake -S . -B "$build" -DZARNIK_FUZZ=ON -DZARNIK_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-4}" --target $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null

work="$build/fuzz-work"
mkdir -p "$work/artifacts"
for t in "${targets[@]}"; do
  # A working copy of the seeds: the run adds to it, the repository keeps
  # only the hand-made seeds.
  mkdir -p "$work/corpus-$t"
  cp -n fuzz/corpus/"$t"/* "$work/corpus-$t/" 2>/dev/null || true
  echo "== fuzz_$t for ${seconds}s"
  "$build/fuzz_$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
    -artifact_prefix="$work/artifacts/$t-" -print_final_stats=1 "$work/corpus-$t" 2>"$work/$t.log" || {
    tail -40 "$work/$t.log"
    echo "fuzz_$t found a fault; input in $work/artifacts/"
    exit 1
  }
  grep -E 'stat::number_of_executed_units' "$work/$t.log" || true
done
