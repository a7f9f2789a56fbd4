// Bad input from a fixed seed: damaged recordings played through the main window, settings
// and caption files full of junk, and recording names that break naive code.
#include "SoakUtil.h"
#include "tests/support/TestMain.h"

#include "ui/library/TFrmReName.h"
#include "core/platform/IniFile.h"
#include "ui/widgets/Skin.h"

#include <QApplication>

using namespace soak;

namespace
{

constexpr quint32 kSeed = 20261215;

// One damaged copy of a real recording: cut short, bits flipped, a stretch overwritten, or
// plain junk (with or without the AVI signature in front).
QByteArray damaged(const QByteArray& good, QRandomGenerator& random, QString* how)
{
    QByteArray b = good;
    switch (random.bounded(5)) {
    case 0: {
        const int length = int(random.bounded(qint64(good.size())));
        b.truncate(length);
        *how = QStringLiteral("cut at %1").arg(length);
        break;
    }
    case 1: {
        const int flips = 1 + int(random.bounded(64));
        // The headers are where a flip does the most harm: half of the flips land there.
        for (int i = 0; i < flips; ++i) {
            const int at = random.bounded(2) ? int(random.bounded(qMin(qint64(b.size()), 8192LL)))
                                             : int(random.bounded(qint64(b.size())));
            b[at] = char(b.at(at) ^ (1 << random.bounded(8)));
        }
        *how = QStringLiteral("%1 bits flipped").arg(flips);
        break;
    }
    case 2: {
        const int at = int(random.bounded(qint64(b.size())));
        const int length = qMin(int(b.size()) - at, 1 + int(random.bounded(4096)));
        for (int i = 0; i < length; ++i)
            b[at + i] = char(random.bounded(256));
        *how = QStringLiteral("%1 bytes at %2 overwritten").arg(length).arg(at);
        break;
    }
    case 3: {
        // Chunk sizes are where a reader trusts the file most.
        const qsizetype at = b.indexOf(random.bounded(2) ? "movi" : "strh");
        if (at >= 4) {
            const quint32 size = random.generate();
            memcpy(b.data() + at - 4, &size, 4);
        }
        *how = QStringLiteral("chunk size at %1 replaced").arg(at - 4);
        break;
    }
    default: {
        b = QByteArray(int(random.bounded(200000)), Qt::Uninitialized);
        for (char& c : b)
            c = char(random.bounded(256));
        if (random.bounded(2) && b.size() >= 12)
            memcpy(b.data(), "RIFF\0\0\0\0AVI ", 12);
        *how = QStringLiteral("%1 bytes of junk").arg(b.size());
        break;
    }
    }
    return b;
}

// Confirms the rename dialog with `name` once its modal loop runs; a late fallback closes
// a dialog left open so that a broken test fails instead of hanging.
void confirmRename(const QString& name)
{
    QTimer::singleShot(0, [name] {
        auto* dialog = qobject_cast<TFrmReName*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->EdtName->setText(name);
        dialog->BtnConfirm->click();
    });
    QTimer::singleShot(20000, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
}

using Folder = QMap<QString, QByteArray>;

Folder folderContents(const QString& path)
{
    Folder out;
    for (const QString& name : QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System))
        out.insert(name, readAll(path + QLatin1Char('/') + name));
    return out;
}

int rowOf(QListWidget* list, const QString& name)
{
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->text() == name)
            return row;
    return -1;
}

} // namespace

class TestSoakBadInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void damagedRecordings();
    void junkSettingsFiles_data();
    void junkSettingsFiles();
    void awkwardNames();
};

