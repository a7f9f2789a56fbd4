#include "ui/capture/PlaybackController.h"

#include "core/media/MediaSession.h"
#include "ui/capture/PositionReadout.h"
#include "ui/widgets/VideoWindow.h"
#include "core/platform/Logging.h"
#include "core/platform/ReportError.h"
#include "ui/widgets/FileDialogColumns.h"
#include "ui/widgets/Skin.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QScopedValueRollback>
#include <QTimer>

namespace
{

constexpr qint64 kRewindStep = 10000000; // one second of film per rewind tick
constexpr double kFastForwardRate = 4.0;
// The framework refuses a zero rate: the picture keeps its speed, and only the remembered
// rate changes, so the next file plays at normal speed.
constexpr double kRewindRate = 0.0;
// While frames tick the readout, the timer watches for them to stop at this interval.
constexpr int kFramesWatchMs = 100;

} // namespace

PlaybackController::PlaybackController(MediaSession& session, const MediaControls& controls,
                                       const PlaybackButtons& buttons, QWidget* window)
    : QObject(window), MediaControls(controls), PlaybackButtons(buttons), m_session(session),
      m_window(window)
{
    connect(btnPause, &QAbstractButton::clicked, this, [this] { ToolButton5Click(); });
    connect(btnPrevious, &QAbstractButton::clicked, this, [this] { ToolButton7Click(); });
    connect(SpeedButton3, &QAbstractButton::clicked, this, [this] { ToolButton8Click(); });
    for (SkinButton* b : {btnOpenVideo, BtnOpenREC})
        connect(b, &QAbstractButton::clicked, this, [this] { A_FileExecute(); });
    for (SkinButton* b : {btnAllScreen, BtnFullScreen})
        connect(b, &QAbstractButton::clicked, this, [this] { A_FullScreenExecute(); });
    connect(VideoWindow1, &VideoWindow::doubleClicked, this, [this] { A_FullScreenExecute(); });
    connect(TimerPlay, &QTimer::timeout, this, &PlaybackController::TimerPlayTimer);
    connect(VideoWindow1, &VideoWindow::pictureUpdated, this, &PlaybackController::pictureUpdated);
    connect(Timer2, &QTimer::timeout, this, &PlaybackController::Timer2Timer);
    // DSTrackBar1 belongs to no graph: it neither follows the playback nor seeks.
    connect(&m_session, &MediaSession::fileFailed, this, &PlaybackController::fileFailed);
}

void PlaybackController::fileFailed()
{
    // The file turned out not to render: nothing of it is shown, as when it fails at once.
    qCWarning(lcMedia) << "the file could not be rendered:" << m_file;
    TimerPlay->stop();
    A_Play->setChecked(false);
    A_Capture->setEnabled(m_captureEnabledBefore);
    if (VideoWindow1->fullScreen())
        VideoWindow1->setFullScreen(false);
    VideoWindow1->update();
}

void PlaybackController::PlayRecording(const QString& fileName)
{
    try {
        m_session.initMonitor();
        // Whatever ran ends here; a recording is completed before the file is opened.
        if (m_camera.stop)
            m_camera.stop();
        m_captureEnabledBefore = A_Capture->isEnabled();
        m_file = fileName;
        m_session.playFile(fileName);
        if (m_camera.caption)
            m_camera.caption(m_session.captionText());
        TimerPlay->start(kReadoutTickMs);
        A_Play->setChecked(true);
        A_Capture->setEnabled(false);
        if (A_FullScreen->isChecked() && !VideoWindow1->fullScreen())
            VideoWindow1->setFullScreen(true);
    } catch (const MediaError& e) {
        // Nothing is shown; the next media operation rebuilds devices and graph.
        qCWarning(lcMedia) << "playing" << fileName << "failed:" << e.what();
        m_session.setNeedsReinit(true);
    }
}

void PlaybackController::A_FileExecute()
{
    QFileDialog dialog(m_window);
    // Our own dialog, the same on every desktop, and one the tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not exist: it goes on to the player, which then fails quietly.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("视频文件(*.avi)"));
    fitFileDialogColumns(dialog);
    if (!OpenDialog1InitialDir.isEmpty())
        dialog.setDirectory(OpenDialog1InitialDir);
    // The last name is offered again; the folder stays the recording folder, so a newly
    // chosen recording folder is where the dialog opens.
    if (!OpenDialog1FileName.isEmpty())
        dialog.selectFile(QFileInfo(OpenDialog1FileName).fileName());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return;
    OpenDialog1FileName = chosen.first();
    PlayRecording(OpenDialog1FileName);
    m_session.setMediaActive(true);
}

