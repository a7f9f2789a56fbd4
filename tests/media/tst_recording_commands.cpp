// Every command of the main window pressed in the middle of a recording, as a user presses
// it: the recording may be completed before the command acts, but never cut short, wiped or
// written over.
#include "tests/support/AppFixture.h"
#include "tests/support/TestMain.h"

#include "ui/widgets/VideoWindow.h"
#include "tests/support/Dialogs.h"
#include "tests/support/MediaProbe.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace mediatest;

namespace
{
enum class Press { Button, MenuItem, KeyOnList, KeyOnWindow };

// The position readout under the picture, in milliseconds; -1 while it shows none.
qint64 readoutMs(const QWidget& window)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+):(\\d+):(\\d+):(\\d+)$"));
    const auto* status = window.findChild<QLabel*>(QStringLiteral("lblStatus"));
    const QRegularExpressionMatch m = form.match(status ? status->text() : QString());
    if (!m.hasMatch())
        return -1;
    return ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
            m.captured(3).toLongLong()) *
               1000 +
           m.captured(4).toLongLong();
}

} // namespace

class TestRecordingCommands : public QObject
{
    Q_OBJECT

    AppFixture f;
    TfrmVideoForm* w = nullptr;
    QString m_rec;

    template <typename T> T* child(const QString& name)
    {
        T* found = w->findChild<T*>(name);
        if (!found)
            qWarning() << "no control" << name;
        return found;
    }

    void click(const char* name)
    {
        auto* button = child<QAbstractButton>(QString::fromLatin1(name));
        QVERIFY(button);
        button->click();
    }

    // Starts a recording with the start button and gives back its file once the readout
    // shows `ms` of it.
    QString recordFor(qint64 ms)
    {
        click("BtnStartRec");
        const QString file = w->capture().CaptureFileName();
        if (!QTest::qWaitFor([&] { return readoutMs(*w) >= ms; }, 20000))
            return QString();
        return file;
    }

private Q_SLOTS:
    void initTestCase()
    {
        useDemoDevices("camera,microphone");
        w = &f.create();
        m_rec = f.path(QStringLiteral("REC"));
        QDir().mkpath(m_rec);
        w->library().EdtRECPath->setText(m_rec);
        w->library().RecPath = m_rec;
        w->library().setAutoSaveTag(1);
        w->show();
        // A recording in the list, for the commands that play or open the current item.
        QVERIFY(!recordFor(500).isEmpty());
        click("BtnStopCam");
        QTRY_VERIFY_WITH_TIMEOUT(w->library().LbVideoList->count() > 0, 10000);
    }

    void cleanupTestCase() { f.destroy(); }

    void commandDuringRecording_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<QString>("name"); // control, menu item or key
        const auto row = [](Press press, const char* name) {
            QTest::newRow(name) << int(press) << QString::fromLatin1(name);
        };
        // The command column.
        for (const char* name :
             {"BtnStartRec", "BtnStopCam", "BtnStartCam", "BtnPlayREC", "BtnDefaultOpen",
              "BtnOpenREC", "BtnFullScreen", "BtnDeleteREC", "BtnAlterName", "BtnRECSet",
              "BtnHelpDoc", "BtnAboutUS", "BtnExit"})
            row(Press::Button, name);
        // The transport bar.
        for (const char* name : {"btnPlay", "btnStop", "btnPause", "btnAllScreen", "btnPrevious",
                                 "SpeedButton3", "btnOpenVideo", "BtnVideoSaveAs", "btnCatchPic"})
            row(Press::Button, name);
        for (const char* name : {"N1", "N2", "N3", "N4"})
            row(Press::MenuItem, name);
        row(Press::KeyOnList, "Enter");
        row(Press::KeyOnList, "Delete");
        row(Press::KeyOnWindow, "Escape");
    }

    void commandDuringRecording()
    {
        QFETCH(int, press);
        QFETCH(QString, name);
        const QString file = recordFor(2200);
        QVERIFY2(!file.isEmpty(), "the recording does not run");

        {
            testsupport::ModalDismisser dialogs;
            switch (Press(press)) {
            case Press::Button:
                click(name.toLatin1().constData());
                break;
            case Press::MenuItem: {
                auto* item = child<QAction>(name);
                QVERIFY(item);
                item->trigger();
                break;
            }
            case Press::KeyOnList:
                QTest::keyClick(w->library().LbVideoList,
                                name == QLatin1String("Enter") ? Qt::Key_Return : Qt::Key_Delete);
                break;
            case Press::KeyOnWindow:
                QTest::keyClick(w, Qt::Key_Escape);
                break;
            }
            // What the command set going (a rewind ticker, a fast playback) has ten ticks of
            // the readout to act before the stop.
            auto* readout = child<QTimer>(QStringLiteral("TimerPlay"));
            QVERIFY(readout);
            QSignalSpy ticks(&w->playback(), &PlaybackController::readoutTicked);
            QVERIFY(
                QTest::qWaitFor([&] { return !readout->isActive() || ticks.count() >= 10; }, 5000));
            // Whatever the command opened is closed again; what runs then is stopped.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top != w && top->isVisible() && top->isWindow() &&
                    top != static_cast<QWidget*>(w->playback().VideoWindow1))
                    top->hide();
            }
            click("BtnStopCam");
        }
        // Every recording stopped meanwhile completes its file on its own.
        QTRY_VERIFY_WITH_TIMEOUT(!w->session().finishing(), 10000);
        if (w->playback().A_FullScreen->isChecked())
            click("btnAllScreen");

        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        const QList<StreamInfo> streams = probe(file);
        const StreamInfo* video = find(streams, "video");
        const StreamInfo* audio = find(streams, "audio");
        QVERIFY2(video, "no picture");
        QVERIFY2(audio, "no sound");
        // A complete file: its header counts the frames that are really there.
        QCOMPARE(headerFrames(file), video->packets);
        // The two seconds before the press are all there, picture and sound.
        QVERIFY2(video->packets >= 60, qPrintable(QString::number(video->packets)));
        QVERIFY(audio->packets > 0);
        QVERIFY2(lastPacketTime(file, "a:0") >= 2.0,
                 qPrintable(QString::number(lastPacketTime(file, "a:0"))));
    }
};

VIDORRA_TEST_MAIN(TestRecordingCommands)
#include "tst_recording_commands.moc"
