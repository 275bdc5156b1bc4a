#!/usr/bin/env bash
# End-to-end check of tavrin-cli on a tree with every kind of entry a scan meets, against the
# digests of md5sum, sha1sum, sha256sum, sha512sum and rhash.
set -euo pipefail
# shellcheck source=tests/cli/lib.sh
source "$(dirname "$0")/lib.sh"
cli=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree/sub" "$tree/.hidden-dir"
: >"$tree/empty1"
: >"$tree/empty2"
for n in 6553599 6553600 6553601 16384000; do
    head -c "$n" /dev/urandom >"$tree/f$n"
done
echo inner >"$tree/sub/inner"
echo hidden >"$tree/.hidden-file"
echo never >"$tree/.hidden-dir/never"
ln -s .. "$tree/sub/loop"
mkfifo "$tree/fifo"
printf 'odd' >"$tree/bad$(printf '\xff\xfe')name"

set +e
"$cli" "$tree" >"$work/out" 2>"$work/err"
status=$?
set -e
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1 (the FIFO fails)"; exit 1; }
[ ! -s "$work/err" ] || { echo "unexpected standard error:"; cat "$work/err"; exit 1; }

python3 - "$tree" "$work/out" <<'PY'
import os, subprocess, sys
tree, out = sys.argv[1].encode(), sys.argv[2]
data = open(out, 'rb').read()
assert b'\r' not in data, 'CR in the output'
blocks = [b for b in data.split(b'\n\n') if b]

def tool(cmd, path):
    return subprocess.run(cmd + [path], check=True, capture_output=True).stdout.split()[0].decode()

names = []
for block in blocks:
    lines = block.split(b'\n')
    if lines[0].startswith('打开失败: '.encode()):
        assert lines[0] == '打开失败: '.encode() + tree + b'/fifo', lines
        assert lines[1] == '错误原因: Operation not supported'.encode(), lines
        names.append(b'fifo')
        continue
    label = '文件名称: '.encode()
    assert lines[0].startswith(label), lines
    path = lines[0][len(label):]
    names.append(path[len(tree) + 1:])
    size = os.path.getsize(path)
    assert lines[1].startswith('文件大小: '.encode()) and lines[1].endswith(
        ('(' + format(size, ',') + ' 字节)').encode()), lines[1]
    assert lines[2].startswith('修改时间: '.encode()), lines[2]
    want = {
        'MD5': tool(['md5sum'], path), 'SHA1': tool(['sha1sum'], path),
        'SHA256': tool(['sha256sum'], path), 'SHA512': tool(['sha512sum'], path),
        'CRC32': tool(['rhash', '--printf=%c'], path),
    }
    got = dict(l.decode().split(': ') for l in lines[3:8])
    assert got == want, (path, got, want)
    assert len(lines) == 8, lines

# Sub-folders first, then the folder's own files in byte order; the hidden folder is not entered,
# the link loop adds nothing.
assert names[0] == b'sub/inner', names
rest = names[1:]
expect = sorted([b'.hidden-file', b'bad\xff\xfename', b'empty1', b'empty2', b'f16384000', b'f6553599',
                 b'f6553600', b'f6553601', b'fifo'])
assert rest == expect, rest
print('report ok:', len(blocks), 'files')
PY

# Folders an ordinary user may not list: each gets the open-failure text with the system's reason,
# in its place among the entries, and the exit status says that a failure was printed.
locked=$work/locked
mkdir -p "$locked/open" "$locked/none/x" "$locked/xonly/y"
echo f >"$locked/open/f"
chmod 755 "$work"
chmod 000 "$locked/none"
chmod 111 "$locked/xonly"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
    "${as_user[@]}" test -r "$locked/open/f" 2>/dev/null || as_user=(skip)
fi
if [ "${as_user[*]}" = skip ]; then
    echo "skipped the unreadable folders: cannot act as an ordinary user here"
else
    set +e
    "${as_user[@]}" "$cli" "$locked" >"$work/out4" 2>/dev/null
    status=$?
    "${as_user[@]}" "$cli" "$locked/none" >"$work/out5" 2>/dev/null
    status5=$?
    set -e
    [ "$status" -eq 1 ] && [ "$status5" -eq 1 ] || { echo "unlistable folders gave $status, $status5"; exit 1; }
    printf '%s\n' "打开失败: $locked/none" "错误原因: Permission denied" "文件名称: $locked/open/f" \
        "打开失败: $locked/xonly" "错误原因: Permission denied" >"$work/want4"
    grep -E '^(打开失败|错误原因|文件名称): ' "$work/out4" | diff -u "$work/want4" -
    printf '%s\n' "打开失败: $locked/none" "错误原因: Permission denied" "" | diff -u - "$work/out5"
fi
chmod 755 "$locked/none" "$locked/xonly"

# Options and usage.
# The version first, then the copyright and licence, as GNU tools print them.
version=$("$cli" --version)
[ "$(sed -n 1p <<<"$version")" = 'tavrin-cli 1.4.5' ] || { echo "version line: $version"; exit 1; }
grep -q '^Copyright (C) [0-9]* The Tavrin developers$' <<<"$version"
grep -q '^License MIT' <<<"$version"
grep -q 'Usage: tavrin-cli' <<<"$("$cli" --help)"
# In a Chinese session the help is Chinese, every option still listed.
zh_help=$(env -u LC_ALL -u LANGUAGE LANG=zh_CN.UTF-8 "$cli" --help)
grep -q '^用法: tavrin-cli' <<<"$zh_help" || { echo "Chinese help: $zh_help"; exit 1; }
grep -q -- '--ignore-missing' <<<"$zh_help"
set +e
"$cli" >/dev/null 2>&1; [ $? -eq 2 ] || { echo "no paths must be a usage error"; exit 1; }
"$cli" --bogus >/dev/null 2>&1; [ $? -eq 2 ] || { echo "unknown option must be a usage error"; exit 1; }
set -e
# "--" ends the options; a missing path gives the open-failure text.
set +e
"$cli" -- -missing >"$work/out2"
status=$?
set -e
[ "$status" -eq 1 ] && grep -q '^打开失败: -missing$' "$work/out2"
"$cli" "$tree/empty1" >/dev/null

# Ctrl-C: a sparse file far too large to finish is cancelled at the next block.
truncate -s 1T "$work/huge"
status=$(interrupted "$work/huge" "$work/out3" /dev/null "$cli" "$work/huge")
[ "$status" -eq 130 ] || { echo "Ctrl-C gave exit status $status"; exit 1; }
tail -n 2 "$work/out3" | head -n 1 | grep -qx '取消操作！'
echo "all cli checks passed"