void TestSoakBadInput::damagedRecordings()
{
    const int cases = longRun() ? 600 : 150;
    Window win;
    const QString good = win.record(1.0);
    QVERIFY(!good.isEmpty());
    const QByteArray goodBytes = readAll(good);
    const QString bad = win.f.path(QStringLiteral("bad.avi"));
    QRandomGenerator random(kSeed);
    int played = 0, slow = 0;
    qint64 slowest = 0;
    for (int i = 0; i < cases; ++i) {
        QString how;
        QVERIFY(writeAll(bad, damaged(goodBytes, random, &how)));
        QElapsedTimer clock;
        clock.start();
        win.w->playback().PlayRecording(bad);
        const qint64 opened = clock.elapsed();
        slowest = qMax(slowest, opened);
        if (opened > 2000) {
            ++slow;
            qInfo("case %d (%s): %lld ms to open", i, qPrintable(how), opened);
        }
        QVERIFY2(
            opened < 20000,
            qPrintable(QStringLiteral("case %1 (%2): %3 ms to open").arg(i).arg(how).arg(opened)));
        const bool running = win.graph().state() == FilterGraph::State::Running;
        QVERIFY2(win.session().NeedsReinit() || running, qPrintable(how));
        if (running) {
            ++played;
            // Let the decoders chew on the damage for a moment: to a late position, the end,
            // or a failure, whichever comes first. The end is a position that, once moving,
            // stands still for half a second (a file that ends early stays at its end).
            QElapsedTimer guard, still;
            guard.start();
            qint64 last = 0;
            while (guard.elapsed() < 3000 && !win.session().NeedsReinit() && win.graph().active()) {
                const qint64 position = win.graph().currentPosition();
                if (position >= 3000000)
                    break;
                if (position != last || !still.isValid()) {
                    last = position;
                    still.start();
                } else if (position > 0 && still.elapsed() > 500) {
                    break;
                }
                QTest::qWait(10);
            }
        }
        win.w->capture().A_StopExecute();
        QVERIFY(!win.graph().active());
    }
    qInfo("%d damaged files: %d played, %d refused; %d opened in over 2 s, slowest %lld ms", cases,
          played, cases - played, slow, slowest);
    // The good recording still plays after all of that.
    win.w->playback().PlayRecording(good);
    QVERIFY(!win.session().NeedsReinit());
    QTRY_VERIFY_WITH_TIMEOUT(win.frames() > 0, 15000);
    win.w->capture().A_StopExecute();
    QCOMPARE(readAll(good), goodBytes);
}

void TestSoakBadInput::junkSettingsFiles_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("caption");
    QRandomGenerator random(kSeed);
    auto junk = [&random](int size) {
        QByteArray b(size, Qt::Uninitialized);
        for (char& c : b)
            c = char(random.bounded(256));
        return b;
    };
    const QByteArray gbkRec = QByteArray::fromHex("c2bccff1"); // 录像 in GB18030
    QTest::newRow("binary") << junk(4096) << junk(4096);
    QTest::newRow("binary around keys")
        << junk(300) + "\n[default]\nRECName=" + junk(50) + "\n" + junk(300)
        << "[comm]\ntext=" + junk(200) + "\n";
    QTest::newRow("1 MB line") << "[default]\nRECName=" + QByteArray(1 << 20, 'n') + "\n"
                               << "[comm]\ntext=" + QByteArray(1 << 20, 't') + "\n";
    QTest::newRow("1 MB line, no line end") << QByteArray(1 << 20, '[') << QByteArray(1 << 20, '=');
    QTest::newRow("no sections") << QByteArray("RECName=abc\nautoSaveToPath=1\n")
                                 << QByteArray("text=abc\n");
    QTest::newRow("duplicate keys and sections")
        << QByteArray("[default]\nRECName=a\nRECName=b\n[DEFAULT]\nrecname=c\n")
        << QByteArray("[comm]\ntext=1\ntext=2\n[Comm]\nTEXT=3\n");
    QTest::newRow("invalid UTF-8")
        << QByteArray("[default]\nRECName=\xff\xfe\xc0\x80\xed\xa0\x80x\n")
        << QByteArray("[comm]\ntext=\xf8\x88\x80\x80\x80\xc3\n");
    QTest::newRow("GB18030") << "[default]\r\nRECName=" + gbkRec + "\r\n"
                             << "[comm]\r\ntext=" + gbkRec + "\r\n";
    QTest::newRow("NUL bytes") << QByteArray("[default]\nRECName=a\0b\n\0\0[default\n", 28)
                               << QByteArray("[comm]\ntext=\0\n", 14);
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestSoakBadInput::junkSettingsFiles()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, caption);
    mediatest::useDemoDevices("camera,microphone");
    AppFixture f;
    QVERIFY(writeAll(f.path(QStringLiteral("defualt.ini")), settings));
    QVERIFY(writeAll(f.path(QStringLiteral("vidorra.ini")), caption));
    TfrmVideoForm& w = f.create();
    w.timerFirstRun()->stop();
    QVERIFY(w.isVisible());
    QVERIFY(w.frmVideoSet());
    QVERIFY(w.library().EdtREC->text().toUtf8().size() <= 2047);
    QVERIFY(w.frmVideoSet()->E_Text->text().toUtf8().size() <= 2047);
    // A camera start draws the caption from that text.
    w.capture().A_PlayExecute();
    QTRY_VERIFY_WITH_TIMEOUT(w.session().grabber().frameCount() > 0, 15000);
    w.capture().A_StopExecute();
    f.destroy();
    // The end of the run wrote the settings back: they read again.
    IniFile ini(f.path(QStringLiteral("defualt.ini")));
    QVERIFY(
        !ini.readString(QStringLiteral("default"), QStringLiteral("autoSaveToPath"), {}).isNull());
}

