#!/usr/bin/env bash
# tavrin-cli's everyday options against coreutils on the same files: standard input, -a, --untagged,
# --hidden, --json (read back by Python), and --check's name resolution, --ignore-missing,
# --status, --strict, --warn, --quiet and exit statuses (sha256sum -c, md5sum -c and cksum -c judge).
set -euo pipefail
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"
cli=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/options.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
d=$work/data
mkdir -p "$d" "$work/lists" "$work/elsewhere"
cd "$d"
names=(ok changed gone 'a b' 'back\slash' $'new\nline' $'hi\377x')
for n in "${names[@]}"; do head -c 3000 /dev/urandom >"$n"; done

# Standard input, -a and --untagged: byte for byte what coreutils writes.
printf x | "$cli" -a md5 --untagged - | cmp -s - <(printf x | md5sum) || fail "stdin, --untagged"
"$cli" -a SHA256 --tag - <ok | cmp -s - <(sha256sum --tag - <ok) || fail "stdin redirected, --tag"
printf '' | "$cli" -a sha1 --untagged - | cmp -s - <(printf '' | sha1sum) || fail "empty stdin"
out=$(printf hello | "$cli" -a md5 -)
[ "$(head -n 1 <<<"$out")" = '文件名称: -' ] && grep -qx "MD5: $(printf hello | md5sum | cut -c1-32)" <<<"$out" ||
    fail "stdin in the report: $out"
for alg in md5 sha1 sha256 sha512; do
    "$cli" -a "$alg" --untagged -- "${names[@]}" | cmp -s - <("${alg}sum" -- "${names[@]}") || fail "--untagged -a $alg"
    "$cli" -a "${alg^^}" --tag -- "${names[@]}" | cmp -s - <("${alg}sum" --tag -- "${names[@]}") || fail "--tag -a $alg"
done
# Several algorithms: the table's order, whatever the list's; "all" is every one of the table.
[ "$("$cli" -a sha256,Md5 --tag ok | cut -d' ' -f1)" = $'MD5\nSHA256' ] || fail "-a order"
[ "$("$cli" -a all --tag ok | wc -l)" -eq 20 ] || fail "-a all"
# A SHA256SUMS written by Tavrin verifies with sha256sum -c and tavrin-cli -c.
"$cli" -a sha256 --untagged -- * >"$work/lists/SHA256SUMS"
sha256sum -c --status "$work/lists/SHA256SUMS" || fail "sha256sum -c rejected --untagged output"
"$cli" -c -C . --status "$work/lists/SHA256SUMS" || fail "tavrin-cli -c rejected --untagged output"
for args in "-a md5,sha1 --untagged ok" "--untagged -a bogus ok" "-a ok" "--tag --json ok" "-a , ok"; do
    set +e
    # shellcheck disable=SC2086
    "$cli" $args >/dev/null 2>"$work/usage"
    status=$?
    set -e
    [ "$status" -eq 2 ] || fail "'$args': exit status $status, not a usage error"
    # One line of what is wrong and where the help is, as coreutils says it.
    [ "$(wc -l <"$work/usage")" -eq 2 ] && grep -q '^tavrin-cli: ' "$work/usage" &&
        [ "$(tail -n 1 "$work/usage")" = "Try 'tavrin-cli --help' for more information." ] ||
        fail "'$args': usage error: $(cat "$work/usage")"
done

# --hidden enters folders whose names start with "."; without it they are passed over.
mkdir -p "$work/tree/.dot" && echo in >"$work/tree/.dot/f" && echo top >"$work/tree/.top"
[ "$("$cli" -a md5 --untagged "$work/tree" | sed 's/.*  //')" = "$work/tree/.top" ] || fail "hidden folder entered"
[ "$("$cli" -a md5 --untagged --hidden "$work/tree" | sed 's/.*  //')" = "$work/tree/.dot/f"$'\n'"$work/tree/.top" ] ||
    fail "--hidden"

# --check: the lists in their own folder, with names relative to the data, so that -C decides.
h=$(sha256sum ok | cut -c1-64)
sha256sum -- "${names[@]}" >"$work/lists/all.sha256"
md5sum --binary -- "${names[@]}" >"$work/lists/all.md5"
sha1sum --tag -- "${names[@]}" >"$work/lists/all.tag"
printf '%s  ok\nnot a line\n%s  ok\n' "$h" "$h" >"$work/lists/malformed.sha256"
printf '%s  gone\n%s  absent\n' "$h" "$h" >"$work/lists/missing.sha256"
printf '%s  ok\n' "$h" >"$work/lists/fine.sha256"
printf 'nothing\n' >"$work/lists/none.sha256"
printf 'x' | dd of=changed bs=1 seek=7 conv=notrunc status=none
rm gone
for list in all.sha256 all.md5 all.tag; do echo 'not a checksum line' >>"$work/lists/$list"; done

