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

QString SignatureVerdictText(const TSignatureVerdict& verdict) {
    // A user id is the signer's to choose: no line end of its own on the report.
    QString name = verdict.Signer;
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QChar::ReplacementCharacter;
    }
    const QString signer =
        name.isEmpty() ? verdict.Fingerprint : QStringLiteral("%1 (%2)").arg(name, verdict.Fingerprint);
    switch (verdict.Kind) {
    case TSignatureVerdict::Trusted:
        return QCoreApplication::translate("CheckText", "签名正确: %1，密钥受信任").arg(signer);
    case TSignatureVerdict::Untrusted:
        return QCoreApplication::translate("CheckText",
                                           "签名正确: %1，但密钥不受信任: 无法证明校验文件的来源")
            .arg(signer);
    case TSignatureVerdict::UnknownKey:
        return QCoreApplication::translate("CheckText",
                                           "签名的密钥 %1 不在任何密钥环中: 无法证明校验文件的来源")
            .arg(signer);
    case TSignatureVerdict::Bad:
        return QCoreApplication::translate(
                   "CheckText", "签名错误 (BAD): 校验文件在签名后被改动过，不要相信下面的校验结果 (%1)")
            .arg(PathFromBytes(OneLine(PathToBytes(verdict.SignatureFile))));
    case TSignatureVerdict::Expired:
        return QCoreApplication::translate("CheckText", "签名的密钥已过期: %1: 无法证明校验文件的来源")
            .arg(signer);
    case TSignatureVerdict::Revoked:
        return QCoreApplication::translate("CheckText", "签名的密钥已被吊销: %1: 无法证明校验文件的来源")
            .arg(signer);
    case TSignatureVerdict::Unchecked:
        return QCoreApplication::translate("CheckText", "无法检查签名 %1: %2")
            .arg(PathFromBytes(OneLine(PathToBytes(verdict.SignatureFile))), verdict.Reason);
    case TSignatureVerdict::NoSignature:
        break;
    }
    return QCoreApplication::translate("CheckText", "没有找到签名: 无法证明校验文件的来源");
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
