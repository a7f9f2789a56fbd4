#include "ui/capture/CaptureController.h"

#include "core/library/RecordingFolder.h"
#include "ui/capture/TfrmSaveAsFile.h"
#include "core/media/Caption.h"
#include "core/media/MediaSession.h"
#include "core/media/Snapshot.h"
#include "ui/capture/TfrmVideoSet.h"
#include "ui/widgets/VideoWindow.h"
#include "core/platform/DiskSpace.h"
#include "core/platform/Logging.h"
#include "core/platform/Messages.h"
#include "ui/widgets/Skin.h"
#include "ui/widgets/WindowPlacement.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QTimer>

CaptureController::CaptureController(MediaSession& session, const MediaControls& controls,
                                     const CaptureButtons& buttons, const AppDeps& deps,
                                     QWidget* window)
    : QObject(window), MediaControls(controls), CaptureButtons(buttons), m_session(session),
      m_deps(deps), m_window(window)
{
    for (SkinButton* b : {BtnStartCam, btnPlay})
        connect(b, &QAbstractButton::clicked, this, [this] { A_PlayExecute(); });
    for (SkinButton* b : {BtnStopCam, btnStop})
        connect(b, &QAbstractButton::clicked, this, [this] { A_StopExecute(); });
    for (SkinButton* b : {BtnStartRec, BtnVideoSaveAs})
        connect(b, &QAbstractButton::clicked, this, [this] { A_CaptureExecute(); });
    connect(btnCatchPic, &QAbstractButton::clicked, this, [this] { A_BitmapExecute(); });
    connect(BtnRECSet, &QAbstractButton::clicked, this, [this] { BtnRECSetClick(); });

    VideoWindow1->attachGrabber(&m_session.grabber());
    // A rebuilt renderer forgets its overlay; each start requests it again.
    connect(&m_session, &MediaSession::graphRebuilt, VideoWindow1, &VideoWindow::clearAlphaBitmap);
    connect(&m_session, &MediaSession::cameraStarted, this,
            [this] { ShowCaptionOverlay(m_session.captionText()); });
    // A stopped recording shows in the list once its file is complete.
    connect(&m_session, &MediaSession::recordingFinished, this, &CaptureController::stopped);
    // Queued: the trouble is told from inside the graph's own handling of it.
    connect(
        &m_session, &MediaSession::recordingInterrupted, this,
        [this](const QString& path, MediaSession::RecordingTrouble trouble, const QString& detail) {
            recordingInterrupted(path, int(trouble), detail);
        },
        Qt::QueuedConnection);
}

QString CaptureController::CaptureFileName() const
{
    return m_session.CaptureFileName();
}

void CaptureController::setCaptureFileName(const QString& path)
{
    m_session.setCaptureFileName(path);
}

QString CaptureController::troubleText(int trouble, const QString& detail)
{
    using T = MediaSession::RecordingTrouble;
    switch (T(trouble)) {
    case T::LowSpace:
        return QStringLiteral("磁盘空间不足，录像已停止并保存。");
    case T::FolderGone:
        return QStringLiteral("录像文件夹已不存在，录像已停止。");
    case T::FileGone:
        return QStringLiteral("录像文件已被移走或删除，录像已停止。");
    case T::DiskFull:
        return QStringLiteral("磁盘已满，录像已停止，已录下的部分已保留。");
    case T::SoundLost:
        return QStringLiteral("声音设备已断开，录像继续进行，此后没有声音。");
    case T::NoSound:
        return QStringLiteral("声音设备没有响应，录像只有图像，没有声音。");
    case T::WriteFailed:
        break;
    }
    return QStringLiteral("录像写入失败（%1），录像已停止，已录下的部分已保留。").arg(detail);
}

void CaptureController::tell(const QString& text)
{
    // From the event loop, so that a message box never opens inside a media step.
    QTimer::singleShot(0, this, [this, text] {
        if (m_deps.messages)
            m_deps.messages->show(text);
    });
}

void CaptureController::recordingInterrupted(const QString& path, int trouble,
                                             const QString& detail)
{
    // A lost sound device is told once per recording, and the recording goes on.
    if (MediaSession::goesOn(MediaSession::RecordingTrouble(trouble))) {
        if (path == m_toldSoundAbout)
            return;
        m_toldSoundAbout = path;
        tell(troubleText(trouble, detail));
        return;
    }
    // One incident, one message: a full disk is seen by the watch and the writer alike, and
    // a recording stopped for lack of space may fail again while it completes.
    if (path == m_toldAbout)
        return;
    m_toldAbout = path;
    if (trouble == int(MediaSession::RecordingTrouble::FolderGone))
        Q_EMIT recordingFolderLost(QFileInfo(path).absolutePath());
    if (A_Capture->isChecked() && CaptureFileName() == path) {
        // The orderly stop completes the file and lists it; the camera then shows again.
        A_StopExecute();
        A_PlayExecute();
    }
    tell(troubleText(trouble, detail));
}

bool CaptureController::canRecordInto(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!recfolder::CanWriteInto(folder)) {
        qCWarning(lcMedia) << "no recording into" << folder << ": it cannot be written";
        tell(QStringLiteral("无法在“%1”中写入文件，录像未开始。").arg(folder));
        return false;
    }
    const std::optional<qint64> free = diskspace::freeBytes(folder);
    if (free && *free < RecordingWatch::neededToStart()) {
        qCWarning(lcMedia) << "no recording into" << folder << ":" << *free << "bytes free";
        tell(QStringLiteral("磁盘空间不足，录像未开始。"));
        return false;
    }
    return true;
}

