<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AuditText</name>
    <message>
        <source>未变</source>
        <translation>unchanged</translation>
    </message>
    <message>
        <source>已修改</source>
        <translation>modified</translation>
    </message>
    <message>
        <source>已损坏</source>
        <translation>corrupted</translation>
    </message>
    <message>
        <source>已移动</source>
        <translation>moved</translation>
    </message>
    <message>
        <source>新文件</source>
        <translation>new</translation>
    </message>
    <message>
        <source>缺失</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>unreadable</translation>
    </message>
    <message>
        <source>审计清单: %1</source>
        <translation>Manifest audited: %1</translation>
    </message>
    <message>
        <source> (原位置: %1)</source>
        <translation> (from %1)</translation>
    </message>
    <message>
        <source> (内容已改变而修改时间未变)</source>
        <translation> (changed without its time changing)</translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>清单 %1 中没有可以识别的条目。</source>
        <translation>The manifest %1 holds no entry that could be recognised.</translation>
    </message>
    <message>
        <source>清单 %1 不是普通文件，没有读取。</source>
        <translation>The manifest %1 is not a regular file and was not read.</translation>
    </message>
    <message>
        <source>清单 %1 超过 1 GiB 或条目过多，没有读取。</source>
        <translation>The manifest %1 is over 1 GiB or has too many entries and was not read.</translation>
    </message>
    <message>
        <source>无法读取清单 %1: %2</source>
        <translation>Cannot read the manifest %1: %2</translation>
    </message>
    <message>
        <source>审计已停止</source>
        <translation>Audit stopped</translation>
    </message>
    <message>
        <source>审计完成</source>
        <translation>Audit done</translation>
    </message>
    <message>
        <source>，%1 %2</source>
        <translation>, %2 %1</translation>
    </message>
    <message>
        <source>，%1 行格式不正确</source>
        <translation>, %1 lines improperly formatted</translation>
    </message>
    <message>
        <source>，%1 个重复的名称</source>
        <translation>, %1 names listed twice</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
</context>
<context>
    <name>CheckText</name>
    <message>
        <source>校验文件: %1</source>
        <translation>Checksum file: %1</translation>
    </message>
    <message>
        <source> (%1: %2)</source>
        <translation> (%1: %2)</translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>校验文件 %1 中没有可以识别的校验值。</source>
        <translation>The checksum file %1 holds no checksum that could be recognised.</translation>
    </message>
    <message>
        <source>校验文件 %1 不是普通文件，没有读取。</source>
        <translation>The checksum file %1 is not a regular file; it was not read.</translation>
    </message>
    <message>
        <source>无法读取校验文件 %1: %2</source>
        <translation>Cannot read the checksum file %1: %2</translation>
    </message>
    <message>
        <source>校验已停止: 已校验 %1 项</source>
        <translation>Check stopped: %1 entries checked</translation>
    </message>
    <message>
        <source>校验完成: 共 %1 项</source>
        <translation>Check done: %1 entries</translation>
    </message>
    <message>
        <source>，%1 项一致，%2 项不一致，%3 项无法读取</source>
        <translation>, %1 matched, %2 did NOT match, %3 could not be read</translation>
    </message>
    <message>
        <source>，%1 行格式不正确</source>
        <translation>, %1 lines improperly formatted</translation>
    </message>
    <message>
        <source>，条目过多，其余未校验</source>
        <translation>, too many entries: the rest were not checked</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>不一致或无法读取的文件:</source>
        <translation>Did not match or could not be read:</translation>
    </message>
    <message>
        <source>签名正确: %1，密钥受信任</source>
        <translation>Good signature by %1, key trusted</translation>
    </message>
    <message>
        <source>签名正确: %1，但密钥不受信任: 无法证明校验文件的来源</source>
        <translation>Good signature by %1, but the key is not trusted: the list is not proven authentic</translation>
    </message>
    <message>
        <source>签名的密钥 %1 不在任何密钥环中: 无法证明校验文件的来源</source>
        <translation>Signature by key %1, which is in no keyring: the list is not proven authentic</translation>
    </message>
    <message>
        <source>签名错误 (BAD): 校验文件在签名后被改动过，不要相信下面的校验结果 (%1)</source>
        <translation>BAD signature: the list was changed after it was signed: do not trust these verdicts (%1)</translation>
    </message>
    <message>
        <source>签名的密钥已过期: %1: 无法证明校验文件的来源</source>
        <translation>Signature by an expired key: %1: the list is not proven authentic</translation>
    </message>
    <message>
        <source>签名的密钥已被吊销: %1: 无法证明校验文件的来源</source>
        <translation>Signature by a revoked key: %1: the list is not proven authentic</translation>
    </message>
    <message>
        <source>无法检查签名 %1: %2</source>
        <translation>The signature %1 could not be checked: %2</translation>
    </message>
    <message>
        <source>没有找到签名: 无法证明校验文件的来源</source>
        <translation>No signature found: the list is not proven authentic</translation>
    </message>
