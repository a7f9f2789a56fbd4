// The help and about windows as opened from the main window's buttons.
#include "app/TfrmVideoForm.h"
#include "core/media/MediaInit.h"
#include "ui/panels/TFrmHelp.h"
#include "ui/panels/TFrmVersion.h"
#include "ui/panels/WebInfoPanel.h"
#include "core/platform/Messages.h"
#include "core/platform/Shell.h"
#include "ui/widgets/KeyPreview.h"
#include "ui/widgets/LinkLabel.h"
#include "ui/widgets/Skin.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace
{
// Counts the open top-level widgets of type T, which shows that a second button press reused a
// window instead of making another. T must be a QObject class with Q_OBJECT for qobject_cast to
// work.
template <typename T> int topLevelCount()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(w))
            ++n;
    return n;
}
} // namespace

// All the tests share the one main window made in initTestCase, and they depend on their order:
// each layout test reads the window that the test before it opened and closed, and the last test
// deletes both windows.
class TestHelpAbout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void helpButtonTwiceLeavesOneWindow();
    void helpWindowLayout();
    void aboutClosedAndReopenedKeepsItsPlace();
    void aboutWindowLayout();
    void linkOpensSiteAndWindowStays();
    void windowsMadeAtStartUpAreTheOnesShown();

private:
    QTemporaryDir m_dir;
    RecordedMessages m_messages;
    // Records the addresses the program asks to open, read back through opened.
    RecordedShell m_shell;
    AppDeps m_deps;
    std::unique_ptr<TfrmVideoForm> m_window;
};

void TestHelpAbout::initTestCase()
{
    m_deps.exeFolder = m_dir.path();
    m_deps.exeBaseName = QStringLiteral("vidorra");
    m_deps.siteAddress = QStringLiteral("http://127.0.0.1:9");
    m_deps.siteHost = QStringLiteral("127.0.0.1");
    m_deps.messages = &m_messages;
    m_deps.shell = &m_shell;
    // A fixed draw of 0 keeps the result the same on every run.
    m_deps.random100 = [] { return 0; };
    m_window = std::make_unique<TfrmVideoForm>(m_deps);
    // Both timers are stopped so that their ticks cannot act while the tests run.
    m_window->timerFirstRun()->stop();
    m_window->webPanel().TimerRunAVERT->stop();
    m_window->FormCreate();
}

void TestHelpAbout::cleanupTestCase()
{
    // The windows are destroyed before the main window that opened them.
    if (m_window)
        m_window->destroyWindows();
    m_window.reset();
}

void TestHelpAbout::helpButtonTwiceLeavesOneWindow()
{
    QVERIFY(!helpWindow());
    m_window->findChild<SkinButton*>(QStringLiteral("BtnHelpDoc"))->click();
    TFrmHelp* help = helpWindow();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QVERIFY(help->windowState() & Qt::WindowMaximized);
    m_window->findChild<SkinButton*>(QStringLiteral("BtnHelpDoc"))->click();
    QCOMPARE(helpWindow(), help);
    QCOMPARE(topLevelCount<TFrmHelp>(), 1);

    // The close button only hides the window: the next press brings back the same object, visible
    // again.
    help->SpeedButton1->click();
    QVERIFY(!help->isVisible());
    m_window->findChild<SkinButton*>(QStringLiteral("BtnHelpDoc"))->click();
    QCOMPARE(helpWindow(), help);
    QVERIFY(help->isVisible());
    QCOMPARE(topLevelCount<TFrmHelp>(), 1);
    // Closing keeps the window in existence for helpWindowLayout.
    help->close();
}

void TestHelpAbout::helpWindowLayout()
{
    TFrmHelp* help = helpWindow();
    QVERIFY(help);
    QCOMPARE(help->windowTitle(), QStringLiteral("Zorvex摄像头录像助手-帮助文档"));
    QCOMPARE(help->palette().color(QPalette::Window), QColor(245, 250, 254));
    QCOMPARE(help->Image1->size(), QSize(968, 600));
    QCOMPARE(help->Image1->pixmap().size(), QSize(968, 600));
    QCOMPARE(help->ScrollBox1->frameShape(), QFrame::NoFrame);
    QCOMPARE(help->Panel1->height(), 41);
    QCOMPARE(help->SpeedButton1->geometry(), QRect(612, 2, 57, 26));
    QCOMPARE(help->SpeedButton1->face(), QStringLiteral("关闭"));
}

