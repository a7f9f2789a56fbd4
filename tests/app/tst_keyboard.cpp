// The main window and its windows by keyboard alone: Tab reaches every command button in
// reading order and marks it, Space and Enter press it, a whole recording is made with the
// keys, and the settings, help and about windows open, work and close with them. Every key
// goes where a keyboard's goes: to the widget that has the focus.
#include "tests/support/AppFixture.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/TestMain.h"

#include "ui/panels/TFrmHelp.h"
#include "ui/panels/TFrmVersion.h"
#include "ui/widgets/LinkLabel.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>

using namespace mediatest;

namespace
{
// The position readout under the picture, in milliseconds; -1 while it shows none.
qint64 readoutMs(const QWidget& window)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+):(\\d+):(\\d+):(\\d+)$"));
    const auto* status = window.findChild<QLabel*>(QStringLiteral("lblStatus"));
    const QRegularExpressionMatch m = form.match(status ? status->text() : QString());
    if (!m.hasMatch())
        return -1;
    return ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
            m.captured(3).toLongLong()) *
               1000 +
           m.captured(4).toLongLong();
}

QString focusName()
{
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(nothing)");
}

// One key, to whatever has the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, "nothing has the focus");
    QTest::keyClick(focus, key, modifiers);
}

// The command column, then the transport bar, as Tab reaches them.
const QStringList kCommandColumn = {"BtnStartRec",    "BtnStopCam", "BtnStartCam",   "BtnPlayREC",
                                    "BtnDefaultOpen", "BtnOpenREC", "BtnFullScreen", "BtnDeleteREC",
                                    "BtnAlterName",   "BtnRECSet",  "BtnHelpDoc",    "BtnAboutUS",
                                    "BtnExit"};