</context>
<context>
    <name>ReportText</name>
    <message>
        <source>,</source>
        <comment>thousands separator</comment>
        <extracomment>The report&apos;s thousands separator (its first character counts).</extracomment>
        <translation>,</translation>
    </message>
    <message>
        <source>.</source>
        <comment>decimal separator</comment>
        <extracomment>The report&apos;s decimal separator (its first character counts).</extracomment>
        <translation>.</translation>
    </message>
    <message>
        <source>:</source>
        <comment>time separator</comment>
        <extracomment>The report&apos;s separator of hours, minutes and seconds (its first character counts).</extracomment>
        <translation>:</translation>
    </message>
    <message>
        <source>文件名称: </source>
        <extracomment>The label of the line with the file&apos;s path; keep the trailing space.</extracomment>
        <translation>File name: </translation>
    </message>
    <message>
        <source>文件大小: </source>
        <translation>File size: </translation>
    </message>
    <message>
        <source>字节</source>
        <extracomment>After a byte count and a space: &quot;976 字节&quot;, &quot;(1,000,000 字节)&quot;.</extracomment>
        <translation>bytes</translation>
    </message>
    <message>
        <source>文件版本: </source>
        <translation>File version: </translation>
    </message>
    <message>
        <source>修改时间: </source>
        <translation>Modified: </translation>
    </message>
    <message>
        <source>%1年%2月%3日，%4</source>
        <extracomment>The modification date: %1 year, %2 month, %3 day (zero-padded digits), %4 the time of day.</extracomment>
        <translation>%1-%2-%3 %4</translation>
    </message>
    <message>
        <source>计算时间: </source>
        <translation>Hash time: </translation>
    </message>
    <message>
        <source>错误原因: </source>
        <translation>Reason: </translation>
    </message>
    <message>
        <source>文件在读取过程中被修改</source>
        <translation>The file changed while it was read</translation>
    </message>
    <message>
        <source>打开失败: </source>
        <translation>Open failed: </translation>
    </message>
    <message>
        <source>获取文件大小失败: </source>
        <translation>Size unknown: </translation>
    </message>
    <message>
        <source>读取失败: </source>
        <translation>Read failed: </translation>
    </message>
    <message>
        <source>取消操作！</source>
        <translation>Cancelled!</translation>
    </message>
    <message>
        <source>校验文件: </source>
        <extracomment>Starts the line of a checksum file&apos;s verdict found beside a file; keep the trailing space.</extracomment>
        <translation>Checksum file: </translation>
    </message>
    <message>
        <source>%1 中的 %2 一致</source>
        <translation>%2 in %1 matches</translation>
    </message>
    <message>
        <source>%1 中的 %2 不一致！</source>
        <translation>%2 in %1 does NOT match!</translation>
    </message>
    <message>
        <source>%1 中的 %2 未计算（该算法未选中）</source>
        <translation>%2 in %1 not computed (algorithm not selected)</translation>
    </message>
    <message>
        <source>%1 不是普通文件，未读取</source>
        <translation>%1 is not a regular file, not read</translation>
    </message>
    <message>
        <source>%1 无法读取: %2</source>
        <translation>%1 cannot be read: %2</translation>
    </message>
    <message>
        <source>✔ 一致: %1 的 %2（另有 %3 个文件）</source>
        <translation>✔ Match: %2 of %1 (and %3 more files)</translation>
    </message>
    <message>
        <source>✔ 一致: %1 的 %2</source>
        <translation>✔ Match: %2 of %1</translation>
    </message>
    <message>
        <source>✘ 没有文件的 %1 是这个值</source>
        <translation>✘ No file has this %1</translation>
    </message>
    <message>
        <source>✘ 选中的算法没有 %1 位的值</source>
        <translation>✘ No selected algorithm has %1 digits</translation>
    </message>
    <message numerus="yes">
        <source>本次共有 %n 项不一致！</source>
        <translation>
            <numerusform>%n verdict of this run does NOT match!</numerusform>
            <numerusform>%n verdicts of this run do NOT match!</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 字节 (%n 字节)</source>
        <extracomment>A file&apos;s size under 1 KB: %n is the count of bytes.</extracomment>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TProgressCaption</name>
    <message>
        <source>字节</source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>%1  %2 / %3</source>
        <translation>%1  %2 of %3</translation>
    </message>
    <message>
        <source>%1  %2 / %3  %4/秒</source>
        <translation>%1  %2 of %3  %4/s</translation>
    </message>
    <message>
        <source>%1  %2 / %3  %4/秒  剩余 %5</source>
        <translation>%1  %2 of %3  %4/s  %5 left</translation>
    </message>
