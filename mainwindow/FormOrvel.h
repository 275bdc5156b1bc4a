#pragma once
// The main window: option boxes, search edit, progress bar with its caption, command buttons and
// the report view. Runs are started here; their UI steps come back in batches (TFormRun).

#include "hashrun/HashRun.h"
#include "mainwindow/AnchorLayout.h"
#include "platform/registration/ExtensionCall.h"
#include "platform/session/TaskbarProgress.h"
#include "verify/Signature.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QAction;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QThreadPool;
class QUrl;

namespace tavrin {

class TFormAudit;
class TFormCheck;
class TMoreAlgorithms;
class TFormRun;
class TReportView;
class TMessageServer;
class TReportSave;
class TReportLineBuffer;

// Writes the Send-To launcher: a Desktop Entry whose Exec starts `target` with the selection.
void CreateSendToShortcut(const QString& target, const QString& linkPath);

// The local files among URLs (drops, the open dialog), bytes taken from the URLs themselves.
QStringList LocalPaths(const QList<QUrl>& urls);

// Sizes a dialog about to open so that all of it, its buttons too, fits the screen that `near`
// is on (the primary screen without one), leaving room for the window manager's frame.
void FitToScreen(QWidget* dialog, const QWidget* near);

class TFormOrvel : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs the start-up sequence; `arguments` are the command line's paths.
    explicit TFormOrvel(const QStringList& arguments, QThreadPool* pool = nullptr);
    ~TFormOrvel() override;

    // False in a guest session, after telling the user; the program then ends with status 0.
    static bool PassesGuestTest();

    // The design's client size at 96 DPI and the smallest size the window can be given.
    static constexpr int DesignWidth = 504;
    static constexpr int DesignHeight = 369;
    static constexpr int MinWidth = 510;
    static constexpr int MinHeight = 398;

    // The option check boxes in creation order.
    QList<QCheckBox*> CheckBoxes() const;

    // Adds a text to the report, on lines of its own; several at once as one by one. The texts at
    // the indexes of `computed` hold a file's computed digests.
    void SynchronizeResult(const QString& Result);
    void SynchronizeResults(const QStringList& texts, const QList<qsizetype>& computed = {});

    void StartHash();
    // Verifies every entry of the checksum files into the report, with progress and Stop as a
    // run has; after a run or check in progress.
    void StartCheck(const QStringList& checksumFiles);
    // Audits `folder` (empty: the folder the manifest's names are in) against `manifest`; when a
    // run or check is active, it follows it.
    void StartAudit(const QString& manifest, const QString& folder);
    bool IsChecking() const;

    // What a click on Btn_Stop does: stop the run (while its caption is "停止(&A)") or start a new
    // one over the work list ("开始(&R)"). The design's integer Tag, 0 and 1.
    enum class TStopButtonMode { Stop = 0, Start = 1 };
    TStopButtonMode StopButtonMode() const { return StopButtonMode_; }

    // Settings: loads or saves; every failure is silent and ends the step.
    enum class TSettingsMode : std::uint16_t { Load = 0, Save = 1 };
    void LoadSaveSettings(TSettingsMode Mode);
    // The option states and StayOnTopState as one text, to tell whether anything changed.
    QString BuildSignature() const;
    static constexpr std::uint32_t IDM_SEPARATOR = 1025, IDM_CONTEXTMENU = 1026, IDM_SENDTO = 1027,
                                   IDM_STAYONTOP = 1028, IDM_ABOUT = 1029;
    // Whether a hashed file's checksum files (F.sha256, SHA256SUMS, ...) are verified by themselves.
    static constexpr std::uint32_t IDM_COMPANIONS = 1030;
    // Verifies checksum files picked in a file dialog.
    static constexpr std::uint32_t IDM_CHECKFILES = 1031;
    // Hashes a folder picked in a folder dialog.
    static constexpr std::uint32_t IDM_BROWSEFOLDER = 1040;
    void BrowseFolderCommand();
    // Audits a folder against its manifest, both picked in dialogs.
    static constexpr std::uint32_t IDM_AUDITFOLDER = 1032;
    // Sets the keys trusted for the signatures of checksum lists, in a dialog.
    static constexpr std::uint32_t IDM_SIGNINGKEYS = 1033;
    // The keys the check and the checksum files beside a hashed file are verified with.
    const TSignatureKeys& SignatureKeys() const { return SignatureKeys_; }
    // The window menu's commands, by value (the standard ones too).
    void WMSysCommand(std::uint32_t command);
    QAction* SystemMenuItem(std::uint32_t command) const;
    // The context-menu extension's export (0 unregister, 1 register), loaded from
    // ExtensionFolder; a library that cannot be loaded shows the loader's reason. -1 then, and
    // when the export is missing.
    std::int32_t CallExtensionExport(int index);
    // Seams for tests, in place of what the start-up probes found: the folder the extension and
    // its registration helper are taken from, whether registering happens in this process (as an
    // administrator) or through pkexec, and whether the context-menu entry is registered.
    void SetExtensionFolder(const QString& folder) { ExtensionFolder = folder; }
    void SetRunsAsAdministrator(bool administrator) { RunsAsAdministrator = administrator; }
    void SetContextMenuState(bool registered) {
        ContextMenuState = registered;
        UpdateMenuChecks();
    }
    bool IsRunning() const;
    // Whether folders of an intake are still being listed.
    bool IsScanning() const;

