#include "app/WindowArguments.h"
#include "mainwindow/FormOrvel.h"
#include "mainwindow/WindowThreads.h"
#include "platform/StandardStreams.h"
#include "utils/Language.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler QtHandler = nullptr;

// Qt ends the process with abort() when no platform plugin can connect to a display; a window
// program says why and how to do without one, and exits with a plain failure.
void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg && QtHandler) {
        QtHandler(type, context, text);
        return;
    }
    std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, text).toLocal8Bit().constData());
    if (type != QtFatalMsg)
        return;
    std::fputs(tavrin::NoDisplayText(true).constData(), stderr);
    std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
    tavrin::GuardStandardDescriptors();
    // Arguments are paths, taken as raw bytes, and our own few options; Qt sees none of them, so
    // a file named like one of its options is still a file.
    const tavrin::TWindowArguments arguments = tavrin::ReadWindowArguments(argc, argv);
    if (arguments.Action != tavrin::TWindowArguments::Run) {
        std::fputs(arguments.Text.constData(),
                   arguments.Action == tavrin::TWindowArguments::Usage ? stderr : stdout);
        return arguments.Action == tavrin::TWindowArguments::Usage ? 2 : 0;
    }
    if (!tavrin::NamesDisplay()) {
        std::fputs(tavrin::NoDisplayText(false).constData(), stderr);
        return 1;
    }
    const QStringList& paths = arguments.Paths;
    int qtArgc = 1;
    QtHandler = qInstallMessageHandler(StartupMessages);
    QApplication app(qtArgc, argv);
    qInstallMessageHandler(nullptr);
    QApplication::setApplicationName(QStringLiteral("tavrin"));
    QApplication::setDesktopFileName(QStringLiteral("tavrin"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tavrin.svg")));
    tavrin::HintWindowThreads();
    // The desktop's language, ours and Qt's own texts (the dialogs' buttons) alike.
    tavrin::InstallLanguage(tavrin::SystemLanguage());

    if (!tavrin::TFormOrvel::PassesGuestTest())
        return 0;
    const bool audit = !arguments.Audit.isEmpty();
    tavrin::TFormOrvel form(arguments.Check || audit ? QStringList() : paths);
    if (arguments.Check)
        form.StartCheck(paths);
    if (audit)
        form.StartAudit(arguments.Audit, paths.value(0));
    form.show();
    app.exec();
    return 0;
}
