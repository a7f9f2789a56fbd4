// The recording library on its own, with just its controls: what it asks of the media it
// asks by signal, and always before the files change.
#include "tests/support/Dialogs.h"
#include "tests/support/TestMain.h"

#include "ui/library/LibraryController.h"
#include "ui/library/TFrmReName.h"
#include "core/platform/Messages.h"
#include "core/platform/Shell.h"
#include "ui/widgets/Skin.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// The library's controls on a plain host widget, as the main window lays them out.
struct LibraryHost {
    QTemporaryDir dir;
    RecordedMessages messages;
    RecordedShell shell;
    QWidget host;
    std::unique_ptr<LibraryController> library;
    QString rec;

    explicit LibraryHost(const QStringList& files)
    {
        // The controller takes its widgets through this one struct. Every widget made below is a
        // child of `host`, so the host widget owns them all.
        LibraryControls c;
        // Each button is a SkinButton, built from its face text and parented to `host`.
        auto button = [this](const char* face) {
            return new SkinButton(QString::fromUtf8(face), &host);
        };
        c.BtnSelectDir = button("选择路径");
        c.BtnOpenDir = button("打开所在文件夹");
        c.EdtRECPath = new QLineEdit(&host);
        c.BtnAutoSaveToPath = button("自动保存到文件夹");
        c.PnlSavePath = new QWidget(&host);
        c.EdtREC = new QLineEdit(c.PnlSavePath);
        c.LblHint = new QLabel(&host);
        c.LbVideoList = new QListWidget(&host);
        // Extended selection lets a test select several rows at once. Delete acts on the selected
        // rows, while play and rename act on the current one.
        c.LbVideoList->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // N1 to N4 are added to the context menu in this order: play, rename, delete, open with
        // the default player.
        c.PnRECList = new QMenu(&host);
        c.N1 = c.PnRECList->addAction(QStringLiteral("播放录像"));
        c.N2 = c.PnRECList->addAction(QStringLiteral("修改录像名称"));
        c.N3 = c.PnRECList->addAction(QStringLiteral("删除录像"));
        c.N4 = c.PnRECList->addAction(QStringLiteral("默认播放器打开"));
        c.BtnPlayREC = button("播放录像");
        c.BtnDefaultOpen = button("默认播放器打开");
        c.BtnDeleteREC = button("删除屏幕录像");
        c.BtnAlterName = button("修改录像名称");
        // The recorded message box and shell go in through `deps`, so the tests can read what the
        // controller showed or opened without any real dialog or program starting.
        AppDeps deps;
        deps.exeFolder = dir.path();
        deps.messages = &messages;
        deps.shell = &shell;
        // `library` is declared after `host`, so it is destroyed first. The controller never
        // outlives the widgets it was handed.
        library = std::make_unique<LibraryController>(c, deps, &host);
        rec = dir.filePath(QStringLiteral("REC"));
        QDir().mkpath(rec);
        // Each QFile is opened for writing and closed when it goes out of scope. That leaves an
        // empty file of the given name, and the list only needs the name.
        for (const QString& f : files) {
            QFile file(rec + QLatin1Char('/') + f);
            file.open(QIODevice::WriteOnly);
        }
        // RefreshRecordingList reads RecPath. The box is set to the same folder so that any
        // handler reading its text sees that folder too.
        library->EdtRECPath->setText(rec);
        library->RecPath = rec;
        library->RefreshRecordingList();
    }
};
} // namespace

class TestLibraryController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each way of playing the current recording asks the media to play its full path.
    void playRequests_data()
    {
        QTest::addColumn<QString>("how");
        for (const char* how : {"BtnPlayREC", "N1", "Enter", "Return", "double click"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }

    void playRequests()
    {
        QFETCH(QString, how);
        // The list orders numbered names by value, so "2.avi" is row 0 and "10.avi" is row 1, the
        // current row below.
        LibraryHost h({QStringLiteral("2.avi"), QStringLiteral("10.avi")});
        LibraryController& lib = *h.library;
        QCOMPARE(lib.LbVideoList->count(), 2);
        lib.LbVideoList->setCurrentRow(1);
        // The spy is created before the trigger, so it records exactly the one request that
        // trigger makes.
        QSignalSpy plays(&lib, &LibraryController::playRequested);
        if (how == QLatin1String("BtnPlayREC"))
            lib.BtnPlayREC->click();
        else if (how == QLatin1String("N1"))
            lib.N1->trigger();
        else if (how == QLatin1String("Enter"))
            lib.LbVideoListKeyDown(Qt::Key_Enter);
        else if (how == QLatin1String("Return"))
            lib.LbVideoListKeyDown(Qt::Key_Return);
        else
            lib.LbVideoListDblClick();
        QCOMPARE(plays.count(), 1);
        // The first argument of the signal is the full path: the folder plus "/10.avi".
        QCOMPARE(plays.at(0).at(0).toString(), h.rec + QStringLiteral("/10.avi"));
        // None of the five ways of playing may show a message when a valid row is current.
        QVERIFY(h.messages.texts.isEmpty());
    }

    // Delete and rename ask the media to stop first (a running recording is to be completed
    // before its file changes), then change the files and show the folder as it is.
    void stopRequestedBeforeFilesChange_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("delete") << false;
        QTest::newRow("rename") << true;
    }

    void stopRequestedBeforeFilesChange()
    {
        QFETCH(bool, rename);
        LibraryHost h({QStringLiteral("1.avi"), QStringLiteral("2.avi")});
        LibraryController& lib = *h.library;
        const QString first = h.rec + QStringLiteral("/1.avi");
        bool existedAtStop = false;
        int stops = 0;
        // The slot runs while the signal is being emitted. It records whether the first file still
        // existed at that moment, which shows the stop came before the file changed.
        connect(&lib, &LibraryController::stopRequested, this, [&] {
            ++stops;
            existedAtStop = QFile::exists(first);
        });
        // Rename uses the current row and delete uses the selected rows, so row 0 is made both.
        lib.LbVideoList->setCurrentRow(0);
        lib.LbVideoList->item(0)->setSelected(true);
        if (rename) {
            // The modal handler is registered before the click, because the click enters the
            // dialog's modal loop and returns only after the dialog closes.
            testsupport::whenModal<TFrmReName>([](TFrmReName* dialog) {
                dialog->EdtName->setText(QStringLiteral("3.avi"));
                dialog->BtnConfirm->click();
            });
            lib.BtnAlterName->click();
        } else {
            lib.BtnDeleteREC->click();
        }
        QCOMPARE(stops, 1);
        QVERIFY(existedAtStop);
        QVERIFY(!QFile::exists(first));
        QStringList shown;
        for (int i = 0; i < lib.LbVideoList->count(); ++i)
            shown << lib.LbVideoList->item(i)->text();
        // After the rescan, "1.avi" is gone in both cases. A rename adds "3.avi", which sorts
        // after "2.avi".
        QCOMPARE(shown, rename ? QStringList({QStringLiteral("2.avi"), QStringLiteral("3.avi")})
                               : QStringList({QStringLiteral("2.avi")}));
    }
};

VIDORRA_TEST_MAIN(TestLibraryController)
#include "tst_library_controller.moc"
