#pragma once

#include "platform/AppDeps.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QScrollArea;
class QSlider;
class QTimer;
class QWebEngineView;
class QWidget;
class SkinButton;
class SplitterBar;
class VideoWindow;
class SampleGrabber;
class TfrmVideoSet;
class TFrmDirSelect;
class TFrmReName;
class IniFile;

// The main window and controller of the program. Every control, key and timer of the main
// screen is bound to one of its handlers; the handlers stay short and call into library/,
// media/ and panels/. Handlers of an area are defined in that area's folder:
//   app/TfrmVideoForm*.cpp     construction, start-up, shutdown, settings
//   library/MainFolder.cpp     recording folder, list, auto-save switch, next name
//   library/MainFileActions.cpp play/open/rename/delete from the list
//   media/MainCapture.cpp      camera, recording, stop, caption, snapshot, settings window
//   media/MainPlayback.cpp     playback transport, readout, fullscreen
//   panels/MainWebPanel.cpp    web panel, help and about buttons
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

    // ---- state (all start zero or empty) ----
    bool MediaActive = false;
    QString RecPath;
    QString CaptureFileName;
    int savedListPosition = -1;
    QString OpenDialog1InitialDir; // start folder of the open dialog
    QString OpenDialog1FileName;   // last file chosen there

    // ---- process-wide windows reached from here ----
    std::unique_ptr<TfrmVideoSet> frmVideoSet;
    TFrmDirSelect* FrmDirSelect = nullptr; // created on first use, owned by this window
    TFrmReName* FrmReName = nullptr;       // created on first use, owned by this window

    // ---- skin frame and regions ----
    QWidget* PnlTop = nullptr;
    QWidget* PnlBottom = nullptr;
    QWidget* ImgLeft = nullptr;
    QWidget* ImgRight = nullptr;
    QWidget* SbCenter = nullptr;

    // folder bar
    QWidget* SbFileSelect = nullptr;
    SkinButton* BtnSelectDir = nullptr;
    SkinButton* BtnOpenDir = nullptr;
    QWidget* ImgTopBG = nullptr;
    QLineEdit* EdtRECPath = nullptr;
    SkinButton* BtnAutoSaveToPath = nullptr; // Tag: 1 = auto-save on, 0 = off
    QWidget* PnlSavePath = nullptr;
    QWidget* ImgRectName = nullptr;
    QLineEdit* EdtREC = nullptr;

    QLabel* LblHint = nullptr;

    // command column
    QWidget* Panel4 = nullptr;
    QWidget* SbLeft = nullptr;
    QWidget* Image15 = nullptr;
    SkinButton* BtnStartRec = nullptr;
    SkinButton* BtnStopCam = nullptr;
    SkinButton* BtnStartCam = nullptr;
    SkinButton* BtnPlayREC = nullptr;
    SkinButton* BtnDefaultOpen = nullptr;
    SkinButton* BtnOpenREC = nullptr;
    SkinButton* BtnFullScreen = nullptr;
    SkinButton* BtnDeleteREC = nullptr;
    SkinButton* BtnAlterName = nullptr;
    SkinButton* BtnRECSet = nullptr;
    SkinButton* BtnHelpDoc = nullptr;
    SkinButton* BtnAboutUS = nullptr;
    SkinButton* BtnExit = nullptr;
    SplitterBar* Splitter1 = nullptr;

    // recording list
    QWidget* SbVideoLeft = nullptr;
    QWidget* Image9 = nullptr;
    QListWidget* LbVideoList = nullptr;
    QMenu* PnRECList = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* N4 = nullptr;

    // web panel
    SplitterBar* SplL2 = nullptr;
    QScrollArea* PnlHint = nullptr;
    QWidget* PnlHintMess = nullptr;
    QWidget* PnlWebBrowserInclude = nullptr;
    QWidget* PnlWebBrowser = nullptr;
    QLabel* Image2 = nullptr;
    QWebEngineView* WebBrowser1 = nullptr;

    // video area, position bar, transport bar
    QWidget* Panel3 = nullptr;
    VideoWindow* VideoWindow1 = nullptr;
    std::unique_ptr<SampleGrabber> SampleGrabber1;
    QWidget* Panel2 = nullptr;
    QSlider* DSTrackBar1 = nullptr;
    QWidget* Panel1 = nullptr;
    SkinButton* btnPlay = nullptr;
    SkinButton* btnStop = nullptr;
    SkinButton* btnPause = nullptr;
    SkinButton* btnAllScreen = nullptr;
    SkinButton* btnPrevious = nullptr;
    SkinButton* SpeedButton3 = nullptr;
    SkinButton* btnOpenVideo = nullptr;
    SkinButton* BtnVideoSaveAs = nullptr;
    SkinButton* btnCatchPic = nullptr;
    QLabel* lblStatus = nullptr;

    // commands (checkable; executed only from code)
    QAction* A_Play = nullptr;
    QAction* A_Stop = nullptr;
    QAction* A_Capture = nullptr;
    QAction* A_FullScreen = nullptr;
    QAction* A_Bitmap = nullptr;
    QAction* A_File = nullptr;

    // timers
    QTimer* TimerFirstRun = nullptr;
    QTimer* TimerPlay = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* TimerWebBrowser = nullptr;
    QTimer* TimerRunAVERT = nullptr;

    // ---- app/: start-up, shutdown, settings ----
    void FormShow();
    void FormClose();
    void FormDestroy();
    void BtnExitClick();
    void TimerFirstRunTimer();
    void LoadSettings();
    void SaveSettings();
    int autoSaveTag() const;
    void setAutoSaveTag(int tag);

    // ---- library/MainFolder.cpp ----
    void EdtRECPathExit();
    void EdtRECPathKeyDown(int key);
    void BtnSelectDirClick();
    void BtnOpenDirClick();
    QString CheckedRecordingPath();
    void OpenInExplorer(const QString& folder);
    void RefreshRecordingList();
    void LbVideoListClick();
    void BtnAutoSaveToPathClick();
    void UpdateAutoSaveGlyph();
    QString NextRecordingFileName();

    // ---- library/MainFileActions.cpp ----
    void LbVideoListDblClick();
    void BtnDefaultOpenClick();
    void BtnAlterNameClick();
    void BtnDeleteRECClick();
    void DeleteSelectedRecordings();
    QStringList CollectSelectedRecordings() const;
    void LbVideoListKeyDown(int key);

    // ---- media/MainCapture.cpp ----
    void createSettingsWindow(); // creation step 3: frmVideoSet, graph attachment
    void A_PlayExecute();
    void A_StopExecute();
    void A_CaptureExecute();
    void ShowCaptionOverlay(const QString& text);
    void A_BitmapExecute();
    void BtnRECSetClick();

    // ---- media/MainPlayback.cpp ----
    void PlayRecording(const QString& fileName);
    void A_FileExecute();
    void ToolButton5Click();
    void ToolButton7Click();
    void ToolButton8Click();
    void Timer2Timer();
    void TimerPlayTimer();
    void A_FullScreenExecute();
    void FormKeyDown(int key);

    // ---- panels/MainWebPanel.cpp ----
    void NavigateFirstPage();
    void WebBrowser1DocumentComplete();
    void TimerWebBrowserTimer();
    void CheckInfoPage();
    void TimerRunAVERTTimer();
    void MaybeReloadInfoPage();
    void BtnHelpDocClick();
    void BtnAboutUSClick();

Q_SIGNALS:
    // The application is to end its message loop (close box or exit button).
    void terminateRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void buildFolderBar(QWidget* parent);
    void buildCommandColumn(QWidget* parent);
    void buildListColumn(QWidget* parent);
    void buildWebColumn(QWidget* parent);
    void buildMiddle(QWidget* parent);
    void buildCommands();
    void placeWindow();
    void previewKey(QWidget* receiver, int key);
    // Each area connects its own controls to its handlers.
    void bindAppCommands();
    void bindLibraryCommands();
    void bindFileActionCommands();
    void bindMediaCommands();
    void bindPlaybackCommands();
    void bindWebPanelCommands();

    AppDeps m_deps;
    std::unique_ptr<IniFile> DefaultsIni;
    bool m_destroyed = false;
};
