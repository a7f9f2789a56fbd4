// The main window as a user meets it: geometry, controls, start-up, shutdown paths.
#include "tests/support/AppFixture.h"
#include "tests/support/TestMain.h"

#include "ui/widgets/VideoWindow.h"
#include "ui/panels/TFrmHelp.h"
#include "ui/panels/TFrmVersion.h"
#include "ui/widgets/ProgramIcon.h"
#include "ui/widgets/Skin.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTimer>

// Each slot builds its own AppFixture and window, so no state carries over from one test to the
// next; every `_data` slot supplies the rows for the slot of the same name.
class TestMainWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void geometryAndTitle();
    void commandColumn_data();
    void commandColumn();
    void transportBar_data();
    void transportBar();
    void regionsAndFixedControls();
    void commandsAndTimers();
    void startupTimerFiresOnce();
    void exitWithoutMediaActiveSkipsStop();
    void exitEndsTheRunWithoutTheCloseHandler_data();
    void exitEndsTheRunWithoutTheCloseHandler();
    void exitWithMediaActiveStopsFirst();
    void closeAlwaysRunsStop();
    void keyPreviewSeesEachKeyOnce();
    void windowsCarryTheProgramIcon();
};

void TestMainWindow::geometryAndTitle()
{
    AppFixture f;
    TfrmVideoForm& w = f.create();
    QVERIFY(w.isVisible());
    // The title must match exactly, including the trailing version text.
    QCOMPARE(w.windowTitle(), QStringLiteral("Zorvex摄像头录像助手1.0"));
    // frameGeometry() includes the window frame, so these checks pin the outer corner and outer
    // size, not the client area.
    QCOMPARE(w.frameGeometry().topLeft(), QPoint(20, 20));
    QCOMPARE(w.frameGeometry().size(), QSize(968, 600));
    // Moved away and created again: the fixed place wins, nothing is remembered.
    w.move(300, 200);
    w.resize(500, 400);
    // Destroying and creating again within the same fixture shows that the moved and resized
    // geometry is not restored: the new window lands back at 20,20 with size 968x600.
    f.destroy();
    TfrmVideoForm& again = f.create();
    QCOMPARE(again.frameGeometry(), QRect(20, 20, 968, 600));
}

void TestMainWindow::commandColumn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("hint");
    // Columns are object name, face text and tooltip. An empty tooltip string means the button
    // must have no hint at all, since an empty QString compares equal to one built from "".
    const char* rows[][3] = {
        {"BtnStartRec", "开始摄像头录像", "开始录像录像"},
        {"BtnStopCam", "停止摄像头录像", "停止摄像头"},
        {"BtnStartCam", "打开摄像头", "打开摄像头"},
        {"BtnPlayREC", "播放录像", "播放录像"},
        {"BtnDefaultOpen", "默认播放器打开", "默认播放器中打开"},
        {"BtnOpenREC", "打开一个录像", "打开一个录像"},
        {"BtnFullScreen", "全屏显示", "全屏显示"},
        {"BtnDeleteREC", "删除屏幕录像", "删除屏幕录像"},
        {"BtnAlterName", "修改录像名称", "修改当前录像名称"},
        {"BtnRECSet", "录像参数设置", ""},
        {"BtnHelpDoc", "帮助文档", "帮助文档"},
        {"BtnAboutUS", "关于...", ""},
        {"BtnExit", "退出", ""},
    };
    // Each row is named after the button's object name, so a failure reports which button it was.
    for (auto& r : rows)
        QTest::newRow(r[0]) << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1])
                            << QString::fromUtf8(r[2]);
}

void TestMainWindow::commandColumn()
{
    QFETCH(QString, name);
    QFETCH(QString, face);
    QFETCH(QString, hint);
    AppFixture f;
    TfrmVideoForm& w = f.create();
    auto* column = w.findChild<QWidget*>("SbLeft");
    QVERIFY(column);
    QCOMPARE(column->width(), 126);
    auto* b = w.findChild<SkinButton*>(name);
    QVERIFY(b);
    QCOMPARE(b->face(), face);
    QCOMPARE(b->accessibleName(), face);
    QCOMPARE(b->toolTip(), hint);
    QCOMPARE(b->size(), QSize(122, 26));
    // Every command button must sit directly in SbLeft, so the y positions checked below are
    // relative to the column's top.
    QCOMPARE(b->parentWidget(), column);
    // Stacked from 24 px below the column top, in table order.
    static const QStringList order = {
        "BtnStartRec", "BtnStopCam",    "BtnStartCam",  "BtnPlayREC",   "BtnDefaultOpen",
        "BtnOpenREC",  "BtnFullScreen", "BtnDeleteREC", "BtnAlterName", "BtnRECSet",
        "BtnHelpDoc",  "BtnAboutUS",    "BtnExit"};
    // Each 26 px button follows the previous one with no gap. For example, BtnPlayREC at index 3
    // gives 24 + 78 = 102, and BtnExit at index 12 gives 24 + 312 = 336. A name missing from the
    // list would give index -1 and expect y = -2.
    QCOMPARE(b->y(), 24 + 26 * int(order.indexOf(name)));
}