void PlaybackController::ToolButton5Click()
{
    reportingGuard("TfrmVideoForm.ToolButton5Click异常：", [this] {
        switch (m_session.transport()) {
        case MediaSession::Transport::Running:
            // Pausing also ends a rewind.
            TimerPlay->stop();
            Timer2->stop();
            m_session.pause();
            break;
        case MediaSession::Transport::Paused:
            m_session.resume();
            TimerPlay->start(kReadoutTickMs);
            break;
        default:
            break; // no graph: nothing to pause
        }
    });
}

void PlaybackController::ToolButton7Click()
{
    reportingGuard("TfrmVideoForm.ToolButton7Click异常：", [this] {
        m_session.setRate(kRewindRate);
        Timer2->start();
    });
}

void PlaybackController::Timer2Timer()
{
    // A camera has nothing to go back to, and a recording must never be moved: the ticker
    // ends at once there, and only the remembered rate stays changed.
    if (!m_session.seekable()) {
        qCDebug(lcMedia) << "rewind ended: the graph cannot be moved";
        Timer2->stop();
        return;
    }
    // The stop position stays where it is; only the current one jumps back. A target before
    // the start is passed on as the start, and the rewind keeps going.
    m_session.setPosition(m_session.currentPosition() - kRewindStep);
}

void PlaybackController::ToolButton8Click()
{
    reportingGuard("TfrmVideoForm.ToolButton8Click异常：",
                   [this] { m_session.setRate(kFastForwardRate); });
}

// While frames come they are the readout's ticks: each one reads the position and puts the
// text up together with the picture, so the two are painted and sent to the display in one
// go, and the text is the picture's own time. The timer then only watches, at a longer
// interval that every frame starts over, for the frames to stop (a sound-only file, a picture
// that stands still, a pause); its 50 wake-ups a second would otherwise cost as much as the
// readout itself. Every start of the timer (see kReadoutTickMs) ticks at 20 ms again.

void PlaybackController::TimerPlayTimer()
{
    if (TimerPlay->interval() != kReadoutTickMs)
        TimerPlay->start(kReadoutTickMs); // no frame for a while: the timer ticks again
    readoutTick();
    if (TimerPlay->isActive() && m_lastPicture.isValid() &&
        m_lastPicture.elapsed() < kFramesWatchMs)
        TimerPlay->start(kFramesWatchMs); // frames come: they take over
}

void PlaybackController::pictureUpdated()
{
    m_lastPicture.start();
    // A paused or stopped readout stays as it is; frames tick only once they took over.
    if (!TimerPlay->isActive() || TimerPlay->interval() == kReadoutTickMs)
        return;
    TimerPlay->start(kFramesWatchMs);
    readoutTick();
}

void PlaybackController::readoutTick()
{
    // Tearing the graph down after a failure puts a last, empty picture up, and that frame
    // must not tick (and tear down) again from inside this one.
    if (m_inTick)
        return;
    const QScopedValueRollback<bool> ticking(m_inTick, true);
    // After a failure this tears the graph down, and the checks below find none.
    m_session.initMonitor();
    if (m_session.hasGraph()) {
        // Fullscreen chosen while nothing was shown takes effect once a picture runs; the
        // camera start reaches here within one tick.
        if (A_FullScreen->isChecked() && !VideoWindow1->fullScreen() && m_session.rendering())
            VideoWindow1->setFullScreen(true);
        // A position the graph cannot tell (during a seek, say) keeps the last readout.
        qint64 position = 0;
        if (m_session.queryPosition(position))
            lblStatus->setText(media::positionReadout(position));
    }
    Q_EMIT readoutTicked();
}

void PlaybackController::A_FullScreenExecute()
{
    // The mark is flipped here, not by the action, so every caller toggles exactly once.
    A_FullScreen->setChecked(!A_FullScreen->isChecked());
    const bool on = A_FullScreen->isChecked();
    // Leaving always happens at once; entering waits for a picture to show.
    if (!on || m_session.rendering())
        VideoWindow1->setFullScreen(on);
}

void PlaybackController::FormKeyDown(int key)
{
    if (key != Qt::Key_Escape)
        return;
    // Checked first, so the toggle always lands on windowed.
    A_FullScreen->setChecked(true);
    A_FullScreenExecute();
}
