<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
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
</context>
</TS>
