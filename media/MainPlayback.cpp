// The main window's playback transport: open and play a file, pause, rewind, fast-forward,
// the position readout and fullscreen. They act on whatever the one graph runs, so the
// camera preview and a recording answer to them too.
#include "app/TfrmVideoForm.h"

#include "app/Skin.h"
#include "media/FilterGraph.h"
#include "media/PositionReadout.h"
#include "media/TfrmVideoSet.h"
#include "media/VideoWindow.h"
#include "platform/ReportError.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace
{

constexpr qint64 kRewindStep = 10000000; // one second of film per rewind tick
constexpr double kFastForwardRate = 4.0;
// The framework refuses a zero rate: the picture keeps its speed, and only the remembered
// rate changes, so the next file plays at normal speed.
constexpr double kRewindRate = 0.0;

FilterGraph& graphOf(const std::unique_ptr<TfrmVideoSet>& set)
{
    if (!set || !set->FilterGraph)
        throw MediaError("no media graph");
    return *set->FilterGraph;
}

// Whether a picture is being rendered: only then does the fullscreen mark move the picture.
bool rendering(const FilterGraph& graph)
{
    const FilterGraph::State state = graph.state();
    return state == FilterGraph::State::Running || state == FilterGraph::State::Paused;
}

} // namespace

void TfrmVideoForm::bindPlaybackCommands()
{
    connect(btnPause, &QAbstractButton::clicked, this, [this] { ToolButton5Click(); });
    connect(btnPrevious, &QAbstractButton::clicked, this, [this] { ToolButton7Click(); });
    connect(SpeedButton3, &QAbstractButton::clicked, this, [this] { ToolButton8Click(); });
    for (SkinButton* b : {btnOpenVideo, BtnOpenREC})
        connect(b, &QAbstractButton::clicked, this, [this] { A_FileExecute(); });
    for (SkinButton* b : {btnAllScreen, BtnFullScreen})
        connect(b, &QAbstractButton::clicked, this, [this] { A_FullScreenExecute(); });
    connect(VideoWindow1, &VideoWindow::doubleClicked, this, [this] { A_FullScreenExecute(); });
    connect(TimerPlay, &QTimer::timeout, this, &TfrmVideoForm::TimerPlayTimer);
    connect(Timer2, &QTimer::timeout, this, &TfrmVideoForm::Timer2Timer);
    // DSTrackBar1 belongs to no graph: it neither follows the playback nor seeks.
}

void TfrmVideoForm::PlayRecording(const QString& fileName)
{
    try {
        if (!frmVideoSet)
            throw MediaError("no settings window");
        TfrmVideoSet& set = *frmVideoSet;
        set.initMonitor();
        // Whatever ran ends here; a recording is completed before the file is opened.
        A_StopExecute();
        FilterGraph& graph = graphOf(frmVideoSet);
        graph.setActive(true);
        // Rendering re-applies the volume and the remembered rate to the new graph.
        graph.renderFile(fileName);
        graph.run();
        ShowCaptionOverlay(set.E_Text->text());
        TimerPlay->start();
        A_Play->setChecked(true);
        A_Capture->setEnabled(false);
        if (A_FullScreen->isChecked() && VideoWindow1 && !VideoWindow1->fullScreen())
            VideoWindow1->setFullScreen(true);
    } catch (...) {
        // Nothing is shown; the next media operation rebuilds devices and graph.
        if (frmVideoSet)
            frmVideoSet->NeedsReinit = true;
    }
}

void TfrmVideoForm::A_FileExecute()
{
    try {
        QFileDialog dialog(this);
        // Our own dialog, the same on every desktop, and one the tests can drive.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A typed name need not exist: it goes on to the player, which then fails quietly.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QStringLiteral("视频文件(*.avi)"));
        if (!OpenDialog1InitialDir.isEmpty())
            dialog.setDirectory(OpenDialog1InitialDir);
        // The last name is offered again; the folder stays the recording folder, so a
        // newly chosen recording folder is where the dialog opens.
        if (!OpenDialog1FileName.isEmpty())
            dialog.selectFile(QFileInfo(OpenDialog1FileName).fileName());
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return;
        OpenDialog1FileName = chosen.first();
        PlayRecording(OpenDialog1FileName);
        MediaActive = true;
    } catch (...) {
    }
}

