// Start-up, shutdown, settings and the key/focus routing of the main window.
#include "app/TfrmVideoForm.h"

#include "app/TfrmVideoFrame.h"
#include "ui/library/LibraryController.h"
#include "core/library/RecordingList.h"
#include "ui/capture/CaptureController.h"
#include "core/media/MediaSession.h"
#include "ui/capture/PlaybackController.h"
#include "core/media/RecordingRepairer.h"
#include "core/media/SampleGrabber.h"
#include "ui/widgets/VideoWindow.h"
#include "ui/panels/SecondaryWindow.h"
#include "ui/panels/TFrmHelp.h"
#include "ui/panels/TFrmVersion.h"
#include "ui/panels/WebInfoPanel.h"
#include "core/platform/IniFile.h"
#include "core/platform/Logging.h"
#include "core/platform/ReportError.h"
#include "core/platform/Text.h"
#include "ui/widgets/KeyPreview.h"
#include "ui/widgets/Skin.h"
#include "ui/widgets/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

namespace
{
constexpr auto kSection = "default";
constexpr int kLeft = 20;
constexpr int kTop = 20;
constexpr int kWidth = 968;
constexpr int kHeight = 600;
constexpr int kRepairWithoutPictureMs = 3000;

// The stored switch is a whole number: 0 means off; any other number, an empty value or a
// value that is no whole number means on.
bool switchOnFromText(const QString& value)
{
    bool ok = false;
    const qlonglong n = text::trimLow(value).toLongLong(&ok);
    return !(ok && n == 0);
}
} // namespace

TfrmVideoForm::TfrmVideoForm(const AppDeps& deps, QWidget* parent)
    : QMainWindow(parent), m_deps(deps), m_frame(std::make_unique<Frame>()),
      m_session(std::make_unique<MediaSession>())
{
    LibraryControls library;
    MediaControls media;
    CaptureButtons camera;
    PlaybackButtons transport;
    buildCommands(media);
    // Started from the beginning of construction on, before the controls are built (the web
    // view alone takes a few tenths of a second); the other timers wait for their handlers.
    TimerFirstRun->start();
    buildUi(library, media, camera, transport);
    m_library = new LibraryController(library, m_deps, this);
    m_capture = new CaptureController(*m_session, media, camera, m_deps, this);
    m_playback = new PlaybackController(*m_session, media, transport, this);
    wireControllers();
    // The window sees each key before the control, once.
    keypreview::install(
        this, [this](QWidget* receiver, QKeyEvent* event) { previewKey(receiver, event->key()); });
}

TfrmVideoForm::~TfrmVideoForm()
{
    destroyWindows();
    // The controllers drive the session: they go before it does.
    delete m_playback;
    delete m_capture;
    delete m_library;
}

TfrmVideoSet* TfrmVideoForm::frmVideoSet() const
{
    return m_capture->settingsWindow();
}

void TfrmVideoForm::wireControllers()
{
    connect(TimerFirstRun, &QTimer::timeout, this, &TfrmVideoForm::TimerFirstRunTimer);
    connect(m_frame->BtnExit, &QAbstractButton::clicked, this, &TfrmVideoForm::BtnExitClick);
    connect(m_frame->BtnHelpDoc, &QAbstractButton::clicked, this, &TfrmVideoForm::BtnHelpDocClick);
    connect(m_frame->BtnAboutUS, &QAbstractButton::clicked, this, &TfrmVideoForm::BtnAboutUSClick);

    // The library asks the media to play a file or to stop before files change.
    connect(m_library, &LibraryController::playRequested, this, [this](const QString& path) {
        m_playback->PlayRecording(path);
        m_session->setMediaActive(true);
    });
    connect(m_library, &LibraryController::stopRequested, m_capture,
            &CaptureController::A_StopExecute);
    connect(m_library, &LibraryController::recordingFolderChosen, this,
            [this](const QString& folder) { m_playback->OpenDialog1InitialDir = folder; });
    // The stop step's rescan shows a completed recording in its numeric place.
    connect(m_capture, &CaptureController::stopped, m_library,
            &LibraryController::RefreshRecordingList);
    connect(m_capture, &CaptureController::recordingFolderLost, m_library,
            &LibraryController::recordingFolderLost);
    // Recordings a killed run left unfinished are completed once the camera shows: the
    // start-up is not held up, and the disk is not busy before the first picture.
    m_repairer = new RecordingRepairer(this);
    connect(&m_session->grabber(), &SampleGrabber::frameReady, this,
            &TfrmVideoForm::repairKilledRecordings);
    m_capture->setNaming({[this] { return m_library->autoSaveTag() != 0; },
                          [this] { return m_library->NextRecordingFileName(); }});
    m_playback->setCameraSteps(
        {[this] { m_capture->A_StopExecute(); },
         [this](const QString& text) { m_capture->ShowCaptionOverlay(text); }});
}

