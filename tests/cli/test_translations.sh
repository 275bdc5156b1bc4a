#!/usr/bin/env bash
# Every source text has an English translation: the catalogue, brought up to date with the
# sources (on a copy), compiles with none unfinished or untranslated.
set -euo pipefail
lupdate=$1 lrelease=$2 root=$3 ts=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/translations.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/catalogue.ts"
cd "$root"
"$lupdate" -silent -no-obsolete -locations none -I . app mainwindow utils verify -ts "$work/catalogue.ts"
out=$("$lrelease" "$work/catalogue.ts" -qm "$work/catalogue.qm")
echo "$out"
echo "$out" | grep -q ' 0 unfinished)' && ! echo "$out" | grep -q untranslated ||
    { echo "FAIL: $(basename "$ts") lacks translations (cmake --build BUILD --target update_translations)"; exit 1; }
