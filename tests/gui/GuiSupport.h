#pragma once

#include "mainwindow/FormOrvel.h"
#include "mainwindow/ReportView.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

namespace tavrin::test {

// Waits until `runs` runs have ended; the bound only keeps a broken build from hanging the suite.
inline bool WaitForEnd(TFormOrvel& form, QSignalSpy& ended, int runs = 1) {
    while (ended.count() < runs)
        if (!ended.wait(120000))
            return false;
    return !form.IsRunning();
}

// Runs `save` (a click on Save, a call) and waits for the save it starts to end, as it ends on
// a thread of its own: the error it ended with (0 when written), or -1 when none ended.
template <class F> int SaveAndWait(TFormOrvel& form, F&& save) {
    QSignalSpy saved(&form, &TFormOrvel::ReportSaved);
    save();
    if (saved.isEmpty() && !saved.wait(120000))
        return -1;
    return saved.first().first().toInt();
}

// The child of `form` of type T with the object name `name`; a name the window does not give ends
// the test program, saying which.
template <class T> T* Named(const QObject& form, const char* name) {
    T* child = form.findChild<T*>(QLatin1String(name));
    if (!child)
        qFatal("the window has no %s named %s", T::staticMetaObject.className(), name);
    return child;
}

// The window's controls, found by the names the window gives them.
struct TControls {
    explicit TControls(const TFormOrvel& form)
        : Lb3(Named<QLabel>(form, "Lb3")), Lb4(Named<QLabel>(form, "Lb4")), Lb1(Named<QLabel>(form, "Lb1")),
          Lb2(Named<QLabel>(form, "Lb2")), Lb_Txt(Named<QLabel>(form, "Lb_Txt")),
          ProgressBar(Named<QProgressBar>(form, "ProgressBar")), CB_MD5(Named<QCheckBox>(form, "CB_MD5")),
          CB_SHA1(Named<QCheckBox>(form, "CB_SHA1")), CB_CRC32(Named<QCheckBox>(form, "CB_CRC32")),
          Ed_ComText(Named<QLineEdit>(form, "Ed_ComText")),
          Btn_ComText(Named<QPushButton>(form, "Btn_ComText")),
          Btn_Browse(Named<QPushButton>(form, "Btn_Browse")),
          Btn_Clear(Named<QPushButton>(form, "Btn_Clear")), Btn_Copy(Named<QPushButton>(form, "Btn_Copy")),
          Btn_Save(Named<QPushButton>(form, "Btn_Save")), Btn_Stop(Named<QPushButton>(form, "Btn_Stop")),
          Btn_Exit(Named<QPushButton>(form, "Btn_Exit")), RichEdit1(Named<TReportView>(form, "RichEdit1")),
          CB_SHA256(Named<QCheckBox>(form, "CB_SHA256")), CB_Path(Named<QCheckBox>(form, "CB_Path")),
          CB_Size(Named<QCheckBox>(form, "CB_Size")), CB_Ver(Named<QCheckBox>(form, "CB_Ver")),
          CB_Time(Named<QCheckBox>(form, "CB_Time")), CB_CalcTime(Named<QCheckBox>(form, "CB_CalcTime")),
          CB_Upcase(Named<QCheckBox>(form, "CB_Upcase")), CB_SHA512(Named<QCheckBox>(form, "CB_SHA512")),
          PopupMenu1(Named<QMenu>(form, "PopupMenu1")), Pop_Copy(Named<QAction>(form, "Pop_Copy")),
          Pop_Clear(Named<QAction>(form, "Pop_Clear")), Pop_All(Named<QAction>(form, "Pop_All")),
          SystemMenu(Named<QMenu>(form, "SystemMenu")) {}

    QLabel *Lb3, *Lb4, *Lb1, *Lb2, *Lb_Txt;
    QProgressBar* ProgressBar;
    QCheckBox *CB_MD5, *CB_SHA1, *CB_CRC32;
    QLineEdit* Ed_ComText;
    QPushButton *Btn_ComText, *Btn_Browse, *Btn_Clear, *Btn_Copy, *Btn_Save, *Btn_Stop, *Btn_Exit;
    TReportView* RichEdit1;
    QCheckBox *CB_SHA256, *CB_Path, *CB_Size, *CB_Ver, *CB_Time, *CB_CalcTime, *CB_Upcase, *CB_SHA512;
    QMenu* PopupMenu1;
    QAction *Pop_Copy, *Pop_Clear, *Pop_All;
    QMenu* SystemMenu;
};

inline TControls Ui(const TFormOrvel& form) {
    return TControls(form);
}

// The report as the view shows it: its lines joined by line feeds.
inline QString PlainText(const TReportView* view) {
    const TReportStore& store = view->Store();
    return store.Text({0, 0}, store.End(), u"\n");
}

// A place in the report as an offset in PlainText, and back.
inline qsizetype OffsetOf(const TReportView* view, TTextPos pos) {
    qsizetype offset = 0;
    for (qsizetype line = 0; line < pos.Line; ++line)
        offset += view->Store().LineText(line).size() + 1;
    return offset + pos.Column;
}
inline TTextPos PositionOf(const TReportView* view, qsizetype offset) {
    TTextPos pos;
    for (; pos.Line < view->Store().LineCount(); ++pos.Line) {
        const qsizetype size = view->Store().LineText(pos.Line).size();
        if (offset <= size)
            break;
        offset -= size + 1;
    }
    pos.Column = offset;
    return pos;
}

// The selection's text, lines joined by line feeds; where it starts in PlainText.
inline QString SelectedText(const TReportView* view) {
    return view->HasSelection() ? view->Store().Text(view->SelectionStart(), view->SelectionEnd(), u"\n")
                                : QString();
}
inline qsizetype SelectionOffset(const TReportView* view) {
    return OffsetOf(view, view->SelectionStart());
}
// Selects PlainText's characters from `from` to `to`.
inline void SelectOffsets(TReportView* view, qsizetype from, qsizetype to) {
    view->SetSelection(PositionOf(view, from), PositionOf(view, to));
}

// Whether the first line that holds `text` is set apart as a failure; false when none holds it.
inline bool MarkedLine(const TReportView* view, const QString& text) {
    for (qsizetype line = 0; line < view->Store().LineCount(); ++line)
        if (view->Store().LineText(line).contains(text))
            return view->Store().LineMark(line) == TLineMark::Failure;
    return false;
}

// Whether the window menu's item for `command` is checked, as the user sees it.
inline bool MenuChecked(const TFormOrvel& form, std::uint32_t command) {
    return form.SystemMenuItem(command)->isChecked();
}

} // namespace tavrin::test
