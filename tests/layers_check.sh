#!/bin/sh
# Fails when the code breaks the order of its layers, or reads printed text
# back:
# - a file of one folder includes a header of a folder of the same or a
#   higher layer (a folder may always include its own headers);
# - code outside platform/ calls the functions that capture output (only the
#   tests, the fuzz targets and the benchmarks may).
# Tests and benchmarks may include anything: they are not part of a layer.
#
#   tests/layers_check.sh SOURCE_DIR
cd "${1:-.}" || exit 2
rank() {
  case $1 in
    platform) echo 0 ;; rom) echo 1 ;; entries) echo 2 ;; notes) echo 3 ;; names) echo 4 ;;
    workspace) echo 5 ;; disasm|view|libraries) echo 6 ;; objects) echo 7 ;; flow|asm) echo 8 ;;
    navigator|atlas|source) echo 9 ;; monitor) echo 10 ;; dump2rom) echo 2 ;; *) echo "" ;;
  esac
}
is_outside_layers() {
  case $1 in
    *_test.cpp|*_test.h|*_bench.cpp|*bench*.h|*test_util*.h|*test_support*.h|*_fixture.h) return 0 ;;
  esac
  return 1
}
status=0
# Every folder of code is in a layer: a new one fails here until it is
# given its place.
for folder in */; do
  folder=${folder%/}
  case $folder in tests|fuzz|build*) continue ;; esac
  [ -n "$(find "$folder" -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \) | head -n 1)" ] || continue
  own=$(rank "$folder")
  if [ -z "$own" ]; then
    echo "$folder/ holds code but has no layer"
    status=1
    continue
  fi
  for file in "$folder"/*.cpp "$folder"/*.h; do
    [ -f "$file" ] || continue
    is_outside_layers "$file" && continue
    for included in $(sed -n 's/^#include "\([a-z0-9_]*\)\/.*/\1/p' "$file" | sort -u); do
      [ "$included" = "$folder" ] && continue
      other=$(rank "$included")
      [ -z "$other" ] && continue
      if [ "$other" -ge "$own" ]; then
        echo "$file includes $included/, a layer at or above its own"
        status=1
      fi
    done
    if [ "$folder" != platform ] &&
       grep -nE '\b(start_capture|take_capture|take_failure_capture|OutputCapture)\b' "$file" >/dev/null; then
      echo "$file captures printed output:"
      grep -nE '\b(start_capture|take_capture|take_failure_capture|OutputCapture)\b' "$file" | sed 's/^/  /'
      status=1
    fi
  done
done
exit $status
