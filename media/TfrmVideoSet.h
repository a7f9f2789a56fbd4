#pragma once

#include "media/Devices.h"
#include "platform/AppDeps.h"

#include <QDialog>
#include <QFont>
#include <QStringList>
#include <memory>

class DeviceWatch;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class SkinButton;
class MediaSession;

// The capture settings window: an editor of the media session. It lists the devices, binds
// the chosen ones into the session, shows their formats and input lines, lists them afresh
// when the session rebuilds after a failure, and reads the caption text and font. While it
// exists its device lists follow the devices plugged in and out, and a camera start whose
// chosen device has gone meanwhile chooses afresh.
class TfrmVideoSet : public QDialog
{
    Q_OBJECT

public:
    TfrmVideoSet(MediaSession& session, const AppDeps& deps, QWidget* parent = nullptr);
    ~TfrmVideoSet() override; // FormDestroy

    MediaSession& session() const { return m_session; }

    // ---- state ----
    std::unique_ptr<DeviceEnum> VideoDeviceEnum;
    std::unique_ptr<DeviceEnum> AudioDeviceEnum;
    QStringList VideoMediaTypes;
    QStringList AudioMediaTypes;

    // ---- controls ----
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* CB_VideoCapFilters = nullptr;
    QComboBox* CB_VideoFormats = nullptr;
    QComboBox* CB_AudioCapFilters = nullptr;
    QComboBox* CB_AudioFormats = nullptr;
    QComboBox* CB_InputLines = nullptr;
    QLineEdit* E_Text = nullptr;
    QWidget* PnlBottom = nullptr;
    SkinButton* SpeedButton1 = nullptr;

    // ---- handlers ----
    void FormCreate();
    void FormDestroy();
    void CB_VideoCapFiltersChange();
    void CB_AudioCapFiltersChange();
    void CB_FormatsChange(QComboBox* changed);
    void SpeedButton1Click();

    // The live lists: brings both device lists up to date with the devices there now. The
    // chosen devices stay chosen while they are there; no graph is touched.
    void followDevices();

private:
    // What the window knows of one of its two device lists.
    struct Chosen {
        QString key;       // the listing key of the device bound into the session; empty: none
        bool gone = false; // that device has gone since
    };

    void buildUi();
    void fillDeviceLists();
    // Rebuild step of the session's initMonitor: the device lists afresh.
    void relistDevices();
    // Before a camera start: a chosen device that has gone is chosen afresh, as a rebuild
    // chooses (the first one listed).
    void chooseAgainWhereGone();
    void followList(DeviceEnum& devices, QComboBox* list, Chosen& chosen, bool video);
    void bindChosen(DeviceEnum& devices, QComboBox* list, Chosen& chosen, bool video);

    MediaSession& m_session;
    AppDeps m_deps;
    bool m_destroyed = false;
    Chosen m_video;
    Chosen m_audio;
    std::unique_ptr<DeviceWatch> m_watch;
};
