// The Debian package as `cpack` makes it in the build folder: what it installs, its control
// fields, stripped programs, an AppStream description that software centres accept, and lintian
// without a complaint.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Comes from the build as a string literal and names both the desktop entry and the AppStream
// file, in the package and in the source's packaging folder.
const QString kAppId = QStringLiteral(VIDORRA_APP_ID);
// The program's private folder in the package, e.g. "usr/lib/x86_64-linux-gnu/vidorra".
const QString kProgramDir = QStringLiteral("usr/" VIDORRA_INSTALL_DIR);

// code stays -1 when the tool could not start, did not finish within the timeout, or crashed; out
// is then empty, so such a failure shows no tool output in the test's message.
struct Run {
    int code = -1;
    QString out; // standard output and error together
};

// The default timeout is 300000 ms, five minutes, and it also covers the whole package build run
// by cpack in initTestCase.
Run run(const QString& program, const QStringList& args, int timeoutMs = 300000)
{
    QProcess p;
    // With the channels merged, readAll collects error output too, so a failing tool's diagnostics
    // end up in the QVERIFY2 messages.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs))
        return r;
    // A crash yields -1 rather than whatever exit code QProcess reports, so every caller's
    // comparison with 0 fails.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAll());
    return r;
}

// findExecutable searches PATH and returns an empty string when the tool is absent.
bool have(const char* tool)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}
} // namespace

// initTestCase builds one package and fills m_deb, m_modes and m_tree, and every later test only
// reads them; a QSKIP there skips the whole test case.
class TestPackaging : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void metainfoIsValid();
    void installsItsFiles_data();
    void installsItsFiles();
    void controlFields();
    void programsAreStripped_data();
    void programsAreStripped();
    void installedTreeIsValid();
    void lintianFindsNothing();

private:
    // Holds the package and its unpacked tree, and is removed with the test object.
    QTemporaryDir m_dir;
    QString m_deb;
    QString m_tree;                  // the package's files, unpacked
    QHash<QString, QString> m_modes; // path in the package -> its mode, as dpkg-deb lists it
};

void TestPackaging::initTestCase()
{
    // Skipping in initTestCase skips every test function, because none of them has a package to
    // look at.
    for (const char* tool : {"cpack", "dpkg-deb"})
        if (!have(tool))
            QSKIP(qPrintable(QStringLiteral("%1 is missing: no package to check")
                                 .arg(QString::fromLatin1(tool))));
    // The package of the build folder this test belongs to, made as a user makes it.
    const Run cpack =
        run(QStringLiteral("cpack"),
            {QStringLiteral("--config"), QStringLiteral(VIDORRA_BINARY_DIR "/CPackConfig.cmake"),
             QStringLiteral("-B"), m_dir.path()});
    QVERIFY2(cpack.code == 0, qPrintable(cpack.out));
    const QStringList debs = QDir(m_dir.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Exactly one .deb must come out, since every later test reads m_deb.
    QCOMPARE(debs.size(), 1);
    m_deb = m_dir.filePath(debs.first());

    const Run list = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_deb});
    QCOMPARE(list.code, 0);
    // "-rw-r--r-- root/root  296 2026-12-16 07:34 ./usr/share/doc/vidorra/copyright"
    const QRegularExpression entry(QStringLiteral("^(\\S+) \\S+\\s+\\d+ \\S+ \\S+ \\./(\\S+)"),
                                   QRegularExpression::MultilineOption);
    for (auto it = entry.globalMatch(list.out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        m_modes.insert(m.captured(2), m.captured(1));
    }
    m_tree = m_dir.filePath(QStringLiteral("tree"));
    // Extracts without installing, so the checks below read the files as the package would place
    // them.
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), m_deb, m_tree}).code, 0);
}

// Checks the source copy of the file; installedTreeIsValid checks the copy that is installed.
void TestPackaging::metainfoIsValid()
{
    // This skips only this test, and the other checks still run.
    if (!have("appstreamcli"))
        QSKIP("appstreamcli is missing (package appstream; scripts/install-deps.sh installs it)");
    const Run r =
        run(QStringLiteral("appstreamcli"),
            {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
             QStringLiteral(VIDORRA_SOURCE_DIR "/packaging/") + kAppId +
                 QStringLiteral(".metainfo.xml")});
    QVERIFY2(r.code == 0, qPrintable(r.out));
}

// Each path is a key as m_modes stores it and each mode is the permission column as dpkg-deb
// prints it.
void TestPackaging::installsItsFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mode");
    QTest::newRow("program") << kProgramDir + QStringLiteral("/vidorra") << "-rwxr-xr-x";
    QTest::newRow("browser library")
        << kProgramDir + QStringLiteral("/libvidorra_web.so") << "-rw-r--r--";
    // A symlink always lists as lrwxrwxrwx, whatever its target's mode.
    QTest::newRow("command") << "usr/bin/vidorra"
                             << "lrwxrwxrwx";
    QTest::newRow("desktop entry")
        << QStringLiteral("usr/share/applications/%1.desktop").arg(kAppId) << "-rw-r--r--";
    QTest::newRow("AppStream") << QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(kAppId)
                               << "-rw-r--r--";
    QTest::newRow("scalable icon") << "usr/share/icons/hicolor/scalable/apps/vidorra.svg"
                                   << "-rw-r--r--";
    QTest::newRow("icon 48") << "usr/share/icons/hicolor/48x48/apps/vidorra.png"
                             << "-rw-r--r--";
    QTest::newRow("manual page") << "usr/share/man/man1/vidorra.1.gz"
                                 << "-rw-r--r--";
    QTest::newRow("copyright") << "usr/share/doc/vidorra/copyright"
                               << "-rw-r--r--";
    QTest::newRow("changelog") << "usr/share/doc/vidorra/changelog.gz"
                               << "-rw-r--r--";
    // The trailing slash matches the way dpkg-deb lists folders.
    QTest::newRow("folder") << "usr/share/doc/vidorra/"
                            << "drwxr-xr-x";
}

