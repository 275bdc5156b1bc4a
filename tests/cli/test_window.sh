#!/usr/bin/env bash
# The window program as a Linux program: --help and --version answer without a display, an unknown
# option is a usage error, and without a display it says so and how to do without one (exit 1,
# not Qt's abort).
set -euo pipefail
tavrin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

status=0
"${nodisplay[@]}" "$tavrin" --help >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "--help: exit status $status"
grep -q '^Usage: tavrin \[--\] \[PATH\.\.\.\]$' "$work/out" || fail "--help: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "--help wrote to standard error: $(cat "$work/err")"

status=0
"${nodisplay[@]}" "$tavrin" --version >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "--version: exit status $status"
grep -qx 'tavrin [0-9][0-9.]*' "$work/out" || fail "--version: $(cat "$work/out")"

status=0
"${nodisplay[@]}" "$tavrin" --bogus >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "--bogus: exit status $status"
grep -q '^tavrin: unknown option --bogus$' "$work/err" || fail "--bogus: $(cat "$work/err")"
[ "$(sed -n '2,$p' "$work/err")" = "Try 'tavrin --help' for more information." ] || fail "--bogus: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "--bogus wrote to standard output"

# No display named at all, a file named like an option after "--" included; and an X display that
# does not answer, where Qt itself gives up.
for how in none unreachable; do
    env=("${nodisplay[@]}")
    [ "$how" = none ] || env+=(DISPLAY=:"$RANDOM$RANDOM")
    status=0
    (cd "$work" && touch -- --help && "${env[@]}" "$tavrin" -- --help) >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 1 ] || fail "no display ($how): exit status $status: $(cat "$work/err")"
    grep -q '^tavrin: no display' "$work/err" || fail "no display ($how): $(cat "$work/err")"
    grep -q 'tavrin-cli PATH' "$work/err" || fail "no display ($how): tavrin-cli not named"
done
echo "window command line ok"
