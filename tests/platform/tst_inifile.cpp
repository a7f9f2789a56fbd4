// IniFile on real files: Windows profile semantics, byte-exact writes, encodings, failures.
#include "core/platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Builds the GB18030 bytes that files in the Windows code page hold, for fixtures and expected
// output.
QByteArray gb(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QByteArray u8(const QString& text)
{
    return text.toUtf8();
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one compare
// the same; writeRefused relies on this.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing QVERIFY or QCOMPARE here returns only from put. The failure is recorded, but the
// calling test goes on.
void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Keeps only the permission bits and gives 0 if stat fails. stat follows symbolic links, so a link
// reports its target's mode.
mode_t modeOf(const QString& path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path), &st) == 0 ? st.st_mode & 0777 : mode_t(0);
}

// A stateless decoder flags the first invalid sequence through hasError, so any byte run that is
// not well-formed UTF-8 gives false.
bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString ignored = utf8.decode(bytes);
    return !utf8.hasError();
}

const QString kSec = QStringLiteral("default");
// No file value in these tests equals "<def>", so getting kDef back shows the key was not found,
// whereas a found empty value gives "".
const QString kDef = QStringLiteral("<def>");

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init before every test function and before every data row. Replacing the pointer
    // deletes the previous directory, so each row starts with an empty one.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void read_data();
    void read();
    void write_data();
    void write();
    void writeRefused_data();
    void writeRefused();
    void permissionsKept();
    void killedWritersLeaveNoPile();
    void windowsFixture();
    void junk_data();
    void junk();

