#pragma once
// Fixtures shared by the test programs.

#include "hashlib/HashLib.h"
#include "utils/ReportText.h"

#include <QFile>
#include <QString>

namespace tavrin::test {

// Deterministic bytes that are not all alike (xorshift), so block splits matter.
inline QByteArray Pattern(qint64 size) {
    QByteArray data(size, '\0');
    std::uint32_t x = 0x9E3779B9u;
    for (char& b : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x);
    }
    return data;
}

inline QString Write(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write fixture");
    return path;
}

// One digest of `data` in hex.
inline QString Digest(ALG_ID alg, const QByteArray& data, bool upper = false) {
    THashContext c;
    HashInit(c, alg);
    if (!data.isEmpty())
        HashUpdate(c, data.constData(), static_cast<std::uint32_t>(data.size()));
    return HashFinalHex(c, upper);
}

// The digest text of `data` with the algorithms of `mask` (the window's five by default), lower
// case, as a run emits it.
inline QString Digests(const QByteArray& data, unsigned mask = (1u << SeedAlgorithmCount) - 1) {
    QString text;
    for (int a = 0; a < AlgorithmCount; ++a)
        if (mask >> a & 1u)
            AppendDigestLine(text, Algorithms[static_cast<std::size_t>(a)].Label,
                             Digest(Algorithms[static_cast<std::size_t>(a)].Id, data));
    return text;
}

} // namespace tavrin::test