void TestHelpAbout::aboutClosedAndReopenedKeepsItsPlace()
{
    QVERIFY(!aboutWindow());
    m_window->findChild<SkinButton*>(QStringLiteral("BtnAboutUS"))->click();
    TFrmVersion* about = aboutWindow();
    QVERIFY(about);
    QVERIFY(about->isVisible());
    QCOMPARE(about->pos(), QPoint(256, 197));

    // The new place must survive hiding by the close button and the next opening.
    about->move(300, 250);
    about->SpeedButton1->click();
    QVERIFY(!about->isVisible());
    m_window->findChild<SkinButton*>(QStringLiteral("BtnAboutUS"))->click();
    QCOMPARE(aboutWindow(), about);
    QVERIFY(about->isVisible());
    QCOMPARE(about->pos(), QPoint(300, 250));
    QCOMPARE(topLevelCount<TFrmVersion>(), 1);
}

void TestHelpAbout::aboutWindowLayout()
{
    TFrmVersion* about = aboutWindow();
    QVERIFY(about);
    QCOMPARE(about->windowTitle(), QStringLiteral("关于..."));
    QCOMPARE(about->size(), QSize(388, 281));
    QCOMPARE(about->palette().color(QPalette::Window), QColor(245, 250, 254));
    QCOMPARE(about->font().pixelSize(), 21);
    QCOMPARE(about->Image1->pixmap().size(), QSize(358, 218));
    // The link lies over the address, which the picture underlines; it shows no text of its
    // own (no line of underscores running past the address).
    QVERIFY(about->Label1->text().isEmpty());
    QCOMPARE(about->Label1->geometry(), QRect(130, 124, 210, 21));
    QCOMPARE(about->Label1->font().pixelSize(), 21);
    QVERIFY(about->Label5->text().isEmpty());
    QCOMPARE(about->SpeedButton1->geometry(), QRect(252, 205, 57, 26));
    QCOMPARE(about->SpeedButton1->face(), QStringLiteral("关闭"));
}

void TestHelpAbout::linkOpensSiteAndWindowStays()
{
    TFrmVersion* about = aboutWindow();
    QVERIFY(about && about->isVisible());
    m_shell.opened.clear();
    QTest::mouseClick(about->Label1, Qt::LeftButton);
    QCOMPARE(m_shell.opened, QStringList{m_deps.siteAddress});
    QVERIFY(about->isVisible());
    // A press that ends outside the label is no click.
    QTest::mousePress(about->Label1, Qt::LeftButton);
    // The release lands at (-20, -20), outside the label.
    QTest::mouseRelease(about->Label1, Qt::LeftButton, {}, QPoint(-20, -20));
    QCOMPARE(m_shell.opened.size(), 1);
    // The window stays in existence for the next test, which deletes it.
    about->close();
}

void TestHelpAbout::windowsMadeAtStartUpAreTheOnesShown()
{
    // As the program does: the windows exist before their buttons are first pressed.
    delete aboutWindow();
    delete helpWindow();
    QVERIFY(!aboutWindow() && !helpWindow());
    auto about = std::make_unique<TFrmVersion>(m_deps);
    auto help = std::make_unique<TFrmHelp>();
    QVERIFY(!about->isVisible() && !help->isVisible());
    m_window->findChild<SkinButton*>(QStringLiteral("BtnAboutUS"))->click();
    m_window->findChild<SkinButton*>(QStringLiteral("BtnHelpDoc"))->click();
    QCOMPARE(aboutWindow(), about.get());
    QCOMPARE(helpWindow(), help.get());
    QVERIFY(about->isVisible() && help->isVisible());
    QCOMPARE(topLevelCount<TFrmVersion>(), 1);
    QCOMPARE(topLevelCount<TFrmHelp>(), 1);
    help.reset();
    about.reset();
    QVERIFY(!aboutWindow() && !helpWindow());
}

int main(int argc, char** argv)
{
    // Gets argc and argv by pointer before the application is built.
    initMediaFramework(&argc, &argv);
    // Must be set before the application object exists, as Qt WebEngine requires.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PreviewingApplication app(argc, argv);
    WebInfoPanel::setBrowserFolder(QStringLiteral(VIDORRA_BINARY_DIR "/bin"));
    TestHelpAbout tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_help_about.moc"
