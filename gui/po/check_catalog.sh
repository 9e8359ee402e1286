#!/bin/sh
# check_catalog.sh CATALOG SOURCE...
# Fails, naming the texts, when a translatable text of the sources has no
# translation in the catalog, when the catalog holds a fuzzy or untranslated
# entry, or when it does not compile.
set -u
[ $# -ge 2 ] || { echo "usage: $0 CATALOG SOURCE..." >&2; exit 2; }
catalog=$1
shift
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
status=0

# The lookups of the sources: _(), wxPLURAL(), wxTRANSLATE() and
# wxGetTranslation() on a literal.
if ! xgettext --language=C++ --from-code=UTF-8 --force-po --no-location --keyword=_ \
    --keyword=wxPLURAL:1,2 --keyword=wxTRANSLATE --keyword=wxGetTranslation \
    --output="$work/sources.pot" "$@"; then
  echo "the translatable texts of the sources cannot be extracted" >&2
  exit 2
fi

if ! msgfmt --check --output-file="$work/catalog.mo" "$catalog"; then
  echo "$catalog does not compile" >&2
  status=1
fi

# The msgids of a catalog's entries of one kind, one a line.
list() {
  msgattrib "$1" --no-obsolete --no-wrap "$2" 2>/dev/null |
    awk '/^msgid / {
      text = substr($0, 7)
      if (text == "\"\"") {  # the header, or a text of several lines
        getline
        if ($0 ~ /^msgstr/) next
        text = $0
      }
      print "  " text
    }'
}

for kind in fuzzy untranslated; do
  if [ "$kind" = fuzzy ]; then option=--only-fuzzy; else option=--untranslated; fi
  list $option "$catalog" > "$work/$kind"
  if [ -s "$work/$kind" ]; then
    echo "$catalog has $kind entries:" >&2
    cat "$work/$kind" >&2
    status=1
  fi
done

# Every text of the sources with a translation in the catalog.
if msgmerge --quiet --no-fuzzy-matching --output-file="$work/merged.po" "$catalog" "$work/sources.pot"; then
  list --untranslated "$work/merged.po" > "$work/missing"
  if [ -s "$work/missing" ]; then
    echo "texts of the sources without a translation in $catalog:" >&2
    cat "$work/missing" >&2
    status=1
  fi
else
  echo "$catalog cannot be compared with the sources" >&2
  status=1
fi
exit $status
