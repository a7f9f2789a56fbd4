// Settings kept in defualt.ini: first run, the switch values, what is stored at the end.
#include "tests/support/AppFixture.h"
#include "tests/support/TestMain.h"

#include "core/platform/IniFile.h"
#include "ui/widgets/Skin.h"

#include <QFile>
#include <QLineEdit>

#include <unistd.h>

namespace
{
// Returns an empty array when the file cannot be opened, so a settings file that was never written
// reads the same as an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// A failed open is recorded as a test failure, but QVERIFY only returns from this helper, so the
// calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstRunDefaults();
    void switchValues_data();
    void switchValues();
    void typedFolderStoredAsShown();
    void windowsFileKeepsEveryOtherLine();
    void readOnlyFolderEndsNormally();
    void installedCopyUsesUserFolders();
};

// With no settings file, both fields point at REC beside the program. The file is not written at
// creation, only when the form is destroyed, and then in the fixed order section, RECPath,
// RECName, autoSaveToPath. CRs are stripped so that either line ending passes.
void TestSettings::firstRunDefaults()
{
    AppFixture f;
    TfrmVideoForm& w = f.create();
    QCOMPARE(w.library().EdtRECPath->text(), f.path("REC"));
    QCOMPARE(w.library().EdtREC->text(), QStringLiteral("REC"));
    QCOMPARE(w.library().RecPath, f.path("REC"));
    QCOMPARE(w.playback().OpenDialog1InitialDir, f.path("REC"));
    QCOMPARE(w.library().BtnAutoSaveToPath->Tag, 1);
    QVERIFY(!QFile::exists(f.path("defualt.ini")));
    f.destroy();
    const QString expected =
        QStringLiteral("[default]\nRECPath=%1\nRECName=REC\nautoSaveToPath=1\n").arg(f.path("REC"));
    QCOMPARE(QString::fromUtf8(readAll(f.path("defualt.ini"))).remove(QLatin1Char('\r')), expected);
}

// Only "0" turns the switch off. Every other value, including "2", an empty value, a missing key
// and a word, gives tag 1.
void TestSettings::switchValues_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("tag");
    QTest::newRow("0") << QByteArray("autoSaveToPath=0\n") << 0;
    QTest::newRow("1") << QByteArray("autoSaveToPath=1\n") << 1;
    QTest::newRow("2") << QByteArray("autoSaveToPath=2\n") << 1;
    QTest::newRow("empty") << QByteArray("autoSaveToPath=\n") << 1;
    QTest::newRow("missing") << QByteArray() << 1;
    QTest::newRow("word") << QByteArray("autoSaveToPath=abc\n") << 1;
}

void TestSettings::switchValues()
{
    QFETCH(QByteArray, line);
    QFETCH(int, tag);
    AppFixture f;
    // RECName is given so the test can check that storing the switch keeps the other keys.
    writeAll(f.path("defualt.ini"), "[default]\nRECName=clip\n" + line);
    TfrmVideoForm& w = f.create();
    QCOMPARE(w.library().BtnAutoSaveToPath->Tag, tag);
    // The name panel follows the switch, 2 px right of the button, level with its top.
    QCOMPARE(w.library().PnlSavePath->isVisibleTo(&w), tag == 1);
    // For example, a button at (x, y) and 24 px wide puts the panel at (x + 26, y).
    if (tag == 1)
        QCOMPARE(w.library().PnlSavePath->pos(),
                 w.library().BtnAutoSaveToPath->pos() +
                     QPoint(w.library().BtnAutoSaveToPath->width() + 2, 0));
    QVERIFY(!w.library().BtnAutoSaveToPath->glyph().isNull());
    f.destroy();
    // The value is written back as read, so "2", "" and "abc" are all stored as "1".
    IniFile ini(f.path("defualt.ini"));
    QCOMPARE(ini.readString("default", "autoSaveToPath", "?"),
             tag == 1 ? QString("1") : QString("0"));
    QCOMPARE(ini.readString("default", "RECName", "?"), QStringLiteral("clip"));
}