void TestPackaging::installsItsFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, mode);
    // On failure the message lists every path in the package, one per line.
    QVERIFY2(m_modes.contains(path),
             qPrintable(QStringList(m_modes.keys()).join(QLatin1Char('\n'))));
    QCOMPARE(m_modes.value(path), mode);
    // The command runs the program.
    if (path == QLatin1String("usr/bin/vidorra"))
        QVERIFY(QFileInfo(m_tree + QStringLiteral("/usr/bin/vidorra")).isExecutable());
}

void TestPackaging::controlFields()
{
    // Runs dpkg-deb once per call and trims the final newline. Maintainer is read a second time
    // only for the failure message.
    auto field = [this](const char* name) {
        return run(QStringLiteral("dpkg-deb"),
                   {QStringLiteral("--field"), m_deb, QString::fromLatin1(name)})
            .out.trimmed();
    };
    // The field must read as a name that starts with a word character and has no '<', then a
    // space, then an address in angle brackets that contains '@'.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\w[^<]*\\S <[^@>]+@[^>]+>$"))
                 .match(field("Maintainer"))
                 .hasMatch(),
             qPrintable(field("Maintainer")));
    // A summary, then an extended description of more than one line.
    const QStringList description = field("Description").split(QLatin1Char('\n'));
    // The first line is the summary, so more than three lines means at least three lines of
    // extended description.
    QVERIFY2(description.size() > 3, qPrintable(description.join(QLatin1Char('\n'))));
    // The limit counts each continuation line's leading space.
    for (const QString& line : description)
        QVERIFY2(line.size() <= 80, qPrintable(line));
    // What the program needs at run time that no library link shows: the plug-ins of its
    // graphs, a sound source, the fonts of its windows, the opener of files and folders, Qt's
    // Chinese translations; and the web engine's helper process.
    const QString depends = field("Depends");
    // This is a substring test, so version constraints or alternatives around a name still pass.
    for (const char* package :
         {"gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good", "gstreamer1.0-libav",
          "gstreamer1.0-pulseaudio", "fonts-noto-cjk", "xdg-utils", "qt6-translations-l10n",
          "libqt6webenginecore6-bin", "libqt6widgets6"})
        QVERIFY2(depends.contains(QString::fromLatin1(package)), qPrintable(depends));
}

void TestPackaging::programsAreStripped_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("program") << "vidorra";
    QTest::newRow("browser library") << "libvidorra_web.so";
}

void TestPackaging::programsAreStripped()
{
    QFETCH(QString, name);
    if (!have("readelf"))
        QSKIP("readelf is missing (package binutils)");
    // Both files lie in the program's private folder of the extracted tree.
    const QString file = m_tree + QLatin1Char('/') + kProgramDir + QLatin1Char('/') + name;
    QVERIFY(QFileInfo::exists(file));
    const Run sections =
        run(QStringLiteral("readelf"), {QStringLiteral("-S"), QStringLiteral("-W"), file});
    QCOMPARE(sections.code, 0);
    // -W keeps long section names from being cut off. The absence of debug sections and of .symtab
    // shows the file was stripped; .dynsym stays, and it is not checked.
    QVERIFY2(!sections.out.contains(QLatin1String(".debug_")), qPrintable(sections.out));
    QVERIFY2(!sections.out.contains(QLatin1String(".symtab")), qPrintable(sections.out));
}

void TestPackaging::installedTreeIsValid()
{
    if (!have("appstreamcli"))
        QSKIP("appstreamcli is missing (package appstream; scripts/install-deps.sh installs it)");
    // As a software centre reads it: the AppStream file with the desktop entry it launches and
    // the icon that entry names.
    const Run r = run(QStringLiteral("appstreamcli"),
                      {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), m_tree});
    QVERIFY2(r.code == 0, qPrintable(r.out));
}

void TestPackaging::lintianFindsNothing()
{
    if (!have("lintian"))
        QSKIP("lintian is missing (scripts/install-deps.sh installs it)");
    // lintian refuses to run as root without --allow-root.
    const Run r = run(QStringLiteral("lintian"), {QStringLiteral("--allow-root"), m_deb});
    // Matches error and warning tags at a line start; lines of other tag levels do not count.
    const QRegularExpression complaint(QStringLiteral("^[EW]: "),
                                       QRegularExpression::MultilineOption);
    QVERIFY2(r.code == 0 && !complaint.match(r.out).hasMatch(), qPrintable(r.out));
}

// Runs under QCoreApplication, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestPackaging)
#include "tst_packaging.moc"
