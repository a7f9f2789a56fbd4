// The main window's camera, recording, stop, caption, snapshot and settings-window handlers.
#include "app/TfrmVideoForm.h"

#include "app/Skin.h"
#include "library/TfrmSaveAsFile.h"
#include "media/Caption.h"
#include "media/FilterGraph.h"
#include "media/SampleGrabber.h"
#include "media/Snapshot.h"
#include "media/TfrmVideoSet.h"
#include "media/VideoWindow.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTimer>

namespace
{
// A guarded step of a media operation: its own failure is ignored and the operation goes on.
template <typename F> void guarded(F&& step)
{
    try {
        step();
    } catch (...) {
    }
}
} // namespace

void TfrmVideoForm::bindMediaCommands()
{
    for (SkinButton* b : {BtnStartCam, btnPlay})
        connect(b, &QAbstractButton::clicked, this, [this] { A_PlayExecute(); });
    for (SkinButton* b : {BtnStopCam, btnStop})
        connect(b, &QAbstractButton::clicked, this, [this] { A_StopExecute(); });
    for (SkinButton* b : {BtnStartRec, BtnVideoSaveAs})
        connect(b, &QAbstractButton::clicked, this, [this] { A_CaptureExecute(); });
    connect(btnCatchPic, &QAbstractButton::clicked, this, [this] { A_BitmapExecute(); });
    connect(BtnRECSet, &QAbstractButton::clicked, this, [this] { BtnRECSetClick(); });
}

void TfrmVideoForm::createSettingsWindow()
{
    // Owned by the application, not by this window: no parent.
    frmVideoSet = std::make_unique<TfrmVideoSet>(m_deps);
    if (!SampleGrabber1)
        SampleGrabber1 = std::make_unique<SampleGrabber>();
    frmVideoSet->FilterGraph->setGrabber(SampleGrabber1.get());
    if (VideoWindow1) {
        VideoWindow1->attachGrabber(SampleGrabber1.get());
        // A rebuilt renderer forgets its overlay; each start requests it again.
        connect(frmVideoSet->FilterGraph.get(), &FilterGraph::activated, VideoWindow1,
                &VideoWindow::clearAlphaBitmap);
    }
}

static TfrmVideoSet& settingsWindow(const std::unique_ptr<TfrmVideoSet>& set)
{
    if (!set)
        throw MediaError("no settings window");
    return *set;
}

void TfrmVideoForm::A_PlayExecute()
{
    try {
        TfrmVideoSet& set = settingsWindow(frmVideoSet);
        FilterGraph& graph = *set.FilterGraph;
        guarded([&] {
            if (MediaActive)
                A_StopExecute();
            set.initMonitor();
        });
        guarded([&] {
            graph.setVolume(100000);
            graph.setEncoderName(set.DivXEncoder);
            graph.setMode(FilterGraph::Mode::Capture);
            graph.setActive(true);
        });
        if (!graph.active() || graph.mode() != FilterGraph::Mode::Capture)
            throw MediaError("no capture graph");
        if (!set.VideoSourceFilter.isNull())
            guarded([&] { graph.renderPreview(); });
        if (A_Capture->isChecked()) {
            guarded([&] {
                guarded([&] { graph.setOutputFileName(CaptureFileName); });
                guarded([&] {
                    if (graph.hasVideoSource())
                        graph.renderCaptureVideo();
                });
                guarded([&] {
                    if (graph.hasAudioSource())
                        graph.renderCaptureAudio();
                });
            });
        }
        guarded([&] {
            graph.run();
            ShowCaptionOverlay(set.E_Text->text());
        });
        TimerPlay->start();
        A_Play->setChecked(true);
        A_Capture->setEnabled(true);
        MediaActive = true;
    } catch (...) {
        if (frmVideoSet)
            frmVideoSet->NeedsReinit = true;
    }
}

