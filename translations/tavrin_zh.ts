<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>ConsoleRun</name>
    <message>
        <source>Usage: tavrin-cli [--tag] [--] PATH...
       tavrin-cli -c [--quiet] [--] FILE...
Prints MD5, SHA-1, SHA-256, SHA-512 and CRC-32 of each file; folders are expanded.
  -c, --check    verify the files listed in each checksum FILE (coreutils, BSD-tagged
                 or SFV lines, or a saved Tavrin report; - is standard input); relative
                 names are taken beside their checksum FILE
      --quiet    with --check, print only the failures
      --tag      print one line &quot;MD5 (NAME) = hex&quot; per digest instead of the report
  -h, --help     show this help
      --version  show the version
</source>
        <translation>用法: tavrin-cli [--tag] [--] 路径...
       tavrin-cli -c [--quiet] [--] 文件...
输出每个文件的 MD5、SHA-1、SHA-256、SHA-512 和 CRC-32；文件夹会被展开。
  -c, --check    校验每个校验文件中列出的文件（coreutils、BSD 标记或 SFV 格式的行，
                 或保存的 Tavrin 结果；- 表示标准输入）；相对名称以校验文件
                 所在的文件夹为准
      --quiet    与 --check 一起使用时，只输出失败项
      --tag      每个摘要输出一行 &quot;MD5 (NAME) = hex&quot;，代替结果报告
  -h, --help     显示此帮助
      --version  显示版本
</translation>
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
</TS>
