// The window menu: the standard window commands, then the program's own (the file managers'
// context menu, Send To, stay on top, about). Linux window managers own the title-bar menu, so
// the window offers this one itself, on Alt+Space and on a right-click on its background.

#include "mainwindow/FormOrvel.h"

#include "mainwindow/Shield.h"
#include "mainwindow/SigningKeys.h"
#include "platform/DesktopEntry.h"
#include "platform/PathCodec.h"
#include "platform/registration/ExtensionRecord.h"
#include "platform/session/Security.h"
#include "utils/ShellHelpers.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>

namespace tavrin {

namespace {

constexpr std::uint32_t SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                        SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;

// The Desktop Entry rules work on the name's bytes; the codec takes them back unchanged.
QString ExecArgument(const QString& path) {
    return PathFromBytes(DesktopExecArgument(PathToBytes(path).toStdString()));
}

QString EntryValue(const QString& text) {
    return PathFromBytes(DesktopEntryValue(PathToBytes(text).toStdString()));
}

// GIO-based file managers (Nautilus, Nemo, Caja, Thunar) look launchers up for a MIME type in
// their folder's mimeinfo.cache, so the folder's index is refreshed as desktop installers do it:
// a launcher of an earlier version that named types leaves the index with it. In the background:
// the window does not wait for it.
void RefreshLauncherIndex(const QString& linkPath) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!tool.isEmpty())
        QProcess::startDetached(tool, {QStringLiteral("--quiet"), QFileInfo(linkPath).absolutePath()});
}

} // namespace

// NoDisplay keeps the launcher out of the application menus, where the installed "Tavrin" entry
// already is; "Open With" dialogs still list it among all applications, for any file or folder.
// No MimeType: GIO makes the first launcher in the user's own folder that names a type the
// default opener of that type whenever no mimeapps.list sets one, ahead of every installed
// program, so naming any type would take it over (folders: a Tavrin window hashing them).
void CreateSendToShortcut(const QString& target, const QString& linkPath) {
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Compute Checksums with Tavrin\n"
                                         "Name[zh_CN]=计算Hash值\n"
                                         "Comment=Tavrin\n"
                                         "Exec=%1 %F\n"
                                         "Path=%2\n"
                                         "Icon=tavrin\n"
                                         "Terminal=false\n"
                                         "NoDisplay=true\n")
                              .arg(ExecArgument(target), EntryValue(target.left(slash + 1)));
    QDir().mkpath(linkPath.left(linkPath.lastIndexOf(QLatin1Char('/'))));
    QFile file(linkPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(entry.toUtf8());
}

void TFormOrvel::SetUpSystemMenu() {
    ExtensionFolder = ExePath_.left(ExePath_.lastIndexOf(QLatin1Char('/')));
    RunsAsAdministrator = IsBuiltinGroupMember(DOMAIN_ALIAS_RID_ADMINS);
    ElevatedCall = new TElevatedCall(this);
    connect(ElevatedCall, &TElevatedCall::Finished, this, &TFormOrvel::ElevatedCallFinished);
    ContextMenuState = IsExtensionRegistered(MachineDataFolder());
    SendToLinkPath = SendToFolder() + QStringLiteral("/计算Hash值.desktop");
    SendToMenuState = ResolveShortcut(SendToLinkPath) == ExePath_;

    SystemMenu = new QMenu(this);
    SystemMenu->setObjectName(QStringLiteral("SystemMenu"));
    const auto add = [this](const QString& text, std::uint32_t command) {
        QAction* a = SystemMenu->addAction(text);
        a->setData(command);
        connect(a, &QAction::triggered, this, [this, command] { WMSysCommand(command); });
        return a;
    };
    add(tr("还原(&R)"), SC_RESTORE);
    add(tr("移动(&M)"), SC_MOVE);
    add(tr("大小(&S)"), SC_SIZE);
    add(tr("最小化(&N)"), SC_MINIMIZE);
    add(tr("最大化(&X)"), SC_MAXIMIZE);
    SystemMenu->addSeparator();
    add(tr("关闭(&C)\tAlt+F4"), SC_CLOSE);
    SystemMenu->addSeparator()->setData(IDM_SEPARATOR);
    // The shield says that this command needs an administrator.
    QAction* contextMenu = add(tr("增加右键菜单(&R)"), IDM_CONTEXTMENU);
    contextMenu->setCheckable(true);
    if (const QImage shield = GetShieldBitmap(); !shield.isNull())
        contextMenu->setIcon(QIcon(QPixmap::fromImage(shield)));
    for (const auto& [text, command] :
         {std::pair{tr("增加发送菜单(&T)"), IDM_SENDTO}, std::pair{tr("窗口置顶(&O)"), IDM_STAYONTOP}}) {
        QAction* a = add(text, command);
        a->setCheckable(true);
    }
    add(tr("核对校验文件(&K)..."), IDM_CHECKFILES);
    add(tr("审计文件夹…"), IDM_AUDITFOLDER);
    add(tr("自动核对校验文件(&V)"), IDM_COMPANIONS)->setCheckable(true);
    add(tr("签名密钥(&G)..."), IDM_SIGNINGKEYS);
    add(tr("关于(&A)"), IDM_ABOUT);
    // The standard commands follow the window's state each time the menu opens.
    connect(SystemMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* a : SystemMenu->actions()) {
            const std::uint32_t c = a->data().toUInt();
            if (c == SC_RESTORE)
                a->setEnabled(isMaximized() || isMinimized());
            else if (c == SC_MOVE || c == SC_SIZE || c == SC_MAXIMIZE)
                a->setEnabled(!isMaximized());
        }
    });
    UpdateMenuChecks();
}

