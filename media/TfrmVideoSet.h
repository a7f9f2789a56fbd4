#pragma once

#include "media/Devices.h"
#include "platform/AppDeps.h"

#include <QDialog>
#include <QFont>
#include <QStringList>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class SkinButton;
class MediaSession;

// The capture settings window: an editor of the media session. It lists the devices, binds
// the chosen ones into the session, shows their formats and input lines, lists them afresh
// when the session rebuilds after a failure, and reads the caption text and font.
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

private:
    void buildUi();
    void fillDeviceLists();
    // Rebuild step of the session's initMonitor: the device lists afresh.
    void relistDevices();

    MediaSession& m_session;
    AppDeps m_deps;
    bool m_destroyed = false;
};
