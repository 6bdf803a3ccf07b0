#!/usr/bin/env bash
# translated.sh TOP WORK: the messages marked in the batch tool's sources,
# against each po/LANG.po: none missing, none fuzzy or empty, formats that
# match their originals.
set -euo pipefail
top=$1 work=$2
command -v xgettext >/dev/null || { echo "skipped: gettext is missing"; exit 77; }
mkdir -p "$work"
cd "$top"
xgettext --keyword=N_ --language=C++ --from-code=UTF-8 -o "$work/tavrino.pot" \
  convert/report.cpp convert/convert_main.cpp convert/convert_plain.cpp convert/fine_convert.cpp \
  convert/reveal_convert.cpp convert/motion_convert.cpp convert/convert_full.cpp \
  convert/views_convert.cpp convert/true_size.cpp convert/readability.cpp \
  pictures/refusal.cpp
for po in po/*.po; do
  msgcmp "$po" "$work/tavrino.pot" || { echo "FAIL: $po lacks messages of the sources"; exit 1; }
  stats=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1)
  case $stats in
  *fuzzy* | *untranslated*) echo "FAIL: $po: $stats"; exit 1 ;;
  esac
  echo "$po: $stats"
done
