// The recording library's engine on real folders: scan, sort, next name, folder rule, moves.
#include "core/library/RecordingFolder.h"
#include "core/library/RecordingList.h"
#include "core/library/RecordingNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>

namespace
{
// Creates or overwrites the file with the given content. A failed open records the test failure
// and returns from this helper only, so the calling test goes on and fails at a later check.
void touch(const QString& path, const QByteArray& content = "x")
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}

// An unreadable or missing file gives an empty array, so a check against expected content fails
// instead of stopping the test.
QByteArray contentOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Keeps only the file names and sorts them, so checks do not depend on the order in which the
// folder was read.
QStringList bareNames(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        out.append(reclist::FileNamePart(p));
    out.sort();
    return out;
}
} // namespace

class TestRecordingEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortKey_data();
    void sortKey();
    void sortOrdersByLeadingNumber();
    void compareGuardsIndexes();
    void scanListsEveryFileContainingAvi();
    void scanEmptySearchTextTakesAll();
    void scanMissingFolderAddsNothing();
    void recordingNumber_data();
    void recordingNumber();
    void nextName_data();
    void nextName();
    void nextNameCreatesMissingFolderWithParents();
    void nextNameEmptyFolderTextIsAnError();
    void nextNameKeepsTrailingSeparator();
    void folderRule();
    void driveTest_data();
    void driveTest();
    void renameNeverReplaces();
    void renameMovesIntoExistingSubFolder();
};

// Rows show the key rule: an optional leading minus, then digits up to the first non-digit. No
// digits gives 0, and "+" is not a sign. Values outside int range saturate, so "2147483648.avi"
// gives INT_MAX rather than wrapping.
void TestRecordingEngine::sortKey_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    QTest::newRow("plain") << "7.avi" << 7;
    QTest::newRow("three digits") << "123.avi" << 123;
    QTest::newRow("trailing letters") << "12abc.avi" << 12;
    QTest::newRow("leading zeros") << "0012.avi" << 12;
    QTest::newRow("negative") << "-3.avi" << -3;
    QTest::newRow("no number") << "REC1.avi" << 0;
    QTest::newRow("letters") << "abc.avi" << 0;
    QTest::newRow("minus alone") << "-x.avi" << 0;
    QTest::newRow("plus is no sign") << "+5.avi" << 0;
    QTest::newRow("largest") << "2147483647.avi" << INT_MAX;
    QTest::newRow("smallest") << "-2147483648.avi" << INT_MIN;
    QTest::newRow("too large saturates") << "2147483648.avi" << INT_MAX;
    QTest::newRow("far too large saturates") << "99999999999999999999999.avi" << INT_MAX;
    QTest::newRow("too small saturates") << "-99999999999.avi" << INT_MIN;
}

void TestRecordingEngine::sortKey()
{
    QFETCH(QString, name);
    QFETCH(int, key);
    QCOMPARE(reclist::RecordingSortKey(name), key);
}

void TestRecordingEngine::sortOrdersByLeadingNumber()
{
    // "99999999999.avi" saturates to INT_MAX and sorts last. "0012.avi" keys to 12 and lands after
    // "11.avi". "clip.avi" and "REC1.avi" both key to 0, so they fall between -3 and 1.
    QStringList names{"100.avi", "11.avi", "2.avi",           "clip.avi", "10.avi",
                      "-3.avi",  "1.avi",  "99999999999.avi", "REC1.avi", "0012.avi"};
    reclist::SortRecordingNames(names);
    // Equal keys keep their incoming order: clip before REC1.
    const QStringList expected{"-3.avi", "clip.avi", "REC1.avi", "1.avi",   "2.avi",
                               "10.avi", "11.avi",   "0012.avi", "100.avi", "99999999999.avi"};
    QCOMPARE(names, expected);

    // A one-element list must come back unchanged.
    QStringList one{"x.avi"};
    reclist::SortRecordingNames(one);
    QCOMPARE(one, QStringList{"x.avi"});
}

