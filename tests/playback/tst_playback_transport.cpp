// The playback transport on the real main window: a real AVI file played through the graph,
// the transport buttons, the open dialog, the readout and fullscreen.
#include "tests/support/AppFixture.h"
#include "tests/support/TestMain.h"

#include "core/media/graph/FilterGraph.h"
#include "ui/capture/PositionReadout.h"
#include "ui/capture/TfrmVideoSet.h"
#include "ui/widgets/VideoWindow.h"
#include "tests/support/SessionInternals.h"
#include "ui/widgets/Skin.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <functional>
#include <memory>

namespace
{

constexpr qint64 kUnitsPerMs = 10000;
constexpr int kFilmSeconds = 10;

// The readout as milliseconds; -1 while it shows nothing readable.
qint64 readoutMs(const TfrmVideoForm& w)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+):(\\d+):(\\d+):(\\d+)$"));
    const QRegularExpressionMatch m = form.match(w.playback().lblStatus->text());
    if (!m.hasMatch())
        return -1;
    return ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
            m.captured(3).toLongLong()) *
               1000 +
           m.captured(4).toLongLong();
}

FilterGraph& graph(TfrmVideoForm& w)
{
    return graphOf(w.session());
}

qint64 positionMs(TfrmVideoForm& w)
{
    return graph(w).currentPosition() / kUnitsPerMs;
}

// Film time per wall time while `filmMs` of the film go by, as the readout shows it.
double readoutSpeed(TfrmVideoForm& w, qint64 filmMs)
{
    // A seek can leave the first answer at 0; measure from a readout that has moved.
    const qint64 first = readoutMs(w);
    if (!QTest::qWaitFor([&] { return readoutMs(w) > first; }, 10000))
        return 0;
    const qint64 start = readoutMs(w);
    QElapsedTimer wall;
    wall.start();
    if (!QTest::qWaitFor([&] { return readoutMs(w) >= start + filmMs; }, 20000))
        return 0;
    return double(readoutMs(w) - start) / double(std::max<qint64>(wall.elapsed(), 1));
}

// Answers the next open dialog as soon as it shows; `answer` gets the dialog. A dialog that
// is still open a moment later (still busy reading its folder) is answered again; once it
// has closed, the watch ends, so it never answers a later dialog.
void whenDialogShows(std::function<void(QFileDialog*)> answer)
{
    auto* poll = new QTimer(qApp);
    auto target = std::make_shared<QPointer<QFileDialog>>();
    auto answers = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, target, answers] {
        if (*answers > 0 && (!*target || !(*target)->isVisible())) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || (*answers > 0 && dialog != *target))
            return;
        *target = dialog;
        if (++*answers > 500) {
            // Ten seconds of answers did not close it: give up rather than hang the run.
            qWarning() << "the open dialog does not take the answer" << dialog->selectedFiles();
            dialog->reject();
            return;
        }
        answer(dialog);
    });
    poll->start(10);
}

// Types `path` into the dialog's name box and confirms, as a user does.
void choose(QFileDialog* dialog, const QString& path)
{
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(path);
    static_cast<QDialog*>(dialog)->accept(); // the dialog's own accept, as the OK button
}

// A key pressed by the user: each arrives from the event loop, so the window's key preview
// has let go of the previous one.
void press(QWidget* target, Qt::Key key)
{
    QCoreApplication::processEvents();
    QTest::keyClick(target, key);
}

bool isFullScreen(const VideoWindow* v)
{
    return v->fullScreen() && v->isWindow() && (v->windowState() & Qt::WindowFullScreen);
}

bool isWindowed(const TfrmVideoForm& w)
{
    const VideoWindow* v = w.playback().VideoWindow1;
    return !v->fullScreen() && !v->isWindow() &&
           v->parentWidget() == w.findChild<QWidget*>(QStringLiteral("Panel3")) && v->isVisible();
}

