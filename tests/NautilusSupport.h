#pragma once
// A Python that can load GNOME Files' menu providers (python3-nautilus), to drive the context-menu
// extension's provider as GNOME Files would.

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace tavrin::test {

// The interpreter, or empty when none here has the bindings. The system's first: a Python of
// one's own (pyenv, a virtual environment) lacks the distribution's gi.
inline QString NautilusPython() {
    for (const QStringList& paths : {QStringList{QStringLiteral("/usr/bin")}, QStringList()}) {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), paths);
        if (python.isEmpty())
            continue;
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import gi\n"
                                                              "gi.require_version('Nautilus', '4.0')\n"
                                                              "from gi.repository import Nautilus")});
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return python;
    }
    return {};
}

inline QString NautilusHarness() {
    return QStringLiteral(TAVRIN_FIXTURES "/nautilus_menu.py");
}

} // namespace tavrin::test
