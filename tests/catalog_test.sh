#!/bin/sh
# Fails when a message of the programs would stay French under English:
# - a message marked in the sources with no English translation in
#   po/en.po (or only a fuzzy one, or one whose format differs): the
#   template made from the sources, merged into the catalog, counted by
#   msgfmt;
# - an English error or warning in another style than "error: ..." and
#   "warning: ...";
# - a French text in the sources that is not marked at all, so that it never
#   reaches the catalog: every string of the programs' sources that is not a
#   message, searched for accented letters and common French words.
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

# One style in English: an error begins "error: ", a warning "warning: ",
# in lower case, whatever the French begins with.
msggrep --msgid -E -e '^([Ee]rreur|Attention)' -o "$scratch/errors.po" "$scratch/merged.po"
msggrep -v --msgstr -E -e '^(error|warning): ' -o "$scratch/astray.po" "$scratch/errors.po"
msggrep --msgstr -E -e '^(Error|Warning|ERROR|WARNING)' -o "$scratch/capital.po" "$scratch/merged.po"
for styled in astray capital; do
  # msggrep writes no file when nothing matches; the header is no message.
  if [ -f "$scratch/$styled.po" ] && msgattrib --no-wrap "$scratch/$styled.po" | sed '1,/^$/d' | grep -q '^msgid'; then
    echo "English errors begin \"error: \" and warnings \"warning: \"; these do not:"
    msgattrib --no-wrap "$scratch/$styled.po" | sed '1,/^$/d'
    exit 1
  fi
done

# The programs' own sources: unit tests, fixtures and benchmarks print what
# they like.
(cd "$source_dir" &&
  find . -path ./tests -prune -o -path ./fuzz -prune -o -path './build*' -prune -o \
    \( -name '*.cpp' -o -name '*.h' \) ! -name '*test*' ! -name '*fixture*' ! -name '*bench*' -print |
  LC_ALL=C sort |
  xgettext --files-from=- --language=C++ --from-code=UTF-8 --extract-all \
    -o "$scratch/strings.pot" 2>/dev/null)
# (msgcomm warns of the terminal's escape sequences, which are no messages.)
if ! msgcomm --unique -o "$scratch/unmarked.pot" "$scratch/strings.pot" "$scratch/zarnik.pot" 2>"$scratch/said"; then
  cat "$scratch/said"
  exit 1
fi
french='[àâçéèêëîïôùûÀÂÇÉÈÊÎÔ]|(^|[[:space:][])([Ee]rreur|de|du|des|le|la|les|un|une|est|pas|sans|avec|fichiers?|lignes?|adresse|deb|fin|motif)([][:space:]]|$)'
msggrep --msgid -E -e "$french" -o "$scratch/french.pot" "$scratch/unmarked.pot"
# The header is no message: msgfmt counts the others as untranslated.
case $(LC_ALL=C msgfmt --statistics -o /dev/null "$scratch/french.pot" 2>&1) in
  *untranslated*)
    echo "French text not marked N_(\"...\"), so never translated:"
    msgattrib --no-wrap "$scratch/french.pot" | sed '1,/^$/d'
    exit 1 ;;
esac