compare() { # compare TOOL ARGS...: stdout, exit status and the summary lines as the tool's
    local tool=$1
    shift
    set +e
    "$tool" -c "$@" >"$work/expected" 2>"$work/expected.err"
    local want=$?
    "$cli" -c -C . "$@" >"$work/out" 2>"$work/err"
    local got=$?
    set -e
    cmp -s "$work/expected" "$work/out" ||
        { diff <(cat -A "$work/expected") <(cat -A "$work/out"); fail "$tool -c $*: output"; }
    [ "$got" -eq "$want" ] || fail "$tool -c $*: exit status $got, $tool's $want"
    summary() { grep -E 'WARNING|no file was verified|no properly formatted' "$1" | sed 's/^[a-z0-9-]*: //'; }
    [ "$(summary "$work/expected.err")" = "$(summary "$work/err")" ] ||
        { cat "$work/expected.err" "$work/err"; fail "$tool -c $*: summary"; }
    # Each improperly formatted line is named with --warn only.
    [ "$(grep -c 'improperly formatted.*line$' "$work/expected.err")" = "$(grep -c 'improperly formatted.*line$' "$work/err")" ] ||
        fail "$tool -c $*: malformed lines named"
}
for opts in "" --quiet --status --warn --strict --ignore-missing "--ignore-missing --status" "--status --warn" \
    "--warn --quiet" "--strict --status"; do
    for list in all.sha256 malformed.sha256 missing.sha256 fine.sha256 none.sha256; do
        # shellcheck disable=SC2086
        compare sha256sum $opts "$work/lists/$list"
    done
    # shellcheck disable=SC2086
    compare md5sum $opts "$work/lists/all.md5"
    # shellcheck disable=SC2086
    compare cksum $opts "$work/lists/all.tag"
    # shellcheck disable=SC2086
    compare sha256sum $opts "$work/lists/fine.sha256" "$work/lists/missing.sha256"
done
# Standard input as the list: names in the working folder, as sha256sum -c takes them.
cmp -s <(sha256sum -c - <"$work/lists/fine.sha256") <("$cli" -c - <"$work/lists/fine.sha256") || fail "a list on stdin"
compare sha256sum "$work/lists/no-such-list"
# The reason for a file that cannot be read names the path tried.
{ "$cli" -c -C "$d" "$work/lists/missing.sha256" 2>&1 >/dev/null || true; } | grep -qx "tavrin-cli: $d/gone: No such file or directory" ||
    fail "the path tried"
# -C DIR from anywhere gives what sha256sum -c gives in DIR; the default takes names beside the list.
cd "$work/elsewhere"
"$cli" -c -C "$d" "$work/lists/all.sha256" >"$work/out" 2>/dev/null || true
(cd "$d" && sha256sum -c "$work/lists/all.sha256" 2>/dev/null || true) | cmp -s - "$work/out" || fail "-C DIR"
[ "$("$cli" -c "$work/lists/SHA256SUMS" 2>/dev/null | grep -c ': FAILED open or read$')" -eq 7 ] ||
    fail "names beside the list by default"

# --json: one object per line, read by Python: a name that is not UTF-8 round-trips, a failure
# gives its reason, and each algorithm set gives exactly its digests, as independent tools compute
# them (Python's hashlib, b3sum, xxhsum, bitwise CRCs).
mkfifo "$d/fifo"
for set in md5 sha1,crc32 sha3-256,blake3,xxh128 all; do
    "$cli" --json -a "$set" "$d" >"$work/json" 2>/dev/null && fail "--json: the FIFO did not fail" || true
    python3 - "$d" "$set" "$work/json" <<'PY'
import datetime, hashlib, json, os, subprocess, sys, zlib
root, algs, out = sys.argv[1], sys.argv[2], sys.argv[3]
algs = ["md5", "sha1", "sha256", "sha512", "crc32", "sha224", "sha384", "sha3-224", "sha3-256", "sha3-384",
        "sha3-512", "blake2b", "blake2s", "sm3", "blake3", "xxh64", "xxh3", "xxh128", "crc32c",
        "crc64"] if algs == "all" else algs.split(",")
