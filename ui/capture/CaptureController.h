#pragma once

#include "ui/capture/MediaControls.h"
#include "core/platform/AppDeps.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class MediaSession;
class TfrmVideoSet;
class QWidget;

// The camera: preview, recording, the stop step, the caption over the picture, snapshots
// and the settings window. It drives the media session.
class CaptureController : public QObject, public MediaControls, public CaptureButtons
{
    Q_OBJECT

public:
    // The recording library answers two questions for a recording: whether names are made
    // automatically, and the next automatic name (empty: none, and the user was told).
    struct Naming {
        std::function<bool()> automatic;
        std::function<QString()> nextName;
    };

    CaptureController(MediaSession& session, const MediaControls& controls,
                      const CaptureButtons& buttons, const AppDeps& deps, QWidget* window);
    ~CaptureController() override;

    void setNaming(Naming naming) { m_naming = std::move(naming); }
    MediaSession& session() const { return m_session; }
    TfrmVideoSet* settingsWindow() const { return m_settings.get(); }

    // ---- state ----
    // The file of the recordings; the session keeps it. Whether the next camera start
    // records is the capture action's check mark.
    QString CaptureFileName() const;
    void setCaptureFileName(const QString& path);

    // ---- handlers ----
    void createSettingsWindow();
    void destroySettingsWindow();
    void A_PlayExecute();
    void A_StopExecute();
    void A_CaptureExecute();
    void ShowCaptionOverlay(const QString& text);
    void A_BitmapExecute();
    void BtnRECSetClick();

    // The text telling the user what ended a recording (a MediaSession::RecordingTrouble).
    static QString troubleText(int trouble, const QString& detail);

Q_SIGNALS:
    // The stop step ended what ran; a recording is complete. The list is to be rescanned.
    void stopped();
    // The recording folder vanished under a recording.
    void recordingFolderLost(const QString& folder);

private:
    void mediaFailed(const char* what, const std::exception& e);
    // A recording ended before the user stopped it: the file is kept as complete as it can
    // be, the preview runs again and the user is told once.
    void recordingInterrupted(const QString& path, int trouble, const QString& detail);
    // Whether a recording can go into `path`; tells the user when not.
    bool canRecordInto(const QString& path);
    void tell(const QString& text);

    MediaSession& m_session;
    AppDeps m_deps;
    QWidget* m_window;
    std::unique_ptr<TfrmVideoSet> m_settings;
    bool m_settingsShown = false; // shown once since it was made: it keeps its place
    Naming m_naming;
    QString m_toldAbout;      // the recording whose trouble the user was told of
    QString m_toldSoundAbout; // the recording whose lost sound the user was told of
};
