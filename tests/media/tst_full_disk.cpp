// Recording where the disk fills up, the folder goes away or cannot be written: the window as
// a user drives it, on small file systems of the test's own (tmpfs, mounted as root).
#include "tests/support/AppFixture.h"
#include "tests/support/TestMain.h"

#include "ui/capture/TfrmSaveAsFile.h"
#include "core/media/AviRepair.h"
#include "core/media/RecordingWatch.h"
#include "core/platform/DiskSpace.h"
#include "tests/support/Dialogs.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/SessionInternals.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QtTest>

using namespace mediatest;

namespace
{
const QString kLowSpace = QStringLiteral("磁盘空间不足，录像已停止并保存。");
const QString kDiskFull = QStringLiteral("磁盘已满，录像已停止，已录下的部分已保留。");
const QString kFolderGone = QStringLiteral("录像文件夹已不存在，录像已停止。");
constexpr const char* kPlainText = "a file where a folder would have to go";

// A tmpfs of the test's own, taken away again when the object goes.
class SmallDisk
{
public:
    explicit SmallDisk(const QString& dir) : m_dir(dir) { QDir().mkpath(dir); }
    ~SmallDisk() { unmount(); }
    bool mount(const QString& options)
    {
        m_mounted =
            QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                               options, QStringLiteral("tmpfs"), m_dir}) == 0;
        return m_mounted;
    }
    // Lazily, as a medium pulled while a file is open is taken away.
    void unmount()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir});
        m_mounted = false;
    }
    QString path(const QString& name) const { return m_dir + QLatin1Char('/') + name; }

private:
    QString m_dir;
    bool m_mounted = false;
};

#define MOUNT_OR_SKIP(disk, options)                                                               \
    if (!(disk).mount(options))                                                                    \
    QSKIP("mounting a tmpfs is not permitted here (the test needs root)")

// Takes the free space of `folder`'s file system down to `leave` bytes; all of it for 0.
bool fill(const QString& filler, qint64 leave)
{
    QFile f(filler);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray block(1 << 20, '\x5a');
    while (true) {
        const qint64 free = diskspace::freeBytes(QFileInfo(filler).absolutePath()).value_or(0);
        if (free <= leave)
            break;
        const qint64 n = std::min<qint64>(block.size(), free - leave);
        if (f.write(block.constData(), n) != n || !f.flush())
            break; // full
    }
    return true;
}
} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT

    AppFixture f;
    TfrmVideoForm* w = nullptr;

    void click(const char* name)
    {
        auto* button = w->findChild<QAbstractButton*>(QString::fromLatin1(name));
        QVERIFY2(button, name);
        button->click();
    }

    void useFolder(const QString& folder)
    {
        w->library().EdtRECPath->setText(folder);
        w->library().RecPath = folder;
        w->library().RefreshRecordingList();
    }

    // The camera shows pictures, without recording.
    bool previewRuns()
    {
        const quint64 before = w->session().grabber().frameCount();
        return QTest::qWaitFor(
                   [&] {
                       return w->session().cameraRunning() && !w->session().recording() &&
                              w->session().grabber().frameCount() > before + 5;
                   },
                   20000) &&
               !w->capture().A_Capture->isChecked();
    }

    // Starts a recording with the button and gives back its file once it holds a second.
    QString startRecording()
    {
        click("BtnStartRec");
        const QString file = w->capture().CaptureFileName();
        const bool runs = QTest::qWaitFor(
            [&] {
                return w->session().recording() && graphOf(w->session()).currentPosition() > 1e7;
            },
            20000);
        return runs ? file : QString();
    }

    // Waits for the stopped recording to complete and gives the messages shown meanwhile.
    QStringList messagesOnceSettled()
    {
        if (!QTest::qWaitFor([&] { return !f.messages.texts.isEmpty(); }, 20000))
            return {};
        if (!QTest::qWaitFor([&] { return !w->session().finishing(); }, 20000))
            return {QStringLiteral("the stopped recording never completed")};
        // A second message would be queued from the same turn of the loop at the latest.
        QCoreApplication::processEvents();
        return f.messages.texts;
    }

    bool listed(const QString& file)
    {
        const QString name = QFileInfo(file).fileName();
        return !w->library().LbVideoList->findItems(name, Qt::MatchExactly).isEmpty();
    }