    // The work list; null once the window has closed.
    TWorkList* WorkList() const;
    const QString& ExePath() const { return ExePath_; }
    TMessageServer* MessageServer() const { return MessageServer_; }

    // The ways in: dropped items (files, folders), a path from another process, the command line.
    void WMDropFiles(const QStringList& items);
    void WMCopyData(const QByteArray& path);
    void BringToFront();

    // Answers the open dialog instead of showing it (tests): fills the files, false for cancel.
    std::function<bool(QStringList& files)> OpenDialogHook;
    // Answers the folder dialog instead of showing it (tests): fills the folders, false for cancel.
    std::function<bool(QStringList& folders)> FolderDialogHook;
    // Answers the save dialog (tests): gets the proposed path, sets the chosen one; false: cancel.
    std::function<bool(QString& path)> SaveDialogHook;
    // Stands in for message boxes (tests): gets the icon, caption and text.
    std::function<void(int icon, const QString& caption, const QString& text)> MessageBoxHook;

    // The view's text as the commands see it: lines separated by CR LF, each ended by one.
    QString ViewText() const;
    // Changes the case of every digest in the view to the state of CB_Upcase.
    void CB_UpcaseClick();

public Q_SLOTS:
    void Btn_BrowseClick();
    void Btn_CopyClick();
    void Btn_SaveClick();
    void Btn_ClearClick();
    void Btn_ComTextClick();
    void Btn_StopClick();
    void Btn_ExitClick();

Q_SIGNALS:
    // For observers (tests, benchmarks): a progress step set the bar; a run ended; a check ended.
    void ProgressStepped(int position);
    void RunEnded();
    void CheckEnded();
    // A save ended: 0 when written, else an errno value (ECANCELED when the user stopped it).
    void ReportSaved(int error);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A batch of the run's UI steps: the lines `from` to `to` of `lines`, the last caption (-1:
    // none), the bar positions.
    void PerformBatch(const TReportLineBuffer& lines, std::size_t from, std::size_t to, int caption,
                      const std::vector<std::int64_t>& positions);
    void SetTaskbarProgress(std::int64_t Pos);
    void SynchronizeProBarTxt(std::int32_t Index);
    // Bar steps: each is mirrored on the taskbar and announced in turn; the bar shows the last.
    // The bar's positions in order; the taskbar mirrors them, or shows `taskbar` when given.
    void ProgressSteps(std::span<const std::int64_t> positions, std::optional<std::int64_t> taskbar = {});
    void DisableControls();
    void EnableControls();
    TReportOptions OptionStates() const;
    QString IniPath() const;

    // Controls, in creation order. Each one's object name is its name here; tests and tools find
    // them by it.
    QLabel* Lb3;
    QLabel* Lb4;
    QLabel* Lb1;
    QLabel* Lb2;
    QLabel* Lb_Txt;
    QProgressBar* ProgressBar;
    QCheckBox* CB_MD5;
    QCheckBox* CB_SHA1;
    QCheckBox* CB_CRC32;
    QLineEdit* Ed_ComText;
    QPushButton* Btn_ComText;
    // The check list of the algorithms beyond the five boxes, behind a button beside them.
    TMoreAlgorithms* MoreAlgorithms_ = nullptr;
    QPushButton* Btn_Browse;
    QPushButton* Btn_Clear;
    QPushButton* Btn_Copy;
    QPushButton* Btn_Save;
    QPushButton* Btn_Stop;
    QPushButton* Btn_Exit;
    // Opens the window menu; its visible way in.
    QPushButton* Btn_Menu = nullptr;
    TReportView* RichEdit1; // the report view
    QCheckBox* CB_SHA256;
    QCheckBox* CB_Path;
    QCheckBox* CB_Size;
    QCheckBox* CB_Ver;
    QCheckBox* CB_Time;
    QCheckBox* CB_CalcTime;
    QCheckBox* CB_Upcase;
    QCheckBox* CB_SHA512;
    // The compare box's verdict, at the box's right end.
    QLabel* Lb_Verdict = nullptr;
    // Counts the verdicts asked for and the changes that make one stale.
    std::uint64_t VerdictTicket_ = 0;

