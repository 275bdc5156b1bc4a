/*
 * Turns one file's outcome into one line of JSON, built as bytes and appended to the caller's
 * buffer. Both JsonLine forms end in AppendJsonLine, which sorts the outcome by kind into nothing,
 * an error object, or the facts and digests. Names go through AppendJsonName, which copies plain
 * ASCII directly and sends the rest through the path codec, so that bytes outside valid UTF-8
 * survive as escapes. The one thing kept between calls is the text of the last modification time,
 * held per thread.
 */
#include "utils/JsonReport.h"

#include "platform/PathCodec.h"
#include "utils/ReportText.h"

#include <cstdio>
#include <ctime>

namespace tavrin {

namespace {

void AppendEscape(QByteArray& out, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", value);
    out += text;
}

// Sends wording through the same bytes and escapes as a path, so quotes or line feeds in a system
// message cannot break the line.
void AppendText(QByteArray& out, const QString& text) {
    out += JsonName(PathToBytes(text));
}

} // namespace

QByteArray JsonName(QByteArrayView name) {
    QByteArray out;
    out.reserve(name.size() + 2);
    AppendJsonName(out, name);
    return out;
}

void AppendJsonName(QByteArray& out, QByteArrayView name) {
    // Most names are printable ASCII with nothing to escape: their bytes as they are.
    bool plain = true;
    for (const char c : name) {
        // 0x7f passes as plain, since JSON asks for no escape there.
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80 || c == '"' ||
            c == '\\') {
            plain = false;
            break;
        }
    }
    // An empty name is plain too and becomes a bare pair of quotes.
    if (plain) {
        out += '"';
        out += name;
        out += '"';
        return;
    }
    // The path codec already tells valid UTF-8 from stray bytes: those become U+DC80..U+DCFF.
    const QString text = PathFromBytes(std::string_view(name.data(), static_cast<std::size_t>(name.size())));
    out += '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A pair is encoded as one, because neither half has a UTF-8 form of its own. The extra
        // step keeps the low half from being met again as a lone surrogate.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += QStringView(text).sliced(i, 2).toUtf8();
            ++i;
        } else if (QChar::isSurrogate(c)) {
            AppendEscape(out, c);
        } else if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\t') {
            out += "\\t";
        } else if (c < 0x20) {
            AppendEscape(out, c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += QStringView(text).sliced(i, 1).toUtf8();
        }
    }
    out += '"';
}

QByteArray JsonLine(const TFileOutcome& outcome) {
    return JsonLine(outcome, PathToBytes(outcome.Path));
}

QByteArray JsonLine(const TFileOutcome& outcome, QByteArrayView path) {
    QByteArray line;
    AppendJsonLine(line, outcome, path);
    return line;
}

// Appends nothing or one complete line, so a buffer shared by many calls never holds half an
// object. A null error after the switch means there are facts to write.
void AppendJsonLine(QByteArray& line, const TFileOutcome& outcome, QByteArrayView path) {
    const char* error = nullptr;
    switch (outcome.Kind) {
    case TFileOutcome::Opened:
    case TFileOutcome::Cancelled:
        return;
    case TFileOutcome::OpenFailed:
        error = "open";
        break;
    case TFileOutcome::SizeFailed:
        error = "size";
        break;
    case TFileOutcome::ReadFailed:
        error = "read";
        break;
    case TFileOutcome::Changed:
        error = "changed";
        break;
    case TFileOutcome::NotHashed:
    case TFileOutcome::Hashed:
        break;
    }
    // Only an empty buffer is sized, for this one line. The 16 per digest covers key and
    // punctuation: sha512 needs 12 beside its 128 digits.
    if (line.isEmpty()) {
        qsizetype room = path.size() + 96;
        for (int a = 0; a < AlgorithmCount; ++a)
            if (outcome.HasDigest(a))
                room += Algorithms[a].HexDigits + 16;
        line.reserve(room);
    }
    line += "{\"path\":";
    AppendJsonName(line, path);
    if (error) {
        line += ",\"error\":\"";
        line += error;
        line += "\",\"reason\":";
        AppendText(line, FailureReason(outcome));
        if (outcome.Error != 0)
            line += ",\"errno\":" + QByteArray::number(outcome.Error);
        line += "}\n";
        return;
    }
    line += ",\"size\":" + QByteArray::number(static_cast<qlonglong>(outcome.Size));
    if (outcome.ModificationTime) {
        // Files written together share their second: its text is made once.
        thread_local std::time_t last = 0;
        // The empty text marks the cache as unfilled. Comparing times alone would not do: last
        // starts at 0, which is also the valid time 1970-01-01T00:00:00Z.
        thread_local char time[40] = {};
        struct tm utc {};
        if (*outcome.ModificationTime != last || time[0] == 0) {
            // After a failed conversion the text stays empty, so the mtime key is left out and the
            // next call tries again.
            time[0] = 0;
            if (::gmtime_r(&*outcome.ModificationTime, &utc) &&
                std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0)
                last = *outcome.ModificationTime;
            else
                time[0] = 0;
        }
        if (time[0] != 0) {
            line += ",\"mtime\":\"";
            line += time;
            line += '"';
        }
    }
    if (outcome.Version) {
        const TFileVersion& v = *outcome.Version;
        line += ",\"version\":\"" + QByteArray::number(v[0]) + '.' + QByteArray::number(v[1]) + '.' +
                QByteArray::number(v[2]) + '.' + QByteArray::number(v[3]) + '"';
    }
    static constexpr char Digits[] = "0123456789abcdef";
    for (int a = 0; a < AlgorithmCount; ++a) {
        // The computed bits decide, not the options: an algorithm that was not computed gets no
        // key.
        if (!outcome.HasDigest(a))
            continue;
        // Written into a buffer and appended once: a QByteArray append per digit costs more than
        // the digit.
        char text[MaxDigestBytes * 2 + 40];
        // The 40 spare characters hold six of punctuation and a label of up to 34; digest.Length
        // must not exceed MaxDigestBytes.
        std::size_t n = 0;
        text[n++] = ',';
        text[n++] = '"';
        for (char c : Algorithms[a].Label)
            text[n++] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        text[n++] = '"';
        text[n++] = ':';
        text[n++] = '"';
        const TDigestValue& digest = outcome.Digests[a];
        for (std::size_t i = 0; i < digest.Length; ++i) {
            text[n++] = Digits[digest.Bytes[i] >> 4];
            text[n++] = Digits[digest.Bytes[i] & 15];
        }
        text[n++] = '"';
        // The buffer has no terminator, hence the explicit length.
        line.append(text, static_cast<qsizetype>(n));
    }
    line += "}\n";
}

} // namespace tavrin
