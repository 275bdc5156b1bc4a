#!/usr/bin/env bash
# End-to-end checks of tavrin-cli --audit, --update and --hashdeep: manifests to and from hashdeep,
# a saved report as a manifest, the update written whole or not at all, exit statuses.
set -euo pipefail
cli=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/audit.XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
status() { set +e; "$@" >"$work/out" 2>"$work/err"; echo $?; set -e; }

t=$work/tree
mkdir -p "$t/sub"
for n in keep edit rot move gone; do head -c 20000 /dev/urandom >"$t/$n"; done
cp "$t/keep" "$t/sub/copy"
touch -d '2020-01-02 03:04:05' "$t"/* "$t/sub/copy"

# hashdeep reads what --hashdeep writes.
(cd "$t" && "$cli" --hashdeep keep edit rot move gone sub/copy >"$work/ours.hd")
(cd "$t" && hashdeep -l -a -k "$work/ours.hd" keep edit rot move gone sub/copy >/dev/null) ||
    fail "hashdeep does not accept --hashdeep's manifest"
[ "$(status "$cli" --hashdeep -a sha512 "$t/keep")" = 2 ] || fail "--hashdeep took an algorithm hashdeep lacks"

# Manifests of every kind, made before the changes: hashdeep's, JSON lines, a saved report. Each
# finds the other two as new files.
(cd "$t" && hashdeep -r -l . >"$work/manifest.hd")
(cd "$t" && "$cli" --json keep edit rot move gone sub/copy >"$work/manifest.json")
(cd "$t" && "$cli" keep edit rot move gone sub/copy >"$work/manifest.txt")
mv "$work"/manifest.* "$t"
grep -q '^文件大小: ' "$t/manifest.txt" && grep -q '^修改时间: ' "$t/manifest.txt" ||
    fail "the report has no size and time lines"
for m in manifest.hd manifest.json manifest.txt; do
    [ "$(status "$cli" --audit "$t/$m")" = 1 ] || fail "$m: exit status of a fresh tree"
    [ "$(grep -cv '^new        manifest\.' "$work/out")" = 1 ] || { cat "$work/out" "$work/err"; fail "$m: a fresh tree differs"; }
done

printf 'x' >>"$t/edit"
printf 'y' | dd of="$t/rot" bs=1 seek=100 conv=notrunc status=none
touch -d '2020-01-02 03:04:05' "$t/rot" # size and time put back
mv "$t/move" "$t/sub/moved"
rm "$t/gone"
echo fresh >"$t/sub/fresh"

# The report and the JSON lines know sizes and times: the rotten file is told from an edited one.
for m in manifest.json manifest.txt; do
    [ "$(status "$cli" --audit "$t/$m")" = 1 ] || fail "$m: exit status"
    expected="modified   edit
corrupted  rot (changed without its time changing)
moved      sub/moved (from move)
missing    gone
new        manifest.hd
new        sub/fresh"
    other=manifest.txt
    [ "$m" = manifest.txt ] && other=manifest.json
    expected=${expected/manifest.hd/"manifest.hd
new        $other"}
    [ "$(grep -v unchanged "$work/out")" = "$expected" ] || { cat "$work/out"; fail "$m: classes"; }
    grep -qx "2 unchanged, 1 modified, 1 corrupted, 1 moved, 3 new, 1 missing, 0 unreadable" "$work/out" ||
        fail "$m: summary"
done
# hashdeep's manifest has sizes only: a changed file with its size is modified. Counts as
# hashdeep -a -vv gives them where both have the class.
[ "$(status "$cli" --audit "$t/manifest.hd")" = 1 ] || fail "hashdeep manifest: exit status"
grep -qx "modified   ./rot" "$work/out" || fail "hashdeep manifest: rot not modified"
grep -qx "moved      sub/moved (from ./move)" "$work/out" || fail "hashdeep manifest: move"
(cd "$t" && hashdeep -r -l -a -vv -k manifest.hd . 2>&1 || true) >"$work/hd"
grep -q "Files moved: 1" "$work/hd" || fail "hashdeep saw another move"
[ "$(status "$cli" --audit "$t/manifest.json" --json)" = 1 ] || fail "--json: exit status"
grep -qx '{"class":"moved","path":"sub/moved","from":"move","line":4}' "$work/out" || fail "--json: moved"
grep -qx '{"class":"unchanged","path":"keep","line":1}' "$work/out" || fail "--json: unchanged"

# Refused manifests: no file, a FIFO (without waiting for a writer), nothing listed.
mkfifo "$work/fifo"
[ "$(status "$cli" --audit "$work/fifo")" = 2 ] && grep -q "not a regular file" "$work/err" || fail "a FIFO manifest"
[ "$(status "$cli" --audit "$work/none")" = 2 ] || fail "a missing manifest"
echo hello >"$work/empty"
[ "$(status "$cli" --audit "$work/empty")" = 2 ] || fail "a manifest without entries"

# An update that cannot be written leaves the manifest as it was: read-only, or the disk full
# (a file size limit stands in for it).
cp "$t/manifest.json" "$work/before"
chmod a-w "$t/manifest.json"
[ "$(status "$cli" --update "$t/manifest.json")" = 2 ] || fail "a read-only manifest was updated"
grep -q "not written, left as it was" "$work/err" || fail "no word on the read-only manifest"
chmod u+w "$t/manifest.json"
[ "$(status bash -c "trap '' XFSZ; ulimit -f 1; exec \"\$0\" --update \"\$1\"" "$cli" "$t/manifest.json")" = 2 ] ||
    fail "an update past the file size limit"
cmp -s "$work/before" "$t/manifest.json" || fail "a failed update changed the manifest"
[ -z "$(find "$t" -name 'manifest.json.*')" ] || fail "a failed update left its temporary file"

# The update hashes only what changed since the manifest was written (size, times, or a change
# time after it); the rotten file is found so and keeps its listed digests.
[ "$(status "$cli" --update "$t/manifest.json")" = 1 ] || fail "update: exit status"
grep -qx "$t/manifest.json: 6 hashed, 3 kept, 4 added, 2 dropped" "$work/out" ||
    { cat "$work/out"; fail "update: counts"; }
grep -q '"path":"sub/moved"' "$t/manifest.json" && ! grep -q '"path":"gone"' "$t/manifest.json" ||
    fail "update: entries"
[ "$(status "$cli" --audit "$t/manifest.json")" = 1 ] || fail "after the update"
[ "$(grep -v unchanged "$work/out" | head -1)" = "corrupted  rot (changed without its time changing)" ] ||
    { cat "$work/out"; fail "the update wrote over the rotten file's digests"; }
echo "audit: all checks passed"