void TfrmVideoForm::ToolButton5Click()
{
    reportingGuard("TfrmVideoForm.ToolButton5Click异常：", [this] {
        if (!frmVideoSet || !frmVideoSet->FilterGraph)
            return; // no graph: nothing to pause
        FilterGraph& graph = *frmVideoSet->FilterGraph;
        switch (graph.state()) {
        case FilterGraph::State::Running:
            // Pausing also ends a rewind.
            TimerPlay->stop();
            Timer2->stop();
            graph.pause();
            break;
        case FilterGraph::State::Paused:
            graph.run();
            TimerPlay->start();
            break;
        default:
            break;
        }
    });
}

void TfrmVideoForm::ToolButton7Click()
{
    reportingGuard("TfrmVideoForm.ToolButton7Click异常：", [this] {
        graphOf(frmVideoSet).setRate(kRewindRate);
        Timer2->start();
    });
}

void TfrmVideoForm::Timer2Timer()
{
    try {
        FilterGraph& graph = graphOf(frmVideoSet);
        // A camera has nothing to go back to, and a recording must never be moved: the
        // ticker ends at once there, and only the remembered rate stays changed.
        if (!graph.seekable())
            throw MediaError("no graph to seek");
        // The stop position stays where it is; only the current one jumps back. A target
        // before the start is passed on as the start, and the rewind keeps going.
        graph.setPositions(graph.currentPosition() - kRewindStep);
    } catch (...) {
        Timer2->stop();
    }
}

void TfrmVideoForm::ToolButton8Click()
{
    reportingGuard("TfrmVideoForm.ToolButton8Click异常：",
                   [this] { graphOf(frmVideoSet).setRate(kFastForwardRate); });
}

void TfrmVideoForm::TimerPlayTimer()
{
    try {
        if (!frmVideoSet)
            throw MediaError("no settings window");
        // After a failure this tears the graph down, and the checks below find none.
        frmVideoSet->initMonitor();
        FilterGraph& graph = graphOf(frmVideoSet);
        if (!graph.active())
            return;
        // Fullscreen chosen while nothing was shown takes effect once a picture runs; the
        // camera start reaches here within one tick.
        if (A_FullScreen->isChecked() && VideoWindow1 && !VideoWindow1->fullScreen() &&
            rendering(graph))
            VideoWindow1->setFullScreen(true);
        // A position the graph cannot tell (during a seek, say) keeps the last readout.
        qint64 position = 0;
        if (graph.queryPosition(position))
            lblStatus->setText(media::positionReadout(position));
    } catch (...) {
        TimerPlay->stop();
        if (frmVideoSet)
            frmVideoSet->NeedsReinit = true;
    }
}

void TfrmVideoForm::A_FullScreenExecute()
{
    try {
        // The mark is flipped here, not by the action, so every caller toggles exactly once.
        A_FullScreen->setChecked(!A_FullScreen->isChecked());
        if (!VideoWindow1)
            return;
        const bool on = A_FullScreen->isChecked();
        // Leaving always happens at once; entering waits for a picture to show.
        const bool shown =
            frmVideoSet && frmVideoSet->FilterGraph && rendering(*frmVideoSet->FilterGraph);
        if (!on || shown)
            VideoWindow1->setFullScreen(on);
    } catch (...) {
    }
}

void TfrmVideoForm::FormKeyDown(int key)
{
    try {
        if (key != Qt::Key_Escape)
            return;
        // Checked first, so the toggle always lands on windowed.
        A_FullScreen->setChecked(true);
        A_FullScreenExecute();
    } catch (...) {
    }
}