void TfrmVideoForm::repairKilledRecordings()
{
    if (m_repairStarted)
        return;
    m_repairStarted = true;
    disconnect(&m_session->grabber(), &SampleGrabber::frameReady, this,
               &TfrmVideoForm::repairKilledRecordings);
    const QString folder = m_library->RecPath;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    m_repairer->start(folder, reclist::RecordingPathsIn(folder),
                      DefaultsIni ? RecordingRepairer::noteBeside(DefaultsIni->path()) : QString());
}

void TfrmVideoForm::FormCreate()
{
    // Qt paints every widget double-buffered already.
    try {
        LoadSettings();
        m_capture->createSettingsWindow();
        show();
        m_capture->lblStatus->clear();
        placeWindow();
        const QRect design = m_web->browserGeometry();
        m_web->placeBrowser(QRect(design.x(), -2000, design.width(), design.height()));
        m_library->RefreshRecordingList();
        // The keys start in the folder box, the box a user types the folder into first, not
        // on the two buttons before it.
        m_library->EdtRECPath->setFocus(Qt::OtherFocusReason);
        if (!TimerFirstRun->isActive())
            TimerFirstRun->start();
    } catch (const std::exception& e) {
        ReportError(ErrorReportText("TfrmVideoForm.FormCreate异常：", e.what()));
    }
    // The window exists and is the main window whatever happened; make sure it is seen.
    if (!isVisible())
        QTimer::singleShot(0, this, [this] { show(); });
}

void TfrmVideoForm::placeWindow()
{
    // The fixed place and size are the outer frame's: the frame a window manager adds comes
    // off the inside. A manager frames the window only after it is shown, so it is placed
    // again once its frame is known.
    placement::placeNowAndWhenFramed(this, [this] {
        move(kLeft, kTop);
        resize(QSize(kWidth, kHeight).shrunkBy(placement::frameMargins(this)));
    });
}

void TfrmVideoForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TfrmVideoForm::FormShow()
{
    QListWidget* list = m_library->LbVideoList;
    if (list->currentRow() < 0 && list->count() > 0)
        list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                                QItemSelectionModel::NoUpdate);
}

void TfrmVideoForm::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Quitting, the application closes its windows once more: the exit button's way out
    // has no stop step of its own, and must not get the close handler's either.
    if (m_exiting)
        return;
    FormClose();
    Q_EMIT terminateRequested();
}

void TfrmVideoForm::FormClose()
{
    // Executing a command is a direct call of its handler: QAction::trigger() would also
    // flip the checked mark, which the handlers own.
    m_capture->A_StopExecute();
}

void TfrmVideoForm::BtnExitClick()
{
    if (m_session->MediaActive())
        m_capture->A_StopExecute();
    m_exiting = true;
    Q_EMIT terminateRequested();
}

void TfrmVideoForm::TimerFirstRunTimer()
{
    TimerFirstRun->stop();
    m_capture->btnPlay->click();
    m_web->NavigateFirstPage();
    // Without a camera no picture comes: the repair then starts a little later on its own.
    QTimer::singleShot(kRepairWithoutPictureMs, this, &TfrmVideoForm::repairKilledRecordings);
}

