#pragma once

#include "media/Devices.h"
#include "platform/AppDeps.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QStringList>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class SkinButton;
class FilterGraph;

// The capture settings window: owns the one media graph of the process and the devices that
// feed it, shows the devices' formats and input lines, rebuilds all of it after a media
// failure, and keeps the caption text and font.
class TfrmVideoSet : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmVideoSet(const AppDeps& deps, QWidget* parent = nullptr);
    ~TfrmVideoSet() override; // FormDestroy

    // ---- state ----
    bool NeedsReinit = false;
    QFont CaptionFont;
    QColor CaptionFontColor = Qt::white;
    std::unique_ptr<DeviceEnum> VideoDeviceEnum;
    std::unique_ptr<DeviceEnum> AudioDeviceEnum;
    QStringList VideoMediaTypes;
    QStringList AudioMediaTypes;

    // ---- non-visual components ----
    std::unique_ptr<::FilterGraph> FilterGraph;
    MediaDevice VideoSourceFilter; // the chosen camera, used from the next camera start
    MediaDevice AudioSourceFilter;
    QString DivXEncoder; // factory name of the video encoder of recordings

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
    void initMonitor();
    void CB_VideoCapFiltersChange();
    void CB_AudioCapFiltersChange();
    void CB_FormatsChange(QComboBox* changed);
    void SpeedButton1Click();

    // The encoder factory used unless told otherwise.
    static QString defaultEncoder();

private:
    void buildUi();
    void fillDeviceLists();
    void setVideoDevice(const MediaDevice& device);
    void setAudioDevice(const MediaDevice& device);

    AppDeps m_deps;
    bool m_destroyed = false;
};