private:
    // The default name keeps the spelling "defualt.ini". Tests that check the folder contents look
    // for exactly this name.
    QString file(const QString& name = QStringLiteral("defualt.ini")) const
    {
        return m_dir->filePath(name);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::read_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString r = QStringLiteral("RECPath");
    const QByteArray a3000(3000, 'a');
    // Every row built by this lambda writes its bytes first. Only "missing file" leaves the path
    // without a file.
    auto row = [&](const char* name, const QByteArray& bytes, const QString& sec,
                   const QString& key, const QString& expected) {
        QTest::newRow(name) << true << bytes << sec << key << expected;
    };
    QTest::newRow("missing file") << false << QByteArray() << kSec << r << kDef;
    row("empty file", "", kSec, r, kDef);
    row("missing section", "[other]\nRECPath=x\n", kSec, r, kDef);
    row("missing key", "[default]\nRECName=x\n", kSec, r, kDef);
    // A key that is present with an empty or all-blank value gives "", not the default.
    row("empty value", "[default]\nRECPath=\nRECName=x\n", kSec, r, "");
    row("blank value", "[default]\r\nRECPath=   \r\n", kSec, r, "");
    row("names in another case", "[DeFault]\nrecpath=x\n", kSec, r, "x");
    row("blanks around names and value", "  [ default ]  \n\t RECPath  =  a b \t\n", kSec, r,
        "a b");
    row("blanks around requested names", "[default]\nRECPath=x\n", " default ", " RECPath ", "x");
    // Quotes come off only when the same kind of quote stands at both ends. The blanks inside them
    // are kept.
    row("double quotes", "[default]\nRECPath=\" a \"\n", kSec, r, " a ");
    row("single quotes", "[default]\nRECPath='a'\n", kSec, r, "a");
    row("lone quote", "[default]\nRECPath=\"a\n", kSec, r, "\"a");
    row("unmatched quotes", "[default]\nRECPath=\"a'\n", kSec, r, "\"a'");
    row("value with =", "[default]\nRECPath=a=b\n", kSec, r, "a=b");
    // Names match without regard to case, and among matches the first wins.
    row("first of duplicate keys", "[default]\nRECPath=1\nrecpath=2\n", kSec, r, "1");
    row("first of duplicate sections", "[default]\nRECPath=1\n[DEFAULT]\nRECPath=2\n", kSec, r,
        "1");
    // A same-named section that lacks the key does not end the search; a later section of that
    // name is searched too.
    row("key in a later section of that name",
        "[default]\na=1\n[x]\nRECPath=0\n[default]\nRECPath=2\n", kSec, r, "2");
    row("key before any section", "RECPath=1\n[default]\n", kSec, r, kDef);
    row("commented key", "[default]\n;RECPath=1\n", kSec, r, kDef);
    row("line without =", "[default]\nRECPath\n", kSec, r, kDef);
    row("no line break at end", "[default]\nRECPath=1", kSec, r, "1");
    row("CRLF", "[default]\r\nRECPath=1\r\n", kSec, r, "1");
    // The size of 23 keeps the NUL and "cd" (10 + 8 + 2 + 1 + 2 bytes) but leaves out the final
    // line break.
    row("NUL ends the value", QByteArray("[default]\nRECPath=ab\0cd\n", 23), kSec, r, "ab");
    row("UTF-8", u8("[默认]\n路径=D:/录像\n"), "默认", "路径", "D:/录像");
    row("UTF-8 BOM", "\xEF\xBB\xBF[default]\nRECPath=1\n", kSec, r, "1");
    row("GB18030", gb("[默认]\r\n路径=D:\\录像\r\n"), "默认", "路径", "D:\\录像");
    // 註 is D7 5D in GBK: its second byte is ']'.
    row("GB18030 with ']' inside a character", gb("[备註]\r\n说明=是\r\n"), "备註", "说明", "是");
    // The value is expected to be cut to 2047 bytes; 3000 'a's give 2047.
    row("3000 bytes cut at 2047", "[default]\nRECPath=" + a3000 + "\n", kSec, r,
        QString(2047, u'a'));
    row("2047 bytes kept", "[default]\nRECPath=" + QByteArray(2047, 'a'), kSec, r,
        QString(2047, u'a'));
    // The quotes are expected to come off before the cut. Cutting first would leave a lone opening
    // quote, and that would be kept.
    row("quoted 3000 bytes", "[default]\nRECPath=\"" + a3000 + "\"\n", kSec, r,
        QString(2047, u'a'));
    // 录 is 3 bytes in UTF-8. 2047 / 3 = 682 remainder 1, so 682 whole characters (2046 bytes)
    // survive and the partial one is dropped.
    row("UTF-8 cut between characters", u8("[default]\nRECPath=" + QString(1000, u'录')), kSec, r,
        QString(682, u'录'));
    // Each emoji is 4 bytes. 2047 / 4 = 511 remainder 3, so 511 whole characters are kept.
    row("UTF-8 4-byte characters cut",
        u8("[default]\nRECPath=" + QStringLiteral("😀").repeated(600)), kSec, r,
        QStringLiteral("😀").repeated(511));
    // 像 is CF F1 (录 C2 BC alone would be valid UTF-8).
    row("GB18030 cut between characters", gb("[default]\r\nRECPath=" + QString(1500, u'像')), kSec,
        r, QString(1023, u'像'));
}

void TestIniFile::read()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    if (exists)
        put(file(), bytes);
    // Both path() and readString() are called on a const object.
    const IniFile ini(file());
    QCOMPARE(ini.path(), file());
    QCOMPARE(ini.readString(section, key, kDef), expected);
}