def crc(data, poly, bits):
    c = (1 << bits) - 1
    for b in data:
        c ^= b
        for _ in range(8):
            c = (c >> 1) ^ (poly if c & 1 else 0)
    return "%0*x" % (bits // 4, c ^ ((1 << bits) - 1))
def tool(args, path):
    out = subprocess.run(args + ["-"], stdin=open(path, "rb"), capture_output=True, check=True).stdout.decode()
    return out.split(" = ")[-1].split()[0] if " = " in out else out.split()[0]
def digest(a, data, path):
    if a == "crc32":
        return "%08x" % zlib.crc32(data)
    if a == "crc32c":
        return crc(data, 0x82F63B78, 32)
    if a == "crc64":
        return crc(data, 0xC96C5795D7870F42, 64)
    if a == "blake3":
        return tool(["b3sum", "--no-names"], path)
    if a.startswith("xxh"):
        return tool(["xxhsum", {"xxh64": "-H1", "xxh3": "-H3", "xxh128": "-H2"}[a]], path)
    return hashlib.new(a.replace("-", "_"), data).hexdigest()
seen = set()
for line in open(out, "rb").read().decode("utf-8").splitlines():
    o = json.loads(line)
    path = os.fsencode(o["path"])
    seen.add(path)
    if path.endswith(b"/fifo"):
        assert o["error"] == "open" and o["reason"] and o["errno"] > 0, o
        continue
    data = open(path, "rb").read()
    st = os.stat(path)
    want = {a: digest(a, data, path) for a in algs}
    got = {k: v for k, v in o.items() if k not in ("path", "size", "mtime")}
    assert got == want, (o, want)
    assert o["size"] == st.st_size, o
    assert o["mtime"] == datetime.datetime.fromtimestamp(int(st.st_mtime), datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"), o
want = {os.path.join(os.fsencode(root), n) for n in os.listdir(os.fsencode(root))}
assert seen == want, (seen ^ want)
assert os.path.join(os.fsencode(root), b"hi\xffx") in seen
PY
done
# Standard input and devices named as paths are streams of the run: Ctrl-C stops them at once with
# the cancel text and 130, as it stops a file. An empty name is a file that does not exist; with
# standard input closed, "-" fails as coreutils says it. Folder scans pass devices over.
for input in - /dev/zero; do
    status=$(interrupted /dev/zero "$work/int.out" "$work/int.err" "$cli" -a md5 "$input" </dev/zero)
    [ "$status" -eq 130 ] || fail "Ctrl-C while $input is read: exit status $status"
    [ "$(head -n 1 "$work/int.out")" = "文件名称: $input" ] && grep -qx '取消操作！' "$work/int.out" ||
        fail "Ctrl-C while $input is read: $(cat "$work/int.out")"
done
"$cli" -a md5 --tag /dev/null - </dev/null | cmp -s - <(md5sum --tag /dev/null - </dev/null) || fail "/dev/null and -"
set +e
out=$(echo hello | "$cli" --tag -a md5 '' 2>&1)
status=$?
[ "$status" -eq 1 ] && [ "$out" = "tavrin-cli: : No such file or directory" ] || fail "'' is no standard input: $out"
out=$("$cli" --tag -a md5 - <&- 2>&1)
status=$?
[ "$status" -eq 1 ] && [ "$out" = "tavrin-cli: -: Bad file descriptor" ] || fail "closed standard input: $out"
out=$("$cli" -a md5 - <&- 2>"$work/closed.err")
status=$?
[ "$status" -eq 1 ] && grep -qx 'tavrin-cli: -: Bad file descriptor' "$work/closed.err" &&
    grep -qx '错误原因: Bad file descriptor' <<<"$out" || fail "closed standard input, report: $out"
out=$("$cli" -c - <&- 2>&1)
status=$?
[ "$status" -eq 1 ] && [ "$out" = "tavrin-cli: -: Bad file descriptor" ] || fail "-c with closed standard input: $out"
set -e
mkdir "$work/devices"
cp "$d/ok" "$work/devices/ok"
ln -s /dev/zero "$work/devices/zero"
mknod "$work/devices/null" c 1 3 2>/dev/null || true
[ "$("$cli" -a md5 --tag "$work/devices")" = "$(md5sum --tag "$work/devices/ok")" ] || fail "devices in a folder scan"
printf x | "$cli" --json -a md5 - | python3 -c 'import json,sys; o=json.loads(sys.stdin.read()); assert o == {"path": "-", "size": 1, "md5": "9dd4e461268c8034f5c8564e155c67a6"}, o' ||
    fail "--json of standard input"
echo "all option tests passed"
