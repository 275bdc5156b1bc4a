#!/usr/bin/env bash
# The install tree: cmake --install into a staging DESTDIR under another prefix. Programs and
# companions together in libexec/tavrin, only links to the two commands on PATH, the polkit action
# naming the helper of the prefix installed (not of the staging folder), manual pages compressed.
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/opt/tavrin-test
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
root=$stage$prefix

[ "$(ls "$root/bin")" = "$(printf 'tavrin\ntavrin-cli')" ] || { ls -l "$root/bin"; exit 1; }
for p in tavrin tavrin-cli; do
    [ "$(readlink "$root/bin/$p")" = "../libexec/tavrin/$p" ] || { echo "bin/$p: not a relative link"; exit 1; }
done
[ "$(ls "$root/libexec/tavrin")" = "$(printf 'OrvelExt64.so\norvel-register\norvel-send\ntavrin\ntavrin-cli')" ] ||
    { ls -l "$root/libexec/tavrin"; exit 1; }
# Started through its link, the program still is itself.
version=$("$root/bin/tavrin-cli" --version)
grep -qx 'tavrin-cli [0-9.]*' <<<"$version"

policy=$root/share/polkit-1/actions/org.tavrin.orvel-register.policy
grep -q ">$prefix/libexec/tavrin/orvel-register</annotate>" "$policy" || { cat "$policy"; exit 1; }
if grep -q "$stage" "$policy"; then echo "the staging folder leaked into the policy"; exit 1; fi

for page in tavrin tavrin-cli; do
    gzip -t "$root/share/man/man1/$page.1.gz"
done
# Pages only for the commands on PATH: orvel-send is described in tavrin(1).
[ "$(ls "$root/share/man/man1")" = "$(printf 'tavrin-cli.1.gz\ntavrin.1.gz')" ] || { ls "$root/share/man/man1"; exit 1; }
python3 - "$root/share/icons/hicolor" <<'PY'
import struct, sys
for size in (16, 32, 48, 64, 128, 256):
    with open(f'{sys.argv[1]}/{size}x{size}/apps/tavrin.png', 'rb') as f:
        head = f.read(24)
    assert head[:8] == b'\x89PNG\r\n\x1a\n' and struct.unpack('>II', head[16:24]) == (size, size), size
PY
[ -f "$root/share/icons/hicolor/scalable/apps/tavrin.svg" ]
[ -f "$root/share/metainfo/org.tavrin.tavrin.metainfo.xml" ]
[ -f "$root/share/doc/tavrin/copyright" ]
echo "install tree ok"