</context>
<context>
    <name>TavrinCli</name>
    <message>
        <source>no digest is selected</source>
        <translation>no digest is selected</translation>
    </message>
    <message>
        <source>--untagged needs exactly one algorithm (-a)</source>
        <translation>--untagged needs exactly one algorithm (-a)</translation>
    </message>
    <message>
        <source>unknown algorithm list: </source>
        <translation>unknown algorithm list: </translation>
    </message>
    <message>
        <source>option needs an argument: </source>
        <translation>option needs an argument: </translation>
    </message>
    <message>
        <source>unknown option </source>
        <translation>unknown option </translation>
    </message>
    <message>
        <source>The report is in Chinese in Chinese locales and in C and C.UTF-8 (the program&apos;s own
language), in English elsewhere; for English there:
  LC_MESSAGES=en_US.UTF-8 tavrin-cli FILE
</source>
        <translation>The report is in Chinese in Chinese locales and in C and C.UTF-8 (the program&apos;s own
language), in English elsewhere; for English there:
  LC_MESSAGES=en_US.UTF-8 tavrin-cli FILE
</translation>
    </message>
    <message>
        <source>Try &apos;tavrin-cli --help&apos; for more information.</source>
        <translation>Try &apos;tavrin-cli --help&apos; for more information.</translation>
    </message>
    <message>
        <source>missing file operand</source>
        <translation>missing file operand</translation>
    </message>
    <message>
        <source>a name with a line break cannot be written</source>
        <translation>a name with a line break cannot be written</translation>
    </message>
    <message>
        <source>--audit and --update take only -C, --json, --hidden and --rehash</source>
        <translation>--audit and --update take only -C, --json, --hidden and --rehash</translation>
    </message>
    <message>
        <source>--rehash goes with --update</source>
        <translation>--rehash goes with --update</translation>
    </message>
    <message>
        <source>give one of --audit and --update, once</source>
        <translation>give one of --audit and --update, once</translation>
    </message>
    <message>
        <source>-C goes with --check, --audit and --update</source>
        <translation>-C goes with --check, --audit and --update</translation>
    </message>
    <message>
        <source>choose one of --tag, --untagged, --hashdeep and --json</source>
        <translation>choose one of --tag, --untagged, --hashdeep and --json</translation>
    </message>
    <message>
        <source>--hashdeep writes only md5, sha1 and sha256, not </source>
        <translation>--hashdeep writes only md5, sha1 and sha256, not </translation>
    </message>
    <message>
        <source>--ignore-missing, --quiet, --status, --strict, --warn, --keyring, --key and --require-signature go with --check</source>
        <translation>--ignore-missing, --quiet, --status, --strict, --warn, --keyring, --key and --require-signature go with --check</translation>
    </message>
    <message>
        <source>Usage: tavrin-cli [-a LIST] [--tag | --untagged | --hashdeep | --json] [--hidden] [--] PATH...
       tavrin-cli -c [-a LIST] [-C DIR] [--ignore-missing] [--quiet | --status | -w] [--strict] [--] FILE...
       tavrin-cli -c [--keyring FILE]... [--key FILE|KEY]... [--require-signature] FILE...
       tavrin-cli --audit MANIFEST [-C DIR] [--json] [--hidden] [--] [PATH...]
       tavrin-cli --update MANIFEST [--rehash] [-C DIR] [--hidden] [--] [PATH...]
