#!/bin/sh
# Fails when one of the given static libraries holds writable data of its
# own: a symbol in a data or bss section (thread-local ones included), other
# than data that is read-only once relocated, the guard variables of
# function-local statics, and what the compiler, the sanitizers and the
# standard library put there.
#
#   tests/writable_data_check.sh LIBRARY...
status=0
for library in "$@"; do
  if ! symbols=$(nm -C --format=sysv "$library"); then
    echo "$library: cannot be read"
    status=1
    continue
  fi
  found=$(printf '%s\n' "$symbols" | awk -F'|' '
    {
      name = $1; section = $7
      gsub(/^ +| +$/, "", name); gsub(/^ +| +$/, "", section)
      if (section !~ /^\.(data|bss|tdata|tbss)/ || section ~ /^\.data\.rel\.ro/) next
      if (name ~ /^(guard variable for |DW\.ref\.|std::|__gnu_cxx::|__odr_asan|__asan|__ubsan|__tsan|__sancov|__unnamed_[0-9])/) next
      if (name ~ /^\./) next
      print "  " name " (" section ")"
    }')
  if [ -n "$found" ]; then
    echo "$(basename "$library"): writable data:"
    echo "$found"
    status=1
  fi
done
exit $status
