<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>AuditText</name>
    <message>
        <source>未变</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已修改</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已损坏</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已移动</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>新文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>缺失</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>审计清单: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (原位置: %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (内容已改变而修改时间未变)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清单 %1 中没有可以识别的条目。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清单 %1 不是普通文件，没有读取。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清单 %1 超过 1 GiB 或条目过多，没有读取。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取清单 %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>审计已停止</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>审计完成</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>，%1 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>，%1 行格式不正确</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>，%1 个重复的名称</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CheckText</name>
    <message>
        <source>校验文件: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (%1: %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>校验文件 %1 中没有可以识别的校验值。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>校验文件 %1 不是普通文件，没有读取。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取校验文件 %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>校验已停止: 已校验 %1 项</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>校验完成: 共 %1 项</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>，%1 项一致，%2 项不一致，%3 项无法读取</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>，%1 行格式不正确</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>，条目过多，其余未校验</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不一致或无法读取的文件:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>签名正确: %1，密钥受信任</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>签名正确: %1，但密钥不受信任: 无法证明校验文件的来源</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>签名的密钥 %1 不在任何密钥环中: 无法证明校验文件的来源</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>签名错误 (BAD): 校验文件在签名后被改动过，不要相信下面的校验结果 (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>签名的密钥已过期: %1: 无法证明校验文件的来源</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>签名的密钥已被吊销: %1: 无法证明校验文件的来源</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法检查签名 %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有找到签名: 无法证明校验文件的来源</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ReportText</name>
    <message>
        <source>,</source>
        <comment>thousands separator</comment>
        <extracomment>The report&apos;s thousands separator (its first character counts).</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>.</source>
        <comment>decimal separator</comment>
        <extracomment>The report&apos;s decimal separator (its first character counts).</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:</source>
        <comment>time separator</comment>
        <extracomment>The report&apos;s separator of hours, minutes and seconds (its first character counts).</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件名称: </source>
        <extracomment>The label of the line with the file&apos;s path; keep the trailing space.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件大小: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>字节</source>
        <extracomment>After a byte count and a space: &quot;976 字节&quot;, &quot;(1,000,000 字节)&quot;.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件版本: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改时间: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1年%2月%3日，%4</source>
        <extracomment>The modification date: %1 year, %2 month, %3 day (zero-padded digits), %4 the time of day.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>计算时间: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>错误原因: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件在读取过程中被修改</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打开失败: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>获取文件大小失败: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取失败: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消操作！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>校验文件: </source>
        <extracomment>Starts the line of a checksum file&apos;s verdict found beside a file; keep the trailing space.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 中的 %2 一致</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 中的 %2 不一致！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 中的 %2 未计算（该算法未选中）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 不是普通文件，未读取</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 无法读取: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>✔ 一致: %1 的 %2（另有 %3 个文件）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>✔ 一致: %1 的 %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>✘ 没有文件的 %1 是这个值</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>✘ 选中的算法没有 %1 位的值</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>本次共有 %n 项不一致！</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 字节 (%n 字节)</source>
        <extracomment>A file&apos;s size under 1 KB: %n is the count of bytes.</extracomment>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TProgressCaption</name>
    <message>
        <source>字节</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1  %2 / %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1  %2 / %3  %4/秒</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1  %2 / %3  %4/秒  剩余 %5</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TavrinCli</name>
    <message>
        <source>no digest is selected</source>
        <translation>没有选择任何算法</translation>
    </message>
    <message>
        <source>--untagged needs exactly one algorithm (-a)</source>
        <translation>--untagged 只能用于一种算法 (-a)</translation>
    </message>
    <message>
        <source>unknown algorithm list: </source>
        <translation>无法识别的算法列表: </translation>
    </message>
    <message>
        <source>option needs an argument: </source>
        <translation>选项缺少参数: </translation>
    </message>
    <message>
        <source>unknown option </source>
        <translation>无法识别的选项 </translation>
    </message>
    <message>
        <source>The report is in Chinese in Chinese locales and in C and C.UTF-8 (the program&apos;s own
language), in English elsewhere; for English there:
  LC_MESSAGES=en_US.UTF-8 tavrin-cli FILE
</source>
        <translation>报告在中文区域设置以及 C 和 C.UTF-8 下为中文（程序自身的语言），其他区域设置下为英文；
在这些区域设置下要英文：
  LC_MESSAGES=en_US.UTF-8 tavrin-cli FILE
</translation>
    </message>
    <message>
        <source>Try &apos;tavrin-cli --help&apos; for more information.</source>
        <translation>请尝试执行 &quot;tavrin-cli --help&quot; 来获取更多信息。</translation>
    </message>
    <message>
        <source>missing file operand</source>
        <translation>缺少文件操作数</translation>
    </message>
    <message>
        <source>a name with a line break cannot be written</source>
        <translation>名称含有换行符，无法写入</translation>
    </message>
    <message>
        <source>--audit and --update take only -C, --json, --hidden and --rehash</source>
        <translation>--audit 和 --update 只能与 -C、--json、--hidden 和 --rehash 一起使用</translation>
    </message>
    <message>
        <source>--rehash goes with --update</source>
        <translation>--rehash 只能与 --update 一起使用</translation>
    </message>
    <message>
        <source>give one of --audit and --update, once</source>
        <translation>--audit 和 --update 只能选择一个，且只能给一次</translation>
    </message>
    <message>
        <source>-C goes with --check, --audit and --update</source>
        <translation>-C 只能与 --check、--audit 或 --update 一起使用</translation>
    </message>
    <message>
        <source>choose one of --tag, --untagged, --hashdeep and --json</source>
        <translation>--tag、--untagged、--hashdeep 和 --json 只能选择一个</translation>
    </message>
    <message>
        <source>--hashdeep writes only md5, sha1 and sha256, not </source>
        <translation>--hashdeep 只能写 md5、sha1 和 sha256，不能写 </translation>
    </message>
    <message>
        <source>--ignore-missing, --quiet, --status, --strict, --warn, --keyring, --key and --require-signature go with --check</source>
        <translation>--ignore-missing、--quiet、--status、--strict、--warn、--keyring、--key 和 --require-signature 只能与 --check 一起使用</translation>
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
        <translation>用法: tavrin-cli [-a 列表] [--tag | --untagged | --hashdeep | --json] [--hidden] [--] 路径...
      tavrin-cli -c [-a 列表] [-C 文件夹] [--ignore-missing] [--quiet | --status | -w] [--strict] [--] 文件...
      tavrin-cli -c [--keyring 文件]... [--key 文件|密钥]... [--require-signature] 文件...
      tavrin-cli --audit 清单 [-C 文件夹] [--json] [--hidden] [--] [路径...]
      tavrin-cli --update 清单 [--rehash] [-C 文件夹] [--hidden] [--] [路径...]
输出每个文件的 MD5、SHA-1、SHA-256、SHA-512 和 CRC-32；文件夹会被展开。路径为 - 时读取标准输入：
大小为读到的字节数，时间为标准输入所重定向文件的时间（管道或终端没有时间）。
  -a, --algorithms 列表  要计算的算法，代替设置中的选择：md5、sha1、sha224、sha256、sha384、
                         sha512、sha3-224、sha3-256、sha3-384、sha3-512、blake2b、blake2s、
                         sm3、blake3、xxh64、xxh3、xxh128、crc32、crc32c、crc64
                         （不分大小写，用逗号分隔）或 all
                           tavrin-cli -a sha256,crc32 big.iso
                         与 --check 一起使用：长度相同的无标记行按此算法核对（否则按校验文件名，
                         如 B3SUMS 或 *.sha3-256；再否则 64 位为 SHA-256，32 位为 MD5，
                         128 位为 SHA-512，16 位为 XXH64）
                           tavrin-cli -c -a blake3 hashes.txt
      --tag              每个值输出一行 &quot;SHA256 (NAME) = hex&quot;，代替报告
                           tavrin-cli --tag *.jpg &gt; photos.sums
      --untagged         每个文件输出一行 &quot;hex  NAME&quot;，与 sha256sum 相同（只能一种算法）
                           tavrin-cli -a sha256 --untagged * &gt; SHA256SUMS
      --hashdeep         输出 hashdeep 的 HASHDEEP-1.0 行：大小、md5 和 sha256（-a 可选 md5、sha1、
                         sha256）
                           tavrin-cli --hashdeep ~/photos &gt; photos.hashdeep
      --json             每个文件输出一行 JSON 对象（见 tavrin-cli(1)）
                           tavrin-cli --json -a md5 /srv | jq -r .md5
      --hidden           也进入名称以 &quot;.&quot; 开头的文件夹
                           tavrin-cli --hidden ~/project
  -c, --check            核对每个校验文件中列出的文件（coreutils、BSD 标记或 SFV 格式的行，
                         或保存的 Tavrin 报告；- 为标准输入）；相对名称以校验文件所在的文件夹为准
                           tavrin-cli -c ~/Downloads/SHA256SUMS
  -C, --directory 文件夹 与 --check、--audit 或 --update 一起使用：相对名称改以该文件夹为准
                         （. 为当前文件夹，与 sha256sum -c 相同）
                           cd / &amp;&amp; tavrin-cli -c -C . ~/backup.md5sums
      --ignore-missing   与 --check 一起使用：跳过不存在的文件
                           tavrin-cli -c --ignore-missing SHA256SUMS
      --quiet            与 --check 一起使用：只输出失败的项
                           tavrin-cli -c --quiet SHA256SUMS
      --status           与 --check 一起使用：什么也不输出，由退出状态说明结果
                           tavrin-cli -c --status SHA256SUMS &amp;&amp; echo intact
      --strict           与 --check 一起使用：有格式不正确的行时视为失败
                           tavrin-cli -c --strict SHA256SUMS
  -w, --warn             与 --check 一起使用：指出每个格式不正确的行
                           tavrin-cli -c -w SHA256SUMS
      --keyring 文件     与 --check 一起使用：信任该文件（二进制或 ASCII 格式的密钥环）中的每个 OpenPGP
                         密钥，用于校验文件的签名（文件.gpg、.sign、.sig、.asc 或明文签名），
                         另外也信任你自己的 GnuPG 密钥环所信任的密钥；可以重复
                           tavrin-cli -c --keyring fedora.gpg CHECKSUM
      --key 文件|密钥    与 --check 一起使用：信任该 minisign 公钥，用于 文件.minisig；可以重复
                           tavrin-cli -c --key minisign.pub SHA256SUMS
      --require-signature  与 --check 一起使用：每个校验文件都必须有受信任密钥的正确签名，
                         否则视为失败（签名错误总是视为失败）
                           tavrin-cli -c --require-signature SHA256SUMS
      --audit 清单       将每个文件与清单（--json 行、保存的报告、校验文件或 HASHDEEP-1.0 文件）
                         比较并归为一类：未变、已修改、已损坏（内容改变而修改时间未变）、已移动、
                         新文件、缺失或无法读取；路径默认为清单中名称所在的文件夹
                           tavrin-cli --audit ~/photos/manifest.json
      --update 清单      重新写出清单，只计算大小或时间有变化的文件
                           tavrin-cli --update ~/photos/manifest.json
      --rehash           与 --update 一起使用：先计算所有文件
                           tavrin-cli --update ~/photos/manifest.json --rehash
  -h, --help             显示本帮助
      --version          显示版本
</translation>
    </message>
    <message>
        <source>--check takes none of --tag, --untagged, --hashdeep, --json and --hidden</source>
        <translation>--check 不能与 --tag、--untagged、--hashdeep、--json 和 --hidden 一起使用</translation>
    </message>
</context>
<context>
    <name>tavrin::TFormOrvel</name>
    <message>
        <source>不支持Guest用户，请以管理员身份运行！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进度：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>比较：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设置：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>算法：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>查找(&amp;F)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>浏览(&amp;B)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清除(&amp;E)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>复制(&amp;C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>停止(&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件路径</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件大小</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件版本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>修改时间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>计算时间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>结果大写</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>结果</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>比较</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>进度</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开始(&amp;R)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>还原(&amp;R)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>移动(&amp;M)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>大小(&amp;S)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>最小化(&amp;N)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>最大化(&amp;X)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭(&amp;C)	Alt+F4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>增加右键菜单(&amp;R)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>增加发送菜单(&amp;T)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>窗口置顶(&amp;O)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请以管理员身份运行再次尝试！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除右键菜单失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>增加右键菜单失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请运行64位的Orvel来增加右键菜单！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除发送菜单失败！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>增加发送菜单失败！</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关于</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hash校验结果.txt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文体文件 (*.txt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在保存结果...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>提示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有匹配的值！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>自动核对校验文件(&amp;V)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>比较结果</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>核对校验文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>核对校验文件(&amp;K)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>窗口菜单</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>窗口菜单：核对校验文件、浏览文件夹、右键菜单、置顶、关于 (Alt+M)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>浏览文件夹(&amp;D)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (另一个窗口)</source>
        <extracomment>The title of a window opened while another Tavrin window is open.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>校验文件 (*.md5 *.md5sum *.md5sums *.sha1 *.sha1sum *.sha256 *.sha256sum *.sha512 *.sha512sum *.sfv *SUMS *SUMS.txt CHECKSUM* B3SUMS *.txt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择要计算的文件夹</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已为本机所有用户增加右键菜单“计算Hash值 (Tavrin)”，位于 %1：
kio/servicemenus（Dolphin）
nemo/actions（Nemo）
file-manager/actions（Caja、PCManFM-Qt）
Thunar/sendto（Thunar 的“发送到”）
nautilus-python/extensions（GNOME Files，需要安装 python3-nautilus）
已经打开的文件管理器需要重新打开才会显示。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>增加右键菜单</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择清单</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择要审计的文件夹</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>审计文件夹…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清单 (*.json *.txt *.hashdeep *.hd *.md5 *.sha1 *.sha256 *.sha512 *.sfv *SUMS)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>签名密钥(&amp;G)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法保存签名密钥的设置：只在本窗口关闭前使用。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tavrin::TMoreAlgorithms</name>
    <message>
        <source>更多(&amp;O)…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更多算法</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>更多算法: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tavrin::TReportView</name>
    <message>
        <source>复制(&amp;C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除(&amp;D)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全选(&amp;S)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请拖拽文件或者文件夹到这里进行校验 ...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tavrin::TSigningKeysDialog</name>
    <message>
        <source>签名密钥</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>校验文件的签名用这些密钥检查。密钥环文件中的每个 OpenPGP 密钥都受信任；此外总是使用自己的 GnuPG 密钥环中认证过的密钥。minisign 签名只用这里的公钥检查。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>添加密钥环(&amp;K)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>添加 minisign 公钥(&amp;M)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除(&amp;D)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>密钥环: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>minisign 公钥: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择密钥环文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenPGP 密钥环 (*.gpg *.kbx *.pgp *.asc *.key *.pub)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>添加 minisign 公钥</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>minisign 公钥 (以 RW 开头的一行)，或公钥文件的路径:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