// Waits until the readout has shown the same text for `ticks` readout ticks in a row.
bool readoutHoldsStill(TfrmVideoForm& w, int ticks, int timeoutMs)
{
    QString last;
    int same = 0;
    QMetaObject::Connection c =
        QObject::connect(&w.playback(), &PlaybackController::readoutTicked, [&] {
            const QString now = w.playback().lblStatus->text();
            same = (now == last && !now.isEmpty()) ? same + 1 : 0;
            last = now;
        });
    const bool ok = QTest::qWaitFor([&] { return same >= ticks; }, timeoutMs);
    QObject::disconnect(c);
    return ok;
}

// The frame count of the first picture stream, as `counted` by reading the packets or as
// the file's header states it.
qint64 videoFrames(const QString& path, bool counted)
{
    QProcess p;
    p.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"),
         counted ? QStringLiteral("-count_packets") : QStringLiteral("-hide_banner"),
         QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
         counted ? QStringLiteral("stream=nb_read_packets") : QStringLiteral("stream=nb_frames"),
         QStringLiteral("-of"), QStringLiteral("json"), path});
    p.waitForFinished(60000);
    const QJsonArray streams = QJsonDocument::fromJson(p.readAllStandardOutput())
                                   .object()
                                   .value(QStringLiteral("streams"))
                                   .toArray();
    if (streams.isEmpty())
        return 0;
    const QJsonObject stream = streams.first().toObject();
    return stream.value(counted ? QStringLiteral("nb_read_packets") : QStringLiteral("nb_frames"))
        .toString()
        .toLongLong();
}

qint64 videoPackets(const QString& path)
{
    return videoFrames(path, true);
}

qint64 headerFrames(const QString& path)
{
    return videoFrames(path, false);
}

} // namespace

class TestPlaybackTransport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void playsAtRealSpeed();
    void pauseHoldsAndResumeContinues();
    void pauseWithoutGraphDoesNothing();
    void fastForwardIsRememberedUntilRewind();
    void rewindNearStartKeepsRunningUntilPause();
    void rewindWithoutGraphEndsAtFirstTick();
    void badFile_data();
    void badFile();
    void openDialogPlaysChosenFile();
    void openDialogTypedMissingName();
    void openDialogCancelLeavesPlayback();
    void openWhileRecordingCompletesRecording();
    void fullScreenToggles();
    void escapeAlwaysLeavesFullScreen();
    void escapeAfterTypingInTextBoxes_data();
    void escapeAfterTypingInTextBoxes();
    void fullScreenWhileIdleAppliesAtNextStart();
    void endOfFileChangesNothing();

private:
    TfrmVideoForm& create(AppFixture& f);
    TfrmVideoForm& play(AppFixture& f, const QString& file);
    QTemporaryDir m_media;
    QString m_film;
};

void TestPlaybackTransport::initTestCase()
{
    QVERIFY(m_media.isValid());
    m_film = m_media.filePath(QStringLiteral("film.avi"));
    const QString picture = m_media.filePath(QStringLiteral("picture.avi"));
    // A short film with picture and sound, MPEG-4 and PCM in AVI as the program records
    // them. The encoder leaves its output without times, which would put the whole picture
    // behind the sound in the file; remuxing the picture from its own AVI gives the times
    // back, so the film is interleaved as a real recording is.
    const QString encode =
        QStringLiteral("videotestsrc num-buffers=%1 pattern=ball ! "
                       "video/x-raw,width=320,height=240,framerate=25/1 ! videoconvert ! "
                       "avenc_mpeg4 ! avimux ! filesink location=%2")
            .arg(QString::number(kFilmSeconds * 25), picture);
    const QString mux =
        QStringLiteral("filesrc location=%1 ! avidemux ! mpeg4videoparse ! queue ! avimux name=m ! "
                       "filesink location=%2 audiotestsrc num-buffers=%3 samplesperbuffer=1024 ! "
                       "audio/x-raw,format=S16LE,rate=44100,channels=1 ! queue ! m.")
            .arg(picture, m_film, QString::number(kFilmSeconds * 44100 / 1024 + 1));
    for (const QString& pipeline : {encode, mux}) {
        QProcess p;
        p.start(QStringLiteral("gst-launch-1.0"),
                QStringList{QStringLiteral("-q")} + QProcess::splitCommand(pipeline));
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
    }
    QVERIFY(videoPackets(m_film) >= kFilmSeconds * 25 - 1);
}

