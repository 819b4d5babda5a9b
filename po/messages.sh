#!/bin/sh
# The template of the messages, from the texts marked N_ in the sources of
# both programs (every .cpp and .h outside tests/ and fuzz/).
#   po/messages.sh SOURCE_DIR OUTPUT.pot       writes the template
#   po/messages.sh SOURCE_DIR --update         merges it into po/en.po
# After --update, translate the new entries of po/en.po (msgstr "") and
# the ones marked fuzzy, then drop the mark.
set -eu
source_dir=$1
out=$2
cd "$source_dir"
pot=$out
[ "$out" = --update ] && pot=$(mktemp)
find . -path ./tests -prune -o -path ./fuzz -prune -o -path './build*' -prune -o \
  \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort |
  xgettext --files-from=- --language=C++ --from-code=UTF-8 --keyword= --keyword=N_ \
    --package-name=zarnik --no-location --sort-output -o "$pot"
if [ "$out" = --update ]; then
  msgmerge --quiet --update --backup=none --no-fuzzy-matching po/en.po "$pot"
  # The date of the template would only make merges of the catalog conflict.
  sed -i '/^"POT-Creation-Date: /d' po/en.po
  rm -f "$pot"
fi
