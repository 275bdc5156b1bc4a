#include "mainwindow/FormOrvel.h"
#include "platform/PathCodec.h"
#include "utils/Language.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

int main(int argc, char** argv) {
    // Arguments are paths only, taken as raw bytes; Qt sees none of them, so a file named like
    // one of its options is still a file.
    QStringList paths;
    for (int i = 1; i < argc; ++i)
        paths.append(tavrin::PathFromBytes(std::string_view(argv[i])));
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("tavrin"));
    QApplication::setDesktopFileName(QStringLiteral("tavrin"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tavrin.svg")));
    // The desktop's language, ours and Qt's own texts (the dialogs' buttons) alike.
    tavrin::InstallLanguage(tavrin::SystemLanguage());

    if (!tavrin::TFormOrvel::PassesGuestTest())
        return 0;
    tavrin::TFormOrvel form(paths);
    form.show();
    app.exec();
    return 0;
}