void TestPlaybackTransport::init()
{
    qputenv("VIDORRA_DEMO_DEVICES", "none");
}

TfrmVideoForm& TestPlaybackTransport::create(AppFixture& f)
{
    TfrmVideoForm& w = f.create();
    // The creation starts the start-up timer again, whose camera start would take the graph
    // over a second later; these tests drive every start themselves.
    w.timerFirstRun()->stop();
    return w;
}

TfrmVideoForm& TestPlaybackTransport::play(AppFixture& f, const QString& file)
{
    TfrmVideoForm& w = f.window ? *f.window : create(f);
    w.playback().PlayRecording(file);
    return w;
}

void TestPlaybackTransport::playsAtRealSpeed()
{
    AppFixture f;
    TfrmVideoForm& w = play(f, m_film);
    QVERIFY(!w.session().NeedsReinit());
    QCOMPARE(graph(w).state(), FilterGraph::State::Running);
    QVERIFY(w.playback().TimerPlay->isActive());
    QVERIFY(w.playback().A_Play->isChecked());
    QVERIFY(!w.playback().A_Capture->isEnabled());
    QVERIFY(!w.session().MediaActive()); // set by the callers, not here
    QTRY_VERIFY_WITH_TIMEOUT(readoutMs(w) >= 0, 5000);
    const double speed = readoutSpeed(w, 2000);
    QVERIFY2(speed > 0.75 && speed < 1.3, qPrintable(QString::number(speed)));
}

