#!/usr/bin/env bash
# End-to-end checks of tavrin-cli --check and --tag: every checksum format against the same
# outcomes, round trips through coreutils, exit statuses.
set -euo pipefail
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"
cli=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/check.XXXXXX")
trap 'rm -rf "$work"' EXIT
d=$work/data
mkdir -p "$d" "$work/elsewhere"
cd "$d"
fail() { echo "FAIL: $*"; exit 1; }

# Four files, listed in every format before three of them change.
names=(ok.bin changed.bin gone.bin unreadable)
for n in "${names[@]}"; do head -c 70000 /dev/urandom >"$n"; done
sha256sum "${names[@]}" >sums.sha256
md5sum --binary "${names[@]}" >sums.md5
sha1sum --tag "${names[@]}" >sums.tagged
rhash --sfv "${names[@]}" >sums.sfv 2>/dev/null
"$cli" "${names[@]}" >report-utf8.txt
LC_ALL='' LANGUAGE='' LANG=en_US.UTF-8 "$cli" "${names[@]}" >report-en.txt
grep -q '^File name: ok.bin$' report-en.txt || fail "the report in an English session is not in English"
iconv -f UTF-8 -t GB18030 report-utf8.txt | sed 's/$/\r/' >report-gb18030.txt
"$cli" --tag "${names[@]}" | grep "^SHA256 " >sums.tag # one entry per file, as in the other lists
grep -q '^; ' sums.sfv || fail "rhash wrote no SFV comment"
grep -q $'\r$' report-gb18030.txt && ! iconv -f UTF-8 -t UTF-8 report-gb18030.txt >/dev/null 2>&1 ||
    fail "the GB18030 report is not GB18030 with CR LF"

printf 'x' | dd of=changed.bin bs=1 seek=1234 conv=notrunc status=none
rm gone.bin unreadable
mkfifo unreadable # a FIFO fails at once, never hangs

expected=$'ok.bin: OK\nchanged.bin: FAILED\ngone.bin: FAILED open or read\nunreadable: FAILED open or read'
for sums in sums.sha256 sums.md5 sums.tagged sums.sfv report-utf8.txt report-gb18030.txt report-en.txt sums.tag; do
    echo 'not a checksum line' >>"$sums"
    cd "$work/elsewhere" # names resolve beside the checksum file, not in the working folder
    set +e
    "$cli" -c "../data/$sums" >"$work/out" 2>"$work/err"
    status=$?
    set -e
    cd "$d"
    [ "$status" -eq 1 ] || fail "$sums: exit status $status"
    [ "$(cat "$work/out")" = "$expected" ] || { cat "$work/out"; fail "$sums: output"; }
    # The reason names the path that was tried.
    grep -qx "tavrin-cli: ../data/gone.bin: No such file or directory" "$work/err" || fail "$sums: no reason for gone.bin"
    grep -qx "tavrin-cli: ../data/unreadable: .*" "$work/err" || fail "$sums: no reason for the FIFO"
    ! grep -q "improperly formatted checksum line$" "$work/err" || fail "$sums: a malformed line named without --warn"
    { "$cli" -c -w "../data/$sums" 2>&1 >/dev/null || true; } | grep -q "^tavrin-cli: ../data/$sums: [0-9]*: improperly formatted checksum line$" ||
        fail "$sums: malformed line not named with --warn"
    for w in "1 line is improperly formatted" "2 listed files could not be read" \
        "1 computed checksum did NOT match"; do
        grep -qx "tavrin-cli: WARNING: $w" "$work/err" || { cat "$work/err"; fail "$sums: missing '$w'"; }
    done
done

# The Chinese report read in an English session, as the English one was in the C locale above.
set +e
LC_ALL='' LANGUAGE='' LANG=en_US.UTF-8 "$cli" -c report-utf8.txt >"$work/out" 2>/dev/null
status=$?
set -e
[ "$status" -eq 1 ] && [ "$(cat "$work/out")" = "$expected" ] || fail "the Chinese report in English: $status"

