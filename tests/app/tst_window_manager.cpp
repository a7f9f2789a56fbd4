// The windows on a real X server, with a reparenting window manager (openbox, no taskbar) and
// without any (VIDORRA_TEST_DESKTOP: "openbox" or "bare"; ctest runs both): the main window's
// outer frame at its fixed place and size, and the settings window coming into view, restored
// and active, at each of several presses of its button by mouse and by keyboard. Input goes
// through the X server (xdotool) as a user's does; what the server and the manager make of
// the windows is read back from them (xwininfo, xprop).
#include "tests/support/AppFixture.h"
#include "tests/support/XServer.h"

#include "app/Application.h"
#include "core/media/MediaInit.h"
#include "ui/widgets/KeyPreview.h"

#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

#include <optional>

namespace
{
QString g_display;
bool g_managed = false; // a window manager frames the windows

// What `program` prints; nothing when it fails.
std::optional<QString> run(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), g_display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // The program's windows keep answering meanwhile: the server may wait for them.
    const bool ended = p.waitForStarted(10000) &&
                       QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 10000);
    if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << args.join(QLatin1Char(' '))
                             << "failed:" << p.readAllStandardError() << p.errorString();
        return std::nullopt;
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QString output(const QString& program, const QStringList& args)
{
    return run(program, args).value_or(QString());
}

bool xdotool(const QStringList& args)
{
    return run(QStringLiteral("xdotool"), args).has_value();
}

// A click of the left button in the middle of `w`, through the X server.
bool click(QWidget* w)
{
    const QPoint at = w->mapToGlobal(w->rect().center());
    return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

bool key(const char* name)
{
    return xdotool({QStringLiteral("key"), QString::fromLatin1(name)});
}

QString hexId(const QWidget* w)
{
    return QStringLiteral("0x%1").arg(quintptr(w->winId()), 0, 16);
}

// ICCCM's state of the window as the X server holds it: Normal, Iconic or Withdrawn.
QString wmState(const QWidget* w)
{
    static const QRegularExpression state(QStringLiteral("window state: (\\w+)"));
    return state
        .match(output(QStringLiteral("xprop"),
                      {QStringLiteral("-id"), hexId(w), QStringLiteral("WM_STATE")}))
        .captured(1);
}

// Whether the X server shows the window (mapped, and its parents too).
bool viewable(const QWidget* w)
{
    return output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hexId(w)})
        .contains(QStringLiteral("Map State: IsViewable"));
}

// The outer frame of the window as the X server shows it: the window's own place on the
// screen widened by the frame the manager says it put around it (_NET_FRAME_EXTENTS).
QRect outerFrame(const QWidget* w)
{
    const QString info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hexId(w)});
    const auto number = [&info](const char* label) {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    QRect client(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
    static const QRegularExpression extents(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
    const QRegularExpressionMatch m =
        extents.match(output(QStringLiteral("xprop"), {QStringLiteral("-id"), hexId(w),
                                                       QStringLiteral("_NET_FRAME_EXTENTS")}));
    if (m.hasMatch())
        client.adjust(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(),
                      m.captured(4).toInt());
    return client;
}

// The manager is ready once it frames a window: one mapped while it still starts can be
// passed over for good, so probe windows are shown until one is framed.
bool managerFramesWindows()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        QWidget probe;
        probe.setGeometry(0, 0, 50, 50);
        probe.show();
        if (QTest::qWaitForWindowExposed(&probe, 3000) &&
            QTest::qWaitFor([&probe] { return probe.frameGeometry() != probe.geometry(); }, 3000))
            return true;
    }
    return false;
}
} // namespace

class TestWindowManager : public QObject
{
    Q_OBJECT

