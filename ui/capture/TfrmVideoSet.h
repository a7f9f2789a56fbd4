#pragma once

#include "core/media/DeviceChoice.h"
#include "core/platform/AppDeps.h"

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

// The capture settings window: an editor of the media session. It shows the session's device
// choice and hands the user's picks to it, shows the chosen devices' formats and input lines,
// and reads the caption text and font. While it exists the choice is open: its lists follow
// the devices plugged in and out, and a camera start whose chosen device has gone meanwhile
// chooses afresh.
class TfrmVideoSet : public QDialog
{
    Q_OBJECT

public:
    TfrmVideoSet(MediaSession& session, const AppDeps& deps, QWidget* parent = nullptr);
    ~TfrmVideoSet() override; // FormDestroy

    MediaSession& session() const { return m_session; }

    // ---- state ----
    QStringList VideoMediaTypes;
    QStringList AudioMediaTypes;

    // ---- controls ----
    QLabel* Label1 = nullptr; // the label of the camera list (视频设备)
    QLabel* Label2 = nullptr; // the label of the camera formats (视频格式)
    QLabel* Label3 = nullptr; // the label of the sound device list (音频设备)
    QLabel* Label4 = nullptr; // the label of the sound formats (音频格式)
    QLabel* Label5 = nullptr; // the label of the input lines (音频输入)
    QComboBox* CB_VideoCapFilters = nullptr;
    QComboBox* CB_VideoFormats = nullptr;
    QComboBox* CB_AudioCapFilters = nullptr;
    QComboBox* CB_AudioFormats = nullptr;
    QComboBox* CB_InputLines = nullptr;
    QLineEdit* E_Text = nullptr;
    QWidget* PnlBottom = nullptr;
    SkinButton* SpeedButton1 = nullptr; // the 关闭 button: hides the window

    // ---- handlers ----
    void FormCreate();
    void FormDestroy();
    void CB_VideoCapFiltersChange();
    void CB_AudioCapFiltersChange();
    void CB_FormatsChange(QComboBox* changed);
    void SpeedButton1Click(); // 关闭: hides the window

private:
    void buildUi();
    // Both device lists as the choice has them now.
    void showLists();
    // Forgets what was shown of the devices before the choice listed them afresh.
    void forgetLists();
    // The formats (and for sound the input lines) of the device just chosen.
    void showChosen(DeviceChoice::Category category);
    void showVideoFormats();
    void showAudioFormats();

    MediaSession& m_session;
    DeviceChoice& m_choice;
    AppDeps m_deps;
    bool m_destroyed = false;
};