# --quiet prints only the failures; with every entry matching, nothing and status 0.
set +e
"$cli" --check --quiet sums.sha256 >"$work/out" 2>/dev/null
status=$?
set -e
[ "$status" -eq 1 ] && [ "$(cat "$work/out")" = "$(tail -n 3 <<<"$expected")" ] || fail "--quiet"
grep '^[0-9a-f]*  ok.bin$' sums.sha256 >good.sha256
[ -z "$("$cli" -c --quiet good.sha256)" ] || fail "--quiet printed an OK line"
[ "$("$cli" -c -- good.sha256)" = "ok.bin: OK" ] || fail "a good file"

# Round trips with coreutils, names with a space, a newline and a backslash included.
mkdir "$d/odd"
cd "$d/odd"
printf 'one' >'a b'
printf 'two' >$'new\nline'
printf 'three' >'back\slash'
odd=('a b' $'new\nline' 'back\slash')
sha256sum "${odd[@]}" >odd.sha256
md5sum --tag "${odd[@]}" >odd.md5tag
"$cli" --tag "${odd[@]}" >odd.tag
grep -q '^\\SHA256 (new\\nline) = ' odd.tag || fail "--tag did not escape the newline"
[ "$(grep -c '^\\' odd.tag)" -eq 10 ] || fail "--tag escapes"
grep -v 'CRC32 (' odd.tag | cksum --check --strict >/dev/null || fail "cksum -c rejected --tag output"
cksum -c odd.tag 2>/dev/null | grep -c ': OK$' | grep -qx 12 || fail "cksum -c on --tag output"
cd "$work/elsewhere"
for sums in odd.sha256 odd.md5tag odd.tag; do # --tag wrote five lines per file
    out=$("$cli" -c "../data/odd/$sums") || fail "$sums: exit status $?"
    # As sha256sum -c prints them: only a name with a line feed is escaped.
    [ "$(uniq <<<"$out")" = $'a b: OK\n\\new\\nline: OK\nback\\slash: OK' ] || fail "$sums did not verify"
done
[ "$(wc -l <<<"$out")" -eq 15 ] || fail "not every --tag line was verified"
# An absolute name in a report, and the same file under two digests in one list (hashed once).
"$cli" "$d/ok.bin" >"$work/abs.txt"
sha1sum "$d/ok.bin" >>"$work/abs.txt"
[ "$("$cli" -c "$work/abs.txt")" = "$d/ok.bin: OK"$'\n'"$d/ok.bin: OK" ] || fail "absolute names"
# Standard input: names relative to the working folder.
(cd "$d" && sha256sum ok.bin | "$cli" -c -) | grep -qx 'ok.bin: OK' || fail "standard input"
# So do lists handed over as descriptors, whose paths name the system's folders, not the list's.
(cd "$d" && "$cli" -c <(sha256sum ok.bin)) | grep -qx 'ok.bin: OK' || fail "a list from <(cmd)"
(cd "$d" && sha256sum ok.bin | "$cli" -c /dev/stdin) | grep -qx 'ok.bin: OK' || fail "/dev/stdin"
(cd "$d" && sha256sum ok.bin | "$cli" -c /proc/self/fd/0) | grep -qx 'ok.bin: OK' || fail "/proc/self/fd/0"
# A device named in a list is read as a stream, as sha256sum reads it.
sha256sum /dev/null | "$cli" -c - | grep -qx '/dev/null: OK' || fail "a device in a list"

# Crafted names: each holds a digest line of the digest its entry lists, in a report's, a tagged
# or a plain list's form, with CR, LF or NUL. Whatever the name says, a file that is missing,
# unreadable or changed never passes: its verdict comes from what was computed for it.
mkdir "$work/crafted"
python3 - "$work/crafted" <<'PY'
import hashlib, os, sys, zlib
root = sys.argv[1]
empty = {"MD5": hashlib.md5(b"").hexdigest(), "SHA1": hashlib.sha1(b"").hexdigest(),
         "SHA256": hashlib.sha256(b"").hexdigest(), "SHA512": hashlib.sha512(b"").hexdigest(),
         "CRC32": "%08x" % zlib.crc32(b"")}
