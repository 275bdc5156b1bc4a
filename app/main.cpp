#include "mainwindow/FormOrvel.h"
#include "platform/PathCodec.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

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
    // Qt's own texts (the file and message dialogs' buttons) in the user's language, when Qt's
    // translations are installed (qt6-translations-l10n); English otherwise.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(), QStringLiteral("qt"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    if (!tavrin::TFormOrvel::PassesGuestTest())
        return 0;
    tavrin::TFormOrvel form(paths);
    form.show();
    app.exec();
    return 0;
}
