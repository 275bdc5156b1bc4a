/*
 * Converts between file name bytes and UTF-16 text in both directions. PathFromBytes walks the
 * bytes sequence by sequence and gives each byte it cannot decode a code unit of its own.
 * PathToBytes turns those units back into single bytes, and has AppendUtf8 encode the rest when
 * the text holds surrogates.
 */
#include "platform/PathCodec.h"

#include "platform/Utf8.h"

#include <cstdint>

namespace tavrin {

namespace {

// Example: U+20AC gives E2 82 AC. Surrogates are not refused here; the caller must have sorted
// them out.
void AppendUtf8(QByteArray& out, char32_t cp) {
    if (cp < 0x80) {
        out.append(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.append(static_cast<char>(0xC0 | (cp >> 6)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(static_cast<char>(0xE0 | (cp >> 12)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (cp >> 18)));
        out.append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

QString PathFromBytes(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t len = Utf8SequenceLength(bytes, i, cp);
        if (len == 0) {
            // Byte E9 becomes U+DCE9. Only this byte is skipped, so decoding resumes at the very
            // next one.
            out.append(QChar(static_cast<char16_t>(0xDC00 | static_cast<unsigned char>(bytes[i]))));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(static_cast<char16_t>(cp)));
        }
        i += len;
    }
    return out;
}

QByteArray PathToBytes(const QString& path) {
    // Texts without surrogates are plain UTF-8, and Qt's encoder is the fast way there.
    bool surrogates = false;
    for (const QChar c : path)
        surrogates |= c.isSurrogate();
    if (!surrogates)
        return path.toUtf8();
    QByteArray out;
    // Three bytes per unit are enough: a surrogate pair takes four bytes for its two units.
    out.reserve(path.size() * 3);
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path.at(i).unicode();
        // Pairs must be tested before lone units, since a low half can lie in the range used for
        // raw bytes: U+10080 is D800 DC80 and must give F0 90 82 80, not end in a raw byte 80.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            AppendUtf8(out, QChar::surrogateToUcs4(u, path.at(i + 1).unicode()));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out.append(static_cast<char>(u & 0xFF));
        } else if (QChar::isSurrogate(u)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

} // namespace tavrin