void TestIniFile::write_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    const QString k = QStringLiteral("RECPath");
    auto row = [&](const char* name, const QByteArray& before, const QString& sec,
                   const QString& key, const QString& value, const QByteArray& after) {
        QTest::newRow(name) << true << before << sec << key << value << after;
    };
    // Only this row starts with no file. The output uses LF endings, like a new file made from an
    // empty one.
    QTest::newRow("new file") << false << QByteArray() << kSec << k << "/v/REC"
                              << QByteArray("[default]\nRECPath=/v/REC\n");
    row("empty file", "", kSec, k, "/v/REC", "[default]\nRECPath=/v/REC\n");
    row("replace, LF", "[default]\nRECPath=old\nRECName=REC\n", kSec, k, "new",
        "[default]\nRECPath=new\nRECName=REC\n");
    // The whole file is compared, so comments, other sections and blank lines must come out byte
    // for byte.
    row("replace, CRLF, every other byte kept",
        "; c "
        "\r\n[x]\r\nRECPath=x\r\n\r\n[default]\r\nRECPath=old\r\nRECName=REC\r\n\r\n[y]\r\nk=v\r\n",
        kSec, k, "new",
        "; c "
        "\r\n[x]\r\nRECPath=x\r\n\r\n[default]\r\nRECPath=new\r\nRECName=REC\r\n\r\n[y]\r\nk="
        "v\r\n");
    // The key's case and leading blanks stay, but the blanks around the old value are not kept: "
    // recpath = old  " becomes "  recpath = new".
    row("replace keeps the key's spelling and blanks", "[DEFAULT]\r\n  recpath = old  \r\n", kSec,
        k, "new", "[DEFAULT]\r\n  recpath = new\r\n");
    row("replace an empty value", "[default]\nRECPath=\n", kSec, k, "new",
        "[default]\nRECPath=new\n");
    row("replace the first of duplicate keys", "[default]\nRECPath=1\nRECPath=2\n", kSec, k, "3",
        "[default]\nRECPath=3\nRECPath=2\n");
    row("replace in the last line without line break", "[default]\r\nRECPath=1", kSec, k, "2",
        "[default]\r\nRECPath=2");
    row("replace with an empty value", "[default]\nRECPath=1\n", kSec, k, "",
        "[default]\nRECPath=\n");
    // The old value equals the new one after trimming, and the line keeps its blanks as they were.
    row("unchanged value", "[default]\r\nRECPath = 1 \r\n", kSec, k, "1",
        "[default]\r\nRECPath = 1 \r\n");
    // The new key goes right after the section's last key line, ahead of the blank line and the
    // comment that lead into [x].
    row("new key after the section's last key",
        "[default]\r\na=1\r\n\r\n; about x\r\n[x]\r\nb=2\r\n", kSec, k, "3",
        "[default]\r\na=1\r\nRECPath=3\r\n\r\n; about x\r\n[x]\r\nb=2\r\n");
    row("new key in an empty section", "[default]\n\n[x]\n", kSec, k, "3",
        "[default]\nRECPath=3\n\n[x]\n");
    row("new key in the first of two sections", "[default]\na=1\n[default]\nb=2\n", kSec, k, "3",
        "[default]\na=1\nRECPath=3\n[default]\nb=2\n");
    // A last line without a break first gets the file's CRLF, and the new line ends with CRLF too.
    row("new key after a last line without line break", "[default]\r\na=1", kSec, k, "3",
        "[default]\r\na=1\r\nRECPath=3\r\n");
    // A new section is split from earlier text by one blank line, in the file's line-break style.
    // The next row shows that an existing blank line is not doubled.
    row("new section after text", "[x]\r\nb=2\r\n", kSec, k, "3",
        "[x]\r\nb=2\r\n\r\n[default]\r\nRECPath=3\r\n");
    row("new section after a blank line", "[x]\nb=2\n\n", kSec, k, "3",
        "[x]\nb=2\n\n[default]\nRECPath=3\n");
    // With no line break in the file to copy, LF is used.
    row("new section after a last line without line break", "; only a comment", kSec, k, "3",
        "; only a comment\n\n[default]\nRECPath=3\n");
    row("keys before any section are not the section's", "RECPath=1\n", kSec, k, "3",
        "RECPath=1\n\n[default]\nRECPath=3\n");
    row("names trimmed", "", " default ", " RECPath\t", "3", "[default]\nRECPath=3\n");
    row("UTF-8 BOM kept", "\xEF\xBB\xBF[default]\nRECPath=1\n", kSec, k, "新",
        "\xEF\xBB\xBF[default]\nRECPath=" + u8("新") + "\n");
    // The new key is written in UTF-8, and the existing comment bytes are left as they are.
    row("UTF-8 file", u8("; 注释\n[默认]\n路径=旧\n"), "默认", "名称", "录像",
        u8("; 注释\n[默认]\n路径=旧\n名称=录像\n"));
    row("new file is UTF-8", "", "默认", "路径", "录像", u8("[默认]\n路径=录像\n"));
    // In a GB18030 file, the new text is encoded in GB18030 as well.
    row("GB18030 replace", gb("; 注释\r\n[默认]\r\n路径=旧\r\n名称=录像\r\n"), "默认", "路径",
        "新录像", gb("; 注释\r\n[默认]\r\n路径=新录像\r\n名称=录像\r\n"));
    row("GB18030 new key", gb("[默认]\r\n路径=旧\r\n"), "默认", "名称", "录像",
        gb("[默认]\r\n路径=旧\r\n名称=录像\r\n"));
    row("GB18030 new section", gb("[默认]\r\n路径=旧\r\n"), "comm", "text", "字幕",
        gb("[默认]\r\n路径=旧\r\n\r\n[comm]\r\ntext=字幕\r\n"));
}