void TestRecordingEngine::compareGuardsIndexes()
{
    const QStringList list{"1.avi", "2.avi", "2x.avi"};
    // The sign of the result follows the keys: 1 against 2 gives -1. "2.avi" and "2x.avi" share
    // key 2 and compare equal.
    QCOMPARE(reclist::CompareRecordingNumbers(list, 0, 1), -1);
    QCOMPARE(reclist::CompareRecordingNumbers(list, 1, 0), 1);
    QCOMPARE(reclist::CompareRecordingNumbers(list, 1, 2), 0);
    // Index 7 lies past the end of the list. The comparison gives 0 instead of reading outside the
    // list.
    QCOMPARE(reclist::CompareRecordingNumbers(list, 0, 7), 0);
}

void TestRecordingEngine::scanListsEveryFileContainingAvi()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path();
    // The name set covers each match rule. Upper-case "AVI" and "davinci.doc" both match, so the
    // test is case-insensitive and by substring. Hidden files count, and "movie.mp4" does not
    // match.
    for (const char* name : {"1.avi", "CLIP.AVI", "notes_avi.txt", "davinci.doc", ".hidden.avi",
                             "movie.mp4", "readme.txt"})
        touch(dir + "/" + name);
    // A folder whose name contains "avi" must not be listed. Files in subfolders must not be
    // listed either, so the scan reads one level only.
    QVERIFY(QDir(dir).mkdir("folder.avi"));
    QVERIFY(QDir(dir).mkdir("sub"));
    touch(dir + "/sub/5.avi");
    touch(dir + "/folder.avi/6.avi");

    // The scan appends to the list it is given, so an entry already there stays first.
    QStringList found{"kept-before"};
    reclist::FindFilesContaining(dir + "/", "avi", found);
    QCOMPARE(found.takeFirst(), QString("kept-before"));
    for (const QString& p : found)
        QVERIFY2(p.startsWith(dir + "/") && !p.mid(dir.size() + 1).contains('/'), qPrintable(p));
    QCOMPARE(bareNames(found),
             (QStringList{".hidden.avi", "1.avi", "CLIP.AVI", "davinci.doc", "notes_avi.txt"}));

    // The search text is matched as given, untrimmed.
    QStringList padded;
    reclist::FindFilesContaining(dir + "/", " avi", padded);
    QVERIFY(padded.isEmpty());
}

void TestRecordingEngine::scanEmptySearchTextTakesAll()
{
    QTemporaryDir tmp;
    touch(tmp.path() + "/a.txt");
    touch(tmp.path() + "/b.avi");
    QVERIFY(QDir(tmp.path()).mkdir("c"));
    QStringList found;
    // Blanks alone count as an empty search text and match every file, but folder "c" is still
    // left out. The " avi" case above shows the blank check is separate from matching.
    reclist::FindFilesContaining(tmp.path() + "/", " \t", found);
    QCOMPARE(bareNames(found), (QStringList{"a.txt", "b.avi"}));
}

void TestRecordingEngine::scanMissingFolderAddsNothing()
{
    QTemporaryDir tmp;
    QStringList found;
    // A folder that does not exist leaves the list empty, with no error reported.
    reclist::FindFilesContaining(tmp.path() + "/missing/", "avi", found);
    QVERIFY(found.isEmpty());
}

