#pragma once

class QAction;
class QLabel;
class QSlider;
class QTimer;
class SkinButton;
class VideoWindow;

// The position readout's tick. Every start of TimerPlay gives it this interval: while frames
// come the playback transport lets them tick instead, and the timer only watches at a longer
// one (see PlaybackController::TimerPlayTimer).
inline constexpr int kReadoutTickMs = 20;

// What the camera and the playback transport share: the window's media commands with their
// checked marks, the picture, the readout and its timers.
struct MediaControls {
    QAction* A_Play = nullptr;
    QAction* A_Stop = nullptr;
    QAction* A_Capture = nullptr;
    QAction* A_FullScreen = nullptr;
    QAction* A_Bitmap = nullptr;
    QAction* A_File = nullptr;
    VideoWindow* VideoWindow1 = nullptr;
    QSlider* DSTrackBar1 = nullptr;
    QLabel* lblStatus = nullptr;
    QTimer* TimerPlay = nullptr; // 20 ms position readout
    QTimer* Timer2 = nullptr;    // 20 ms rewind steps
};

// The camera's buttons.
struct CaptureButtons {
    SkinButton* BtnStartRec = nullptr;
    SkinButton* BtnStopCam = nullptr;
    SkinButton* BtnStartCam = nullptr;
    SkinButton* BtnRECSet = nullptr;
    SkinButton* btnPlay = nullptr;
    SkinButton* btnStop = nullptr;
    SkinButton* BtnVideoSaveAs = nullptr;
    SkinButton* btnCatchPic = nullptr;
};

// The playback transport's buttons.
struct PlaybackButtons {
    SkinButton* BtnOpenREC = nullptr;
    SkinButton* BtnFullScreen = nullptr;
    SkinButton* btnPause = nullptr;
    SkinButton* btnAllScreen = nullptr;
    SkinButton* btnPrevious = nullptr;
    SkinButton* SpeedButton3 = nullptr; // fast forward
    SkinButton* btnOpenVideo = nullptr;
};