// Beyond the bytes and the read-back, the folder must hold only the ini file. Hidden is included
// so that dot-named temporary files would be caught.
void TestIniFile::write()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    if (exists)
        put(file(), before);
    IniFile ini(file());
    QVERIFY(ini.writeString(section, key, value));
    QCOMPARE(contents(file()), after);
    QCOMPARE(ini.readString(section, key, kDef), value);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"defualt.ini"});
}

// setup chooses which permission to remove. A path is taken under the temporary folder unless it
// is absolute.
void TestIniFile::writeRefused_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    const QString ini = QStringLiteral("defualt.ini");
    QTest::newRow("read-only folder") << "ro-folder" << ini << kSec << "RECPath"
                                      << "new";
    QTest::newRow("read-only folder, no file") << "ro-folder-empty" << ini << kSec << "RECPath"
                                               << "new";
    QTest::newRow("read-only file") << "ro-file" << ini << kSec << "RECPath"
                                    << "new";
    QTest::newRow("missing folder") << ""
                                    << "nope/defualt.ini" << kSec << "RECPath"
                                    << "new";
    QTest::newRow("folder is a file") << ""
                                      << "plain/defualt.ini" << kSec << "RECPath"
                                      << "new";
    QTest::newRow("path is a folder") << ""
                                      << "folder" << kSec << "RECPath"
                                      << "new";
    QTest::newRow("folder nobody may create in") << ""
                                                 << "/proc/vidorra-defualt.ini" << kSec << "RECPath"
                                                 << "new";
    // A key of one blank is empty after trimming, so the write is refused.
    QTest::newRow("empty key") << "" << ini << kSec << " "
                               << "new";
    QTest::newRow("empty section") << "" << ini << ""
                                   << "RECPath"
                                   << "new";
    // A key with '=', or one that looks like a comment or a section header, cannot be written as a
    // key line and is expected to be refused.
    QTest::newRow("= in key") << "" << ini << kSec << "a=b"
                              << "new";
    QTest::newRow("key like a comment") << "" << ini << kSec << ";a"
                                        << "new";
    QTest::newRow("key like a section") << "" << ini << kSec << "[a]"
                                        << "new";
    // Line breaks and NUL in any part would change the file's line structure, and these rows
    // expect a refusal.
    QTest::newRow("line break in value") << "" << ini << kSec << "RECPath"
                                         << "a\nb";
    QTest::newRow("line break in section") << "" << ini << "a\r\nb"
                                           << "RECPath"
                                           << "new";
    QTest::newRow("NUL in value") << "" << ini << kSec << "RECPath" << QString(QChar(0));
}

