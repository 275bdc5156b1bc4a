/*
 * Runs the main window against real settings files and checks what it loads and what it leaves on
 * disk. A test writes the INI file or the per-user store, constructs a TFormOrvel, which loads the
 * settings, changes something and closes the window, which saves. It then reads the bytes back or
 * opens a second window to see what was remembered. The order matters: a store has to exist before
 * the window is constructed, and results are read after close(). The tests share two paths, Ini_
 * and User_, which init() clears around each test, and the console's loader is checked against the
 * same formats.
 */
#include "mainwindow/FormOrvel.h"
#include "mainwindow/MoreAlgorithms.h"
#include "platform/settings/SettingsStore.h"
#include "tests/TestSupport.h"
#include "tests/gui/GuiSupport.h"
#include "utils/OptionSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so tests that care
// about absence ask QFile::exists as well.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Object names of the ticked boxes, in the order CheckBoxes() hands them out. The callers use the
// count: 9 without a store, 11 with an empty INI file.
QStringList Checked(const TFormOrvel& form) {
    QStringList names;
    for (const QCheckBox* box : form.CheckBoxes())
        if (box->isChecked())
            names << box->objectName();
    return names;
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The environment variable has to be set before Path() is asked, as the store's path follows
    // it. The last check protects the real settings of whoever runs the test: init() deletes the
    // file at User_ without asking.
    void initTestCase();
    void init();
    // The same clearing after a test as before it, so the last one leaves no INI file beside the
    // test program for a later run to pick up.
    void cleanup() { init(); }
    void noStoreKeepsTheDefaultsAndWritesNothing();
    void emptyIni();
    void moreAlgorithmsRemembered_data();
    void moreAlgorithmsRemembered();
    void moreAlgorithmsByKeyboard_data();
    void moreAlgorithmsByKeyboard();
    void iniRoundTrip();
    void userStoreSizeIsLifted();
    void userStoreWithoutMaximized();
    void maximizedSaveKeepsTheOldSize();
    void noChangeWritesNothing();
    void stayOnTopToggledTwiceWritesNothing();
    void companionsRemembered();
    void iniDeletedWhileRunning();
    void malformedStores_data();
    void malformedStores();
    void consoleReadsTheSameStores();
    void unwritableStoresAreLeftAlone_data();
    void unwritableStoresAreLeftAlone();
    void iniReadOnceWrittenOnce();

private:
    QTemporaryDir Config_;
    // Needs the application object to exist. QTEST_MAIN creates it before the test object, so the
    // initialiser can use the program's path.
    QString Ini_ = IniPathFor(QCoreApplication::applicationFilePath());
    // Stays empty until initTestCase() has redirected the configuration folder.
    QString User_;
};

void TestSettings::initTestCase() {
    // A per-user store of this test's own: other tests run at the same time with the shared one.
    QVERIFY(Config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config_.path()));
    User_ = TUserStore::Path();
    QVERIFY(User_.startsWith(Config_.path()));
}

// Removing a file that is not there just fails quietly. The store's folder is made again each
// time, because the tests write the store file directly into it.
void TestSettings::init() {
    QFile::remove(Ini_);
    QFile::remove(User_);
    QDir().mkpath(QFileInfo(User_).path());
}

// With no store at all, 9 of the 11 boxes are ticked: the two left out are CalcTime and Upcase.
// Closing an unchanged window must not create either store.
void TestSettings::noStoreKeepsTheDefaultsAndWritesNothing() {
    {
        TFormOrvel form({});
        const TControls ui(form);
        QCOMPARE(Checked(form).size(), 9);
        QVERIFY(!ui.CB_CalcTime->isChecked() && !ui.CB_Upcase->isChecked());
        QCOMPARE(form.size(), QSize(510, 398));
        QCOMPARE(MenuChecked(form, TFormOrvel::IDM_STAYONTOP), false);
        QCOMPARE(MenuChecked(form, TFormOrvel::IDM_COMPANIONS), true);
        // Boxes in creation order, the more algorithms (none ticked), then the menu states.
        QCOMPARE(form.BuildSignature(), u"11111111001"_qs + QString(15, u'0') + u"01"_qs);
        form.close();
    }
    QVERIFY(!QFile::exists(User_));
    QVERIFY(!QFile::exists(Ini_));
}