    AppFixture f;
    TfrmVideoForm* w = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        w = &f.create();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }

    void cleanupTestCase() { f.destroy(); }

    // The fixed place and size are the outer frame's, whoever draws the frame; the window's
    // content fills what is left of it.
    void mainWindowFrameAtItsPlace()
    {
        const QRect fixed(20, 20, 968, 600);
        QTRY_COMPARE_WITH_TIMEOUT(outerFrame(w), fixed, 10000);
        QCOMPARE(w->frameGeometry(), fixed);
        if (g_managed)
            QVERIFY(w->frameGeometry() != w->geometry());
        QWidget* content = w->centralWidget();
        QCOMPARE(content->size(), w->size());
        // The skin's bottom strip closes the content at the client's lower edge, the right
        // strip at its right edge: nothing is cut off or left over.
        QWidget* bottom = w->findChild<QWidget*>(QStringLiteral("PnlBottom"));
        QCOMPARE(bottom->mapTo(w, QPoint(0, bottom->height())).y(), w->height());
        QWidget* right = w->findChild<QWidget*>(QStringLiteral("ImgRight"));
        QCOMPARE(right->mapTo(w, QPoint(right->width(), 0)).x(), w->width());
        QWidget* exit = w->findChild<QWidget*>(QStringLiteral("BtnExit"));
        QVERIFY(exit->mapTo(w, exit->rect().bottomLeft()).y() < bottom->mapTo(w, QPoint()).y());
    }

    // Three presses of 录像参数设置: the first by mouse shows the window centred on the main
    // window; closed and pressed again it comes back where the user left it; minimised and
    // pressed by keyboard it comes back restored. Each time it is in front and active.
    void settingsWindowComesEachTime()
    {
        SkinButton* button = w->capture().BtnRECSet;
        TfrmVideoSet* set = w->frmVideoSet();
        QVERIFY(!set->isVisible());
        const auto cameInto = [&](const char* press) {
            const QString why = QString::fromLatin1(press);
            QTRY_VERIFY2_WITH_TIMEOUT(set->isVisible() && set->isActiveWindow(),
                                      qPrintable(why + ": not active"), 10000);
            QVERIFY2(!set->isMinimized(), qPrintable(why));
            QTRY_VERIFY2_WITH_TIMEOUT(viewable(set), qPrintable(why + ": not on the screen"),
                                      10000);
            // Only a manager keeps the state of its windows.
            if (g_managed)
                QTRY_COMPARE_WITH_TIMEOUT(wmState(set), QStringLiteral("Normal"), 10000);
            QVERIFY2(set->screen()->availableGeometry().contains(set->frameGeometry()),
                     qPrintable(why));
        };

        QVERIFY(click(button));
        cameInto("first press");
        QTRY_VERIFY_WITH_TIMEOUT(
            (outerFrame(set).center() - w->frameGeometry().center()).manhattanLength() <= 2, 10000);

        // The user puts it elsewhere and closes it with Esc.
        set->move(set->frameGeometry().topLeft() + QPoint(60, 40));
        QTRY_VERIFY_WITH_TIMEOUT(outerFrame(set).topLeft() == set->frameGeometry().topLeft(),
                                 10000);
        const QPoint left = outerFrame(set).topLeft();
        QVERIFY(key("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(!set->isVisible(), 10000);

        QVERIFY(click(button));
        cameInto("second press");
        QTRY_COMPARE_WITH_TIMEOUT(outerFrame(set).topLeft(), left, 10000);

        // Minimised (by the manager, where there is one), then pressed by keyboard from the
        // main window.
        if (g_managed)
            QVERIFY(xdotool({QStringLiteral("windowminimize"), hexId(set)}));
        else
            set->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(set->isMinimized(), 10000);
        QVERIFY(click(w->library().LblHint));
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), 10000);
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(key("Return"));
        cameInto("third press");
        QTRY_COMPARE_WITH_TIMEOUT(outerFrame(set).topLeft(), left, 10000);
        set->close();
    }
};

int main(int argc, char** argv)
{
    initMediaFramework(&argc, &argv);
    const QString desktop = qEnvironmentVariable("VIDORRA_TEST_DESKTOP", QStringLiteral("openbox"));
    XServer x;
    WindowManager manager;
    if (!x.start(QStringLiteral("1280x1024x24"))) {
        qWarning("no Xvfb here");
        return 0;
    }
    g_display = x.display;
    qputenv("DISPLAY", x.display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    if (desktop == QLatin1String("openbox")) {
        if (!manager.start(x.display)) {
            qCritical("openbox: %s", qPrintable(manager.failure));
            return 1;
        }
    }
    // The display as the program sets it up: the web panel's browser drawn in software.
    prepareDisplayEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PreviewingApplication app(argc, argv);
    if (desktop == QLatin1String("openbox")) {
        g_managed = managerFramesWindows();
        if (!g_managed) {
            qCritical("openbox frames no window");
            return 1;
        }
    }
    WebInfoPanel::setBrowserFolder(QStringLiteral(VIDORRA_BINARY_DIR "/bin"));
    qInfo("desktop: %s on %s", qPrintable(desktop), qPrintable(g_display));
    TestWindowManager tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_window_manager.moc"