void TestIniFile::writeRefused()
{
    QFETCH(QString, setup);
    QFETCH(QString, path);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);

    const QByteArray before = "; keep\r\n[default]\r\nRECPath=old\r\n";
    QDir dir(m_dir->path());
    // "plain" is an ordinary file, so "plain/defualt.ini" has a file where its folder should be.
    QVERIFY(dir.mkpath("ro") && dir.mkpath("folder"));
    put(file("plain"), "x");
    // Rows whose setup starts with ro-folder put the file inside the "ro" folder. Other relative
    // paths go straight into the temporary folder.
    const QString target = QDir::isAbsolutePath(path)      ? path
                           : setup.startsWith("ro-folder") ? file("ro/" + path)
                                                           : file(path);
    const bool inside = target.startsWith(m_dir->path());
    // The old bytes are seeded only where a file can be made: inside the temporary folder, with an
    // existing parent, and not over a folder. ro-folder-empty leaves the folder empty.
    if (inside && setup != "ro-folder-empty" && QFileInfo(target).dir().exists() &&
        !QFileInfo(target).isDir())
        put(target, before);
    // Permissions are removed only after seeding, because seeding needs write access.
    if (setup.startsWith("ro-folder"))
        QVERIFY(QFile::setPermissions(file("ro"), QFile::ReadOwner | QFile::ExeOwner));
    if (setup == "ro-file")
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));
    // This guard gives the owner write access to "ro" again, even when a check returns early, so
    // the temporary folder can be deleted at the next init.
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(file("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    // Root passes access() checks whatever the mode bits say, so no refusal can be brought about
    // and the row is skipped.
    if (!setup.isEmpty() && ::access(QFile::encodeName(QFileInfo(target).path()), W_OK) == 0 &&
        (setup != "ro-file" || ::access(QFile::encodeName(target), W_OK) == 0))
        QSKIP("permissions do not bind this user (root)");

    // Lists the target's folder, hidden entries included. Paths outside the temporary folder, such
    // as /proc, give an empty list and are not inspected.
    const auto entries = [&] {
        return inside ? QDir(QFileInfo(target).path()).entryList(QDir::AllEntries | QDir::Hidden)
                      : QStringList();
    };
    const QStringList entriesBefore = entries();
    const QByteArray bytesBefore = contents(target);
    IniFile ini(target);
    // A refused write must return false and leave the bytes, the file's presence and the folder's
    // entries as they were. No temporary file may remain, and "nope" must not have been created.
    QVERIFY(!ini.writeString(section, key, value));
    QCOMPARE(contents(target), bytesBefore);
    // contents() gives empty bytes for a missing file, so the file should exist only if it had
    // bytes or the path is a folder.
    QCOMPARE(QFileInfo::exists(target), !bytesBefore.isEmpty() || QFileInfo(target).isDir());
    QCOMPARE(entries(), entriesBefore);
    QVERIFY(!QFileInfo::exists(file("nope")));
}

void TestIniFile::permissionsKept()
{
    put(file(), "[default]\nRECPath=old\n");
    QCOMPARE(::chmod(QFile::encodeName(file()), 0640), 0);
    IniFile ini(file());
    QVERIFY(ini.writeString(kSec, "RECPath", "new"));
    QCOMPARE(modeOf(file()), mode_t(0640));

    // A new file gets the usual mode for new files: 0666 less the umask.
    const mode_t mask = ::umask(022);
    IniFile fresh(file("fresh.ini"));
    QVERIFY(fresh.writeString(kSec, "RECPath", "x"));
    ::umask(mask);
    QCOMPARE(modeOf(file("fresh.ini")), mode_t(0644));

    // Written through a symbolic link, the link stays and its target changes.
    QVERIFY(QFile::link(file("fresh.ini"), file("link.ini")));
    IniFile linked(file("link.ini"));
    QVERIFY(linked.writeString(kSec, "RECPath", "y"));
    QVERIFY(QFileInfo(file("link.ini")).isSymLink());
    // The write through the link must change the target's bytes, and the check above it shows the
    // link itself remains.
    QCOMPARE(contents(file("fresh.ini")), "[default]\nRECPath=y\n");
}

// Writers killed in the middle of writing, again and again: the file is always whole, at
// most one temporary file stays beside it, and the next write takes that one over.
void TestIniFile::killedWritersLeaveNoPile()
{
    // The initial value "start" does not begin with "xxxx". Every later read that does shows a
    // finished write from the child.
    put(file(), "[default]\nRECPath=start\n");
    // Lists every file in the folder apart from the ini file, so leftover temporary files can be
    // counted.
    const auto others = [this] {
        QStringList names = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("defualt.ini"));
        return names;
    };
    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child loops forever and is ended only by SIGKILL, so it never reaches the rest of
        // the test.
        if (child == 0) {
            IniFile ini(file());
            // A long value makes each write take a while, so that kills land inside one.
            const QString longValue(20000, QLatin1Char('x'));
            for (int i = 0;; ++i)
                ini.writeString(kSec, "RECPath", longValue + QString::number(i));
        }
        // Let the child get going: wait until its first write is in place.
        QVERIFY(QTest::qWaitFor([&] { return contents(file()).size() > 20000; }, 10000));
        ::kill(child, SIGKILL);
        int status = 0;
        // Reaping the child makes sure no writer is still running when the file is checked and the
        // next round starts.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(others().size() <= 1);
        IniFile check(file());
        QVERIFY(check.readString(kSec, "RECPath", kDef).startsWith(QStringLiteral("xxxx")));
        QVERIFY(contents(file()).endsWith('\n'));
    }
    // A normal write must take over and remove whatever temporary file the kills left.
    IniFile ini(file());
    QVERIFY(ini.writeString(kSec, "RECPath", "end"));
    QCOMPARE(others(), QStringList());
    QCOMPARE(contents(file()), "[default]\nRECPath=end\n");
}