    // Whether the window menu's items are checked.
    bool ContextMenuState = false;
    bool StayOnTopState = false;
    bool SendToMenuState = false;
    bool CompanionsState = true;
    TSignatureKeys SignatureKeys_;
    // The launcher in the user's applications folder that Send To creates.
    QString SendToLinkPath;
    QMenu* SystemMenu = nullptr;
    // Where the extension library and its registration helper are: the program's folder.
    QString ExtensionFolder;
    // Administrators (effective uid 0) register in this process; anyone else through pkexec.
    bool RunsAsAdministrator = false;
    TElevatedCall* ElevatedCall = nullptr;
    QString SettingsSignature;
    int InitialWidth = 0;
    int InitialHeight = 0;

    // The option boxes in the settings' order, beside OptionKeys.
    static const std::array<QCheckBox * TFormOrvel::*, 11>& OptionBoxes();

    template <class T> T* Place(T* control, const char* name, QRect design, int anchors);
    void CreateControls();
    void SetUpProgressCaption();
    // Shift+F10 and the Menu key: the focused control's context menu, else the window menu.
    static bool IsContextMenuKey(const QKeyEvent& key);
    void ContextMenuFromKeyboard();
    void LoadSettings();
    void SetUpSystemMenu();
    // The menu button, the folder command, the verdict as a digest is typed, a second window's place.
    void SetUpAids();
    void PlaceAsSecondWindow();
    void UpdateMenuChecks();
    void ContextMenuCommand();
    // `reason`: what the root helper said of a failure, shown below the failure text.
    void ContextMenuResult(int index, std::int32_t result, const QString& reason = QString());
    void ElevatedCallFinished(int index, const TElevatedOutcome& outcome);
    void SaveSettings();
    void SetStayOnTop();
    void ShowMessage(int icon, const QString& caption, const QString& text);
    void CommandLineIntake(const QStringList& arguments);
    void CheckFilesCommand();
    void AuditFolderCommand();
    void SigningKeysCommand();
    void CheckBatch(const QStringList& lines, const QList<qsizetype>& marked, const QString& caption,
                    int percent);
    void CheckFinished(const QStringList& problems);
    void SetUpCompareVerdict();
    // The verdict of the compare box's digest over the report; false when the box holds none.
    bool ShowVerdict();
    void ClearVerdict();
    void SetVerdictText(const QString& text);

    TAnchorLayout Layout_{DesignWidth, DesignHeight};
    QString ExePath_;
    std::unique_ptr<ITaskbarList> TaskbarList_;
    std::int64_t TaskbarShown_ = -1;
    QElapsedTimer RunClock_;         // since the start of the run, for the rate in the caption
    std::int32_t CaptionIndex_ = -1; // the files done, as the caption shows them; -1: none this run
    TMessageServer* MessageServer_;
    // The work list, the run and the intakes.
    TFormRun* Run_;
    // Checksum files verified in the window; the last ones, for Start; those waiting for a run.
    TFormCheck* Check_;
    QStringList CheckedLists_;
    QStringList PendingChecks_;
    // A hash run was asked for during a check: it starts when the check ends.
    bool HashAfterCheck_ = false;
    // Start repeats the last check rather than the last run.
    bool LastWasCheck_ = false;
    // The folder audited against its manifest; the last audit (Start repeats it when it was the
    // last), and one waiting for a run or check.
    TFormAudit* Audit_;
    QString AuditManifest_, AuditFolder_;
    bool LastWasAudit_ = false;
    std::optional<std::pair<QString, QString>> PendingAudit_;
    QString LastSavePath_;
    // Copy and Save in progress (children of the window), or null.
    TReportSave* Saving_ = nullptr;
    // A check's lines end the report: the next file's block starts after an empty line.
    bool GapBeforeBlock_ = false;
    TStopButtonMode StopButtonMode_ = TStopButtonMode::Stop;
};

} // namespace tavrin