Prints MD5, SHA-1, SHA-256, SHA-512 and CRC-32 of each file; folders are expanded. A PATH of -
is standard input: its size is the bytes read, its time that of the file when standard input
is a file (none for a pipe or a terminal).
  -a, --algorithms LIST  the digests to compute, instead of the settings&apos;: md5, sha1, sha224,
                         sha256, sha384, sha512, sha3-224, sha3-256, sha3-384, sha3-512,
                         blake2b, blake2s, sm3, blake3, xxh64, xxh3, xxh128, crc32, crc32c,
                         crc64 (any case, comma-separated) or all
                           tavrin-cli -a sha256,crc32 big.iso
                         With --check: what an untagged line of a length they share stands
                         for (else the list&apos;s name, as B3SUMS or *.sha3-256, else SHA-256
                         for 64 digits, MD5 for 32, SHA-512 for 128, XXH64 for 16)
                           tavrin-cli -c -a blake3 hashes.txt
      --tag              one line &quot;SHA256 (NAME) = hex&quot; per digest instead of the report
                           tavrin-cli --tag *.jpg &gt; photos.sums
      --untagged         one line &quot;hex  NAME&quot; per file, as sha256sum writes it (one algorithm)
                           tavrin-cli -a sha256 --untagged * &gt; SHA256SUMS
      --hashdeep         hashdeep&apos;s HASHDEEP-1.0 lines: size, md5 and sha256 (-a: md5, sha1,
                         sha256)
                           tavrin-cli --hashdeep ~/photos &gt; photos.hashdeep
      --json             one JSON object per line per file (see tavrin-cli(1))
                           tavrin-cli --json -a md5 /srv | jq -r .md5
      --hidden           also enter folders whose names start with &quot;.&quot;
                           tavrin-cli --hidden ~/project
  -c, --check            verify the files listed in each checksum FILE (coreutils, BSD-tagged
                         or SFV lines, or a saved Tavrin report; - is standard input);
                         relative names are taken beside their checksum FILE
                           tavrin-cli -c ~/Downloads/SHA256SUMS
  -C, --directory DIR    with --check, --audit and --update, take relative names in DIR
                         instead (. is the working folder, as sha256sum -c takes them)
                           cd / &amp;&amp; tavrin-cli -c -C . ~/backup.md5sums
      --ignore-missing   with --check, pass over listed files that do not exist
                           tavrin-cli -c --ignore-missing SHA256SUMS
      --quiet            with --check, print only the failures
                           tavrin-cli -c --quiet SHA256SUMS
      --status           with --check, print nothing: the exit status tells
                           tavrin-cli -c --status SHA256SUMS &amp;&amp; echo intact
      --strict           with --check, fail on improperly formatted lines
                           tavrin-cli -c --strict SHA256SUMS
  -w, --warn             with --check, name each improperly formatted line
                           tavrin-cli -c -w SHA256SUMS
      --keyring FILE     with --check, trust every OpenPGP key in FILE (binary or armoured)
                         for the lists&apos; signatures (FILE.gpg, .sign, .sig, .asc, clearsigned),
                         besides the keys your own GnuPG keyring trusts; repeatable
                           tavrin-cli -c --keyring fedora.gpg CHECKSUM
      --key FILE|KEY     with --check, trust this minisign public key for FILE.minisig;
                         repeatable
                           tavrin-cli -c --key minisign.pub SHA256SUMS
      --require-signature  with --check, fail unless each list has a good signature by a
                         trusted key (a bad signature always fails)
                           tavrin-cli -c --require-signature SHA256SUMS
      --audit MANIFEST   put each file in one class against MANIFEST (--json lines, a saved
                         report, a checksum list, a HASHDEEP-1.0 file): unchanged,
                         modified, corrupted (changed without its time changing), moved,
                         new, missing or unreadable; PATHs: the folder the names are in
                           tavrin-cli --audit ~/photos/manifest.json
      --update MANIFEST  write MANIFEST anew, hashing only files whose size or times changed
                           tavrin-cli --update ~/photos/manifest.json
      --rehash           with --update, hash every file first
                           tavrin-cli --update ~/photos/manifest.json --rehash
  -h, --help             show this help
      --version          show the version