def escape(name):
    return name.replace(b"\\", b"\\\\").replace(b"\n", b"\\n").replace(b"\r", b"\\r")
lists = {state: [] for state in ("missing", "unreadable", "changed")}
for alg, hexd in empty.items():
    h = hexd.encode()
    names = [b"n\n" + alg.encode() + b": " + h,
             b"r\r\n\xe6\x96\x87\xe4\xbb\xb6\xe5\x90\x8d\xe7\xa7\xb0: x\r\n" + alg.encode() + b": " + h + b"\r\n",
             b"t\n" + alg.encode() + b" (t) = " + h,
             b"p\n" + h + b"  p",
             b"z\x00" + alg.encode() + b": " + h]
    for i, name in enumerate(names):
        for state in lists:
            fname = state.encode() + b"-" + alg.encode() + b"-%d-" % i + name
            path = os.path.join(root.encode(), fname.split(b"\x00")[0])
            if state == "changed":
                open(path, "wb").write(b"not empty")
            elif state == "unreadable" and b"\x00" not in fname:
                os.mkfifo(path)
            esc = escape(fname)
            lead = b"\\" if esc != fname else b""
            if alg == "CRC32":
                line = lead + b"CRC32 (" + esc + b") = " + h
            else:
                line = lead + h + b"  " + esc
            lists[state].append(line + b"\n")
for state, lines in lists.items():
    open(os.path.join(root, state + ".sums"), "wb").write(b"".join(lines))
PY
for state in missing unreadable changed; do
    set +e
    "$cli" -c "$work/crafted/$state.sums" >"$work/out" 2>/dev/null
    status=$?
    set -e
    [ "$status" -eq 1 ] || fail "crafted names, $state: exit status $status"
    ! grep -a -q ': OK$' "$work/out" || { grep -a ': OK$' "$work/out"; fail "crafted names, $state: passed"; }
    [ "$(grep -a -c ': FAILED' "$work/out")" -eq 25 ] || { cat -A "$work/out"; fail "crafted names, $state: verdicts"; }
done

# Read and printed as sha256sum -c reads and prints them, byte for byte: names with control
# characters and bytes that are not UTF-8 (printed as they are), a name cut at a NUL, "HEX NAME"
# with one space or a tab (after which a second space or a star belongs to the name; after two
# spaces, one is malformed), and one file spelled three ways (read once, each entry verified).
mkdir "$work/names"
cd "$work/names"
names=(plain $'ctl\001x' $'tab\tx' $'esc\033x' $'del\177x' $'hi\377x' $'a\nb' 'c\d' $'r\\\rx')
for n in "${names[@]}"; do printf '%s' "$n" >"$n"; done
h=$(sha256sum plain | cut -c1-64)
{
    sha256sum -- "${names[@]}"
    printf '%s  plain\0junk\n' "$h"
} >names.sha256
printf '%s plain\n%s\tplain\n%s *plain\n%s  plain\n%s x\n' "$h" "$h" "$h" "$h" "$h" >one-space.sha256
printf '%s  plain\n%s plain\n%s *plain\n' "$h" "$h" "$h" >two-spaces.sha256
printf '%s  plain\n%s  ./plain\n%s  %s/plain\n%s  plain\n%064d  plain\n' "$h" "$h" "$h" "$PWD" "$h" 0 >spelled.sha256
for sums in names.sha256 one-space.sha256 two-spaces.sha256 spelled.sha256; do
    set +e
    sha256sum -c "$sums" >"$work/expected" 2>/dev/null
    expected_status=$?
    "$cli" -c "$sums" >"$work/out" 2>/dev/null
    status=$?
    set -e
    cmp -s "$work/expected" "$work/out" || { diff <(cat -A "$work/expected") <(cat -A "$work/out"); fail "$sums: not as sha256sum -c"; }
    [ "$status" -eq "$expected_status" ] || fail "$sums: exit status $status, sha256sum's $expected_status"
done
[ "$(grep -c ': OK$' "$work/out")" -eq 4 ] && [ "$(grep -c ': FAILED$' "$work/out")" -eq 1 ] ||
    fail "the file spelled three ways"
