#include "verify/CheckText.h"

#include "platform/PathCodec.h"
#include "platform/SystemError.h"
#include "utils/ChecksumLines.h"

#include <QCoreApplication>

namespace tavrin {

namespace {

// A name on one line of the view: one holding a line feed or a carriage return is escaped as
// coreutils escapes a line feed. The view shows a carriage return as a line end too (a terminal
// does not), and a name could then put a line such as "setup.iso: OK" of its own into the list.
QByteArray OneLine(QByteArrayView name) {
    if (!name.contains('\n') && !name.contains('\r'))
        return name.toByteArray();
    QByteArray escaped;
    EscapeName(name, escaped);
    return '\\' + escaped;
}

} // namespace

QString CheckListHeader(const QString& checksumFile) {
    return QCoreApplication::translate("CheckText", "校验文件: %1")
        .arg(PathFromBytes(OneLine(PathToBytes(checksumFile))));
}

QString CheckVerdictText(const TVerdict& verdict) {
    const QByteArray name = OneLine(verdict.Name);
    TVerdict shown = verdict;
    shown.Name = name;
    QByteArray line = VerdictLine(shown);
    line.chop(1); // the line feed: the view puts each text on a line of its own
    QString text = PathFromBytes(line);
    if (verdict.Kind == TVerdict::Unreadable || verdict.Kind == TVerdict::Missing) {
        const QString tried = PathFromBytes(OneLine(verdict.Tried));
        text += verdict.Kind == TVerdict::Missing
                    ? QCoreApplication::translate("CheckText", " (%1: %2)").arg(verdict.Reason, tried)
                    : QCoreApplication::translate("CheckText", " (%1)").arg(verdict.Reason);
    }
    return text;
}

QString CheckListProblem(const QString& checksumFile, int error) {
    if (error == 0)
        return QCoreApplication::translate("CheckText", "校验文件 %1 中没有可以识别的校验值。")
            .arg(checksumFile);
    if (error == NotRegularList)
        return QCoreApplication::translate("CheckText", "校验文件 %1 不是普通文件，没有读取。")
            .arg(checksumFile);
    return QCoreApplication::translate("CheckText", "无法读取校验文件 %1: %2")
        .arg(checksumFile, SystemErrorText(error));
}

QString CheckSummaryText(const TVerifyCounts& counts) {
    const long long total = counts.Matched + counts.Mismatched + counts.Unreadable + counts.Missing;
    QString text = counts.Cancelled
                       ? QCoreApplication::translate("CheckText", "校验已停止: 已校验 %1 项").arg(total)
                       : QCoreApplication::translate("CheckText", "校验完成: 共 %1 项").arg(total);
    text += QCoreApplication::translate("CheckText", "，%1 项一致，%2 项不一致，%3 项无法读取")
                .arg(counts.Matched)
                .arg(counts.Mismatched)
                .arg(counts.Unreadable + counts.Missing);
    if (counts.Malformed > 0)
        text += QCoreApplication::translate("CheckText", "，%1 行格式不正确").arg(counts.Malformed);
    if (counts.TooMany)
        text += QCoreApplication::translate("CheckText", "，条目过多，其余未校验");
    return text + QCoreApplication::translate("CheckText", "。");
}

QString CheckFailuresHeader() {
    return QCoreApplication::translate("CheckText", "不一致或无法读取的文件:");
}

} // namespace tavrin