// A defaults file as the Windows program left it: GBK code page, CRLF, comments, more sections.
void TestIniFile::windowsFixture()
{
    // The fixture path is the macro's string literal joined with the relative name.
    const QString fixture = QStringLiteral(VIDORRA_TEST_DIR "/fixtures/windows_defualt.ini");
    QByteArray expected = contents(fixture);
    QVERIFY(!expected.isEmpty());
    // The fixture must not be valid UTF-8, and every LF in it must be part of a CRLF; otherwise it
    // would not test the Windows case.
    QVERIFY(!isUtf8(expected));
    QCOMPARE(expected.count("\r\n"), expected.count('\n'));
    QVERIFY(QFile::copy(fixture, file()));
    // A mode of 0600 is set here so that the final check shows three rewrites kept it.
    QCOMPARE(::chmod(QFile::encodeName(file()), 0600), 0);
    IniFile ini(file());

    QCOMPARE(ini.readString(kSec, "RECPath", kDef), QStringLiteral("D:\\Zorvex\\录像"));
    QCOMPARE(ini.readString(kSec, "RECName", kDef), QStringLiteral("誠录像"));
    QCOMPARE(ini.readString(kSec, "autoSaveToPath", kDef), QStringLiteral("0"));
    QCOMPARE(ini.readString(QStringLiteral("备註"), QStringLiteral("说明"), kDef),
             QStringLiteral("摄像头录像助手"));
    QCOMPARE(ini.readString(QStringLiteral("备註"), QStringLiteral("字体"), kDef),
             QStringLiteral("宋体"));
    QCOMPARE(ini.readString(QStringLiteral("窗口"), "left", kDef), QStringLiteral("20"));
    // The fixture has no comm section, so a later write must create it.
    QCOMPARE(ini.readString("comm", "text", kDef), kDef);

    QVERIFY(ini.writeString(kSec, "RECPath", QStringLiteral("E:\\新录像")));
    // Searching with the trailing CRLF finds the whole line. Only the bytes before the CRLF are
    // replaced.
    const qsizetype at = expected.indexOf(gb(QStringLiteral("RECPath=D:\\Zorvex\\录像\r\n")));
    QVERIFY(at > 0);
    expected.replace(at, gb(QStringLiteral("RECPath=D:\\Zorvex\\录像")).size(),
                     gb(QStringLiteral("RECPath=E:\\新录像")));
    QCOMPARE(contents(file()), expected);

    QVERIFY(ini.writeString(QStringLiteral("窗口"), "Width", "968"));
    // The new key lands at the very end of the file, which holds only if [窗口] is the fixture's
    // last section and ends with CRLF.
    expected += "Width=968\r\n";
    QCOMPARE(contents(file()), expected);

    QVERIFY(ini.writeString("comm", "text", QStringLiteral("字幕")));
    expected += "\r\n[comm]\r\ntext=" + gb(QStringLiteral("字幕")) + "\r\n";
    QCOMPARE(contents(file()), expected);

    QCOMPARE(ini.readString(kSec, "RECPath", kDef), QStringLiteral("E:\\新录像"));
    // A lookup with names in another case finds the new section and key.
    QCOMPARE(ini.readString("COMM", "TEXT", kDef), QStringLiteral("字幕"));
    QCOMPARE(modeOf(file()), mode_t(0600));
}