QAction* TFormOrvel::SystemMenuItem(std::uint32_t command) const {
    for (QAction* a : SystemMenu->actions())
        if (a->data().toUInt() == command && !a->isSeparator())
            return a;
    return nullptr;
}

void TFormOrvel::UpdateMenuChecks() {
    SystemMenuItem(IDM_CONTEXTMENU)->setChecked(ContextMenuState);
    SystemMenuItem(IDM_SENDTO)->setChecked(SendToMenuState);
    SystemMenuItem(IDM_STAYONTOP)->setChecked(StayOnTopState);
    SystemMenuItem(IDM_COMPANIONS)->setChecked(CompanionsState);
}

void TFormOrvel::contextMenuEvent(QContextMenuEvent* event) {
    // A click: only on the window's own background. From the keyboard (Shift+F10, the Menu key) a
    // request reaches the window only from a control without a menu of its own.
    if (event->reason() == QContextMenuEvent::Keyboard || childAt(event->pos()) == nullptr)
        SystemMenu->popup(event->globalPos());
}

std::int32_t TFormOrvel::CallExtensionExport(int index) {
    bool loadFailed = false;
    QString reason;
    const std::int32_t result =
        CallLibraryExport(ExtensionFolder + QStringLiteral("/OrvelExt64.so"), index, loadFailed, reason);
    if (loadFailed)
        ShowMessage(QMessageBox::Critical, QString(), reason);
    return result;
}

void TFormOrvel::ContextMenuCommand() {
    const int index = ContextMenuState ? 0 : 1;
    if (RunsAsAdministrator) {
        ContextMenuResult(index, CallExtensionExport(index));
        return;
    }
    // Anyone else: the helper does it as root, after pkexec asked for an administrator. The
    // window goes on meanwhile; the command waits for the answer.
    const QString dataFolder = PathFromBytes(QByteArray::fromStdString(MachineDataFolder()));
    if (ElevatedCall->Start(ExtensionFolder + QStringLiteral("/orvel-register"), index, dataFolder))
        SystemMenuItem(IDM_CONTEXTMENU)->setEnabled(false);
}

void TFormOrvel::ElevatedCallFinished(int index, const TElevatedOutcome& outcome) {
    SystemMenuItem(IDM_CONTEXTMENU)->setEnabled(true);
    switch (outcome.Kind) {
    case TElevatedOutcome::NotRun:
        ShowMessage(QMessageBox::Critical, QString(), tr("请以管理员身份运行再次尝试！"));
        return;
    case TElevatedOutcome::LoadFailed:
        ShowMessage(QMessageBox::Critical, QString(), outcome.Text);
        ContextMenuResult(index, -1);
        return;
    case TElevatedOutcome::Result:
        ContextMenuResult(index, outcome.Value, outcome.Text);
        return;
    }
}

