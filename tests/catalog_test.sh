#!/bin/sh
# Fails when a message marked in the sources has no English translation in
# po/en.po (or only a fuzzy one, or one whose format differs), naming it:
# the template made from the sources, merged into the catalog, counted by
# msgfmt.
#   tests/catalog_test.sh SOURCE_DIR
set -eu
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sh "$source_dir/po/messages.sh" "$source_dir" "$scratch/zarnik.pot"
msgmerge --quiet --no-fuzzy-matching -o "$scratch/merged.po" "$source_dir/po/en.po" "$scratch/zarnik.pot"
# --check: a translation whose format directives differ from the message's
# fails too.
if ! counts=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$scratch/merged.po" 2>&1); then
  echo "$counts"
  exit 1
fi
case $counts in
  *untranslated* | *fuzzy*)
    echo "po/en.po lacks translations ($counts); run po/messages.sh . --update and translate:"
    msgattrib --untranslated --no-obsolete "$scratch/merged.po"
    msgattrib --only-fuzzy --no-obsolete "$scratch/merged.po"
    exit 1 ;;
esac
echo "$counts"