void TestPlaybackTransport::pauseHoldsAndResumeContinues()
{
    AppFixture f;
    TfrmVideoForm& w = play(f, m_film);
    QTRY_VERIFY_WITH_TIMEOUT(readoutMs(w) >= 500, 5000);
    w.playback().btnPause->click();
    QCOMPARE(graph(w).state(), FilterGraph::State::Paused);
    QVERIFY(!w.playback().TimerPlay->isActive());
    const QString text = w.playback().lblStatus->text();
    const qint64 held = positionMs(w);
    // Paused means nothing moves while time goes by: the picture stops within a frame, and
    // from then on two readings agree.
    QTest::qWait(300);
    QVERIFY2(positionMs(w) - held < 60, qPrintable(QString::number(positionMs(w) - held)));
    const qint64 still = positionMs(w);
    QTest::qWait(300);
    QCOMPARE(positionMs(w), still);
    QCOMPARE(w.playback().lblStatus->text(), text);

    w.playback().btnPause->click();
    QCOMPARE(graph(w).state(), FilterGraph::State::Running);
    QVERIFY(w.playback().TimerPlay->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(readoutMs(w) >= held + 500, 5000);
    // It went on from where it stood, not from the start.
    QVERIFY(readoutMs(w) >= held);
}

void TestPlaybackTransport::pauseWithoutGraphDoesNothing()
{
    AppFixture f;
    TfrmVideoForm& w = create(f);
    QVERIFY(!graph(w).active());
    w.playback().btnPause->click();
    QVERIFY(!graph(w).active());
    QVERIFY(!w.playback().TimerPlay->isActive());
    QVERIFY(!w.session().NeedsReinit());

    // A graph whose file could not be rendered is stopped: the button leaves it so.
    w.playback().PlayRecording(f.path(QStringLiteral("missing.avi")));
    w.playback().btnPause->click();
    QCOMPARE(graph(w).state(), FilterGraph::State::Stopped);
    QVERIFY(!w.playback().TimerPlay->isActive());
}

void TestPlaybackTransport::fastForwardIsRememberedUntilRewind()
{
    AppFixture f;
    TfrmVideoForm& w = create(f);
    // Pressed with nothing loaded: the next file plays fast.
    w.playback().SpeedButton3->click();
    QCOMPARE(graph(w).rate(), 4.0);
    w.playback().PlayRecording(m_film);
    double speed = readoutSpeed(w, 3000);
    QVERIFY2(speed > 2.5, qPrintable(QString::number(speed)));

    // The next file again plays fast.
    w.playback().PlayRecording(m_film);
    QCOMPARE(graph(w).state(), FilterGraph::State::Running);
    speed = readoutSpeed(w, 3000);
    QVERIFY2(speed > 2.5, qPrintable(QString::number(speed)));

    // One rewind press: the file after it plays at normal speed.
    w.playback().btnPrevious->click();
    QCOMPARE(graph(w).rate(), 0.0);
    w.playback().PlayRecording(m_film);
    QVERIFY(!w.playback().Timer2->isActive()); // the stop ended the rewind
    QVERIFY(!w.session().NeedsReinit());
    speed = readoutSpeed(w, 1500);
    QVERIFY2(speed > 0.75 && speed < 1.3, qPrintable(QString::number(speed)));
}

void TestPlaybackTransport::rewindNearStartKeepsRunningUntilPause()
{
    AppFixture f;
    TfrmVideoForm& w = play(f, m_film);
    QTRY_VERIFY_WITH_TIMEOUT(readoutMs(w) >= 2000, 10000);
    w.playback().btnPrevious->click();
    QVERIFY(w.playback().Timer2->isActive());
    // Fifty seconds of film back per second: the start is reached at once, and the ticks
    // that ask for less than zero keep the rewind going.
    QTRY_VERIFY_WITH_TIMEOUT(readoutMs(w) >= 0 && readoutMs(w) < 500, 5000);
    QSignalSpy ticks(w.playback().Timer2, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 10, 5000);
    QVERIFY(w.playback().Timer2->isActive());
    QVERIFY(!w.session().NeedsReinit());
    QVERIFY(graph(w).active());
    QVERIFY(positionMs(w) < 1000);

    // Fast-forward during a rewind leaves the rewind running.
    w.playback().SpeedButton3->click();
    QVERIFY(w.playback().Timer2->isActive());

    // The pause branch ends the rewind; the resume does not start it again.
    QTRY_COMPARE_WITH_TIMEOUT(graph(w).state(), FilterGraph::State::Running, 5000);
    w.playback().btnPause->click();
    QVERIFY(!w.playback().Timer2->isActive());
    QVERIFY(!w.playback().TimerPlay->isActive());
    w.playback().btnPause->click();
    QVERIFY(!w.playback().Timer2->isActive());
    QVERIFY(w.playback().TimerPlay->isActive());
    const qint64 from = positionMs(w);
    QTRY_VERIFY_WITH_TIMEOUT(positionMs(w) >= from + 1000, 5000);
}

void TestPlaybackTransport::rewindWithoutGraphEndsAtFirstTick()
{
    AppFixture f;
    TfrmVideoForm& w = create(f);
    QSignalSpy ticks(w.playback().Timer2, &QTimer::timeout);
    w.playback().btnPrevious->click();
    QCOMPARE(graph(w).rate(), 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(!w.playback().Timer2->isActive(), 5000);
    QCOMPARE(ticks.count(), 1);
    QVERIFY(!w.session().NeedsReinit());
}

void TestPlaybackTransport::badFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty name: no file at all
    QTest::newRow("missing") << "missing.avi" << QByteArray();
    QTest::newRow("text") << "text.avi" << QByteArray("this is no film\n");
    QTest::newRow("empty") << "empty.avi" << QByteArray("");
    QTest::newRow("cut AVI header") << "cut.avi" << QByteArray("RIFF\x10\0\0\0AVI LIST", 16);
    QTest::newRow("folder") << "." << QByteArray();
}

void TestPlaybackTransport::badFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    AppFixture f;
    TfrmVideoForm& w = create(f);
    const QString path = f.path(name);
    if (QTest::currentDataTag() != QLatin1String("missing") && name != QLatin1String(".")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    w.playback().PlayRecording(path);
    // A file that is there is found unplayable as it gets ready, without holding the window.
    QTRY_VERIFY_WITH_TIMEOUT(w.session().NeedsReinit(), 10000);
    QVERIFY(!w.playback().TimerPlay->isActive());
    QVERIFY(!w.playback().A_Play->isChecked());
    QVERIFY(graph(w).state() != FilterGraph::State::Running);
    QVERIFY(f.messages.texts.isEmpty());
    if (name != QLatin1String(".")) // the file is left as it was
        QCOMPARE(QFileInfo::exists(path), QTest::currentDataTag() != QLatin1String("missing"));

    // The next media operation rebuilds devices and graph, then plays.
    w.playback().PlayRecording(m_film);
    QVERIFY(!w.session().NeedsReinit());
    QCOMPARE(graph(w).state(), FilterGraph::State::Running);
    QTRY_VERIFY_WITH_TIMEOUT(readoutMs(w) > 0, 5000);
}

void TestPlaybackTransport::openDialogPlaysChosenFile()
{
    AppFixture f;
    TfrmVideoForm& w = create(f);
    QStringList filters;
    QString folder;
    whenDialogShows([&](QFileDialog* d) {
        filters = d->nameFilters();
        folder = d->directory().absolutePath();
        choose(d, m_film);
    });
    w.playback().btnOpenVideo->click();
    QCOMPARE(filters, QStringList{QStringLiteral("视频文件(*.avi)")});
    QCOMPARE(folder, QDir(w.playback().OpenDialog1InitialDir).absolutePath());
    QCOMPARE(w.playback().OpenDialog1FileName, m_film);
    QVERIFY(w.session().MediaActive());
    QCOMPARE(graph(w).state(), FilterGraph::State::Running);
    QTRY_VERIFY_WITH_TIMEOUT(readoutMs(w) > 0, 5000);

    // The left column's button opens the same dialog in the recording folder, offering the
    // last name again; cancelled, the film plays on.
    QString offered;
    whenDialogShows([&](QFileDialog* d) {
        if (offered.isEmpty())
            offered = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        folder = d->directory().absolutePath();
        d->reject();
    });
    w.playback().BtnOpenREC->click();
    QCOMPARE(offered, QFileInfo(m_film).fileName());
    QCOMPARE(folder, QDir(w.playback().OpenDialog1InitialDir).absolutePath());
    QCOMPARE(graph(w).state(), FilterGraph::State::Running);
}

void TestPlaybackTransport::openDialogTypedMissingName()
{
    AppFixture f;
    TfrmVideoForm& w = create(f);
    const QString typed = f.path(QStringLiteral("nothere.avi"));
    whenDialogShows([&](QFileDialog* d) { choose(d, typed); });
    w.playback().BtnOpenREC->click();
    QCOMPARE(w.playback().OpenDialog1FileName, typed);
    QVERIFY(w.session().MediaActive());
    QVERIFY(w.session().NeedsReinit());
    QVERIFY(!w.playback().TimerPlay->isActive());
    QVERIFY(f.messages.texts.isEmpty());
    QVERIFY(!QFileInfo::exists(typed));
}

void TestPlaybackTransport::openDialogCancelLeavesPlayback()
{
    AppFixture f;
    TfrmVideoForm& w = play(f, m_film);
    QTRY_VERIFY_WITH_TIMEOUT(readoutMs(w) >= 300, 5000);
    w.session().setMediaActive(false);
    whenDialogShows([](QFileDialog* d) { d->reject(); });
    w.playback().btnOpenVideo->click();
    QVERIFY(!w.session().MediaActive());
    QVERIFY(w.playback().OpenDialog1FileName.isEmpty());
    QCOMPARE(graph(w).state(), FilterGraph::State::Running);
    QVERIFY(w.playback().TimerPlay->isActive());
    const qint64 before = readoutMs(w);
    QTRY_VERIFY_WITH_TIMEOUT(readoutMs(w) >= before + 300, 5000);
}

void TestPlaybackTransport::openWhileRecordingCompletesRecording()
{
    qputenv("VIDORRA_DEMO_DEVICES", "camera,microphone");
    AppFixture f;
    TfrmVideoForm& w = create(f);
    const QString recording = w.library().RecPath + QStringLiteral("/rec.avi");
    w.capture().setCaptureFileName(recording);
    w.playback().A_Capture->setChecked(true);
    w.capture().A_PlayExecute();
    if (!graph(w).recording())
        QSKIP("recording with the demo devices is not available");
    // The readout of a camera graph is its running time.
    QTRY_VERIFY_WITH_TIMEOUT(readoutMs(w) >= 1500, 10000);

    whenDialogShows([&](QFileDialog* d) { choose(d, m_film); });
    w.playback().btnOpenVideo->click();
    QVERIFY(!graph(w).recording());
    QCOMPARE(graph(w).state(), FilterGraph::State::Running);
    QVERIFY(w.session().MediaActive());
    QVERIFY(!w.playback().A_Capture->isEnabled());
    // The recording was completed before the film started: its header counts its frames
    // (a file whose writer never finished counts none), and the list shows it.
    QVERIFY(videoPackets(recording) > 0);
    QCOMPARE(headerFrames(recording), videoPackets(recording));
    QTRY_VERIFY_WITH_TIMEOUT(
        !w.library().LbVideoList->findItems(QStringLiteral("rec"), Qt::MatchContains).isEmpty(),
        10000);
}

void TestPlaybackTransport::fullScreenToggles()
{
    AppFixture f;
    TfrmVideoForm& w = play(f, m_film);
    VideoWindow* v = w.playback().VideoWindow1;
    QVERIFY(isWindowed(w));
    w.playback().btnAllScreen->click();
    QVERIFY(w.playback().A_FullScreen->isChecked());
    QVERIFY(isFullScreen(v));
    w.playback().BtnFullScreen->click();
    QVERIFY(!w.playback().A_FullScreen->isChecked());
    QVERIFY(isWindowed(w));

    QTest::mouseDClick(v, Qt::LeftButton);
    QVERIFY(w.playback().A_FullScreen->isChecked());
    QVERIFY(isFullScreen(v));
    // A double click on the picture alone on the screen brings it back.
    QTest::mouseDClick(v, Qt::LeftButton);
    QVERIFY(!w.playback().A_FullScreen->isChecked());
    QVERIFY(isWindowed(w));

    // Other keys leave fullscreen alone.
    w.playback().btnAllScreen->click();
    press(v, Qt::Key_Space);
    press(v, Qt::Key_F11);
    QVERIFY(isFullScreen(v));
    QVERIFY(w.playback().A_FullScreen->isChecked());
}

void TestPlaybackTransport::escapeAlwaysLeavesFullScreen()
{
    AppFixture f;
    TfrmVideoForm& w = play(f, m_film);
    VideoWindow* v = w.playback().VideoWindow1;
    // Windowed: Esc keeps it windowed.
    press(&w, Qt::Key_Escape);
    QVERIFY(!w.playback().A_FullScreen->isChecked());
    QVERIFY(isWindowed(w));

    // Esc on the picture alone on the screen, and Esc in the main window.
    for (QWidget* target : {static_cast<QWidget*>(v), static_cast<QWidget*>(&w)}) {
        w.playback().btnAllScreen->click();
        QVERIFY(isFullScreen(v));
        press(target, Qt::Key_Escape);
        QVERIFY(!w.playback().A_FullScreen->isChecked());
        QVERIFY(isWindowed(w));
    }

    // Esc also leaves a fullscreen that is only stored, with nothing shown.
    w.capture().A_StopExecute();
    w.playback().btnAllScreen->click();
    QVERIFY(w.playback().A_FullScreen->isChecked());
    press(&w, Qt::Key_Escape);
    QVERIFY(!w.playback().A_FullScreen->isChecked());
    QVERIFY(isWindowed(w));
}

// Keys typed into a text box must not blind the window to the next key: each key is seen
// once, whichever widget it was sent to and however Qt keeps its events.
void TestPlaybackTransport::escapeAfterTypingInTextBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("throughWindowSystem");
    for (const char* box : {"EdtRECPath", "EdtREC"}) {
        QTest::addRow("%s, sent to the widget", box) << QString::fromLatin1(box) << false;
        QTest::addRow("%s, through the window system", box) << QString::fromLatin1(box) << true;
    }
}

