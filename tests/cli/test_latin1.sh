#!/usr/bin/env bash
# A report saved in a Latin-1 session (English labels, names in ISO-8859-1, CR LF) verifies with
# tavrin-cli --check in such a session: its names are read in the session's encoding, not as
# GB18030 or as bytes. Run with LC_ALL set to a Latin-1 locale; the report's bytes are made with
# iconv from what tavrin-cli prints.
set -euo pipefail
cli=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/latin1.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
[ "$(locale charmap)" = ISO-8859-1 ] || fail "not a Latin-1 session: $(locale charmap)"
name=$(printf 'gr\xc3\xbc\xc3\x9fe.txt') # UTF-8 on disk, as file names are
printf 'Inhalt\n' >"$work/$name"
printf 'other\n' >"$work/plain.txt"
(cd "$work" && "$cli" -a md5,sha256 "$name" plain.txt) | sed 's/$/\r/' | iconv -f UTF-8 -t ISO-8859-1 >"$work/report.txt"
grep -q '^File name: ' "$work/report.txt" || fail "no English report: $(head -n 1 "$work/report.txt")"
grep -q $'gr\xfc\xdfe' "$work/report.txt" || fail "the report holds no Latin-1 name"
out=$("$cli" -c "$work/report.txt") || fail "--check: $out"
[ "$out" = "$name: OK"$'\n'"plain.txt: OK" ] || fail "--check said: $out"
printf 'changed\n' >"$work/$name"
set +e
out=$("$cli" -c "$work/report.txt" 2>/dev/null)
status=$?
set -e
[ "$status" -eq 1 ] && grep -qx "$name: FAILED" <<<"$out" || fail "a changed file passed: $out"
echo "Latin-1 report verified"
