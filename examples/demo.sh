#!/bin/sh
# Runs zarnik on the bundled sample in a scratch directory: the sample dump
# is converted with dump2rom, the sample entries files are copied beside it.
# On a terminal the session is yours; otherwise the guided tour is piped in.
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build" && pwd)
scratch="$bin/demo"
# The build's catalog, for a session in the language of the locale.
export ZARNIK_LOCALEDIR="${ZARNIK_LOCALEDIR:-$bin/locale}"
rm -rf "$scratch"
mkdir -p "$scratch"
cp "$here/ENTR48.ADD" "$here/UENTR48.ADD" "$scratch/"
"$bin/dump2rom" "$here/sample.dump" "$scratch/ROM48.BIN"
cd "$scratch"
if [ -t 0 ]; then
  echo "(sample in $scratch; type ? for help, Q to quit)"
  exec "$bin/zarnik"
else
  exec "$bin/zarnik" < "$here/tour.txt"
fi
