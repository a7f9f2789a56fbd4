// Which lines reach the console: the program's own always, the rest only when the logging
// rules turn their category on; and the web engine's flags.
#include "core/platform/ConsoleLog.h"

#include <QLoggingCategory>
#include <QtTest>

// Each test slot takes its rows from the matching _data slot, and QTest runs the named row once
// for each of those rows.
class TestConsoleLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void route_data();
    void route();
    void chromiumFlags_data();
    void chromiumFlags();
};

void TestConsoleLog::route_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("shownAs");
    QTest::addColumn<bool>("shown");
    // Message types go into the table as plain ints and are turned back into QtMsgType in route().
    const int debug = QtDebugMsg, info = QtInfoMsg, warning = QtWarningMsg,
              critical = QtCriticalMsg;
    // A null string passed as rules sets no rules, so rows that use none show only what route()
    // does by itself.
    const QString none;
    const QString gl = QStringLiteral("QXcbIntegration: Cannot create platform OpenGL context");
    QTest::newRow("own warning") << none << warning << QByteArray("vidorra.media") << "x"
                                 << QByteArray("vidorra.media") << true;
    QTest::newRow("own debug, let through by its category")
        << none << debug << QByteArray("vidorra.web.js") << "x" << QByteArray("vidorra.web.js")
        << true;
    QTest::newRow("web engine dump") << none << info << QByteArray("qt.webenginecontext") << "x"
                                     << QByteArray("qt.webenginecontext") << false;
    QTest::newRow("web engine dump asked for")
        << "qt.webenginecontext=true" << info << QByteArray("qt.webenginecontext") << "x"
        << QByteArray("qt.webenginecontext") << true;
    // The OpenGL text arrives under the default category but is expected to be reported as
    // qt.qpa.gl, so the rules for that category decide whether it is shown.
    QTest::newRow("OpenGL text of the default category")
        << none << warning << QByteArray("default") << gl << QByteArray("qt.qpa.gl") << false;
    QTest::newRow("OpenGL text asked for by debug")
        << "qt.qpa.gl.debug=true" << warning << QByteArray("default") << gl
        << QByteArray("qt.qpa.gl") << true;
    // This rule turns on only the warning level, so an info message of the same category stays
    // hidden.
    QTest::newRow("asking for warnings leaves out info")
        << "qt.webenginecontext.warning=true" << info << QByteArray("qt.webenginecontext") << "x"
        << QByteArray("qt.webenginecontext") << false;
    // An empty category column reaches route() as a null pointer (see route()), and the result
    // should still carry the name "default".
    QTest::newRow("other default text")
        << none << warning << QByteArray() << "QStandardPaths: XDG_RUNTIME_DIR not set"
        << QByteArray("default") << false;
    QTest::newRow("other default text asked for")
        << "default.warning=true" << warning << QByteArray() << "QStandardPaths: x"
        << QByteArray("default") << true;
    QTest::newRow("GLib critical") << none << critical << QByteArray("glib.GStreamer") << "x"
                                   << QByteArray("glib.GStreamer") << false;
    QTest::newRow("GLib asked for") << "glib.*=true" << critical << QByteArray("glib.GStreamer")
                                    << "x" << QByteArray("glib.GStreamer") << true;
    QTest::newRow("a fatal message is always shown")
        << none << int(QtFatalMsg) << QByteArray("qt.core") << "x" << QByteArray("qt.core") << true;
}

void TestConsoleLog::route()
{
    QFETCH(QString, rules);
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(QString, text);
    QFETCH(QByteArray, shownAs);
    QFETCH(bool, shown);
    // The rules are cleared before the QCOMPAREs because a failing QCOMPARE returns from the slot,
    // and rules left in place would carry over into the next row.
    QLoggingCategory::setFilterRules(rules);
    const console::Route r =
        console::route(QtMsgType(type), category.isEmpty() ? nullptr : category.constData(), text);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(r.category, shownAs);
    QCOMPARE(r.shown, shown);
}

void TestConsoleLog::chromiumFlags_data()
{
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<QByteArray>("quiet");
    // Expected: --log-level=3 is added after a space unless the flags already set a level or turn
    // on logging. An empty input gives the flag alone.
    QTest::newRow("none") << QByteArray() << QByteArray("--log-level=3");
    QTest::newRow("the user's kept") << QByteArray("--no-sandbox --disable-gpu")
                                     << QByteArray("--no-sandbox --disable-gpu --log-level=3");
    QTest::newRow("the user's level wins")
        << QByteArray("--log-level=0 --no-sandbox") << QByteArray("--log-level=0 --no-sandbox");
    QTest::newRow("logging asked for") << QByteArray("--enable-logging=stderr --v=1")
                                       << QByteArray("--enable-logging=stderr --v=1");
}

void TestConsoleLog::chromiumFlags()
{
    QFETCH(QByteArray, flags);
    QFETCH(QByteArray, quiet);
    QCOMPARE(console::chromiumFlagsQuiet(flags), quiet);
}

// The test runs with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestConsoleLog)
#include "tst_console_log.moc"
