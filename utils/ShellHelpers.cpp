#include "utils/ShellHelpers.h"

#include "platform/PathCodec.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>

#include <sys/utsname.h>

namespace tavrin {

QString SendToFolder() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !data.startsWith(QLatin1Char('/')))
        data = qEnvironmentVariable("HOME") + QStringLiteral("/.local/share");
    QString folder = data + QStringLiteral("/applications");
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

namespace {

// The string escapes of a Desktop Entry value: \s \n \t \r \\.
QString UnescapeValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default: // not a string escape: both stay, for the quoting of the Exec line
            out += QLatin1Char('\\');
            out += n;
            break;
        }
    }
    return out;
}

} // namespace

QStringList SplitExecLine(const QString& exec) {
    QStringList args;
    QString current;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                // Inside quotes a backslash takes the next character as it is: launchers put one
                // before ", `, $ and itself, and any other character is kept the same way.
                current += exec.at(++i);
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            quoted = inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (quoted)
        return {};
    if (inArg)
        args << current;
    return args;
}

QString ResolveShortcut(const QString& path) {
    // A launcher is a small text file; anything larger is not one.
    QByteArray bytes;
    int error = 0;
    if (!ReadWholeFile(PathToBytes(path).constData(), bytes, error, 1 << 20))
        return {};
    bool inEntry = false, sawEntry = false;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry || !line.startsWith("Exec"))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || line.left(eq).trimmed() != "Exec")
            continue;
        const QStringList args = SplitExecLine(UnescapeValue(QString::fromUtf8(line.mid(eq + 1).trimmed())));
        // "%%" is how an Exec line writes a literal percent sign.
        return args.isEmpty() ? QString()
                              : QString(args.first()).replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return {};
}

bool IsWow64(std::size_t pointerBytes, const char* machine) {
    return pointerBytes == 4 && machine && QByteArrayView(machine) == "x86_64";
}

bool IsWow64() {
    utsname name{};
    return ::uname(&name) == 0 && IsWow64(sizeof(void*), name.machine);
}

} // namespace tavrin