void TestRecordingEngine::recordingNumber_data()
{
    // Rows show the naming rule: every ".avi" is removed and the rest must be a whole int, with an
    // optional sign. "1.avi2" becomes 12 and "3.avi.avi" becomes 3. "5.avi.bak" leaves "5.bak",
    // which does not count. Case matters, a blank breaks the number, and out-of-range values are
    // rejected rather than saturated, unlike the sort key.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("counts");
    QTest::addColumn<int>("number");
    QTest::newRow("plain") << "7.avi" << true << 7;
    QTest::newRow("leading zeros") << "007.avi" << true << 7;
    QTest::newRow("negative") << "-4.avi" << true << -4;
    QTest::newRow("plus sign") << "+5.avi" << true << 5;
    QTest::newRow("avi in the middle") << "1.avi2" << true << 12;
    QTest::newRow("avi twice") << "3.avi.avi" << true << 3;
    QTest::newRow("other extension after") << "5.avi.bak" << false << 0;
    QTest::newRow("upper case") << "9.AVI" << false << 0;
    QTest::newRow("prefix") << "REC1.avi" << false << 0;
    QTest::newRow("word") << "clip.avi" << false << 0;
    QTest::newRow("trailing letters") << "12abc.avi" << false << 0;
    QTest::newRow("sign alone") << "-.avi" << false << 0;
    QTest::newRow("nothing left") << ".avi" << false << 0;
    QTest::newRow("blank inside") << " 8.avi" << false << 0;
    QTest::newRow("largest") << "2147483647.avi" << true << INT_MAX;
    QTest::newRow("out of range") << "2147483648.avi" << false << 0;
}

void TestRecordingEngine::recordingNumber()
{
    QFETCH(QString, name);
    QFETCH(bool, counts);
    QFETCH(int, number);
    const std::optional<int> n = recnames::RecordingNumberOf(name);
    QCOMPARE(n.has_value(), counts);
    if (counts)
        QCOMPARE(*n, number);
}

void TestRecordingEngine::nextName_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    // The next name is the highest counting number plus one, so 1, 2 and 7 give 8. With nothing
    // counted, the next name is 1.
    QTest::newRow("1 2 7") << QStringList{"1.avi", "2.avi", "7.avi"} << "8.avi";
    QTest::newRow("empty") << QStringList{} << "1.avi";
    QTest::newRow("names that do not count")
        << QStringList{"REC1.avi", "clip.avi", "12abc.avi", "5.avi.bak"} << "1.avi";
    // A negative number never lifts the count above its start, so 1 is chosen.
    QTest::newRow("negative does not raise") << QStringList{"-4.avi"} << "1.avi";
    QTest::newRow("leading zeros") << QStringList{"007.avi"} << "8.avi";
    // "1.avi2" counts as 12, so the next name is 13.
    QTest::newRow("avi removed inside") << QStringList{"1.avi2"} << "13.avi";
    QTest::newRow("avi twice") << QStringList{"3.avi.avi"} << "4.avi";
    QTest::newRow("upper case does not count") << QStringList{"1.avi", "9.AVI"} << "2.avi";
    // 9.AVI would be the same file as 9.avi where letter case is ignored: skip it.
    QTest::newRow("next taken in other case")
        << QStringList{"8.avi", "9.AVI", "10.Avi"} << "11.avi";
    // The count cannot go past the largest number: the lowest free one is taken.
    QTest::newRow("largest number") << QStringList{"1.avi", "2.avi", "2147483647.avi"} << "3.avi";
    // With only INT_MAX taken, 1 is free and is taken.
    QTest::newRow("largest alone") << QStringList{"2147483647.avi"} << "1.avi";
}

void TestRecordingEngine::nextName()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    for (const QString& f : files)
        touch(tmp.path() + "/" + f);
    // Only the path is returned; no file is created at it.
    const QString path = recnames::NextRecordingPathIn(tmp.path());
    QCOMPARE(path, tmp.path() + "/" + expected);
    QVERIFY(!QFileInfo::exists(path));
}

void TestRecordingEngine::nextNameCreatesMissingFolderWithParents()
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/a/b/c";
    // The missing folder is made together with its parents, and numbering starts at 1 in it.
    QCOMPARE(recnames::NextRecordingPathIn(folder), folder + "/1.avi");
    QVERIFY(QFileInfo(folder).isDir());
}

void TestRecordingEngine::nextNameEmptyFolderTextIsAnError()
{
    // An empty folder text gives an empty path, which marks the error.
    QVERIFY(recnames::NextRecordingPathIn(QString()).isEmpty());
}