void TestMainWindow::transportBar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    const char* rows[][2] = {{"btnPlay", "开始播放"},          {"btnStop", "停止播放"},
                             {"btnPause", "暂停播放"},         {"btnAllScreen", "全屏显示"},
                             {"btnPrevious", "快退"},          {"SpeedButton3", "快进"},
                             {"btnOpenVideo", "打开录像文件"}, {"BtnVideoSaveAs", "录像保存为"},
                             {"btnCatchPic", "录像抓图"}};
    for (auto& r : rows)
        QTest::newRow(r[0]) << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1]);
}

void TestMainWindow::transportBar()
{
    QFETCH(QString, name);
    QFETCH(QString, hint);
    AppFixture f;
    TfrmVideoForm& w = f.create();
    auto* b = w.findChild<SkinButton*>(name);
    QVERIFY(b);
    QCOMPARE(b->parentWidget(), w.findChild<QWidget*>(QStringLiteral("Panel1")));
    QCOMPARE(b->toolTip(), hint);
    // The accessible name must equal the tooltip here, while command buttons use their face text
    // instead.
    QCOMPARE(b->accessibleName(), hint);
    // 247 is lblStatus's x, as checked in regionsAndFixedControls, so no transport button may
    // overlap the readout.
    QVERIFY(b->geometry().right() < 247); // left of the status text
}