// An INI file that exists but is empty is not the same as no store: the missing keys read as
// ticked, so CalcTime and Upcase are on too and the count goes from 9 to 11.
void TestSettings::emptyIni() {
    Write(Ini_, QByteArray());
    {
        TFormOrvel form({});
        QCOMPARE(Checked(form).size(), 11); // a missing key reads as ticked
        QCOMPARE(form.size(), QSize(510, 398));
        form.close();
    }
    QCOMPARE(ReadAll(Ini_), QByteArray()); // nothing changed since the load: nothing written
    QVERIFY(!QFile::exists(User_));
}

void TestSettings::moreAlgorithmsRemembered_data() {
    QTest::addColumn<bool>("ini");
    QTest::newRow("INI file") << true;
    QTest::newRow("user store") << false;
}

// A store written before the more algorithms existed loads as it did (none of them ticked); once
// ticked they are saved under their labels and come back, beside the five boxes' own keys.
void TestSettings::moreAlgorithmsRemembered() {
    QFETCH(bool, ini);
    // Both formats hold a single value, MD5=0. SHA1 has no key and must still come up ticked,
    // while the more algorithms have no keys either and must come up unticked.
    Write(ini ? Ini_ : User_, ini ? "[Setting]\r\nMD5=0\r\n" : "[General]\nMD5=0\n");
    // One bit for each algorithm, at the position of its Alg constant; AlgorithmMask() below gives
    // the same form.
    const unsigned chosen = 1u << AlgBLAKE3 | 1u << AlgSHA3_256;
    {
        TFormOrvel form({});
        const TControls ui(form);
        QVERIFY(!ui.CB_MD5->isChecked() && ui.CB_SHA1->isChecked());
        QCOMPARE(form.findChild<TMoreAlgorithms*>()->Signature(), QString(15, u'0'));
        // Sets the ticks directly instead of going through the list dialog, which
        // moreAlgorithmsByKeyboard() covers. The close then finds a difference and saves.
        form.findChild<TMoreAlgorithms*>()->Load(TReportOptions::DigestsOnly(chosen));
        form.close();
    }
    const QByteArray saved = ReadAll(ini ? Ini_ : User_);
    // SM3=0 shows that a save writes the unticked algorithms as well, not just the chosen ones.
    QVERIFY(saved.contains("BLAKE3=1") && saved.contains("SHA3-256=1") && saved.contains("SM3=0"));
    QVERIFY(saved.contains("MD5=0") && saved.contains("SHA1=1"));
    TFormOrvel again({});
    // Starts with no algorithm selected, so the mask afterwards is what Apply() put there and
    // nothing from the five boxes, such as SHA1, gets into the comparison.
    TReportOptions o = TReportOptions::DigestsOnly(0);
    again.findChild<TMoreAlgorithms*>()->Apply(o);
    QCOMPARE(o.AlgorithmMask(), chosen);
    QVERIFY(!TControls(again).CB_MD5->isChecked());
}

void TestSettings::moreAlgorithmsByKeyboard_data() {
    QTest::addColumn<QString>("open"); // how the button is reached and pressed
    QTest::addColumn<int>("close");    // the key that closes the list
    QTest::newRow("Tab from CRC32, Space, Enter") << u"tab space"_qs << int(Qt::Key_Return);
    QTest::newRow("Tab from CRC32, Enter, Enter") << u"tab enter"_qs << int(Qt::Key_Return);
    QTest::newRow("mnemonic, Enter") << u"mnemonic"_qs << int(Qt::Key_Return);
    QTest::newRow("Tab from CRC32, Space, Escape") << u"tab space"_qs << int(Qt::Key_Escape);
}