</source>
        <translation>Usage: tavrin-cli [-a LIST] [--tag | --untagged | --hashdeep | --json] [--hidden] [--] PATH...
       tavrin-cli -c [-a LIST] [-C DIR] [--ignore-missing] [--quiet | --status | -w] [--strict] [--] FILE...
       tavrin-cli -c [--keyring FILE]... [--key FILE|KEY]... [--require-signature] FILE...
       tavrin-cli --audit MANIFEST [-C DIR] [--json] [--hidden] [--] [PATH...]
       tavrin-cli --update MANIFEST [--rehash] [-C DIR] [--hidden] [--] [PATH...]
Prints MD5, SHA-1, SHA-256, SHA-512 and CRC-32 of each file; folders are expanded. A PATH of -
is standard input: its size is the bytes read, its time that of the file when standard input
is a file (none for a pipe or a terminal).
  -a, --algorithms LIST  the digests to compute, instead of the settings&apos;: md5, sha1, sha224,
                         sha256, sha384, sha512, sha3-224, sha3-256, sha3-384, sha3-512,
                         blake2b, blake2s, sm3, blake3, xxh64, xxh3, xxh128, crc32, crc32c,
                         crc64 (any case, comma-separated) or all
                           tavrin-cli -a sha256,crc32 big.iso
                         With --check: what an untagged line of a length they share stands
                         for (else the list&apos;s name, as B3SUMS or *.sha3-256, else SHA-256
                         for 64 digits, MD5 for 32, SHA-512 for 128, XXH64 for 16)
                           tavrin-cli -c -a blake3 hashes.txt
      --tag              one line &quot;SHA256 (NAME) = hex&quot; per digest instead of the report
                           tavrin-cli --tag *.jpg &gt; photos.sums
      --untagged         one line &quot;hex  NAME&quot; per file, as sha256sum writes it (one algorithm)
                           tavrin-cli -a sha256 --untagged * &gt; SHA256SUMS
      --hashdeep         hashdeep&apos;s HASHDEEP-1.0 lines: size, md5 and sha256 (-a: md5, sha1,
                         sha256)
                           tavrin-cli --hashdeep ~/photos &gt; photos.hashdeep
      --json             one JSON object per line per file (see tavrin-cli(1))
                           tavrin-cli --json -a md5 /srv | jq -r .md5
      --hidden           also enter folders whose names start with &quot;.&quot;
                           tavrin-cli --hidden ~/project
  -c, --check            verify the files listed in each checksum FILE (coreutils, BSD-tagged
                         or SFV lines, or a saved Tavrin report; - is standard input);
                         relative names are taken beside their checksum FILE
                           tavrin-cli -c ~/Downloads/SHA256SUMS
  -C, --directory DIR    with --check, --audit and --update, take relative names in DIR
                         instead (. is the working folder, as sha256sum -c takes them)
                           cd / &amp;&amp; tavrin-cli -c -C . ~/backup.md5sums
      --ignore-missing   with --check, pass over listed files that do not exist
                           tavrin-cli -c --ignore-missing SHA256SUMS
      --quiet            with --check, print only the failures
                           tavrin-cli -c --quiet SHA256SUMS
      --status           with --check, print nothing: the exit status tells
                           tavrin-cli -c --status SHA256SUMS &amp;&amp; echo intact
      --strict           with --check, fail on improperly formatted lines
                           tavrin-cli -c --strict SHA256SUMS
  -w, --warn             with --check, name each improperly formatted line
                           tavrin-cli -c -w SHA256SUMS
      --keyring FILE     with --check, trust every OpenPGP key in FILE (binary or armoured)
                         for the lists&apos; signatures (FILE.gpg, .sign, .sig, .asc, clearsigned),
                         besides the keys your own GnuPG keyring trusts; repeatable
                           tavrin-cli -c --keyring fedora.gpg CHECKSUM
      --key FILE|KEY     with --check, trust this minisign public key for FILE.minisig;
                         repeatable
                           tavrin-cli -c --key minisign.pub SHA256SUMS
      --require-signature  with --check, fail unless each list has a good signature by a
                         trusted key (a bad signature always fails)
                           tavrin-cli -c --require-signature SHA256SUMS
      --audit MANIFEST   put each file in one class against MANIFEST (--json lines, a saved
                         report, a checksum list, a HASHDEEP-1.0 file): unchanged,
                         modified, corrupted (changed without its time changing), moved,
                         new, missing or unreadable; PATHs: the folder the names are in
                           tavrin-cli --audit ~/photos/manifest.json
      --update MANIFEST  write MANIFEST anew, hashing only files whose size or times changed
                           tavrin-cli --update ~/photos/manifest.json
      --rehash           with --update, hash every file first
                           tavrin-cli --update ~/photos/manifest.json --rehash
  -h, --help             show this help
      --version          show the version