void TfrmVideoForm::A_StopExecute()
{
    try {
        TfrmVideoSet& set = settingsWindow(frmVideoSet);
        set.initMonitor();
        TimerPlay->stop();
        Timer2->stop();
        A_Play->setChecked(false);
        // The recording ends here: a later camera start must not write over it.
        A_Capture->setChecked(false);
        DSTrackBar1->setValue(0);
        lblStatus->clear();
        // The orderly stop lets the multiplexer complete the file before the graph goes.
        set.FilterGraph->stop();
        set.FilterGraph->setActive(false);
        // The idle picture is the video window's own black. With nothing rendered the
        // picture goes back into its area; the fullscreen mark stays for the next start.
        if (VideoWindow1) {
            if (VideoWindow1->fullScreen())
                VideoWindow1->setFullScreen(false);
            VideoWindow1->update();
        }
        RefreshRecordingList();
        MediaActive = false;
    } catch (...) {
        if (frmVideoSet)
            frmVideoSet->NeedsReinit = true;
    }
}

void TfrmVideoForm::A_CaptureExecute()
{
    try {
        TfrmVideoSet& set = settingsWindow(frmVideoSet);
        set.initMonitor();
        A_StopExecute();
        // A fresh dialog for each use, released afterwards: keeping every one until exit
        // would let memory grow with each recording.
        auto dialog = std::make_unique<TfrmSaveAsFile>(this);
        dialog->Filter = QStringLiteral("AVI格式(*.avi)|*.avi|所有格式(*.*)|*.*");
        QString name;
        if (BtnAutoSaveToPath->Tag != 0) {
            name = NextRecordingFileName();
            if (name.isEmpty())
                return;
        } else {
            if (!dialog->Execute())
                return;
            name = dialog->FileName;
        }
        CaptureFileName = name;
        A_Capture->setChecked(true);
        A_PlayExecute();
        MediaActive = true;
    } catch (...) {
        if (frmVideoSet)
            frmVideoSet->NeedsReinit = true;
    }
}

void TfrmVideoForm::ShowCaptionOverlay(const QString& text)
{
    try {
        TfrmVideoSet& set = settingsWindow(frmVideoSet);
        set.initMonitor();
        if (text.isEmpty() || !VideoWindow1)
            return;
        const QImage bitmap =
            media::captionBitmap(VideoWindow1->size(), text, set.CaptionFont, set.CaptionFontColor);
        VideoWindow1->setAlphaBitmap(bitmap, media::kCaptionKey, 0.5);
    } catch (...) {
        if (frmVideoSet)
            frmVideoSet->NeedsReinit = true;
    }
}

void TfrmVideoForm::A_BitmapExecute()
{
    try {
        TfrmVideoSet& set = settingsWindow(frmVideoSet);
        set.initMonitor();
        auto dialog = std::make_unique<TfrmSaveAsFile>(this);
        dialog->Filter = QStringLiteral("BMP格式(*.bmp)|*.bmp|所有格式(*.*)");
        if (!dialog->Execute())
            return;
        // The grabber belongs to no graph when none is active: asking it for a frame fails.
        if (!set.FilterGraph->active())
            throw MediaError("the grabber belongs to no graph");
        const QImage frame = SampleGrabber1 ? SampleGrabber1->currentImage() : QImage();
        // No frame yet: nothing is written and a file of that name stays as it was.
        if (frame.isNull())
            return;
        media::saveBmp24(dialog->FileName, frame);
    } catch (...) {
        if (frmVideoSet)
            frmVideoSet->NeedsReinit = true;
    }
}

void TfrmVideoForm::BtnRECSetClick()
{
    try {
        if (!frmVideoSet)
            createSettingsWindow();
        TfrmVideoSet* set = frmVideoSet.get();
        if (!set->property("vidorraShownOnce").toBool()) {
            // The first showing is minimised and inactive, centred on this window once
            // restored; later showings keep the state and place the user left it in.
            set->setProperty("vidorraShownOnce", true);
            QRect r(QPoint(0, 0), set->size());
            r.moveCenter(frameGeometry().center());
            set->move(r.topLeft());
            set->setAttribute(Qt::WA_ShowWithoutActivating);
            set->showMinimized();
            set->setAttribute(Qt::WA_ShowWithoutActivating, false);
            return;
        }
        set->setVisible(true);
    } catch (...) {
    }
}