void TestPlaybackTransport::escapeAfterTypingInTextBoxes()
{
    QFETCH(QString, box);
    QFETCH(bool, throughWindowSystem);
    AppFixture f;
    TfrmVideoForm& w = play(f, m_film);
    VideoWindow* v = w.playback().VideoWindow1;
    auto* edit = w.findChild<QLineEdit*>(box);
    QVERIFY(edit);
    edit->show(); // the name box shows only with the auto-save switch on
    const QString before = edit->text();
    // Types into the box and presses Esc at `target`, as the user's keyboard does.
    const auto typeThenEscape = [&](QWidget* target) {
        w.activateWindow();
        edit->setFocus();
        QCoreApplication::processEvents();
        if (throughWindowSystem) {
            QTest::keyClick(w.windowHandle(), 'a');
            QTest::keyClick(w.windowHandle(), 'b');
            QTest::keyClick(w.windowHandle(), Qt::Key_Backspace);
            QTest::keyClick(w.windowHandle(), Qt::Key_Backspace);
        } else {
            QTest::keyClicks(edit, QStringLiteral("ab"));
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTest::keyClick(edit, Qt::Key_Backspace);
        }
        QCOMPARE(edit->text(), before);
        if (throughWindowSystem && target->windowHandle())
            QTest::keyClick(target->windowHandle(), Qt::Key_Escape);
        else
            QTest::keyClick(target, Qt::Key_Escape);
    };

    for (QWidget* target : {static_cast<QWidget*>(&w), static_cast<QWidget*>(v)}) {
        w.playback().btnAllScreen->click();
        QVERIFY(isFullScreen(v));
        typeThenEscape(target);
        QVERIFY(!w.playback().A_FullScreen->isChecked());
        QVERIFY(isWindowed(w));
    }
}