CaptureController::~CaptureController()
{
    destroySettingsWindow();
}

void CaptureController::mediaFailed(const char* what, const std::exception& e)
{
    // Nothing is shown; the next media operation rebuilds devices and graph.
    qCWarning(lcMedia) << what << "failed:" << e.what();
    m_session.setNeedsReinit(true);
}

void CaptureController::createSettingsWindow()
{
    // Owned by the application, not by the main window: no parent.
    m_settings = std::make_unique<TfrmVideoSet>(m_session, m_deps);
    m_settings->setAttribute(Qt::WA_QuitOnClose, false);
    m_settingsShown = false;
}

void CaptureController::destroySettingsWindow()
{
    m_settings.reset();
}

void CaptureController::A_PlayExecute()
{
    try {
        if (m_session.MediaActive())
            A_StopExecute();
        m_session.initMonitor();
        const QString recordTo = A_Capture->isChecked() ? CaptureFileName() : QString();
        m_session.startCamera(recordTo);
        TimerPlay->start(kReadoutTickMs);
        A_Play->setChecked(true);
        A_Capture->setEnabled(true);
        m_session.setMediaActive(true);
    } catch (const MediaError& e) {
        mediaFailed("the camera start", e);
    }
}

void CaptureController::A_StopExecute()
{
    try {
        m_session.initMonitor();
        TimerPlay->stop();
        Timer2->stop();
        A_Play->setChecked(false);
        // The recording ends here: a later camera start must not write over it.
        A_Capture->setChecked(false);
        DSTrackBar1->setValue(0);
        lblStatus->clear();
        // The orderly stop lets the multiplexer complete the file before the graph goes.
        m_session.stop();
        // The idle picture is the video window's own black. With nothing rendered the
        // picture goes back into its area; the fullscreen mark stays for the next start.
        if (VideoWindow1->fullScreen())
            VideoWindow1->setFullScreen(false);
        VideoWindow1->update();
        // A recording still completing its file is listed when it is complete.
        if (!m_session.finishing())
            Q_EMIT stopped();
        m_session.setMediaActive(false);
    } catch (const MediaError& e) {
        mediaFailed("the stop", e);
    }
}

void CaptureController::A_CaptureExecute()
{
    try {
        m_session.initMonitor();
        const bool cameraWasOn = m_session.cameraRunning();
        A_StopExecute();
        QString name;
        if (m_naming.automatic && m_naming.automatic()) {
            name = m_naming.nextName ? m_naming.nextName() : QString();
            if (name.isEmpty())
                return;
        } else {
            // A fresh dialog for each use, released afterwards: keeping every one until
            // exit would let memory grow with each recording.
            TfrmSaveAsFile dialog(m_window);
            dialog.Filter = QStringLiteral("AVI格式(*.avi)|*.avi|所有格式(*.*)|*.*");
            if (!dialog.Execute())
                return;
            name = dialog.FileName;
        }
        // Nothing is written where nothing can be completed; the camera shows on as before.
        if (!canRecordInto(name)) {
            if (cameraWasOn)
                A_PlayExecute();
            return;
        }
        setCaptureFileName(name);
        m_toldAbout.clear();
        A_Capture->setChecked(true);
        A_PlayExecute();
        m_session.setMediaActive(true);
    } catch (const MediaError& e) {
        mediaFailed("the recording start", e);
    }
}

void CaptureController::ShowCaptionOverlay(const QString& text)
{
    try {
        m_session.initMonitor();
        if (text.isEmpty())
            return;
        const QImage bitmap = media::captionBitmap(
            VideoWindow1->size(), text, m_session.captionFont(), m_session.captionColor());
        VideoWindow1->setAlphaBitmap(bitmap, media::kCaptionKey, 0.5);
    } catch (const MediaError& e) {
        mediaFailed("the caption", e);
    }
}

void CaptureController::A_BitmapExecute()
{
    try {
        m_session.initMonitor();
        TfrmSaveAsFile dialog(m_window);
        dialog.Filter = QStringLiteral("BMP格式(*.bmp)|*.bmp|所有格式(*.*)");
        if (!dialog.Execute())
            return;
        const QImage frame = m_session.snapshotFrame();
        // No frame yet: nothing is written and a file of that name stays as it was.
        if (frame.isNull()) {
            qCDebug(lcMedia) << "no frame to save yet";
            return;
        }
        media::saveBmp24(dialog.FileName, frame);
    } catch (const MediaError& e) {
        mediaFailed("the snapshot", e);
    }
}

void CaptureController::BtnRECSetClick()
{
    if (!m_settings)
        createSettingsWindow();
    TfrmVideoSet* set = m_settings.get();
    // Every press brings the window into view: restored, in front and active. A window
    // shown minimised waits for a taskbar to be restored from, and many desktops have none.
    set->setWindowState(set->windowState() & ~Qt::WindowMinimized);
    if (!m_settingsShown) {
        // The first time centred on the main window, frame on frame; later where the user
        // left it.
        m_settingsShown = true;
        placement::placeNowAndWhenFramed(set, [this, set] {
            QRect outer = set->frameGeometry();
            if (placement::frameMargins(set).isNull())
                outer = outer.marginsAdded(placement::frameMargins(m_window));
            outer.moveCenter(m_window->frameGeometry().center());
            set->move(outer.topLeft());
        });
    }
    set->show();
    placement::keepOnScreen(set);
    set->raise();
    set->activateWindow();
}