void TestSoakBadInput::awkwardNames()
{
    Window win;
    const QString longName = QStringLiteral("7") + QString(247, QLatin1Char('a')) + ".avi";
    QCOMPARE(longName.toUtf8().size(), 252);
    const QStringList names = {
        QStringLiteral("1 with spaces .avi"),
        QStringLiteral("2\nnewline.avi"),
        QStringLiteral("-3 leading dash.avi"),
        QStringLiteral("--4.avi"),
        QStringLiteral("5录像 中文.avi"),
        QStringLiteral("6 'quote\" $(x) `y` ;z.avi"),
        longName,
        QStringLiteral("8") + QString(250, QLatin1Char('b')) + ".avi", // 255 bytes
        QStringLiteral(" 9 leading space.avi"),
    };
    QCOMPARE(names.at(7).toUtf8().size(), 255);
    QRandomGenerator random(kSeed);
    for (const QString& name : names) {
        QByteArray content(1000 + int(random.bounded(1000)), Qt::Uninitialized);
        for (char& c : content)
            c = char(random.bounded(256));
        QVERIFY2(writeAll(win.rec + QLatin1Char('/') + name, content), qPrintable(name));
    }
    QVERIFY(writeAll(win.rec + QStringLiteral("/notes.txt"), "not a recording"));
    win.w->library().RefreshRecordingList();
    QListWidget* list = win.w->library().LbVideoList;
    QCOMPARE(list->count(), names.size());
    Folder expected = folderContents(win.rec);

    // Open hands over the exact path, as one argument.
    for (const QString& name : names) {
        list->setCurrentRow(rowOf(list, name));
        win.w->library().BtnDefaultOpenClick();
        QCOMPARE(win.f.shell.opened.value(win.f.shell.opened.size() - 1),
                 win.rec + QLatin1Char('/') + name);
    }
    QCOMPARE(win.f.shell.opened.size(), names.size());

    // Renames: to odd names (done), over another recording (refused), past the longest
    // name the file system takes (refused); nothing else changes.
    struct Rename {
        QString from, to;
        bool done;
    };
    const QList<Rename> renames = {
        {names.at(0), QStringLiteral("10 新 名字 .avi"), true},
        {names.at(1), QStringLiteral("-11\nline.avi"), true},
        {names.at(4), names.at(2), false},
        {longName, longName + QStringLiteral("xxxx"), false},
        {names.at(7), QStringLiteral("12.avi"), true},
    };
    for (const Rename& r : renames) {
        const int row = rowOf(list, r.from);
        QVERIFY2(row >= 0, qPrintable(r.from));
        list->setCurrentRow(row);
        confirmRename(r.to);
        win.w->library().BtnAlterNameClick();
        if (r.done)
            expected.insert(r.to, expected.take(r.from));
        QCOMPARE(folderContents(win.rec), expected);
        QCOMPARE(list->count(), names.size());
    }

    // Deleting removes exactly the chosen ones.
    const QStringList doomed = {QStringLiteral("-11\nline.avi"), names.at(5), longName};
    list->clearSelection();
    for (const QString& name : doomed) {
        const int row = rowOf(list, name);
        QVERIFY2(row >= 0, qPrintable(name));
        list->item(row)->setSelected(true);
        expected.remove(name);
    }
    win.w->library().DeleteSelectedRecordings();
    QCOMPARE(folderContents(win.rec), expected);
    QCOMPARE(list->count(), names.size() - doomed.size());
    QVERIFY(win.f.messages.texts.isEmpty());
}

VIDORRA_TEST_MAIN(TestSoakBadInput)
#include "tst_soak_badinput.moc"
