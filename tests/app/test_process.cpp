// The real executable: a termination signal closes it as the close box does.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestProcess : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void sigtermWritesSettings_data();
    void sigtermWritesSettings();
};

void TestProcess::sigtermWritesSettings_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestProcess::sigtermWritesSettings()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    // The executable keeps its settings beside itself, so it runs from a folder of its own.
    const QString exe = dir.path() + QStringLiteral("/vidorra");
    QVERIFY(QFile::copy(qEnvironmentVariable("VIDORRA_EXE"), exe));
    QProcess p;
    p.setProgram(exe);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start();
    QVERIFY(p.waitForStarted());
    // The first list scan creates the recording folder: the window is up by then.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(dir.path() + QStringLiteral("/REC")).exists(), 30000);
    ::kill(p.processId(), signal);
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QFile ini(dir.path() + QStringLiteral("/defualt.ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    QVERIFY2(text.contains(QStringLiteral("RECPath=") + dir.path() + QStringLiteral("/REC")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("autoSaveToPath=1")));
}

QTEST_GUILESS_MAIN(TestProcess)
#include "test_process.moc"