private Q_SLOTS:
    void initTestCase()
    {
        useDemoDevices("camera,microphone");
        w = &f.create();
        w->library().setAutoSaveTag(1);
        w->show();
    }

    void init()
    {
        f.messages.texts.clear();
        click("BtnStartCam");
        QVERIFY(previewRuns());
    }

    void cleanupTestCase() { f.destroy(); }

    // Another program fills the disk while a recording runs: before the space that completes
    // the file is gone, the recording stops the orderly way. The file is complete and listed,
    // the user is told once, and the camera shows again.
    void lowSpaceStopsTheRecordingCleanly()
    {
        SmallDisk disk(f.path(QStringLiteral("small")));
        MOUNT_OR_SKIP(disk, QStringLiteral("size=96m"));
        useFolder(disk.path(QStringLiteral("REC")));
        const QString file = startRecording();
        QVERIFY(!file.isEmpty());
        QVERIFY(
            fill(disk.path(QStringLiteral("filler")), RecordingWatch::reserveFor(0) - (1 << 20)));

        QCOMPARE(messagesOnceSettled(), QStringList{kLowSpace});
        QVERIFY(previewRuns());
        QTRY_VERIFY_WITH_TIMEOUT(listed(file), 10000);
        const avirepair::AviFacts facts = avirepair::inspect(file);
        QVERIFY(facts.hasIndex && !facts.incomplete());
        const StreamInfo* video = find(probe(file), "video");
        QVERIFY(video && video->packets >= 30);
        QCOMPARE(headerFrames(file), video->packets);
        QCOMPARE(QDir(disk.path(QStringLiteral("REC"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(file).fileName()});
    }

    // The disk is full at once, before any watch can see it coming: writing fails. What was
    // written stays, plays, is listed and is completed by the repair once there is room.
    void failedWriteKeepsWhatWasWritten()
    {
        SmallDisk disk(f.path(QStringLiteral("full")));
        MOUNT_OR_SKIP(disk, QStringLiteral("size=96m"));
        useFolder(disk.path(QStringLiteral("REC")));
        const QString file = startRecording();
        QVERIFY(!file.isEmpty());
        const QString filler = disk.path(QStringLiteral("filler"));
        QVERIFY(fill(filler, 0));

        const QStringList told = messagesOnceSettled();
        QCOMPARE(told.size(), 1);
        // The watch may see the full disk a moment before the writer does.
        QVERIFY2(told.first() == kDiskFull || told.first() == kLowSpace, qPrintable(told.first()));
        QVERIFY(previewRuns());
        QTRY_VERIFY_WITH_TIMEOUT(listed(file), 10000);
        const QList<StreamInfo> streams = probe(file);
        const StreamInfo* video = find(streams, "video");
        QVERIFY(video);
        qInfo("%lld video packets, %lld audio packets kept", video->packets,
              find(streams, "audio") ? find(streams, "audio")->packets : -1);
        QVERIFY(video->packets >= 10);

        QVERIFY(QFile::remove(filler));
        const avirepair::Outcome outcome = avirepair::repair(file);
        QVERIFY(outcome == avirepair::Outcome::Repaired || outcome == avirepair::Outcome::Complete);
        QCOMPARE(headerFrames(file), find(probe(file), "video")->packets);
    }

    // The folder is removed, or its medium unmounted, under the recording: the user is told,
    // the camera shows again, and nothing is written anywhere else (the folder is not made
    // again on whatever disk now lies under its path).
    void folderGoesAway_data()
    {
        QTest::addColumn<bool>("unmount");
        QTest::newRow("removed") << false;
        QTest::newRow("medium unmounted") << true;
    }

    void folderGoesAway()
    {
        QFETCH(bool, unmount);
        SmallDisk disk(f.path(QStringLiteral("stick")));
        if (unmount)
            MOUNT_OR_SKIP(disk, QStringLiteral("size=64m"));
        const QString folder = disk.path(QStringLiteral("REC"));
        useFolder(folder);
        QVERIFY(!startRecording().isEmpty());
        if (unmount)
            disk.unmount();
        else
            QVERIFY(QDir(folder).removeRecursively());

        QCOMPARE(messagesOnceSettled(), QStringList{kFolderGone});
        QVERIFY(previewRuns());
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(w->library().LbVideoList->count(), 0);
        QCOMPARE(QDir(f.path(QStringLiteral("stick")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A folder that cannot be written: both recording buttons say so before anything starts,
    // nothing is written, and the camera keeps showing.
    void unwritableFolderIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("dialog"); // the name chosen in the Save-as dialog
        for (const char* button : {"BtnStartRec", "BtnVideoSaveAs"}) {
            QTest::addRow("read-only mount, %s", button) << "readonly" << button << false;
            QTest::addRow("below a file, %s", button) << "file" << button << false;
        }
        QTest::addRow("read-only mount, chosen in the dialog") << "readonly"
                                                               << "BtnVideoSaveAs" << true;
    }

    void unwritableFolderIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, button);
        QFETCH(bool, dialog);
        SmallDisk disk(f.path(QStringLiteral("ro")));
        QString folder;
        if (kind == QLatin1String("readonly")) {
            MOUNT_OR_SKIP(disk, QStringLiteral("size=8m,ro"));
            folder = f.path(QStringLiteral("ro"));
        } else {
            QFile plain(f.path(QStringLiteral("plain.txt")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.write(kPlainText);
            plain.close();
            folder = plain.fileName() + QStringLiteral("/REC");
        }
        useFolder(folder);
        w->library().setAutoSaveTag(dialog ? 0 : 1);
        const auto autoSaveBack = qScopeGuard([this] { w->library().setAutoSaveTag(1); });
        if (dialog) {
            testsupport::whenModal<TfrmSaveAsFile>([folder](TfrmSaveAsFile* saveAs) {
                saveAs->SetDirectory(folder);
                saveAs->edtFileName->setText(QStringLiteral("mine.avi"));
                saveAs->btnConfirm->click();
            });
        }
        click(button.toLatin1().constData());
        QTRY_COMPARE_WITH_TIMEOUT(
            f.messages.texts,
            QStringList{QStringLiteral("无法在“%1”中写入文件，录像未开始。").arg(folder)}, 10000);
        QVERIFY(previewRuns());
        QVERIFY(!w->session().recording());
        if (kind == QLatin1String("file"))
            QCOMPARE(QFileInfo(f.path(QStringLiteral("plain.txt"))).size(),
                     qint64(qstrlen(kPlainText)));
        else
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList());
    }
};

VIDORRA_TEST_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
