#pragma once
// Checksum files read back for verification: the lines of coreutils (plain and BSD-tagged), SFV,
// and our own report as the window saves it or tavrin-cli prints it. Also the BSD-tagged lines
// that tavrin-cli --tag writes.

#include "Algorithms.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace tavrin {

// The expected digests per algorithm (the table's order), lower-case hex; empty where the entry
// gives none.
using TDigestSet = std::array<QString, AlgorithmCount>;

struct TChecksumEntry {
    QString Name; // as the file gives it, unescaped; a path text of the lossless codec
    int Line = 0; // the entry's line (a report block's name line), counted from 1
    TDigestSet Digests;
    // Bit i set when Digests[i] is given.
    unsigned AlgorithmMask() const;
};

struct TChecksumList {
    QList<TChecksumEntry> Entries;
    QList<int> MalformedLines; // lines that fit no format, counted from 1
};

// Reads every line; formats may be mixed. A report is decoded as UTF-8 when the file is valid
// UTF-8 (or holds the UTF-8 name label: tavrin-cli prints names that are not UTF-8 as their bytes),
// else as GB18030. Names of the other formats are taken as bytes.
TChecksumList ParseChecksumFile(const QByteArray& data);

// A name the way coreutils writes it: true when it holds a backslash, line feed or carriage
// return, which are then written as \\, \n and \r (the line gets a leading backslash).
bool EscapeName(const QByteArray& name, QByteArray& out);

// "MD5 (NAME) = hex\n", with the leading backslash and escapes when the name needs them.
QByteArray TagLine(int algorithm, const QString& name, const QString& hex);

} // namespace tavrin
