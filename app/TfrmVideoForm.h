#pragma once

#include "core/platform/AppDeps.h"

#include <QMainWindow>
#include <memory>

class CaptureController;
class IniFile;
class LibraryController;
class MediaSession;
class PlaybackController;
class QTimer;
class RecordingRepairer;
class TfrmVideoSet;
class WebInfoPanel;
struct CaptureButtons;
struct LibraryControls;
struct MediaControls;
struct PlaybackButtons;

// The main window: the skin frame and its regions, construction, start-up, shutdown and the
// settings. Each area of the window is a controller of its own (recording library, camera,
// playback transport, web panel); the window builds their controls, hands each what it
// needs and wires their requests to each other.
class TfrmVideoForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmVideoForm(const AppDeps& deps, QWidget* parent = nullptr);
    ~TfrmVideoForm() override;

    // Start-up step 3: construction has happened; this runs the creation steps.
    void FormCreate();
    // Runs the end of the run in the documented order: the settings window is destroyed
    // (emptying the graph), then FormDestroy writes the settings. Safe to call twice.
    void destroyWindows();

    const AppDeps& deps() const { return m_deps; }
    MediaSession& session() const { return *m_session; }
    LibraryController& library() const { return *m_library; }
    CaptureController& capture() const { return *m_capture; }
    PlaybackController& playback() const { return *m_playback; }
    WebInfoPanel& webPanel() const { return *m_web; }
    TfrmVideoSet* frmVideoSet() const;
    // 1000 ms, one tick: the camera and the first page. Tests and tools stop it to drive the
    // start themselves.
    QTimer* timerFirstRun() const { return TimerFirstRun; }

    // ---- start-up, shutdown, settings ----
    void FormShow();
    void FormClose();
    void FormDestroy();
    void BtnExitClick();
    void BtnHelpDocClick();
    void BtnAboutUSClick();
    void TimerFirstRunTimer();
    void LoadSettings();
    void SaveSettings();

Q_SIGNALS:
    // The application is to end its message loop (close box or exit button).
    void terminateRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Frame;
    void buildUi(LibraryControls& library, MediaControls& media, CaptureButtons& camera,
                 PlaybackButtons& transport);
    void buildFolderBar(QWidget* parent, LibraryControls& library);
    void buildCommandColumn(QWidget* parent, LibraryControls& library, CaptureButtons& camera,
                            PlaybackButtons& transport);
    void buildListColumn(QWidget* parent, LibraryControls& library);
    void buildMiddle(QWidget* parent, MediaControls& media, CaptureButtons& camera,
                     PlaybackButtons& transport);
    void buildCommands(MediaControls& media);
    void orderTabs(const LibraryControls& library, const CaptureButtons& camera,
                   const PlaybackButtons& transport);
    void wireControllers();
    void placeWindow();
    void previewKey(QWidget* receiver, int key);
    void repairKilledRecordings();

    AppDeps m_deps;
    std::unique_ptr<Frame> m_frame; // the skin frame's own widgets
    std::unique_ptr<MediaSession> m_session;
    LibraryController* m_library = nullptr; // children of this window
    CaptureController* m_capture = nullptr;
    PlaybackController* m_playback = nullptr;
    WebInfoPanel* m_web = nullptr;
    RecordingRepairer* m_repairer = nullptr;
    bool m_repairStarted = false;
    std::unique_ptr<IniFile> DefaultsIni;
    QTimer* TimerFirstRun = nullptr; // a child of this window
    bool m_destroyed = false;
    bool m_exiting = false; // the exit button ends the run: no close handler
};