void TestPlaybackTransport::fullScreenWhileIdleAppliesAtNextStart()
{
    AppFixture f;
    TfrmVideoForm& w = create(f);
    VideoWindow* v = w.playback().VideoWindow1;
    w.playback().BtnFullScreen->click();
    QVERIFY(w.playback().A_FullScreen->isChecked());
    QVERIFY(isWindowed(w)); // only stored while nothing is shown
    w.playback().PlayRecording(m_film);
    QVERIFY(isFullScreen(v));
    // It survives the graph being rebuilt for the next file.
    w.playback().PlayRecording(m_film);
    QVERIFY(isFullScreen(v));
    press(v, Qt::Key_Escape);
    QVERIFY(isWindowed(w));

    // The camera start shows it as well.
    w.capture().A_StopExecute();
    w.playback().btnAllScreen->click();
    QVERIFY(isWindowed(w));
    w.capture().A_PlayExecute();
    QTRY_VERIFY_WITH_TIMEOUT(isFullScreen(v), 5000);
    press(v, Qt::Key_Escape);
    QVERIFY(isWindowed(w));
}

void TestPlaybackTransport::endOfFileChangesNothing()
{
    AppFixture f;
    TfrmVideoForm& w = create(f);
    w.playback().SpeedButton3->click(); // reach the end sooner
    QSignalSpy ready(&graph(w), &FilterGraph::prerolled);
    w.playback().PlayRecording(m_film);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 10000);
    const qint64 endMs = graph(w).stopPosition() / kUnitsPerMs;
    QVERIFY(endMs >= (kFilmSeconds - 1) * 1000);
    // The readout comes to rest at the end and stays there.
    QVERIFY(readoutHoldsStill(w, 10, 20000));
    QVERIFY2(qAbs(readoutMs(w) - endMs) < 500, qPrintable(w.playback().lblStatus->text()));
    const QString last = w.playback().lblStatus->text();
    QSignalSpy ticks(&w.playback(), &PlaybackController::readoutTicked);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 15, 5000);
    QCOMPARE(w.playback().lblStatus->text(), last);
    QCOMPARE(graph(w).state(), FilterGraph::State::Running);
    QVERIFY(w.playback().TimerPlay->isActive());
    QVERIFY(w.playback().A_Play->isChecked());
    QVERIFY(!w.session().NeedsReinit());

    // Rewinding from the end plays again from the new place.
    w.playback().btnPrevious->click();
    QTRY_VERIFY_WITH_TIMEOUT(readoutMs(w) < endMs - 3000, 5000);
    w.playback().btnPause->click();
    w.playback().btnPause->click();
    QVERIFY(!w.playback().Timer2->isActive());
    const qint64 from = positionMs(w);
    QTRY_VERIFY_WITH_TIMEOUT(positionMs(w) > from + 500, 5000);
}

VIDORRA_TEST_MAIN(TestPlaybackTransport)
#include "tst_playback_transport.moc"