grep -q $'^ctl\001x: OK$' <("$cli" -c names.sha256 2>/dev/null) || fail "a control character was changed"
grep -qx 'plain: OK' <("$cli" -c names.sha256 2>/dev/null) || fail "a name cut at its NUL"

# A checksum file over 1 GiB is refused before it is read, and one on a pipe as soon as it passes
# that; neither is held in memory (the address space here is far below 1 GiB). The piped one is
# one line of NULs, which is never kept either.
truncate -s 2G "$work/huge.sums"
# A sanitizer's shadow memory needs far more address space than any limit: there the limit goes.
limit=400000
case "$(ldd "$cli")" in *libasan* | *libtsan*) limit=unlimited ;; esac
for input in file pipe; do
    set +e
    if [ "$input" = file ]; then
        (ulimit -v "$limit" && exec "$cli" -c "$work/huge.sums") >"$work/out" 2>"$work/err"
    else
        head -c $((1024 * 1048576 + 1)) /dev/zero | (ulimit -v "$limit" && exec "$cli" -c -) >"$work/out" 2>"$work/err"
    fi
    status=$?
    set -e
    [ "$status" -eq 1 ] || { cat "$work/err"; fail "a list over 1 GiB ($input): exit status $status"; }
    grep -qx "tavrin-cli: .*: File too large" "$work/err" || { cat "$work/err"; fail "a list over 1 GiB ($input)"; }
done

# Exit status 1, as sha256sum -c: a checksum file that cannot be read or holds no entry; 2: usage errors.
cd "$d"
printf '\n# nothing\n' >empty.sums
for args in "-c missing.sums" "-c empty.sums" "-c ." "-c good.sha256 missing.sums"; do
    set +e
    # shellcheck disable=SC2086
    sha256sum $args >/dev/null 2>&1
    expected_status=$?
    # shellcheck disable=SC2086
    "$cli" $args >/dev/null 2>"$work/err"
    status=$?
    set -e
    [ "$status" -eq 1 ] && [ "$expected_status" -eq 1 ] || fail "'$args' gave exit status $status"
done
for args in "-c" "--quiet ok.bin" "--check --tag good.sha256" "--status ok.bin" "-C . ok.bin" "-c -a md5 good.sha256"; do
    set +e
    # shellcheck disable=SC2086
    "$cli" $args >/dev/null 2>"$work/err"
    status=$?
    set -e
    [ "$status" -eq 2 ] || fail "'$args' gave exit status $status"
done
grep -qx 'tavrin-cli: missing.sums: No such file or directory' <("$cli" -c missing.sums 2>&1 >/dev/null || true) ||
    fail "no reason for a missing checksum file"
grep -qx 'tavrin-cli: empty.sums: no properly formatted checksum lines found' \
    <("$cli" -c empty.sums 2>&1 || true) || fail "no message for an empty checksum file"
# A folder listed as a file fails to read, it does not pass.
mkdir -p folder
printf '%064d  folder\n' 0 >folder.sha256
set +e
"$cli" -c folder.sha256 >"$work/out" 2>/dev/null
status=$?
set -e
[ "$status" -eq 1 ] && grep -qx 'folder: FAILED open or read' "$work/out" || fail "a folder"

# Ctrl-C: a sparse file far too large to finish is cancelled at the next block.
truncate -s 1T "$work/huge"
printf '%064d  huge\n' 0 >"$work/huge.sha256"
# The file it stopped in gets no line: it was neither checked nor unreadable.
status=$(interrupted "$work/huge" "$work/out" "$work/err" "$cli" -c "$work/huge.sha256")
[ "$status" -eq 130 ] || fail "Ctrl-C gave exit status $status"
[ ! -s "$work/out" ] && ! grep -q huge "$work/err" || fail "the cancelled file was reported"
"$cli" --help >"$work/help"  # grep -q would leave a long help writing into a closed pipe
grep -q -- '--check' "$work/help" || fail "--help does not name --check"
echo "all check and tag tests passed"