// The button and its check list by the keyboard alone: ticked there and accepted, the algorithm
// is in the next report and in the settings; Escape leaves the choice as it was.
void TestSettings::moreAlgorithmsByKeyboard() {
    QFETCH(QString, open);
    QFETCH(int, close);
    // Decides every expectation below: with Escape, the signature, the report and the disk must
    // look as if the list had never been opened.
    const bool accepted = close != Qt::Key_Escape;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = Write(dir.filePath(u"abc"_qs), "abc");
    const QString blake3 = u"BLAKE3: "_qs + Digest(CALG_BLAKE3, "abc");
    {
        TFormOrvel form({});
        const TControls ui(form);
        form.show();
        // Keys go to the focus widget, and there is none until a window of the program is active.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* button = Named<QPushButton>(form, "Btn_More");

        // Once the list is open: Tab to BLAKE3, Space ticks it, then the closing key.
        bool played = false;
        QString ticked;
        // The timer has to be running before the key that opens the list is sent. Should that key
        // press not return until the modal list closes, a timer callback is the one place left to
        // play the remaining keys.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            auto* list = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A list that is visible but not yet active does not have the keyboard focus, so the
            // callback waits for a later tick.
            if (!list || !list->isActiveWindow())
                return;
            // Stopped before any key is sent, so that a later tick cannot play the sequence a
            // second time.
            poll.stop();
            // At most 20 Tabs. If the box is never reached, the name test below fails, `ticked`
            // stays empty and the comparison after the loop reports it.
            for (int i = 0; i < 20 && QApplication::focusWidget()->objectName() != u"CB_BLAKE3"_qs; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto* box = qobject_cast<QCheckBox*>(QApplication::focusWidget());
            if (box && box->objectName() == u"CB_BLAKE3"_qs) {
                QTest::keyClick(box, Qt::Key_Space);
                if (box->isChecked())
                    ticked = box->objectName();
            }
            // The closing key goes to the widget that has the focus, normally the BLAKE3 box
            // itself, so Enter has to accept the list from a check box and not just from the OK
            // button.
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(close));
            played = true;
            // A key that did not close the list fails the test instead of hanging it.
            QTimer::singleShot(5000, list, &QDialog::reject);
        });
        poll.start();

        // The mnemonic is pressed from a text field, where Alt+O must reach the button instead of
        // being typed. The other way also checks the tab order: the button comes right after
        // CRC32.
        if (open == u"mnemonic"_qs) {
            ui.Ed_ComText->setFocus();
            QTest::keyClick(ui.Ed_ComText, Qt::Key_O, Qt::AltModifier);
        } else {
            ui.CB_CRC32->setFocus();
            QTest::keyClick(ui.CB_CRC32, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), button);
            QTest::keyClick(button, open == u"tab enter"_qs ? Qt::Key_Return : Qt::Key_Space);
        }
        // Retried, since the key press may return before the timer has played its part.
        QTRY_VERIFY(played);
        QCOMPARE(ticked, u"CB_BLAKE3"_qs);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // A signature is a row of 0 and 1, so a single 1 anywhere means that the choice was taken
        // over.
        QCOMPARE(form.findChild<TMoreAlgorithms*>()->Signature().contains(u'1'), accepted);

        // Made before the drop, so the end of a short run cannot be missed.
        QSignalSpy ended(&form, &TFormOrvel::RunEnded);
        form.WMDropFiles({file});
        QVERIFY(WaitForEnd(form, ended));
        const QString report = form.ViewText();
        // SHA-256 is on by default and must be in the report either way; without it, a missing
        // BLAKE3 line could just mean that the file was not hashed.
        QVERIFY2(report.contains(Digest(CALG_SHA_256, "abc")), qPrintable(report));
        QCOMPARE(report.contains(blake3), accepted);
        form.close();
    }
    if (accepted) {
        const QByteArray saved = ReadAll(User_);
        QVERIFY2(saved.contains("BLAKE3=1") && saved.contains("SM3=0"), saved.constData());
        TFormOrvel again({});
        TReportOptions o = TReportOptions::DigestsOnly(0);
        again.findChild<TMoreAlgorithms*>()->Apply(o);
        // Exactly BLAKE3: the Space press ticked one algorithm and no other came along with it.
        QCOMPARE(o.AlgorithmMask(), 1u << AlgBLAKE3);
    } else {
        QVERIFY(!QFile::exists(User_)); // nothing changed: nothing written
    }
}