void TestIniFile::junk_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(8);
    QByteArray binary(64 * 1024, Qt::Uninitialized);
    for (char& c : binary)
        c = char(random.bounded(256));
    QTest::newRow("random bytes") << binary;
    QTest::newRow("1 MB line") << QByteArray(1024 * 1024, 'x');
    QTest::newRow("1 MB line of lead bytes") << QByteArray(1024 * 1024, '\x81');
    QTest::newRow("NUL bytes") << QByteArray(100, '\0');
    QTest::newRow("brackets and signs") << QByteArray("[[[]]]\n]\n[\n=\n;\n[=]\n\r\r\r\n==[x");
    QTest::newRow("broken UTF-8 BOM file") << QByteArray("\xEF\xBB\xBF\xFF\xFE\n[a]\n");
    QTest::newRow("line breaks only") << QByteArray(10000, '\n');
}

// Reading junk must give the default. Writing must keep the junk as a prefix and add a section
// after it, in LF or CRLF depending on what the junk holds.
void TestIniFile::junk()
{
    QFETCH(QByteArray, bytes);
    put(file(), bytes);
    IniFile ini(file());
    QCOMPARE(ini.readString("s", "k", kDef), kDef);
    QVERIFY(ini.writeString("s", "k", "v"));
    const QByteArray after = contents(file());
    QVERIFY(after.startsWith(bytes));
    QVERIFY(after.endsWith("[s]\nk=v\n") || after.endsWith("[s]\r\nk=v\r\n"));
    QCOMPARE(ini.readString("s", "k", kDef), QStringLiteral("v"));

    // The junk as a value: cut when read; writing a neighbour leaves it whole.
    QByteArray line = bytes;
    // Only LF is removed, so the CRs and other bytes stay inside the single value line.
    line.replace('\n', "");
    put(file(), "[s]\r\nk=" + line + "\r\n");
    const QString value = ini.readString("s", "k", kDef);
    // A value longer than 2047 characters would mean the value was not cut.
    QVERIFY(value.size() <= 2047);
    QVERIFY(ini.writeString("s", "n", "1"));
    // Writing a neighbour key must copy the junk value back unchanged, even though reading it
    // gives a cut version.
    QCOMPARE(contents(file()), "[s]\r\nk=" + line + "\r\nn=1\r\n");
    QCOMPARE(ini.readString("s", "k", kDef), value);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
