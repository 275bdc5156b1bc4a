#include "verify/CheckText.h"

#include "platform/PathCodec.h"
#include "platform/SystemError.h"

#include <QCoreApplication>

namespace tavrin {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("CheckText", text);
}

} // namespace

QString CheckListHeader(const QString& checksumFile) {
    return Tr("校验文件: %1").arg(checksumFile);
}

QString CheckVerdictText(const TVerdict& verdict) {
    QByteArray line = VerdictLine(verdict);
    line.chop(1); // the line feed: the view puts each text on a line of its own
    QString text = PathFromBytes(line);
    if (verdict.Kind == TVerdict::Unreadable || verdict.Kind == TVerdict::Missing) {
        const QString tried = PathFromBytes(verdict.Tried);
        text += verdict.Kind == TVerdict::Missing ? Tr(" (%1: %2)").arg(verdict.Reason, tried)
                                                  : Tr(" (%1)").arg(verdict.Reason);
    }
    return text;
}

QString CheckListProblem(const QString& checksumFile, int error) {
    if (error == 0)
        return Tr("校验文件 %1 中没有可以识别的校验值。").arg(checksumFile);
    if (error == NotRegularList)
        return Tr("校验文件 %1 不是普通文件，没有读取。").arg(checksumFile);
    return Tr("无法读取校验文件 %1: %2").arg(checksumFile, SystemErrorText(error));
}

QString CheckSummaryText(const TVerifyCounts& counts) {
    const long long total = counts.Matched + counts.Mismatched + counts.Unreadable + counts.Missing;
    QString text =
        counts.Cancelled ? Tr("校验已停止: 已校验 %1 项").arg(total) : Tr("校验完成: 共 %1 项").arg(total);
    text += Tr("，%1 项一致，%2 项不一致，%3 项无法读取")
                .arg(counts.Matched)
                .arg(counts.Mismatched)
                .arg(counts.Unreadable + counts.Missing);
    if (counts.Malformed > 0)
        text += Tr("，%1 行格式不正确").arg(counts.Malformed);
    if (counts.TooMany)
        text += Tr("，条目过多，其余未校验");
    return text + Tr("。");
}

QString CheckFailuresHeader() {
    return Tr("不一致或无法读取的文件:");
}

} // namespace tavrin