void TestSettings::iniRoundTrip() {
    // Several spellings the reader has to accept: a key in another case (md5 for MD5) and
    // hexadecimal numbers with $ or 0x. Width 0x2BC is 2*256 + 11*16 + 12 = 700, the width
    // expected below.
    Write(Ini_,
          "[Setting]\r\nmd5=0\r\nUpcase=$1\r\n[Position]\r\nWidth=0x2BC\r\nHeight=500\r\nStayOnTop=1\r\n");
    {
        TFormOrvel form({});
        const TControls ui(form);
        QVERIFY(!ui.CB_MD5->isChecked());
        // Upcase is on because of $1, CalcTime because its key is missing.
        QVERIFY(ui.CB_Upcase->isChecked() && ui.CB_CalcTime->isChecked());
        QCOMPARE(form.size(), QSize(700, 500));
        QCOMPARE(MenuChecked(form, TFormOrvel::IDM_STAYONTOP), true);
        QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        ui.CB_SHA1->setChecked(false);
        form.resize(640, 480);
        form.close();
    }
    // The default "?" is a value no save writes, so a key that is absent cannot pass for one that
    // was stored.
    TIniFile ini(Ini_);
    QCOMPARE(ini.ReadString(u"Setting"_qs, u"SHA1"_qs, u"?"_qs), u"0"_qs);
    QCOMPARE(ini.ReadString(u"Setting"_qs, u"MD5"_qs, u"?"_qs), u"0"_qs);
    // SHA512 and Maximized were not in the file before. A save therefore writes the full set of
    // values, not just SHA1 and the size that changed here.
    QCOMPARE(ini.ReadString(u"Setting"_qs, u"SHA512"_qs, u"?"_qs), u"1"_qs);
    QCOMPARE(ini.ReadString(u"Position"_qs, u"Maximized"_qs, u"?"_qs), u"0"_qs);
    QCOMPARE(ini.ReadInteger(u"Position"_qs, u"Width"_qs, 0), 640);
    QCOMPARE(ini.ReadInteger(u"Position"_qs, u"Height"_qs, 0), 480);
    QCOMPARE(ini.ReadString(u"Position"_qs, u"StayOnTop"_qs, u"?"_qs), u"1"_qs);
    // An INI file that exists takes the save; the per-user store is not written beside it.
    QVERIFY(!QFile::exists(User_));
    TFormOrvel again({});
    QCOMPARE(again.size(), QSize(640, 480));
    QVERIFY(!Ui(again).CB_SHA1->isChecked());
}

// 300x200 is below the smallest window, so both sides are raised to the default 510x398.
void TestSettings::userStoreSizeIsLifted() {
    Write(User_, "[General]\nMaximized=0\nWidth=300\nHeight=200\nStayOnTop=0\n");
    TFormOrvel form({});
    QCOMPARE(form.size(), QSize(510, 398));
}

// The boxes are read before the position. Maximized is missing, so the load stops there and
// Width=800 is never applied, although the store has it, while the values read earlier stay in
// force.
void TestSettings::userStoreWithoutMaximized() {
    Write(User_, "[General]\nMD5=0\nUpcase=1\nWidth=800\n");
    TFormOrvel form({});
    const TControls ui(form);
    QVERIFY(!ui.CB_MD5->isChecked() && ui.CB_Upcase->isChecked());
    QCOMPARE(form.size(), QSize(510, 398)); // the load ended at the missing value
    QCOMPARE(MenuChecked(form, TFormOrvel::IDM_STAYONTOP), false);
}

void TestSettings::maximizedSaveKeepsTheOldSize() {
    Write(User_, "[General]\nMaximized=0\nWidth=700\nHeight=500\nStayOnTop=0\n");
    {
        TFormOrvel form({});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.setWindowState(Qt::WindowMaximized);
        // The window system applies the state some time after the call. Closing earlier would find
        // the size still at 700x500 and test nothing.
        QTRY_VERIFY(form.width() != 700); // maximised: the size differs, so the close saves
        form.close();
    }
    TUserStore store;
    QVERIFY(store.OpenRead());
    // Receives the value; the kind of lookup is compared first each time. The width read back must
    // be the 700 from before, so that the window has a size to return to when it is no longer
    // maximised.
    std::int32_t v = 0;
    QCOMPARE(store.ReadInteger(u"Maximized"_qs, v), TUserStore::TLookup::Integer);
    QCOMPARE(v, 1);
    QCOMPARE(store.ReadInteger(u"Width"_qs, v), TUserStore::TLookup::Integer);
    QCOMPARE(v, 700);
    TFormOrvel again({});
    QVERIFY(again.windowState().testFlag(Qt::WindowMaximized));
}