</translation>
    </message>
    <message>
        <source>--check takes none of --tag, --untagged, --hashdeep, --json and --hidden</source>
        <translation>--check takes none of --tag, --untagged, --hashdeep, --json and --hidden</translation>
    </message>
</context>
<context>
    <name>tavrin::TFormOrvel</name>
    <message>
        <source>不支持Guest用户，请以管理员身份运行！</source>
        <translation>Guest users are not supported; please run as an administrator!</translation>
    </message>
    <message>
        <source>进度：</source>
        <translation>Done:</translation>
    </message>
    <message>
        <source>比较：</source>
        <translation>Find:</translation>
    </message>
    <message>
        <source>设置：</source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>算法：</source>
        <translation>Hash:</translation>
    </message>
    <message>
        <source>查找(&amp;F)</source>
        <translation>&amp;Find</translation>
    </message>
    <message>
        <source>浏览(&amp;B)...</source>
        <translation>&amp;Browse...</translation>
    </message>
    <message>
        <source>清除(&amp;E)</source>
        <translation>Cl&amp;ear</translation>
    </message>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>停止(&amp;A)</source>
        <translation>S&amp;top</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>文件路径</source>
        <translation>Full path</translation>
    </message>
    <message>
        <source>文件大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>文件版本</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>修改时间</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>计算时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>结果大写</source>
        <translation>Uppercase</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>比较</source>
        <translation>Compare</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>开始(&amp;R)</source>
        <translation>Sta&amp;rt</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>还原(&amp;R)</source>
        <translation>&amp;Restore</translation>
    </message>
    <message>
        <source>移动(&amp;M)</source>
        <translation>&amp;Move</translation>
    </message>
    <message>
        <source>大小(&amp;S)</source>
        <translation>&amp;Size</translation>
    </message>
    <message>
        <source>最小化(&amp;N)</source>
        <translation>Mi&amp;nimize</translation>
    </message>
    <message>
        <source>最大化(&amp;X)</source>
        <translation>Ma&amp;ximize</translation>
    </message>
    <message>
        <source>关闭(&amp;C)	Alt+F4</source>
        <translation>&amp;Close	Alt+F4</translation>
    </message>
    <message>
        <source>增加右键菜单(&amp;R)</source>
        <translation>Add to context men&amp;us</translation>
    </message>
    <message>
        <source>增加发送菜单(&amp;T)</source>
        <translation>Add to &quot;Open &amp;With&quot;</translation>
    </message>
    <message>
        <source>窗口置顶(&amp;O)</source>
        <translation>Stay on t&amp;op</translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>请以管理员身份运行再次尝试！</source>
        <translation>Please try again as an administrator!</translation>
    </message>
    <message>
        <source>删除右键菜单失败！</source>
        <translation>Removing the context-menu entries failed!</translation>
    </message>
    <message>
        <source>增加右键菜单失败！</source>
        <translation>Adding the context-menu entries failed!</translation>
    </message>
    <message>
        <source>请运行64位的Orvel来增加右键菜单！</source>
        <translation>Please run the 64-bit Orvel to add the context-menu entries!</translation>
    </message>
    <message>
        <source>删除发送菜单失败！</source>
        <translation>Removing the &quot;Open With&quot; entry failed!</translation>
    </message>
    <message>
        <source>增加发送菜单失败！</source>
        <translation>Adding the &quot;Open With&quot; entry failed!</translation>
    </message>
    <message>
        <source>Tavrin — 快速、精确的文件校验工具<byte value="xd"/>
