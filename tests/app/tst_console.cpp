// The console of the real program in a normal run: on an X server, with the demo devices, its
// web panel showing pages that write to their console and reload, and the settings window
// opened. Nothing is printed but the program's own lines, each "category: text"; the logging
// rules bring the rest back. The windows carry the program's icon. A normal user's run has the
// web engine's sandbox on, and its sandboxed helpers write to the standard error themselves.
#include "tests/support/XServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <csignal>

#include <unistd.h>

namespace
{
// The maker's site on 127.0.0.1, reached as the browser's proxy: the program keeps its own
// site address, and the browser asks this server for whole addresses. "/gone" is answered by
// closing the connection, as a site that went away.
class SiteProxy : public QTcpServer
{
public:
    QHash<QString, QByteArray> pages;
    QStringList requests;

    SiteProxy()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
    }
    QByteArray flag() const
    {
        return QByteArrayLiteral("--proxy-server=http://127.0.0.1:") +
               QByteArray::number(serverPort());
    }

private:
    void answer(QTcpSocket* s)
    {
        // Requests here are a few hundred bytes and come in one piece.
        const QString target = QString::fromLatin1(s->readAll().split(' ').value(1));
        const QString path = target.startsWith(QLatin1String("http"))
                                 ? QUrl(target).path(QUrl::FullyEncoded)
                                 : target;
        requests.append(path);
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        if (path == QLatin1String("/gone")) {
            s->abort();
            s->deleteLater();
            return;
        }
        const bool found = pages.contains(path);
        const QByteArray body = found ? pages.value(path) : QByteArray("<html>missing</html>");
        s->write(QByteArray(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                 "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }
};

// The first page writes to the console at every level and reloads itself once; the reloaded
// page says so, tells the server, and goes to a site that is gone, whose error page writes to
// the console too.
const char kFirstPage[] = R"(<html><head><title>vidorra</title></head><body>first<script>
console.log('vidorra-test: the page logs');
console.warn('vidorra-test: the page warns');
if (!sessionStorage.getItem('reloaded')) {
  sessionStorage.setItem('reloaded', '1');
  location.reload();
} else {
  console.error('vidorra-test: reloaded');
  fetch('/p/reloaded').finally(function () { location.href = '/gone'; });
}
</script></body></html>)";

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(15000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The id of the top-level window titled `title`, or nothing.
QString windowTitled(const QString& display, const QString& title)
{
    qputenv("DISPLAY", display.toLatin1());
    const QString tree =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"") +
                                      QRegularExpression::escape(title) + QStringLiteral("\":"),
                                  QRegularExpression::MultilineOption);
    return line.match(tree).captured(1);
}

QString iconOf(const QString& display, const QString& window)
{
    qputenv("DISPLAY", display.toLatin1());
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("-notype"),
                                         QStringLiteral("_NET_WM_ICON")});
}
} // namespace

class TestConsole : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void normalRunPrintsOnlyTheProgramsLines_data();
    void normalRunPrintsOnlyTheProgramsLines();
    void rulesBringTheRestBack();

private:
    // Runs the program through the page's reloads and the settings window, then closes it,
    // and keeps what it printed in `out`. `until`: a text to wait for before closing, if any.
    // `asUser`: the user id to run it as (a normal user's, when the tests run as root), or -1.
    void runProgram(const QString& rules, const QByteArray& until, QByteArray& out,
                    int asUser = -1);

    QTemporaryDir m_dir;
    QString m_exe;
};

void TestConsole::initTestCase()
{
    for (const char* tool : {"Xvfb", "xwininfo", "xprop", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is missing (scripts/install-deps.sh installs it)")
                                 .arg(QString::fromLatin1(tool))));
    // The program runs from a folder of its own, with its browser library beside it.
    m_exe = m_dir.path() + QStringLiteral("/vidorra");
    const QString built = qEnvironmentVariable("VIDORRA_EXE");
    QVERIFY(QFile::copy(built, m_exe));
    QVERIFY(QFile::copy(QFileInfo(built).path() + QStringLiteral("/libvidorra_web.so"),
                        m_dir.path() + QStringLiteral("/libvidorra_web.so")));
}