void TestMainWindow::regionsAndFixedControls()
{
    AppFixture f;
    TfrmVideoForm& w = f.create();
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("PnlTop"))->height(), 15);
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("PnlBottom"))->height(), 11);
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("ImgLeft"))->width(), 10);
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("ImgRight"))->width(), 14);
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("SbFileSelect"))->height(), 39);
    QCOMPARE(w.library().LblHint->height(), 20);
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("Panel4"))->width(), 3);
    QCOMPARE(w.findChild<SplitterBar*>(QStringLiteral("Splitter1"))->width(), 6);
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("SbVideoLeft"))->width(), 120);
    QCOMPARE(w.findChild<QScrollArea*>(QStringLiteral("PnlHint"))->width(), 140);
    QCOMPARE(w.findChild<SplitterBar*>(QStringLiteral("SplL2"))->width(), 6);
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("Panel2"))->height(), 28);
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("Panel1"))->height(), 21);
    QCOMPARE(w.playback().lblStatus->x(), 247);
    QCOMPARE(w.library().LblHint->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(w.library().LblHint->font().pixelSize(), 13);
    QCOMPARE(w.library().EdtRECPath->toolTip(),
             QStringLiteral("直接写入子文件夹名，按回车键，新路径将自动生成"));
    QCOMPARE(w.library().EdtREC->toolTip(), QStringLiteral("手动录像的保存名称"));
    QCOMPARE(w.library().LbVideoList->toolTip(), QStringLiteral("鼠标右键有更多功能"));
    QCOMPARE(w.library().LbVideoList->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The video window fills the video area; the browser starts out of sight.
    QCOMPARE(w.playback().VideoWindow1->parentWidget(),
             w.findChild<QWidget*>(QStringLiteral("Panel3")));
    // Same parent and same size together mean the video window covers Panel3 completely.
    QCOMPARE(w.playback().VideoWindow1->size(),
             w.findChild<QWidget*>(QStringLiteral("Panel3"))->size());
    // The browser is created after the window appears, so the pointer is polled for up to 30 s
    // before its placement is checked.
    QTRY_VERIFY_WITH_TIMEOUT(w.webPanel().WebBrowser1, 30000);
    // A y of -2000 places the browser far above the visible area, in addition to it being hidden.
    QCOMPARE(w.webPanel().WebBrowser1->y(), -2000);
    QVERIFY(w.webPanel().WebBrowser1->isHidden());
    const QStringList menu = {"播放录像", "修改录像名称", "删除录像", "默认播放器打开"};
    // The context menu must have exactly four actions, in the order of the `menu` list.
    QCOMPARE(w.library().PnRECList->actions().size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(w.library().PnRECList->actions().at(i)->text(), menu.at(i));
    // Dragging the column splitter resizes the command column.
    const QPoint start = w.findChild<SplitterBar*>(QStringLiteral("Splitter1"))->rect().center();
    QTest::mousePress(w.findChild<SplitterBar*>(QStringLiteral("Splitter1")), Qt::LeftButton, {},
                      start);
    // The move is sent as a hand-built QMouseEvent with the left button in its buttons mask, so
    // the splitter sees a drag in progress between the press and the release.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(30, 0)),
                     w.findChild<SplitterBar*>(QStringLiteral("Splitter1"))
                         ->mapToGlobal(QPointF(start + QPoint(30, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.findChild<SplitterBar*>(QStringLiteral("Splitter1")), &move);
    QTest::mouseRelease(w.findChild<SplitterBar*>(QStringLiteral("Splitter1")), Qt::LeftButton, {},
                        start + QPoint(30, 0));
    // The 30 px drag to the right widens the column from 126 to 126 + 30 = 156.
    QCOMPARE(w.findChild<QWidget*>(QStringLiteral("SbLeft"))->width(), 156);
}

void TestMainWindow::commandsAndTimers()
{
    AppFixture f;
    TfrmVideoForm& w = f.create(false);
    for (QAction* a : {w.playback().A_Play, w.playback().A_Stop, w.playback().A_Capture,
                       w.playback().A_FullScreen, w.playback().A_Bitmap, w.playback().A_File}) {
        // Each listed action must be checkable, start unchecked and have no shortcut of its own.
        QVERIFY(a->isCheckable());
        QVERIFY(!a->isChecked());
        QVERIFY(a->shortcut().isEmpty());
    }
    QCOMPARE(w.playback().A_Capture->text(), QStringLiteral("录像(&C)"));
    QCOMPARE(w.playback().A_Bitmap->text(), QStringLiteral("抓图(&B)"));
    // Intervals are in milliseconds; at 1000 ms the first-run timer fires well inside the 5 s wait
    // used in startupTimerFiresOnce.
    QCOMPARE(w.timerFirstRun()->interval(), 1000);
    QCOMPARE(w.playback().TimerPlay->interval(), 20);
    QCOMPARE(w.playback().Timer2->interval(), 20);
    QCOMPARE(w.webPanel().TimerWebBrowser->interval(), 1000);
    QCOMPARE(w.webPanel().TimerRunAVERT->interval(), 20000);
    // These three timers must not be running right after creation.
    QVERIFY(!w.playback().TimerPlay->isActive());
    QVERIFY(!w.playback().Timer2->isActive());
    QVERIFY(!w.webPanel().TimerWebBrowser->isActive());
}

void TestMainWindow::startupTimerFiresOnce()
{
    AppFixture f;
    // The window is constructed directly instead of through f.create(), so the test can see the
    // first-run timer already active before it calls FormCreate itself.
    auto w = std::make_unique<TfrmVideoForm>(f.deps);
    QVERIFY(w->timerFirstRun()->isActive());
    QVERIFY(w->webPanel().TimerRunAVERT->isActive());
    QSignalSpy clicks(w->capture().btnPlay, &QAbstractButton::clicked);
    w->FormCreate();
    // Enabling the running timer in the creation does not restart or double it.
    QVERIFY(clicks.wait(5000));
    QVERIFY(!w->timerFirstRun()->isActive());
    // qWait(0) lets pending events run once more, so a second click that was already queued would
    // be counted before the comparison.
    QTest::qWait(0);
    QCOMPARE(clicks.size(), 1);
    // Since the fixture did not create this window, the test tears its windows down itself.
    w->destroyWindows();
}

void TestMainWindow::exitWithoutMediaActiveSkipsStop()
{
    AppFixture f;
    TfrmVideoForm& w = f.create();
    QSignalSpy quit(&w, &TfrmVideoForm::terminateRequested);
    // The seeded readout acts as a marker: the stop step clears it (as
    // exitWithMediaActiveStopsFirst shows), so finding it unchanged proves stop did not run.
    w.playback().lblStatus->setText(QStringLiteral("0:0:1:0"));
    QTest::mouseClick(w.findChild<SkinButton*>(QStringLiteral("BtnExit")), Qt::LeftButton);
    QCOMPARE(quit.size(), 1);
    QCOMPARE(w.playback().lblStatus->text(), QStringLiteral("0:0:1:0"));
}

void TestMainWindow::exitEndsTheRunWithoutTheCloseHandler_data()
{
    QTest::addColumn<bool>("mediaActive");
    QTest::newRow("nothing running") << false;
    QTest::newRow("something running") << true;
}

// The exit button through the application's own end of the run, as the program wires it:
// quitting closes the windows, and that close must not bring the close handler's stop step
// (with its rescan, which would make a removed recording folder again). The settings are
// written all the same.
void TestMainWindow::exitEndsTheRunWithoutTheCloseHandler()
{
    QFETCH(bool, mediaActive);
    AppFixture f;
    TfrmVideoForm& w = f.create();
    // The folder is deleted up front, so if the close handler's rescan runs, the folder
    // reappearing shows it.
    const QString folder = w.library().RecPath;
    QVERIFY(QDir(folder).exists());
    QVERIFY(QDir(folder).removeRecursively());
    w.session().setMediaActive(mediaActive);
    QSignalSpy stops(&w.capture(), &CaptureController::stopped);
    // The connection is queued, so quit is delivered only after the exit click handler has
    // returned, while exec() is running.
    connect(&w, &TfrmVideoForm::terminateRequested, qApp, &QCoreApplication::quit,
            Qt::QueuedConnection);
    // Pressed by keyboard once the loop runs.
    QTimer::singleShot(0, &w, [&w] {
        auto* exit = w.findChild<SkinButton*>(QStringLiteral("BtnExit"));
        exit->setFocus(Qt::TabFocusReason);
        QTest::keyClick(exit, Qt::Key_Space);
    });
    // exec() returns only after the queued quit; 0 is quit's exit code.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!w.isVisible());
    // The stop step ran only where something was running, once.
    QCOMPARE(stops.size(), mediaActive ? 1 : 0);
    // The folder exists afterwards exactly when the stop step ran, through its rescan.
    QCOMPARE(QDir(folder).exists(), mediaActive);
    f.destroy();
    // Destroying the fixture writes the settings file under the fixture's own path, even though
    // the close handler was bypassed.
    QVERIFY(QFile::exists(f.path(QStringLiteral("defualt.ini"))));
}

void TestMainWindow::exitWithMediaActiveStopsFirst()
{
    AppFixture f;
    TfrmVideoForm& w = f.create();
    QSignalSpy quit(&w, &TfrmVideoForm::terminateRequested);
    w.session().setMediaActive(true);
    w.playback().lblStatus->setText(QStringLiteral("0:0:1:0"));
    QTest::mouseClick(w.findChild<SkinButton*>(QStringLiteral("BtnExit")), Qt::LeftButton);
    QCOMPARE(quit.size(), 1);
    // The exit click ran the stop step before requesting termination: the media flag is cleared
    // and the seeded readout is emptied.
    QVERIFY(!w.session().MediaActive());
    QVERIFY(w.playback().lblStatus->text().isEmpty());
}

void TestMainWindow::closeAlwaysRunsStop()
{
    AppFixture f;
    TfrmVideoForm& w = f.create();
    QSignalSpy quit(&w, &TfrmVideoForm::terminateRequested);
    QVERIFY(!w.session().MediaActive());
    w.playback().lblStatus->setText(QStringLiteral("0:0:1:0"));
    // close() returns true when the close is accepted. The handler requests termination and runs
    // the stop step even with nothing active, which empties the readout.
    QVERIFY(w.close());
    QCOMPARE(quit.size(), 1);
    QVERIFY(w.playback().lblStatus->text().isEmpty());
}

void TestMainWindow::keyPreviewSeesEachKeyOnce()
{
    AppFixture f;
    TfrmVideoForm& w = f.create();
    w.library().LbVideoList->clear();
    // Enter on an empty list answers once per key, however the key travels up the parents,
    // and also for keys that follow each other before the loop runs again.
    QTest::keyClick(w.library().LbVideoList, Qt::Key_Return);
    QTest::keyClick(w.library().LbVideoList, Qt::Key_Return);
    QTest::keyClick(w.library().LbVideoList, Qt::Key_Enter);
    QCOMPARE(f.messages.texts, QStringList(3, QStringLiteral("录像列表中没有任何录像。")));
}

void TestMainWindow::windowsCarryTheProgramIcon()
{
    // The icon is compiled in at every size a task bar or title bar asks for.
    const QIcon icon = skin::programIcon();
    // Every listed square size must be present in the icon and be returned at exactly that size.
    for (int size : {16, 32, 48, 64, 256}) {
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                 qPrintable(QString::number(size)));
        QCOMPARE(icon.pixmap(size).size(), QSize(size, size));
    }
    // The program gives it to the application (main.cpp); no window puts another in its place.
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(icon);
    AppFixture f;
    TfrmVideoForm& w = f.create();
    // Calling the click handler directly creates the settings window, so frmVideoSet() below is
    // not null.
    w.capture().BtnRECSetClick(); // the settings window, as its button makes it
    TFrmHelp help;
    TFrmVersion about(f.deps);
    // All four windows are compared at 32 px against the program icon's own 32 px image.
    const QImage expected = icon.pixmap(32).toImage();
    const QWidget* windows[] = {&w, w.frmVideoSet(), &help, &about};
    for (const QWidget* window : windows) {
        QVERIFY(window);
        QVERIFY2(!window->windowIcon().isNull(), window->metaObject()->className());
        QVERIFY2(window->windowIcon().pixmap(32).toImage() == expected,
                 window->metaObject()->className());
    }
    f.destroy();
    QApplication::setWindowIcon(before);
}

VIDORRA_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
