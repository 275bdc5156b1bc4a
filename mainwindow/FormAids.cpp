// What helps a user find the window's commands and read its state: the visible button for the
// window menu and the keys that open it, the compare box's verdict as soon as a digest is in it,
// and a second window that shows itself as one.

#include "mainwindow/FormOrvel.h"

#include "mainwindow/ReportView.h"
#include "platform/messaging/MessageChannel.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace tavrin {

namespace {

// Three bars, the usual sign of a menu, in the button's text colour and sharp at any scale.
QIcon MenuIcon(const QColor& color) {
    QIcon icon;
    for (const int scale : {1, 2, 3}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        for (const int y : {3, 7, 11})
            painter.fillRect(QRectF(2, y, 12, 2), color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

void TFormOrvel::SetUpAids() {
    // Between Save and Stop, where the design leaves room; the window manager's own menu on
    // Alt+Space hides the window's, and nothing else shows that one exists.
    Btn_Menu = new QPushButton(this);
    Btn_Menu->setObjectName(QStringLiteral("Btn_Menu"));
    Layout_.Add(Btn_Menu, {314, 337, 26, 23}, akLeft | akBottom);
    Layout_.Apply(width(), height());
    Btn_Menu->setIcon(MenuIcon(palette().color(QPalette::ButtonText)));
    Btn_Menu->setAccessibleName(tr("窗口菜单"));
    Btn_Menu->setToolTip(tr("窗口菜单：核对校验文件、浏览文件夹、右键菜单、置顶、关于 (Alt+M)"));
    Btn_Menu->setShortcut(QKeySequence(Qt::ALT | Qt::Key_M));
    Btn_Menu->show();
    setTabOrder(Btn_Save, Btn_Menu);
    setTabOrder(Btn_Menu, Btn_Stop);
    connect(Btn_Menu, &QPushButton::clicked, this, [this] {
        // Above the button when there is no room below it, as a menu bar's menus open.
        const QSize size = SystemMenu->sizeHint();
        QPoint at = Btn_Menu->mapToGlobal(QPoint(0, Btn_Menu->height()));
        if (const QScreen* screen = Btn_Menu->screen();
            screen && at.y() + size.height() > screen->availableGeometry().bottom())
            at = Btn_Menu->mapToGlobal(QPoint(0, -size.height()));
        SystemMenu->popup(at);
        // From the keyboard the first command that can be chosen is ready for Enter, as in any menu opened by
        // key; once the menu is shown, which clears the active command.
        if (!Btn_Menu->underMouse())
            QTimer::singleShot(0, SystemMenu, [menu = SystemMenu] {
                if (!menu->isVisible() || menu->activeAction())
                    return;
                for (QAction* a : menu->actions())
                    if (a->isEnabled() && a->isVisible() && !a->isSeparator())
                        return menu->setActiveAction(a);
            });
    });

    // The folder command sits with the other file commands of the menu.
    QAction* folder = new QAction(tr("浏览文件夹(&D)..."), SystemMenu);
    folder->setData(IDM_BROWSEFOLDER);
    connect(folder, &QAction::triggered, this, [this] { WMSysCommand(IDM_BROWSEFOLDER); });
    SystemMenu->insertAction(SystemMenuItem(IDM_CHECKFILES), folder);

    // A digest pasted or typed whole gets its verdict at once; nothing in the report is selected
    // until Find or Enter asks for it. A run in progress gives it when it ends.
    connect(Ed_ComText, &QLineEdit::textChanged, this, [this] {
        if (!IsRunning() && !IsChecking())
            ShowVerdict();
    });

    // Another window of ours already listens: this one opens beside it rather than exactly over
    // it, where it would hide the other's report and look like no window opened at all.
    if (!MessageServer_->IsListening())
        PlaceAsSecondWindow();
}

void TFormOrvel::PlaceAsSecondWindow() {
    const int step = 2 * fontMetrics().height() + 8;
    QPoint to = pos() + QPoint(step, step);
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        if (!room.contains(QRect(to, size())))
            to = room.topLeft();
    }
    move(to);
    //: The title of a window opened while another Tavrin window is open.
    setWindowTitle(tr("%1 (另一个窗口)").arg(windowTitle()));
}

bool TFormOrvel::IsContextMenuKey(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Menu && key.modifiers() == Qt::NoModifier) ||
           (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

void TFormOrvel::ContextMenuFromKeyboard() {
    // Shift+F10 never becomes a context-menu request on Linux, and the Menu key only on some
    // platforms: the focused control gets one, and a control without a menu of its own passes it
    // on to the window, which opens its menu (contextMenuEvent).
    QWidget* target = QApplication::focusWidget();
    if (!target || !(target == this || isAncestorOf(target)))
        target = this;
    // A menu of the report opens at its caret, as a text edit's does; another control's below it.
    const QPoint pos = target == RichEdit1
                           ? RichEdit1->inputMethodQuery(Qt::ImCursorRectangle).toRect().center()
                           : QPoint(0, target == this ? 0 : target->height());
    QContextMenuEvent request(QContextMenuEvent::Keyboard, pos, target->mapToGlobal(pos));
    QCoreApplication::sendEvent(target, &request);
}

} // namespace tavrin