void TestSettings::noChangeWritesNothing() {
    // Keys such as SHA1 are missing here, so even a save that merely added the missing values
    // would change the bytes and be noticed.
    const QByteArray stored = "[General]\nMD5=1\nMaximized=0\nWidth=600\nHeight=450\nStayOnTop=0\n";
    Write(User_, stored);
    {
        TFormOrvel form({});
        QCOMPARE(form.size(), QSize(600, 450));
        form.close();
    }
    QCOMPARE(ReadAll(User_), stored);
}

// What counts is the state at close compared with the loaded one, not how often something was
// switched: off, on, off again is no change.
void TestSettings::stayOnTopToggledTwiceWritesNothing() {
    {
        TFormOrvel form({});
        form.WMSysCommand(TFormOrvel::IDM_STAYONTOP);
        form.WMSysCommand(TFormOrvel::IDM_STAYONTOP);
        form.close();
    }
    QVERIFY(!QFile::exists(User_));
}

void TestSettings::companionsRemembered() {
    // The window menu's switch, in whichever store is in use, on when the store does not say.
    for (const bool ini : {false, true}) {
        if (ini)
            Write(Ini_, "[Setting]\r\n");
        {
            // In the second pass the per-user store of the first pass still exists. The INI file
            // wins over it, and since it has no Companions key, the switch starts on again.
            TFormOrvel form({});
            QCOMPARE(MenuChecked(form, TFormOrvel::IDM_COMPANIONS), true);
            form.WMSysCommand(TFormOrvel::IDM_COMPANIONS);
            QCOMPARE(MenuChecked(form, TFormOrvel::IDM_COMPANIONS), false);
            form.close();
        }
        if (ini)
            QCOMPARE(TIniFile(Ini_).ReadString(u"Setting"_qs, u"Companions"_qs, u"?"_qs), u"0"_qs);
        TFormOrvel again({});
        QCOMPARE(MenuChecked(again, TFormOrvel::IDM_COMPANIONS), false);
        // Switched back on and saved, so that the third window shows a stored 1 being read as well
        // as the stored 0 above.
        again.WMSysCommand(TFormOrvel::IDM_COMPANIONS);
        again.close();
        TFormOrvel third({});
        QCOMPARE(MenuChecked(third, TFormOrvel::IDM_COMPANIONS), true);
        third.close();
    }
}

void TestSettings::iniDeletedWhileRunning() {
    Write(Ini_, "[Setting]\r\n");
    {
        TFormOrvel form({});
        // The INI file was there at load but is gone at the close. The save must not bring it back
        // and goes to the per-user store instead.
        QFile::remove(Ini_);
        Ui(form).CB_Time->setChecked(false);
        form.close();
    }
    QVERIFY(!QFile::exists(Ini_)); // never created by the program
    TUserStore store;
    QVERIFY(store.OpenRead());
    // Starts at 1, so the 0 expected below has to come from the store.
    std::int32_t v = 1;
    QCOMPARE(store.ReadInteger(u"Time"_qs, v), TUserStore::TLookup::Integer);
    QCOMPARE(v, 0);
}

void TestSettings::malformedStores_data() {
    QTest::addColumn<bool>("ini");
    QTest::addColumn<QByteArray>("content");
    // 7919 is odd, so the low byte of i * 7919 runs through all 256 values (0, 239, 222, ...)
    // before it repeats: the 4096 bytes hold each value 16 times, line ends, brackets and NUL
    // included.
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919) & 0xFF);
    // The huge values are a width that does not fit 32 bits and a height that is the largest
    // signed 32-bit number; both have to end up within the limits checked in malformedStores().
    QTest::newRow("ini junk") << true << junk;
    QTest::newRow("ini huge values")
        << true << QByteArray("[Position]\nWidth=99999999999\nHeight=2147483647\n[Setting]\nMD5=0");
    QTest::newRow("ini duplicate sections")
        << true << QByteArray("[Setting]\nMD5=0\n[Setting]\nMD5=1\nSHA1=0");
    QTest::newRow("user junk") << false << junk;
    QTest::newRow("user huge and wrong types")
        << false << QByteArray("[General]\nMD5=abc\nMaximized=0\nWidth=99999999999\nHeight=1e9");
    QTest::newRow("user no final newline") << false << QByteArray("[General]\nMD5=0\nSHA1=0");
}