void TestConsole::runProgram(const QString& rules, const QByteArray& until, QByteArray& out,
                             int asUser)
{
    XServer x;
    // Another user's program reaches this server too.
    QVERIFY(x.start(QStringLiteral("1280x1024x24"),
                    asUser >= 0 ? QStringList{QStringLiteral("-ac")} : QStringList{}));
    SiteProxy site;
    site.pages.insert(QStringLiteral("/vidorra/first.html"), kFirstPage);
    // The panel's own reloads, now and then, get a quiet page.
    site.pages.insert(QStringLiteral("/vidorra/"), "<html><body>product</body></html>");
    site.pages.insert(QStringLiteral("/p/reloaded"), "ok");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* unset : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QT_MESSAGE_PATTERN",
                              "QT_LOGGING_RULES", "GST_DEBUG"})
        env.remove(QString::fromLatin1(unset));
    if (!rules.isEmpty())
        env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    env.insert(QStringLiteral("DISPLAY"), x.display);
    env.insert(QStringLiteral("VIDORRA_DEMO_DEVICES"), QStringLiteral("camera,microphone"));
    // The flags the user gives are kept; the program adds its own to them.
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QString::fromLatin1(site.flag()));
    QTemporaryDir home;
    QProcess p; // goes, killed if need be, when a check fails
    p.setProgram(m_exe);
    if (asUser >= 0) {
        // The user's own home and runtime folder; the program's folder is readable, not
        // writable, as an installed copy's is.
        QVERIFY(::chown(home.path().toLocal8Bit().constData(), uid_t(asUser), gid_t(asUser)) == 0);
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadOther |
                                                        QFile::ExeOther));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        for (const char* unset : {"XDG_CONFIG_HOME", "QTWEBENGINE_DISABLE_SANDBOX"})
            env.remove(QString::fromLatin1(unset));
        p.setProgram(QStringLiteral("setpriv"));
        p.setArguments({QStringLiteral("--reuid=%1").arg(asUser),
                        QStringLiteral("--regid=%1").arg(asUser), QStringLiteral("--clear-groups"),
                        m_exe});
    }
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    QVERIFY(p.waitForStarted());

    // The page was loaded, reloaded, and left for a site that is gone.
    QTRY_VERIFY_WITH_TIMEOUT((out += p.readAll(), site.requests.contains(QStringLiteral("/gone"))),
                             90000);
    QCOMPARE(site.requests.count(QStringLiteral("/vidorra/first.html")), 2);

    // The main window carries the program's icon, so task bars show it.
    QString main;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(main = windowTitled(x.display, QStringLiteral("Zorvex摄像头录像助手1.0"))).isEmpty(),
        30000);
    const QString mainIcon = iconOf(x.display, main);
    QVERIFY2(mainIcon.contains(QLatin1String("Icon (32 x 32)")), qPrintable(mainIcon.left(300)));

    // The settings window, opened by its button in the button column (the window stands at
    // a fixed place), carries it too.
    qputenv("DISPLAY", x.display.toLatin1());
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), main, QStringLiteral("76"),
         QStringLiteral("324"), QStringLiteral("click"), QStringLiteral("1")});
    QString settings;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(out += p.readAll(), settings = windowTitled(x.display, QStringLiteral("设置"))).isEmpty(),
        30000);
    const QString settingsIcon = iconOf(x.display, settings);
    QVERIFY2(settingsIcon.contains(QLatin1String("Icon (32 x 32)")),
             qPrintable(settingsIcon.left(300)));

    if (!until.isEmpty())
        QTRY_VERIFY2_WITH_TIMEOUT((out += p.readAll()).contains(until), out.constData(), 60000);
    ::kill(p.processId(), SIGTERM);
    QVERIFY(p.waitForFinished(30000));
    out += p.readAll();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

void TestConsole::normalRunPrintsOnlyTheProgramsLines_data()
{
    QTest::addColumn<bool>("normalUser");
    QTest::newRow("this user") << false;
    QTest::newRow("a normal user") << true;
}

void TestConsole::normalRunPrintsOnlyTheProgramsLines()
{
    QFETCH(bool, normalUser);
    int asUser = -1;
    if (normalUser) {
        if (::geteuid() != 0)
            QSKIP("the tests run as a normal user: the first row is that run");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv is missing (package util-linux)");
        asUser = 65534; // nobody
    }
    QByteArray out;
    runProgram(QString(), QByteArray(), out, asUser);
    if (QTest::currentTestFailed())
        return;
    // The program's own warnings may be there (a machine without a sound server, say); any
    // other line is one too many.
    const QRegularExpression own(QStringLiteral("^vidorra(\\.[a-z]+)+: \\S"));
    const QString text = QString::fromUtf8(out);
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QVERIFY2(own.match(line).hasMatch(),
                 qPrintable(QStringLiteral("a line not of the program's own:\n") + text));
}

void TestConsole::rulesBringTheRestBack()
{
    // The page's console and the web engine's own report, asked for by their categories.
    QByteArray out;
    runProgram(QStringLiteral("vidorra.web.js.debug=true;qt.webenginecontext=true"),
               QByteArrayLiteral("crbug"), out);
    if (QTest::currentTestFailed())
        return;
    const QString text = QString::fromUtf8(out);
    auto lines = [&](const QString& pattern) {
        return text.count(QRegularExpression(pattern, QRegularExpression::MultilineOption));
    };
    // The first page's lines come before and after the reload, the reloaded page's once.
    QCOMPARE(lines(QStringLiteral("^vidorra\\.web\\.js: info .*vidorra-test: the page logs$")), 2);
    QCOMPARE(lines(QStringLiteral("^vidorra\\.web\\.js: warning .*vidorra-test: the page warns$")),
             2);
    QCOMPARE(lines(QStringLiteral("^vidorra\\.web\\.js: error .*vidorra-test: reloaded$")), 1);
    // The error page of the site that went away writes to the console as well.
    QVERIFY2(lines(QStringLiteral("^vidorra\\.web\\.js: .*crbug")) >= 1, qPrintable(text));
    QVERIFY2(lines(QStringLiteral("^qt\\.webenginecontext: \\S")) > 1, qPrintable(text));
    // Every line still says where it came from, the web engine's dump of many lines included.
    const QRegularExpression categorised(QStringLiteral("^[A-Za-z0-9_.-]+: "));
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QVERIFY2(categorised.match(line).hasMatch(), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
