#!/usr/bin/env bash
# The algorithms beyond the first five in tavrin-cli: the lists of their own tools verify as those
# tools verify them, an untagged value stands for the algorithm its list's name or -a gives and
# never passes under another, and a saved report with their lines checks.
set -euo pipefail
cli=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/algorithms.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

: >empty
printf abc >abc
head -c 65 /dev/zero | tr '\0' a >'one block'
head -c 1025 /dev/urandom >chunk
head -c 300000 /dev/urandom >big
files=(empty abc 'one block' chunk big)

# checks LIST [tavrin-cli options...]: tavrin-cli -c gives the same verdicts and
# status as the tool did.
checks() {
    local list=$1
    shift
    set +e
    "$cli" -c "$@" "$list" >out 2>/dev/null
    local status=$?
    set -e
    [ "$status" -eq 0 ] || { cat out; fail "$list: exit status $status"; }
    # Every line OK, and every file: a list with several algorithms gives one verdict per line.
    if grep -qv ': OK$' out || [ "$(sort -u out | wc -l)" -ne ${#files[@]} ]; then
        cat out
        fail "$list: not every file OK"
    fi
}

b3sum -- "${files[@]}" >B3SUMS && b3sum --check B3SUMS >/dev/null && checks B3SUMS
cp B3SUMS hashes.b3 && checks hashes.b3
b2sum -- "${files[@]}" >B2SUMS && b2sum -c B2SUMS >/dev/null && checks B2SUMS
b2sum --tag -- "${files[@]}" >blake2b.tagged && checks blake2b.tagged
sha384sum -- "${files[@]}" >SHA384SUMS && sha384sum -c SHA384SUMS >/dev/null && checks SHA384SUMS
sha224sum -- "${files[@]}" >list.sha224 && checks list.sha224
cksum -a sm3 -- "${files[@]}" >sm3.tagged && cksum -a sm3 --check sm3.tagged >/dev/null && checks sm3.tagged
cksum -a sm3 --untagged -- "${files[@]}" >sm3.untagged && cksum -a sm3 --check sm3.untagged >/dev/null
checks sm3.untagged -a sm3
xxhsum -H2 -- "${files[@]}" >XXH128SUMS && xxhsum -c XXH128SUMS >/dev/null && checks XXH128SUMS
xxhsum -H1 -- "${files[@]}" >plain.xxh && checks plain.xxh # 16 digits: XXH64, as xxhsum -c takes them
xxhsum -H3 -- "${files[@]}" >xxh3.tagged && checks xxh3.tagged
python3 - "${files[@]}" >SHA3-256SUMS <<'PY'
import hashlib, sys
for name in sys.argv[1:]:
    print("%s  %s" % (hashlib.sha3_256(open(name, "rb").read()).hexdigest(), name))
PY
checks SHA3-256SUMS
# Every algorithm's --tag lines and --untagged lines (with -a on the check) verify.
"$cli" -a all --tag -- "${files[@]}" >all.tagged && checks all.tagged
[ "$(wc -l <out)" -eq $((20 * ${#files[@]})) ] || fail "all tags"
for a in sha224 sha384 sha3-224 sha3-256 sha3-384 sha3-512 blake2b blake2s sm3 blake3 xxh64 xxh3 xxh128 crc32c crc64; do
    "$cli" -a "$a" --untagged -- "${files[@]}" >"untagged.list"
    checks untagged.list -a "$a"
done

# The same BLAKE3 values under a name that says nothing are SHA-256 values, as sha256sum -c takes
# them: they fail, never pass.
cp B3SUMS plain.sums
set +e
"$cli" -c plain.sums >out 2>/dev/null
status=$?
set -e
if [ "$status" -ne 1 ] || grep -q ': OK$' out; then cat out; fail "BLAKE3 values passed as SHA-256"; fi
checks plain.sums -a blake3
# CRC-32C values in an SFV list are CRC-32 values there: they fail.
"$cli" -a crc32c --untagged -- abc big | awk '{ print $2 " " $1 }' >crc32c.sfv
set +e
"$cli" -c crc32c.sfv >out 2>/dev/null
status=$?
set -e
if [ "$status" -ne 1 ] || grep -q ': OK$' out; then cat out; fail "CRC-32C values passed in an SFV list"; fi

# A saved report with only new algorithms, and one with all: each line checks.
"$cli" -a blake3,sm3,crc64 -- "${files[@]}" >report-new.txt
if ! grep -q '^BLAKE3: ' report-new.txt || grep -q '^MD5: ' report-new.txt; then fail "report of new algorithms only"; fi
checks report-new.txt
"$cli" -a all -- "${files[@]}" >report-all.txt && checks report-all.txt
# A changed file fails under every algorithm of the report.
printf x >>abc
set +e
"$cli" -c report-all.txt >out 2>/dev/null
set -e
grep -qx 'abc: FAILED' out || { cat out; fail "changed file in the report"; }
echo "all algorithm checks passed"