// The box is changed without confirming, and destroying the form still stores what it shows.
void TestSettings::typedFolderStoredAsShown()
{
    AppFixture f;
    TfrmVideoForm& w = f.create();
    // Typed but never confirmed, with blanks: stored exactly as the box shows it.
    const QString typed = QStringLiteral("  ") + f.path("新的 录像") + QStringLiteral(" ");
    w.library().EdtRECPath->setText(typed);
    w.library().EdtREC->setText(QStringLiteral("会议"));
    f.destroy();
    const QString stored = QString::fromUtf8(readAll(f.path("defualt.ini")));
    QVERIFY2(stored.contains(QStringLiteral("RECPath=") + typed + QLatin1Char('\n')),
             qPrintable(stored));
    QVERIFY(stored.contains(QStringLiteral("RECName=会议\n")));
    // The next run reads it back as its folder.
    TfrmVideoForm& next = f.create();
    // The stored line keeps two leading blanks and one trailing blank, yet RecPath comes back
    // without them, so the blanks are dropped on reading, not on storing.
    QCOMPARE(next.library().RecPath, f.path("新的 录像"));
}

void TestSettings::windowsFileKeepsEveryOtherLine()
{
    AppFixture f;
    // A file from a Windows build: GB18030, CRLF, comments and other sections.
    const QString text =
        QStringLiteral(
            "; "
            "设置文件\r\n[window]\r\nleft=10\r\n\r\n[default]\r\nRECPath=%1\r\nRECName=会议录像\r\n"
            "autoSaveToPath=0\r\n; 结束\r\n[other]\r\nkey=值\r\n")
            .arg(f.path("录像"));
    // GB18030 is needed to encode the Chinese text the way the Windows build wrote it; the test
    // fails early if the codec is missing.
    QStringEncoder gbk("GB18030");
    QVERIFY(gbk.isValid());
    const QByteArray before = gbk.encode(text);
    writeAll(f.path("defualt.ini"), before);
    TfrmVideoForm& w = f.create();
    QCOMPARE(w.library().EdtREC->text(), QStringLiteral("会议录像"));
    QCOMPARE(w.library().RecPath, f.path("录像"));
    QCOMPARE(w.library().BtnAutoSaveToPath->Tag, 0);
    f.destroy();
    // A byte-for-byte match proves that unchanged values leave CRLF endings, comments, blank
    // lines, other sections and the encoding untouched.
    QCOMPARE(readAll(f.path("defualt.ini")), before);
}

void TestSettings::readOnlyFolderEndsNormally()
{
    // Root ignores the permission bits, so the folder would not really be read-only.
    if (::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    AppFixture f;
    TfrmVideoForm& w = f.create();
    Q_UNUSED(w);
    // Write permission is removed after creation, so only storing at destroy meets the read-only
    // folder. The test then requires that destroy returns and writes no file.
    QFile::setPermissions(f.dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    f.destroy();
    // Write permission is restored so QTemporaryDir can delete the folder.
    QFile::setPermissions(f.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!QFile::exists(f.path("defualt.ini")));
}

void TestSettings::installedCopyUsesUserFolders()
{
    AppFixture f;
    // With a writable program folder, the settings and REC stay beside the program, and the config
    // and Videos folders are ignored.
    chooseAppLocations(f.deps, true, f.path("config"), f.path("Videos"));
    QCOMPARE(f.deps.settingsFolder, f.dir.path());
    QCOMPARE(f.deps.defaultRecPath, f.path("REC"));

    // The program's folder cannot be written: settings and recordings go to the user's folders.
    chooseAppLocations(f.deps, false, f.path("config"), f.path("Videos"));
    TfrmVideoForm& w = f.create();
    QCOMPARE(w.library().EdtRECPath->text(), f.path("Videos/REC"));
    QCOMPARE(w.library().RecPath, f.path("Videos/REC"));
    f.destroy();
    QVERIFY(!QFile::exists(f.path("defualt.ini")));
    IniFile ini(f.path("config/vidorra/defualt.ini"));
    QCOMPARE(ini.readString("default", "RECPath", "?"), f.path("Videos/REC"));
}

VIDORRA_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