void TestSettings::malformedStores() {
    QFETCH(bool, ini);
    QFETCH(QByteArray, content);
    Write(ini ? Ini_ : User_, content);
    TFormOrvel form({});
    const TControls ui(form);
    // Whatever the content, the size stays between the smallest window and 16384 on each side. The
    // rows with readable values are checked further below.
    QVERIFY(form.width() >= 510 && form.width() <= 16384);
    QVERIFY(form.height() >= 398 && form.height() <= 16384);
    if (QTest::currentDataTag() == QByteArray("ini duplicate sections"))
        QVERIFY(!ui.CB_MD5->isChecked() && ui.CB_SHA1->isChecked()); // the first section counts
    if (QTest::currentDataTag() == QByteArray("user no final newline"))
        QVERIFY(!ui.CB_MD5->isChecked() && !ui.CB_SHA1->isChecked());
    if (QTest::currentDataTag() == QByteArray("user huge and wrong types"))
        QVERIFY(ui.CB_MD5->isChecked()); // another type ends the load at once
}

void TestSettings::consoleReadsTheSameStores() {
    QTemporaryDir dir;
    // No program is put at this path. It serves to find the INI file, which is looked for in the
    // same folder under the name tavrin.ini.
    const QString cli = dir.filePath(u"tavrin-cli"_qs);
    QVERIFY(LoadConsoleOptions(cli).Calc[AlgMD5]);
    Write(User_, "[General]\nCalcTime=1\nMD5=0\n");
    TReportOptions o = LoadConsoleOptions(cli);
    QVERIFY(!o.Calc[AlgMD5] && o.CalcTime && o.Calc[AlgSHA1]);
    // The INI beside the window's program wins over the per-user store.
    Write(dir.filePath(u"tavrin.ini"_qs), "[Setting]\nSHA512=0\n");
    o = LoadConsoleOptions(cli);
    // The two stores are not merged: the per-user store still says MD5=0, but the INI file has no
    // MD5 key, so MD5 reads as ticked.
    QVERIFY(o.Calc[AlgMD5] && !o.Calc[AlgSHA512] && o.CalcTime); // missing keys read as ticked
    // The console's loader leaves the store as it was and does not fill in missing keys.
    QCOMPARE(ReadAll(dir.filePath(u"tavrin.ini"_qs)), QByteArray("[Setting]\nSHA512=0\n"));
}

namespace {

// What lies at the store's path when the window starts. The table carries it as an int, and the
// test casts it back.
enum class TKind { Fifo, ReadOnly, Folder, Junk };

} // namespace

void TestSettings::unwritableStoresAreLeftAlone_data() {
    QTest::addColumn<bool>("ini");
    QTest::addColumn<int>("kind");
    QTest::newRow("user store is a FIFO") << false << int(TKind::Fifo);
    QTest::newRow("user store is read-only") << false << int(TKind::ReadOnly);
    QTest::newRow("user store is a folder") << false << int(TKind::Folder);
    QTest::newRow("user store is junk, values are added") << false << int(TKind::Junk);
    QTest::newRow("ini is read-only") << true << int(TKind::ReadOnly);
    QTest::newRow("ini is a FIFO") << true << int(TKind::Fifo);
}

