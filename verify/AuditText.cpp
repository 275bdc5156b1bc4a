/*
 * Turns the audit's findings, counts and manifest errors into translatable lines of text for a
 * view. The functions keep no state and can be called in any order: each builds its string from
 * its arguments alone. Findings and the summary take their class words from one shared helper, so
 * both name a class alike. Names in the header and in findings pass through another helper that
 * keeps each on a single line.
 */
#include "verify/AuditText.h"

#include "platform/PathCodec.h"
#include "platform/SystemError.h"
#include "utils/ChecksumLines.h"

#include <QCoreApplication>

#include <cerrno>

namespace tavrin {

namespace {

// A name on one line of the view, escaped as the check escapes it when it holds a line end.
QString OneLine(QByteArrayView name) {
    if (!name.contains('\n') && !name.contains('\r'))
        return PathFromBytes(name.toByteArray());
    QByteArray escaped;
    EscapeName(name, escaped);
    // The leading backslash marks the name as escaped; names without a line end go out unchanged.
    return PathFromBytes('\\' + escaped);
}

QString ClassWord(TAuditFinding::TClass kind) {
    switch (kind) {
    case TAuditFinding::Unchanged:
        return QCoreApplication::translate("AuditText", "未变");
    case TAuditFinding::Modified:
        return QCoreApplication::translate("AuditText", "已修改");
    case TAuditFinding::Corrupted:
        return QCoreApplication::translate("AuditText", "已损坏");
    case TAuditFinding::Moved:
        return QCoreApplication::translate("AuditText", "已移动");
    case TAuditFinding::New:
        return QCoreApplication::translate("AuditText", "新文件");
    case TAuditFinding::Missing:
        return QCoreApplication::translate("AuditText", "缺失");
    // ClassCount is listed instead of a default, so a compiler that checks enum switches can point
    // out a class added without a word. Both labels leave the switch for the final return.
    case TAuditFinding::Unreadable:
    case TAuditFinding::ClassCount:
        break;
    }
    return QCoreApplication::translate("AuditText", "无法读取");
}

} // namespace

QString AuditHeader(const QString& manifest) {
    return QCoreApplication::translate("AuditText", "审计清单: %1").arg(OneLine(PathToBytes(manifest)));
}

// Class word and name come first, then a detail for three classes only: a file moved from a to b
// gives "已移动: b (原位置: a)".
QString AuditFindingText(const TAuditFinding& finding) {
    QString text = ClassWord(finding.Class) + QStringLiteral(": ") + OneLine(finding.Name);
    switch (finding.Class) {
    case TAuditFinding::Moved:
        text += QCoreApplication::translate("AuditText", " (原位置: %1)").arg(OneLine(finding.From));
        break;
    case TAuditFinding::Corrupted:
        text += QCoreApplication::translate("AuditText", " (内容已改变而修改时间未变)");
        break;
    case TAuditFinding::Unreadable:
        text += QCoreApplication::translate("AuditText", " (%1)").arg(finding.Reason);
        break;
    default:
        break;
    }
    return text;
}

QString AuditManifestProblem(const QString& manifest, int error) {
    if (error == 0)
        return QCoreApplication::translate("AuditText", "清单 %1 中没有可以识别的条目。").arg(manifest);
    // NotRegularList is the audit's own code, so it has to be caught before the system is asked
    // for an error text.
    if (error == NotRegularList)
        return QCoreApplication::translate("AuditText", "清单 %1 不是普通文件，没有读取。").arg(manifest);
    if (error == EFBIG)
        return QCoreApplication::translate("AuditText", "清单 %1 超过 1 GiB 或条目过多，没有读取。")
            .arg(manifest);
    // Both values go into one arg call, so a "%2" within the manifest's path is not taken for a
    // placeholder.
    return QCoreApplication::translate("AuditText", "无法读取清单 %1: %2")
        .arg(manifest, SystemErrorText(error));
}

QString AuditSummaryText(const TAuditCounts& counts) {
    QString text = counts.Cancelled ? QCoreApplication::translate("AuditText", "审计已停止")
                                    : QCoreApplication::translate("AuditText", "审计完成");
    // Classes appear in enum order, zeros included, also after a cancelled audit; malformed lines
    // and duplicates are added only when there are some.
    for (int c = 0; c < TAuditFinding::ClassCount; ++c) {
        text += QCoreApplication::translate("AuditText", "，%1 %2")
                    .arg(ClassWord(static_cast<TAuditFinding::TClass>(c)))
                    .arg(counts.Classes[static_cast<std::size_t>(c)]);
    }
    if (counts.Malformed > 0)
        text += QCoreApplication::translate("AuditText", "，%1 行格式不正确").arg(counts.Malformed);
    if (counts.Duplicates > 0)
        text += QCoreApplication::translate("AuditText", "，%1 个重复的名称").arg(counts.Duplicates);
    return text + QCoreApplication::translate("AuditText", "。");
}

} // namespace tavrin
