#!/bin/bash
# The bash completion of both programs, sourced alone and driven as bash
# drives it: every option that a program's --help names is offered, and
# the words after -f, --atlas and a program's own name complete what they
# should.
#   tests/completion_test.sh completion/zarnik.bash build/zarnik build/dump2rom
set -u
source "$1"
zarnik=$2
dump2rom=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# complete WORD... : COMPREPLY, sorted, one a line, for the last word.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  local function=_${1}
  COMPREPLY=()
  "$function" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

check() {
  local want=$1 got
  shift
  got=$(cd "$scratch" && complete_line "$@")
  if [ "$got" != "$want" ]; then
    echo "FAIL: $*"
    echo "  got:  [$got]"
    echo "  want: [$want]"
    failures=$((failures + 1))
  fi
}

# Every option of the usage, for a word of its first letters.
for program in zarnik dump2rom; do
  binary=$zarnik
  [ "$program" = dump2rom ] && binary=$dump2rom
  options=$("$binary" --help | grep -oE '(^|[][ ,(])--?[a-z]+' | sed 's/^[][ ,(]//' | sort -u)
  [ -n "$options" ] || { echo "FAIL: no options in $program --help"; failures=$((failures + 1)); }
  for option in $options; do
    offered=$(cd "$scratch" && complete_line "$program" "${option:0:2}")
    grep -qx -- "$option" <<<"$offered" || {
      echo "FAIL: $program ${option:0:2} does not offer $option: [$offered]"
      failures=$((failures + 1))
    }
  done
done

mkdir "$scratch/rom dir" "$scratch/roms"
touch "$scratch/ROM48R.BIN" "$scratch/study one.zk"
nl=$'\n'
check "--labels${nl}--lang" zarnik --la
check "en" zarnik --lang e
check "--version" dump2rom --v
check "rom dir${nl}roms" zarnik --atlas ro
check "study one.zk" zarnik -l -f st
check "" zarnik -e D
check "ROM48R.BIN" zarnik /R R
check "rom dir${nl}roms" zarnik ro
check "ROM48R.BIN" dump2rom study\ one.zk R

[ "$failures" = 0 ] || exit 1