void TFormOrvel::ContextMenuResult(int index, std::int32_t result, const QString& reason) {
    if (result == 0) {
        ContextMenuState = index != 0;
    } else if (result == 1) {
        QString text = index == 0 ? tr("删除右键菜单失败！") : tr("增加右键菜单失败！");
        if (!reason.isEmpty())
            text += QLatin1Char('\n') + reason;
        ShowMessage(QMessageBox::Critical, QString(), text);
    }
    SystemMenuItem(IDM_CONTEXTMENU)->setChecked(ContextMenuState);
    if (result == 0 && index == 1) {
        // Where the entries went and who reads them: nothing else shows that it worked until a
        // file manager is opened again.
        // Not modal: the window goes on while it is read.
        const QString folder = PathFromBytes(QByteArray::fromStdString(MachineDataFolder()));
        const QString text = tr("已为本机所有用户增加右键菜单“计算Hash值 (Tavrin)”，位于 %1：\n"
                                "kio/servicemenus（Dolphin）\n"
                                "nemo/actions（Nemo）\n"
                                "file-manager/actions（Caja、PCManFM-Qt）\n"
                                "Thunar/sendto（Thunar 的“发送到”）\n"
                                "nautilus-python/extensions（GNOME Files，需要安装 python3-nautilus）\n"
                                "已经打开的文件管理器需要重新打开才会显示。")
                                 .arg(folder);
        if (MessageBoxHook) {
            MessageBoxHook(QMessageBox::Information, QString(), text);
            return;
        }
        auto* box =
            new QMessageBox(QMessageBox::Information, tr("增加右键菜单"), text, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

void TFormOrvel::SigningKeysCommand() {
    // Window-modal, not waited for: the window's runs go on meanwhile.
    auto* dialog = new TSigningKeysDialog(SignatureKeys_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (OpenDialogHook)
        dialog->PickKeyrings = OpenDialogHook;
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // Taken by the next check or run, saved at once with the window's settings.
        SignatureKeys_ = dialog->Keys();
        if (!SaveTrustedKeys(IniPath(), SignatureKeys_))
            ShowMessage(QMessageBox::Warning, QString(),
                        tr("无法保存签名密钥的设置：只在本窗口关闭前使用。"));
    });
    FitToScreen(dialog, this);
    dialog->open();
}

void TFormOrvel::WMSysCommand(std::uint32_t command) {
    switch (command) {
    case IDM_CONTEXTMENU:
        if (IsWow64()) {
            ShowMessage(QMessageBox::Critical, QString(), tr("请运行64位的Orvel来增加右键菜单！"));
            return;
        }
        ContextMenuCommand();
        break;
    case IDM_SENDTO:
        if (SendToMenuState) {
            if (QFile::remove(SendToLinkPath)) {
                SendToMenuState = false;
                RefreshLauncherIndex(SendToLinkPath);
            } else
                ShowMessage(QMessageBox::Critical, QString(), tr("删除发送菜单失败！"));
        } else {
            CreateSendToShortcut(ExePath_, SendToLinkPath);
            if (QFile::exists(SendToLinkPath)) {
                SendToMenuState = true;
                RefreshLauncherIndex(SendToLinkPath);
            } else
                ShowMessage(QMessageBox::Critical, QString(), tr("增加发送菜单失败！"));
        }
        break;
    case IDM_STAYONTOP: {
        StayOnTopState = !StayOnTopState;
        // Told to the window system without recreating the window: it keeps its place, size and
        // activation; the widget's flags follow for the settings.
        const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowStaysOnTopHint, StayOnTopState);
        overrideWindowFlags(flags);
        if (QWindow* w = windowHandle())
            w->setFlags(flags);
        break;
    }
    case IDM_BROWSEFOLDER:
        BrowseFolderCommand();
        break;
    case IDM_CHECKFILES:
        CheckFilesCommand();
        break;
    case IDM_AUDITFOLDER:
        AuditFolderCommand();
        break;
    case IDM_SIGNINGKEYS:
        SigningKeysCommand();
        break;
    case IDM_COMPANIONS:
        // Taken by the next run; a run in progress keeps the state it started with.
        CompanionsState = !CompanionsState;
        break;
    case IDM_ABOUT: {
        // The text users know; here "注册表" (the registry) is the per-user settings file,
        // $XDG_CONFIG_HOME/Orvel.conf, which stands in for it.
        const QString text =
            //: "注册表" (the registry) stands for the per-user settings file.
            tr("Tavrin — 快速、精确的文件校验工具\r\n"
               "由 Tavrin 开发团队以 Qt 与 OpenSSL 构建\r\n"
               "\r\n"
               "功能特点：\r\n"
               "* 采用并行计算，提高计算速度\r\n"
               "* 支持多个文件或文件夹拖放操作\r\n"
               "* 支持参数启动(参数为一个或多个文件或文件夹路径)\r\n"
               "* 支持保存个人设置(默认保存在注册表，如果存在同名ini文件，则保存在ini文件)\r\n");
        if (MessageBoxHook) {
            MessageBoxHook(QMessageBox::NoIcon, tr("关于"), text);
        } else {
            QMessageBox box(QMessageBox::NoIcon, tr("关于"), text, QMessageBox::Ok, this);
            box.setIconPixmap(windowIcon().pixmap(32, 32));
            box.exec();
        }
        break;
    }
    case SC_RESTORE:
        showNormal();
        break;
    case SC_MOVE:
        if (QWindow* w = windowHandle())
            w->startSystemMove();
        break;
    case SC_SIZE:
        if (QWindow* w = windowHandle())
            w->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        break;
    case SC_MINIMIZE:
        showMinimized();
        break;
    case SC_MAXIMIZE:
        showMaximized();
        break;
    case SC_CLOSE:
        close();
        break;
    default:
        break;
    }
    UpdateMenuChecks();
}

} // namespace tavrin