由 Tavrin 开发团队以 Qt 与 OpenSSL 构建<byte value="xd"/>
<byte value="xd"/>
功能特点：<byte value="xd"/>
* 采用并行计算，提高计算速度<byte value="xd"/>
* 支持多个文件或文件夹拖放操作<byte value="xd"/>
* 支持参数启动(参数为一个或多个文件或文件夹路径)<byte value="xd"/>
* 支持保存个人设置(默认保存在注册表，如果存在同名ini文件，则保存在ini文件)<byte value="xd"/>
</source>
        <extracomment>&quot;注册表&quot; (the registry) stands for the per-user settings file.</extracomment>
        <translation>Tavrin — fast, exact file checksums<byte value="xd"/>
Built by the Tavrin developers with Qt and OpenSSL<byte value="xd"/>
<byte value="xd"/>
Features:<byte value="xd"/>
* Parallel computation for speed<byte value="xd"/>
* Drop several files or folders at once<byte value="xd"/>
* Start with arguments (one or more file or folder paths)<byte value="xd"/>
* Keeps your settings (in your settings file, or in an ini file of the same name beside the program when one exists)<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Hash校验结果.txt</source>
        <translation>Checksums.txt</translation>
    </message>
    <message>
        <source>文体文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>正在保存结果...</source>
        <translation>Saving the results...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>没有匹配的值！</source>
        <translation>No matching value!</translation>
    </message>
    <message>
        <source>自动核对校验文件(&amp;V)</source>
        <translation>Auto-&amp;verify with checksum files</translation>
    </message>
    <message>
        <source>比较结果</source>
        <translation>Comparison result</translation>
    </message>
    <message>
        <source>核对校验文件</source>
        <translation>Verify Checksum Files</translation>
    </message>
    <message>
        <source>核对校验文件(&amp;K)...</source>
        <translation>Verify Checksum &amp;Files...</translation>
    </message>
    <message>
        <source>窗口菜单</source>
        <translation>Window menu</translation>
    </message>
    <message>
        <source>窗口菜单：核对校验文件、浏览文件夹、右键菜单、置顶、关于 (Alt+M)</source>
        <translation>Window menu: verify checksum files, browse a folder, context menus, stay on top, about (Alt+M)</translation>
    </message>
    <message>
        <source>浏览文件夹(&amp;D)...</source>
        <translation>Browse Fol&amp;der...</translation>
    </message>
    <message>
        <source>%1 (另一个窗口)</source>
        <extracomment>The title of a window opened while another Tavrin window is open.</extracomment>
        <translation>%1 (another window)</translation>
    </message>
    <message>
        <source>校验文件 (*.md5 *.md5sum *.md5sums *.sha1 *.sha1sum *.sha256 *.sha256sum *.sha512 *.sha512sum *.sfv *SUMS *SUMS.txt CHECKSUM* B3SUMS *.txt)</source>
        <translation>Checksum files (*.md5 *.md5sum *.md5sums *.sha1 *.sha1sum *.sha256 *.sha256sum *.sha512 *.sha512sum *.sfv *SUMS *SUMS.txt CHECKSUM* B3SUMS *.txt)</translation>
    </message>
    <message>
        <source>选择要计算的文件夹</source>
        <translation>Choose a folder to hash</translation>
    </message>
    <message>
        <source>已为本机所有用户增加右键菜单“计算Hash值 (Tavrin)”，位于 %1：
kio/servicemenus（Dolphin）
nemo/actions（Nemo）
file-manager/actions（Caja、PCManFM-Qt）
Thunar/sendto（Thunar 的“发送到”）
nautilus-python/extensions（GNOME Files，需要安装 python3-nautilus）
已经打开的文件管理器需要重新打开才会显示。</source>
        <translation>“Compute Checksums with Tavrin” is now in the context menus for every user of this machine, in %1:
kio/servicemenus (Dolphin)
nemo/actions (Nemo)
file-manager/actions (Caja, PCManFM-Qt)
Thunar/sendto (Thunar&apos;s “Send To”)
nautilus-python/extensions (GNOME Files, which needs the python3-nautilus package)
File managers already open show it once they are opened again.</translation>
    </message>
    <message>
        <source>增加右键菜单</source>
        <translation>Add to context menus</translation>
    </message>
    <message>
        <source>选择清单</source>
        <translation>Choose the Manifest</translation>
    </message>
    <message>
        <source>选择要审计的文件夹</source>
        <translation>Choose the Folder to Audit</translation>
    </message>
    <message>
        <source>审计文件夹…</source>
        <translation>Audit Folder Against Manifest…</translation>
    </message>
    <message>
        <source>清单 (*.json *.txt *.hashdeep *.hd *.md5 *.sha1 *.sha256 *.sha512 *.sfv *SUMS)</source>
        <translation>Manifests (*.json *.txt *.hashdeep *.hd *.md5 *.sha1 *.sha256 *.sha512 *.sfv *SUMS)</translation>
    </message>
    <message>
        <source>签名密钥(&amp;G)...</source>
        <translation>Si&amp;gning Keys...</translation>
    </message>
    <message>
        <source>无法保存签名密钥的设置：只在本窗口关闭前使用。</source>
        <translation>The signing keys could not be saved: they are used only until this window closes.</translation>
    </message>
</context>
<context>
    <name>tavrin::TMoreAlgorithms</name>
    <message>
        <source>更多(&amp;O)…</source>
        <translation>M&amp;ore…</translation>
    </message>
    <message>
        <source>更多算法</source>
        <translation>More algorithms</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>未选择</source>
        <translation>none</translation>
    </message>
    <message>
        <source>更多算法: %1</source>
        <translation>More algorithms: %1</translation>
    </message>
</context>
<context>
    <name>tavrin::TReportView</name>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>删除(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>全选(&amp;S)</source>
        <translation>Select &amp;All</translation>
    </message>
    <message>
        <source>请拖拽文件或者文件夹到这里进行校验 ...</source>
        <translation>Drop files or folders here to check them ...</translation>
    </message>
</context>
<context>
    <name>tavrin::TSigningKeysDialog</name>
    <message>
        <source>签名密钥</source>
        <translation>Signing Keys</translation>
    </message>
    <message>
        <source>校验文件的签名用这些密钥检查。密钥环文件中的每个 OpenPGP 密钥都受信任；此外总是使用自己的 GnuPG 密钥环中认证过的密钥。minisign 签名只用这里的公钥检查。</source>
        <translation>The signatures of checksum files are checked with these keys. Every OpenPGP key in a keyring file is trusted; the keys certified in your own GnuPG keyring are always used as well. minisign signatures are checked only with the public keys listed here.</translation>
    </message>
    <message>
        <source>添加密钥环(&amp;K)...</source>
        <translation>Add &amp;Keyring...</translation>
    </message>
    <message>
        <source>添加 minisign 公钥(&amp;M)...</source>
        <translation>Add &amp;minisign Key...</translation>
    </message>
    <message>
        <source>删除(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>密钥环: %1</source>
        <translation>Keyring: %1</translation>
    </message>
    <message>
        <source>minisign 公钥: %1</source>
        <translation>minisign key: %1</translation>
    </message>
    <message>
        <source>选择密钥环文件</source>
        <translation>Choose Keyring Files</translation>
    </message>
    <message>
        <source>OpenPGP 密钥环 (*.gpg *.kbx *.pgp *.asc *.key *.pub)</source>
        <translation>OpenPGP keyrings (*.gpg *.kbx *.pgp *.asc *.key *.pub)</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>添加 minisign 公钥</source>
        <translation>Add minisign Key</translation>
    </message>
    <message>
        <source>minisign 公钥 (以 RW 开头的一行)，或公钥文件的路径:</source>
        <translation>minisign public key (the line starting with RW), or the path of its key file:</translation>
    </message>
</context>
</TS>