void TestRecordingEngine::nextNameKeepsTrailingSeparator()
{
    QTemporaryDir tmp;
    touch(tmp.path() + "/4.avi");
    // The folder text is joined with "/" as given, so a trailing separator yields "//". The number
    // still follows 4.avi.
    QCOMPARE(recnames::NextRecordingPathIn(tmp.path() + "/"), tmp.path() + "//5.avi");
}

void TestRecordingEngine::folderRule()
{
    QTemporaryDir tmp;
    // An empty folder text is refused.
    QVERIFY(!recfolder::ForceFolder(QString()));
    // The root counts as present.
    QVERIFY(recfolder::ForceFolder("/"));
    const QString nested = tmp.path() + "/x/y/z/";
    // A nested path with a trailing separator is created with all its parents.
    QVERIFY(recfolder::ForceFolder(nested));
    QVERIFY(QFileInfo(tmp.path() + "/x/y/z").isDir());
    // A creation that cannot succeed is silent: the rule still gives true.
    touch(tmp.path() + "/file");
    QVERIFY(recfolder::ForceFolder(tmp.path() + "/file/sub"));
    QVERIFY(!QFileInfo::exists(tmp.path() + "/file/sub"));
}

void TestRecordingEngine::driveTest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<bool>("exists");
    // On this platform an absolute path's drive part is "/", which exists. Relative and empty
    // paths give an empty drive part, which does not exist.
    QTest::newRow("absolute") << "/home/rec"
                              << "/" << true;
    QTest::newRow("root") << "/"
                          << "/" << true;
    QTest::newRow("relative") << "rec/videos"
                              << "" << false;
    QTest::newRow("dot relative") << "./rec"
                                  << "" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void TestRecordingEngine::driveTest()
{
    QFETCH(QString, path);
    QFETCH(QString, drive);
    QFETCH(bool, exists);
    QCOMPARE(recfolder::DrivePart(path), drive);
    QCOMPARE(recfolder::DriveExists(drive), exists);
    // Blanks around the drive text do not change the answer.
    QCOMPARE(recfolder::DriveExists(" " + drive + "\t"), exists);
}

void TestRecordingEngine::renameNeverReplaces()
{
    QTemporaryDir tmp;
    const QString a = tmp.path() + "/1.avi";
    const QString b = tmp.path() + "/2.avi";
    touch(a, "first");
    touch(b, "second");
    // An existing target is never overwritten, and both files keep their content.
    QVERIFY(!recfolder::RenameNoReplace(a, b));
    QCOMPARE(contentOf(a), QByteArray("first"));
    QCOMPARE(contentOf(b), QByteArray("second"));
    // Renaming a file onto itself is refused.
    QVERIFY(!recfolder::RenameNoReplace(a, a));
    QCOMPARE(contentOf(a), QByteArray("first"));

    // A free target succeeds even with another extension, and the content moves with the file.
    QVERIFY(recfolder::RenameNoReplace(a, tmp.path() + "/clip.mp4"));
    QVERIFY(!QFileInfo::exists(a));
    QCOMPARE(contentOf(tmp.path() + "/clip.mp4"), QByteArray("first"));
    // A missing source fails.
    QVERIFY(!recfolder::RenameNoReplace(tmp.path() + "/gone.avi", tmp.path() + "/3.avi"));
}

void TestRecordingEngine::renameMovesIntoExistingSubFolder()
{
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkdir("keep"));
    touch(tmp.path() + "/1.avi", "one");
    // A move into an existing subfolder works.
    QVERIFY(recfolder::RenameNoReplace(tmp.path() + "/1.avi", tmp.path() + "/keep/1.avi"));
    QCOMPARE(contentOf(tmp.path() + "/keep/1.avi"), QByteArray("one"));
    touch(tmp.path() + "/2.avi", "two");
    // A target folder that does not exist is not created. The move fails and the source stays in
    // place.
    QVERIFY(!recfolder::RenameNoReplace(tmp.path() + "/2.avi", tmp.path() + "/nope/2.avi"));
    QCOMPARE(contentOf(tmp.path() + "/2.avi"), QByteArray("two"));
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRecordingEngine)
#include "tst_recording_engine.moc"