const QStringList kTransportBar = {"btnPlay",      "btnStop",        "btnPause",
                                   "btnAllScreen", "btnPrevious",    "SpeedButton3",
                                   "btnOpenVideo", "BtnVideoSaveAs", "btnCatchPic"};
} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

    AppFixture f;
    TfrmVideoForm* w = nullptr;
    QString m_rec;

    // Presses Tab until `name` has the focus; false when a whole round does not reach it.
    bool tabTo(const QString& name)
    {
        for (int i = 0; i < 80 && focusName() != name; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return focusName() == name;
    }

    bool mainWindowActive() { return QTest::qWaitForWindowActive(w); }

private Q_SLOTS:
    void initTestCase()
    {
        useDemoDevices("camera,microphone");
        w = &f.create();
        m_rec = f.path(QStringLiteral("REC"));
        QVERIFY(QDir().mkpath(m_rec));
        w->library().EdtRECPath->setText(m_rec);
        w->library().RecPath = m_rec;
        w->activateWindow();
        QVERIFY(mainWindowActive());
        // The keys start in the folder box.
        QTRY_COMPARE(focusName(), QStringLiteral("EdtRECPath"));
    }

    void cleanupTestCase() { f.destroy(); }

    void init()
    {
        w->activateWindow();
        QVERIFY(mainWindowActive());
        w->library().EdtRECPath->setFocus(Qt::TabFocusReason);
    }

    void tabWalksTheWindowInReadingOrder_data()
    {
        QTest::addColumn<bool>("autoSave");
        // The name box beside the switch is there only while the switch is on.
        QTest::newRow("auto-save on") << true;
        QTest::newRow("auto-save off") << false;
    }

    void tabWalksTheWindowInReadingOrder()
    {
        QFETCH(bool, autoSave);
        LibraryController& lib = w->library();
        if ((lib.autoSaveTag() != 0) != autoSave)
            lib.BtnAutoSaveToPath->click();
        QStringList expected = {"BtnAutoSaveToPath"};
        if (autoSave)
            expected << "EdtREC";
        expected << kCommandColumn << "LbVideoList" << kTransportBar << "BtnSelectDir"
                 << "BtnOpenDir"
                 << "EdtRECPath";

        QStringList reached;
        do {
            press(Qt::Key_Tab);
            reached << focusName();
        } while (focusName() != QLatin1String("EdtRECPath") && reached.size() < 80);
        QStringList known = reached;
        known.removeIf([&](const QString& name) { return !expected.contains(name); });
        QCOMPARE(known, expected);
        // Every button of the window is on the way.
        for (const SkinButton* b : w->findChildren<SkinButton*>())
            if (b->isVisibleTo(w))
                QVERIFY2(reached.contains(b->objectName()), qPrintable(b->objectName()));

        // The arrow keys go from button to button; Shift+Tab goes back the same way.
        QVERIFY(tabTo(QStringLiteral("BtnStartRec")));
        press(Qt::Key_Down);
        QCOMPARE(focusName(), QStringLiteral("BtnStopCam"));
        press(Qt::Key_Up);
        QCOMPARE(focusName(), QStringLiteral("BtnStartRec"));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusName(),
                 autoSave ? QStringLiteral("EdtREC") : QStringLiteral("BtnAutoSaveToPath"));
    }

    // The mark shows on each kind of face: a word, a symbol, the switch's picture.
    void focusIsMarked_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("word") << "BtnStartRec";
        QTest::newRow("symbol") << "btnPlay";
        QTest::newRow("picture") << "BtnAutoSaveToPath";
    }

    void focusIsMarked()
    {
        QFETCH(QString, button);
        auto* b = w->findChild<SkinButton*>(button);
        QVERIFY(b);
        const QImage plain = b->grab().toImage();
        QVERIFY(tabTo(button));
        const QImage marked = b->grab().toImage();
        QVERIFY(plain != marked);
        // The mark is drawn in the frame's dark blue.
        bool blue = false;
        for (int y = 0; y < marked.height() && !blue; ++y)
            for (int x = 0; x < marked.width() && !blue; ++x)
                blue = marked.pixelColor(x, y) == skin::kFrameDark &&
                       plain.pixelColor(x, y) != skin::kFrameDark;
        QVERIFY(blue);
        // A click of the mouse presses without taking the focus.
        w->library().EdtRECPath->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(w->findChild<SkinButton*>("btnPause"), Qt::LeftButton);
        QCOMPARE(focusName(), QStringLiteral("EdtRECPath"));
    }

    // Space and Enter press the focused button; the window it opens takes the keys until Esc
    // closes it.
    void keysOpenAndCloseWindows_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("window");
        QTest::newRow("help by Space") << "BtnHelpDoc" << int(Qt::Key_Space) << "FrmHelp";
        QTest::newRow("about by Enter") << "BtnAboutUS" << int(Qt::Key_Return) << "FrmVersion";
        QTest::newRow("settings by Enter (keypad)")
            << "BtnRECSet" << int(Qt::Key_Enter) << "frmVideoSet";
    }

    void keysOpenAndCloseWindows()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, window);
        QVERIFY(tabTo(button));
        press(Qt::Key(key));
        QWidget* opened = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == window && top->isVisible())
                opened = top;
        QVERIFY2(opened, "the window did not open");
        QVERIFY(QTest::qWaitForWindowActive(opened));
        QVERIFY(!opened->isMinimized());
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == opened);

        // What each window offers the keys.
        if (auto* about = qobject_cast<TFrmVersion*>(opened)) {
            f.shell.opened.clear();
            for (int i = 0; i < 4 && focusName() != QLatin1String("Label1"); ++i)
                press(Qt::Key_Tab);
            QCOMPARE(focusName(), QStringLiteral("Label1"));
            press(Qt::Key_Return);
            QCOMPARE(f.shell.opened, QStringList{f.deps.siteAddress});
            QVERIFY(about->isVisible());
        } else if (auto* set = qobject_cast<TfrmVideoSet*>(opened)) {
            // The lists one after the other, then the close button. While a list has the
            // focus, its text box has it.
            QStringList reached;
            for (int i = 0; i < 6; ++i) {
                QWidget* focus = QApplication::focusWidget();
                auto* list = qobject_cast<QComboBox*>(focus->parentWidget());
                reached << (list ? list->objectName() : focus->objectName());
                press(Qt::Key_Tab);
            }
            QCOMPARE(reached,
                     (QStringList{"CB_VideoCapFilters", "CB_VideoFormats", "CB_AudioCapFilters",
                                  "CB_AudioFormats", "CB_InputLines", "SpeedButton1"}));
            QVERIFY(set->isVisible());
        }
        press(Qt::Key_Escape);
        QTRY_VERIFY(!opened->isVisible());
    }

    void keyboardOnlyRecording()
    {
        LibraryController& lib = w->library();
        if (lib.autoSaveTag() == 0)
            lib.BtnAutoSaveToPath->click();
        QVERIFY(tabTo(QStringLiteral("BtnStartRec")));
        press(Qt::Key_Space);
        const QString file = w->capture().CaptureFileName();
        QVERIFY2(file.startsWith(m_rec), qPrintable(file));
        QTRY_VERIFY_WITH_TIMEOUT(readoutMs(*w) >= 2000, 20000);
        // Stop is the next button down.
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("BtnStopCam"));
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!w->session().finishing(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !lib.LbVideoList->findItems(QFileInfo(file).fileName(), Qt::MatchExactly).isEmpty(),
            10000);
        // A complete file: its header counts the frames that are there, two seconds of them.
        const QList<StreamInfo> streams = probe(file);
        const StreamInfo* video = find(streams, "video");
        QVERIFY(video);
        QVERIFY(find(streams, "audio"));
        QCOMPARE(headerFrames(file), video->packets);
        QVERIFY2(video->packets >= 50, qPrintable(QString::number(video->packets)));
    }

    // Full screen by a key, and Esc back, wherever the focus is meanwhile.
    void escLeavesFullScreen()
    {
        QVERIFY(tabTo(QStringLiteral("BtnStartCam")));
        press(Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(w->session().rendering(), 20000);
        QVERIFY(tabTo(QStringLiteral("BtnFullScreen")));
        press(Qt::Key_Space);
        QTRY_VERIFY(w->playback().VideoWindow1->fullScreen());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!w->playback().VideoWindow1->fullScreen());
        QVERIFY(!w->playback().A_FullScreen->isChecked());
    }
};

VIDORRA_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