void TfrmVideoForm::destroyWindows()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    // The settings window goes first: it empties the graph; the settings are written last.
    m_capture->destroySettingsWindow();
    FormDestroy();
}

void TfrmVideoForm::FormDestroy()
{
    SaveSettings();
}

void TfrmVideoForm::BtnHelpDocClick()
{
    TFrmHelp* help = helpWindow();
    if (!help)
        help = new TFrmHelp(this);
    showSecondaryWindow(help);
}

void TfrmVideoForm::BtnAboutUSClick()
{
    ShowAboutWindow(m_deps);
}

void TfrmVideoForm::LoadSettings()
{
    try {
        const QString folder =
            m_deps.settingsFolder.isEmpty() ? m_deps.exeFolder : m_deps.settingsFolder;
        const QString defaultRec = m_deps.defaultRecPath.isEmpty()
                                       ? m_deps.exeFolder + QStringLiteral("/REC")
                                       : m_deps.defaultRecPath;
        DefaultsIni = std::make_unique<IniFile>(folder + QStringLiteral("/defualt.ini"));
        const QString section = QString::fromLatin1(kSection);
        LibraryController& lib = *m_library;
        lib.EdtRECPath->setText(
            DefaultsIni->readString(section, QStringLiteral("RECPath"), defaultRec));
        lib.EdtREC->setText(
            DefaultsIni->readString(section, QStringLiteral("RECName"), QStringLiteral("REC")));
        lib.RecPath = text::trimLow(lib.EdtRECPath->text());
        m_playback->OpenDialog1InitialDir = lib.RecPath;
        const bool on = switchOnFromText(
            DefaultsIni->readString(section, QStringLiteral("autoSaveToPath"), {}));
        // The click flips the switch back into the stored state and lays out its panel
        // exactly as a user's click would.
        lib.setAutoSaveTag(on ? 0 : 1);
        lib.BtnAutoSaveToPathClick();
        lib.UpdateAutoSaveGlyph();
    } catch (const std::exception& e) {
        qCWarning(lcSettings) << "the settings cannot be read:" << e.what();
    }
}

void TfrmVideoForm::SaveSettings()
{
    try {
        if (!DefaultsIni)
            return;
        // An installed copy keeps its settings in a folder of the user's that may not exist yet.
        QDir().mkpath(QFileInfo(DefaultsIni->path()).absolutePath());
        const QString section = QString::fromLatin1(kSection);
        const LibraryController& lib = *m_library;
        const auto write = [&](const char* key, const QString& value) {
            const bool ok = DefaultsIni->writeString(section, QString::fromLatin1(key), value);
            if (!ok)
                qCWarning(lcSettings) << "cannot write" << key << "to" << DefaultsIni->path();
            return ok;
        };
        if (!write("RECPath", lib.EdtRECPath->text()) || !write("RECName", lib.EdtREC->text()))
            return;
        write("autoSaveToPath", lib.autoSaveTag() == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (const std::exception& e) {
        qCWarning(lcSettings) << "the settings cannot be written:" << e.what();
    }
}

void TfrmVideoForm::previewKey(QWidget* receiver, int key)
{
    // Keys of this window and of the picture alone on the screen; other windows (dialogs,
    // the settings window) keep theirs.
    VideoWindow* picture = m_playback->VideoWindow1;
    const bool mine =
        receiver->window() == this || receiver == picture || picture->isAncestorOf(receiver);
    if (!mine)
        return;
    m_playback->FormKeyDown(key);
    LibraryController& lib = *m_library;
    if (receiver == lib.EdtRECPath)
        lib.EdtRECPathKeyDown(key);
    else if (receiver == lib.LbVideoList || receiver == lib.LbVideoList->viewport())
        lib.LbVideoListKeyDown(key);
}