void TestSettings::unwritableStoresAreLeftAlone() {
    // A change to save, and a store that must not be replaced: the close neither blocks nor
    // changes the store, whatever it is.
    QFETCH(bool, ini);
    QFETCH(int, kind);
    const QString path = ini ? Ini_ : User_;
    // The junk has an unclosed section header, a line of control and non-ASCII bytes and a lone
    // bracket without a newline. The other content has both section names, so the same bytes serve
    // as an INI file and as a per-user store.
    const QByteArray content = kind == int(TKind::Junk) ? QByteArray("[General\nMD5=0\n\x01\xff=\n[")
                                                        : QByteArray("[Setting]\nMD5=1\n[General]\nMD5=1\n");
    switch (TKind(kind)) {
    case TKind::Fifo:
        // Opening a FIFO for reading normally waits until somebody opens it for writing. A window
        // that opened the store without looking at its type first would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        break;
    case TKind::Folder:
        // Makes a folder at the very path of the store file.
        QVERIFY(QDir().mkpath(path));
        break;
    case TKind::ReadOnly:
        Write(path, content);
        // The folder stays writable, so the file could still be replaced by a rename; the inode
        // comparison below rules that out.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        break;
    case TKind::Junk:
        Write(path, content);
        break;
    }
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    {
        TFormOrvel form({});
        const TControls ui(form);
        // Flips whatever was loaded, so there is a change to save in every row.
        ui.CB_SHA1->setChecked(!ui.CB_SHA1->isChecked());
        form.close();
    }
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // A file replaced by a rename has a new inode number even when its bytes are equal. Junk is
    // left out because that store may be rewritten. The mode holds type and permissions and must
    // stay the same in all rows.
    if (kind != int(TKind::Junk))
        QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    if (kind == int(TKind::ReadOnly))
        QCOMPARE(ReadAll(path), content);
    if (kind == int(TKind::Junk)) {
        // Written, but only with values added: every byte the user had stays.
        QString added = QString::fromLatin1(ReadAll(path));
        QVERIFY(added.contains(u"SHA1=0\r\n"_qs));
        // Takes out each added name=number line that ends in CR LF. The junk's own MD5=0 ends in a
        // bare LF, so it does not match and must still be there. Latin-1 maps every byte to one
        // character, so nothing gets lost in the comparison.
        added.remove(QRegularExpression(u"[A-Za-z0-9-]+=-?[0-9]+\r\n"_qs));
        QCOMPARE(added, QString::fromLatin1(content));
    }
    // rmdir fails on a folder with something in it, so this also shows that no file was put
    // inside. The folder has to go here, as init() removes files and not folders.
    if (kind == int(TKind::Folder))
        QVERIFY(QDir().rmdir(path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(path);
}

void TestSettings::iniReadOnceWrittenOnce() {
    // Opens of the INI file and renames onto it, as the folder sees them: one read per load, one
    // read and one write per save, however many values there are.
    Write(Ini_, "[Setting]\r\nMD5=1\r\n[Position]\r\nWidth=600\r\nHeight=450\r\n");
    // Non-blocking, so that read() fails once the queue is empty, which ends the loop in count().
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // The folder is watched, not the file: a rename puts a new file at the path, and a watch on
    // the old one would miss it. It is added after the Write above, whose own events are therefore
    // not counted.
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(QFileInfo(Ini_).path()).constData(),
                                IN_OPEN | IN_MOVED_TO) >= 0);
    const QByteArray name = QFile::encodeName(QFileInfo(Ini_).fileName());
    // Empties the queue and counts the events that bear the INI file's name, so each call covers
    // the time since the one before. A temporary file has another name and shows up when it is
    // renamed onto the INI file.
    const auto count = [&](int& opens, int& writes) {
        opens = writes = 0;
        alignas(inotify_event) char buf[65536];
        for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                // Events vary in length: a fixed header followed by e->len bytes of name, which is
                // 0 for events on the folder itself.
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0 && name == e->name) {
                    opens += (e->mask & IN_OPEN) != 0;
                    writes += (e->mask & IN_MOVED_TO) != 0;
                }
                p += sizeof(inotify_event) + e->len;
            }
    };
    int opens = 0, writes = 0;
    {
        TFormOrvel form({});
        // Called right after construction, so the one open belongs to the load, and the queue is
        // empty again for the save.
        count(opens, writes);
        QCOMPARE(opens, 1);
        QCOMPARE(writes, 0);
        QCOMPARE(form.size(), QSize(600, 450));
        Ui(form).CB_SHA1->setChecked(false);
        form.close();
    }
    count(opens, writes);
    ::close(watch);
    // One open is the save reading the file again, one rename is the new content. Writing in place
    // would give no rename and a second open.
    QCOMPARE(opens, 1);
    QCOMPARE(writes, 1);
    QCOMPARE(TIniFile(Ini_).ReadInteger(u"Setting"_qs, u"SHA1"_qs, 1), 0);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
