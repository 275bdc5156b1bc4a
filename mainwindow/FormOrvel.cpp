#include "mainwindow/FormOrvel.h"

#include "mainwindow/FormAudit.h"
#include "mainwindow/FormCheck.h"
#include "mainwindow/FormRun.h"
#include "mainwindow/MoreAlgorithms.h"
#include "mainwindow/ReportView.h"

#include "TavrinVersion.h"
#include "hashrun/Intake.h"
#include "mainwindow/ProgressCaption.h"
#include "platform/PathCodec.h"
#include "platform/messaging/MessageChannel.h"
#include "platform/session/Security.h"
#include "utils/OptionSettings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>

#include <mutex>
#include <vector>

namespace tavrin {

namespace {

QFont FormFont() {
    // Tahoma where it is installed; a CJK face for the Chinese captions either way.
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Sans Serif")});
    font.setPixelSize(12);
    return font;
}

// The window is a frame to screen readers, as any application's main window; Qt's own choice
// for a plain top-level widget is a filler.
QAccessibleInterface* FormAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(TFormOrvel::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

template <class T> T* TFormOrvel::Place(T* control, const char* name, QRect design, int anchors) {
    control->setObjectName(QLatin1String(name));
    Layout_.Add(control, design, anchors);
    return control;
}

TFormOrvel::TFormOrvel(const QStringList& arguments, QThreadPool* pool)
    : QWidget(nullptr), Run_(new TFormRun(pool, this)), Check_(new TFormCheck(this)),
      Audit_(new TFormAudit(this)) {
    setObjectName(QStringLiteral("FormOrvel"));
    static const bool accessibleFrame = (QAccessible::installFactory(FormAccessible), true);
    Q_UNUSED(accessibleFrame);
    setFont(FormFont());
    CreateControls();
    resize(MinWidth, MinHeight);
    setMinimumSize(MinWidth, MinHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    ExePath_ = QCoreApplication::applicationFilePath();
    setWindowTitle(QStringLiteral("%1 %2").arg(QStringLiteral("Tavrin"), QStringLiteral(TAVRIN_VERSION)));
    connect(Run_, &TFormRun::Batch, this, &TFormOrvel::PerformBatch);
    connect(Run_, &TFormRun::StartWanted, this, &TFormOrvel::StartHash);
    connect(Run_, &TFormRun::Ended, this, [this] {
        if (CaptionIndex_ >= 0)
            SynchronizeProBarTxt(CaptionIndex_);
        // Files that could not be read never add their bytes: at the end a taskbar indicator
        // shows the bar's share of the files.
        if (TaskbarShown_ >= 0)
            SetTaskbarProgress(ProgressBar->value());
        EnableControls();
        // "Paste, then drop the file": the box's digest gets its verdict once the report is done.
        ShowVerdict();
        Q_EMIT RunEnded();
        if (!PendingChecks_.isEmpty())
            StartCheck(std::exchange(PendingChecks_, {}));
        else if (PendingAudit_)
            StartAudit(PendingAudit_->first, std::exchange(PendingAudit_, std::nullopt)->second);
    });
    connect(Check_, &TFormCheck::Batch, this, &TFormOrvel::CheckBatch);
    connect(Check_, &TFormCheck::Ended, this, &TFormOrvel::CheckFinished);
    // An audit shows and ends as a check does.
    connect(Audit_, &TFormAudit::Batch, this, &TFormOrvel::CheckBatch);
    connect(Audit_, &TFormAudit::Ended, this, &TFormOrvel::CheckFinished);
    connect(Run_, &TFormRun::Taken, this, [this](TFormRun::TIntakeKind kind) {
        if (kind == TFormRun::TIntakeKind::Message) {
            if (isMinimized())
                showNormal();
            BringToFront();
        }
    });
    connect(Run_, &TFormRun::CloseWanted, this, &QWidget::close);
    // The count of files listed grows during a scan, also while the run waits for it.
    connect(Run_, &TFormRun::ListGrew, this, [this] {
        if (IsRunning() && CaptionIndex_ >= 0)
            SynchronizeProBarTxt(CaptionIndex_);
    });
    setAcceptDrops(true);
    // Paths from other processes (the file manager's action). When another window already
    // listens, this one runs without: the other keeps receiving them.
    MessageServer_ = new TMessageServer(this);
    connect(MessageServer_, &TMessageServer::MessageReceived, this, &TFormOrvel::WMCopyData);
    MessageServer_->Listen();
    // Key preview: Esc closes the window from whichever control has the focus.
    qApp->installEventFilter(this);
    SetUpProgressCaption();
    SetUpCompareVerdict();
    TaskbarList_ = CreateTaskbarList();
    LoadSaveSettings(TSettingsMode::Load);
    InitialWidth = width();
    InitialHeight = height();
    SettingsSignature = BuildSignature();
    // The extension's registration probe takes its place here, before the Send-To probe and
    // the window menu.
    SetUpSystemMenu();
    SetUpAids();
    // Once the event loop runs, the window shown: the run starts as the scan begins, and its
    // first steps are for a window that can be seen.
    if (!arguments.isEmpty())
        QTimer::singleShot(0, this, [this, arguments] { CommandLineIntake(arguments); });
}

TFormOrvel::~TFormOrvel() {
    qApp->removeEventFilter(this);
    // A window destroyed without closing still must not leave a worker calling into it.
    Check_->StopAndWait();
    Run_->StopAndWait();
}

bool TFormOrvel::PassesGuestTest() {
    if (!IsBuiltinGroupMember(DOMAIN_ALIAS_RID_GUESTS))
        return true;
    QMessageBox box(QMessageBox::Critical, QString(), tr("不支持Guest用户，请以管理员身份运行！"),
                    QMessageBox::Ok);
    box.exec();
    return false;
}

void TFormOrvel::CreateControls() {
    const int LB = akLeft | akBottom, LRB = akLeft | akRight | akBottom, RB = akRight | akBottom;
    Lb3 = Place(new QLabel(tr("进度："), this), "Lb3", {14, 284, 36, 13}, LB);
    Lb4 = Place(new QLabel(tr("比较："), this), "Lb4", {14, 308, 36, 13}, LB);
    Lb1 = Place(new QLabel(tr("设置："), this), "Lb1", {14, 232, 36, 13}, LB);
    Lb2 = Place(new QLabel(tr("算法："), this), "Lb2", {14, 256, 36, 13}, LB);
    Lb_Txt = new QLabel(this);
    Lb_Txt->setObjectName(QStringLiteral("Lb_Txt"));
    ProgressBar = Place(new QProgressBar(this), "ProgressBar", {56, 284, 433, 14}, LRB);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    CB_MD5 = Place(new QCheckBox(QStringLiteral("MD5"), this), "CB_MD5", {56, 254, 38, 17}, LB);
    CB_SHA1 = Place(new QCheckBox(QStringLiteral("SHA1"), this), "CB_SHA1", {128, 254, 42, 17}, LB);
    CB_CRC32 = Place(new QCheckBox(QStringLiteral("CRC32"), this), "CB_CRC32", {344, 254, 50, 17}, LB);
    Ed_ComText = Place(new QLineEdit(this), "Ed_ComText", {56, 305, 370, 21}, LRB);
    Btn_ComText = Place(new QPushButton(tr("查找(&F)"), this), "Btn_ComText", {434, 304, 56, 23}, RB);
    Btn_Browse = Place(new QPushButton(tr("浏览(&B)..."), this), "Btn_Browse", {14, 337, 69, 23}, LB);
    Btn_Clear = Place(new QPushButton(tr("清除(&E)"), this), "Btn_Clear", {89, 337, 69, 23}, LB);
    Btn_Copy = Place(new QPushButton(tr("复制(&C)"), this), "Btn_Copy", {164, 337, 69, 23}, LB);
    Btn_Save = Place(new QPushButton(tr("保存(&S)"), this), "Btn_Save", {239, 337, 69, 23}, LB);
    Btn_Stop = Place(new QPushButton(tr("停止(&A)"), this), "Btn_Stop", {346, 337, 69, 23}, RB);
    Btn_Exit = Place(new QPushButton(tr("退出(&X)"), this), "Btn_Exit", {421, 337, 69, 23}, RB);
    RichEdit1 =
        Place(new TReportView(this), "RichEdit1", {8, 8, 488, 212}, akLeft | akTop | akRight | akBottom);
    CB_SHA256 = Place(new QCheckBox(QStringLiteral("SHA256"), this), "CB_SHA256", {200, 254, 56, 17}, LB);
    CB_Path = Place(new QCheckBox(tr("文件路径"), this), "CB_Path", {56, 230, 66, 17}, LB);
    CB_Size = Place(new QCheckBox(tr("文件大小"), this), "CB_Size", {128, 230, 66, 17}, LB);
    CB_Ver = Place(new QCheckBox(tr("文件版本"), this), "CB_Ver", {200, 230, 66, 17}, LB);
    CB_Time = Place(new QCheckBox(tr("修改时间"), this), "CB_Time", {272, 230, 66, 17}, LB);
    CB_CalcTime = Place(new QCheckBox(tr("计算时间"), this), "CB_CalcTime", {344, 230, 66, 17}, LB);
    CB_Upcase = Place(new QCheckBox(tr("结果大写"), this), "CB_Upcase", {416, 230, 66, 17}, LB);
    CB_SHA512 = Place(new QCheckBox(QStringLiteral("SHA512"), this), "CB_SHA512", {272, 254, 56, 17}, LB);
    MoreAlgorithms_ = new TMoreAlgorithms(this);
    Layout_.Add(MoreAlgorithms_->Button(), {416, 252, 74, 21}, LB);

    for (QCheckBox* box : CheckBoxes())
        box->setChecked(box != CB_CalcTime && box != CB_Upcase);
    Btn_ComText->setEnabled(false);
    Btn_Clear->setEnabled(false);
    Btn_Copy->setEnabled(false);
    Btn_Save->setEnabled(false);
    Btn_Stop->setEnabled(false);

    // Tab order of the layout, top to bottom and left to right: the report, the options, the
    // algorithms, the progress bar (which takes no focus), the search and the buttons.
    const QList<QWidget*> tabOrder = {RichEdit1,
                                      CB_Path,
                                      CB_Size,
                                      CB_Ver,
                                      CB_Time,
                                      CB_CalcTime,
                                      CB_Upcase,
                                      CB_MD5,
                                      CB_SHA1,
                                      CB_SHA256,
                                      CB_SHA512,
                                      CB_CRC32,
                                      MoreAlgorithms_->Button(),
                                      ProgressBar,
                                      Ed_ComText,
                                      Btn_ComText,
                                      Btn_Browse,
                                      Btn_Clear,
                                      Btn_Copy,
                                      Btn_Save,
                                      Btn_Stop,
                                      Btn_Exit};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    // For screen readers: each label names its field, and the fields without one get a name.
    Lb1->setBuddy(CB_Path);
    Lb2->setBuddy(CB_MD5);
    Lb3->setBuddy(ProgressBar);
    Lb4->setBuddy(Ed_ComText);
    // A label names one field; the rest of its row gets the label as a description. Qt relates
    // a whole group only to a group box's title, which would change the look.
    for (const auto& [label, row] :
         {std::pair{Lb1, QList<QCheckBox*>{CB_Path, CB_Size, CB_Ver, CB_Time, CB_CalcTime, CB_Upcase}},
          std::pair{Lb2, QList<QCheckBox*>{CB_MD5, CB_SHA1, CB_SHA256, CB_SHA512, CB_CRC32}}}) {
        QString caption = label->text();
        if (caption.endsWith(u'：') || caption.endsWith(u':'))
            caption.chop(1);
        for (QCheckBox* box : row)
            box->setAccessibleDescription(caption);
    }
    RichEdit1->setAccessibleName(tr("结果"));
    Ed_ComText->setAccessibleName(tr("比较"));
    ProgressBar->setAccessibleName(tr("进度"));

    QFont viewFont = FormFont();
    RichEdit1->setFont(viewFont);
    RichEdit1->ShowHint();

    connect(Btn_Stop, &QPushButton::clicked, this, &TFormOrvel::Btn_StopClick);
    connect(Btn_Exit, &QPushButton::clicked, this, &TFormOrvel::Btn_ExitClick);
    connect(Btn_Browse, &QPushButton::clicked, this, &TFormOrvel::Btn_BrowseClick);
    connect(Btn_Copy, &QPushButton::clicked, this, &TFormOrvel::Btn_CopyClick);
    connect(Btn_Save, &QPushButton::clicked, this, &TFormOrvel::Btn_SaveClick);
    connect(Btn_Clear, &QPushButton::clicked, this, &TFormOrvel::Btn_ClearClick);
    connect(Btn_ComText, &QPushButton::clicked, this, &TFormOrvel::Btn_ComTextClick);
    // Enter in the compare field searches, as the button would (nothing while it is disabled).
    connect(Ed_ComText, &QLineEdit::returnPressed, Btn_ComText, &QPushButton::click);
    connect(CB_Upcase, &QCheckBox::toggled, this, &TFormOrvel::CB_UpcaseClick);
}

void TFormOrvel::SetUpProgressCaption() {
    Lb_Txt->setParent(ProgressBar);
    Lb_Txt->setAutoFillBackground(false);
    Lb_Txt->setAttribute(Qt::WA_TranslucentBackground);
    Lb_Txt->setGeometry(ProgressBar->contentsRect());
    Lb_Txt->setAlignment(Qt::AlignCenter);
    Lb_Txt->setText(QString());
    Lb_Txt->show();
    // Anchored to all four edges of the bar.
    ProgressBar->installEventFilter(this);
}

QList<QCheckBox*> TFormOrvel::CheckBoxes() const {
    QList<QCheckBox*> boxes;
    for (QWidget* control : Layout_.Controls())
        if (auto* box = qobject_cast<QCheckBox*>(control))
            boxes.append(box);
    return boxes;
}

const std::array<QCheckBox * TFormOrvel::*, 11>& TFormOrvel::OptionBoxes() {
    // In the settings' order (OptionKeys), which is the creation order.
    static const std::array<QCheckBox * TFormOrvel::*, 11> boxes = {{
        &TFormOrvel::CB_MD5,
        &TFormOrvel::CB_SHA1,
        &TFormOrvel::CB_CRC32,
        &TFormOrvel::CB_SHA256,
        &TFormOrvel::CB_Path,
        &TFormOrvel::CB_Size,
        &TFormOrvel::CB_Ver,
        &TFormOrvel::CB_Time,
        &TFormOrvel::CB_CalcTime,
        &TFormOrvel::CB_Upcase,
        &TFormOrvel::CB_SHA512,
    }};
    return boxes;
}

TReportOptions TFormOrvel::OptionStates() const {
    TReportOptions o;
    for (std::size_t i = 0; i < OptionKeys.size(); ++i)
        OptionKeys[i].StateIn(o) = (this->*OptionBoxes()[i])->isChecked();
    MoreAlgorithms_->Apply(o);
    return o;
}

void TFormOrvel::resizeEvent(QResizeEvent* event) {
    Layout_.Apply(width(), height());
    QWidget::resizeEvent(event);
}

bool TFormOrvel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ProgressBar && event->type() == QEvent::Resize) {
        Lb_Txt->setGeometry(ProgressBar->contentsRect());
    } else if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (w && (w == this || isAncestorOf(w)) && key->key() == Qt::Key_Space &&
            key->modifiers() == Qt::AltModifier) {
            SystemMenu->popup(mapToGlobal(QPoint(0, 0)));
            return true;
        }
        if (w && (w == this || isAncestorOf(w)) && IsContextMenuKey(*key)) {
            ContextMenuFromKeyboard();
            return true;
        }
        if (w && (w == this || isAncestorOf(w)) && key->key() == Qt::Key_Escape) {
            // Closed exactly as by the exit button; the key goes on to the control as well.
            Btn_ExitClick();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormOrvel::DisableControls() {
    for (QPushButton* b : {Btn_ComText, Btn_Clear, Btn_Copy, Btn_Save})
        b->setEnabled(false);
    Btn_Stop->setEnabled(true);
    Btn_Stop->setText(tr("停止(&A)"));
    StopButtonMode_ = TStopButtonMode::Stop;
    Btn_Stop->repaint();
    for (QCheckBox* box : CheckBoxes())
        box->setEnabled(false);
    MoreAlgorithms_->Button()->setEnabled(false);
}

void TFormOrvel::EnableControls() {
    for (QPushButton* b : {Btn_ComText, Btn_Clear, Btn_Copy, Btn_Save})
        b->setEnabled(true);
    Btn_Stop->setText(tr("开始(&R)"));
    StopButtonMode_ = TStopButtonMode::Start;
    Btn_Stop->repaint();
    for (QCheckBox* box : CheckBoxes())
        box->setEnabled(true);
    MoreAlgorithms_->Button()->setEnabled(true);
}

void TFormOrvel::Btn_ExitClick() {
    close();
}

void TFormOrvel::BringToFront() {
    raise();
    activateWindow();
}

void TFormOrvel::closeEvent(QCloseEvent* event) {
    // No path is taken, nor acknowledged to its sender, once the window is closing: a sender
    // then starts a new window with the paths.
    MessageServer_->Close();
    Check_->StopAndWait();
    Audit_->StopAndWait();
    // During a folder scan the close waits for its end; a second request while the first waits
    // for the run is the first one's to finish.
    if (!Run_->Close()) {
        event->ignore();
        return;
    }
    if (BuildSignature() != SettingsSignature || width() != InitialWidth || height() != InitialHeight)
        LoadSaveSettings(TSettingsMode::Save);
    event->accept();
}

} // namespace tavrin
