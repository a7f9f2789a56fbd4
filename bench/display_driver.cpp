// The program as bench/display_bench.py runs it where no input can be given from outside (a
// headless Wayland compositor has no seat): the same window, set up as main() sets it up,
// which once its preview has shown a few frames plays the first recording of its list, as a
// click on the list's play button does. Run from a copy of the program's folder.
//   VIDORRA_BENCH_PLAY=1 display_driver
#include "app/Application.h"
#include "app/TfrmVideoForm.h"
#include "ui/library/LibraryController.h"
#include "core/media/MediaInit.h"
#include "core/media/MediaSession.h"
#include "ui/capture/PlaybackController.h"
#include "core/media/SampleGrabber.h"
#include "ui/widgets/VideoWindow.h"
#include "core/platform/Maker.h"
#include "core/platform/Messages.h"
#include "core/platform/Shell.h"
#include "ui/widgets/Skin.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QListWidget>
#include <QStandardPaths>

namespace
{
class LoggedMessages final : public Messages
{
public:
    void show(const QString& text) override { qWarning("message: %s", qPrintable(text)); }
};
} // namespace

int main(int argc, char** argv)
{
    // As the program starts (app/main.cpp).
    initMediaFramework(&argc, &argv);
    prepareDisplayEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);

    LoggedMessages messages;
    XdgShell shell;
    AppDeps deps;
    deps.exeFolder = QCoreApplication::applicationDirPath();
    deps.exeBaseName = QStringLiteral("vidorra");
    chooseAppLocations(deps, QFileInfo(deps.exeFolder).isWritable(),
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                       QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    deps.siteAddress = QString::fromLatin1(maker::kSiteAddress);
    deps.siteHost = QString::fromLatin1(maker::kSiteHost);
    deps.messages = &messages;
    deps.shell = &shell;
    deps.random100 = [] { return 0; };

    TfrmVideoForm window(deps);
    QObject::connect(&window, &TfrmVideoForm::terminateRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    installTerminationSignals(&app, [&window] { window.close(); });
    window.FormCreate();
    if (qEnvironmentVariableIsSet("VIDORRA_BENCH_PLAY")) {
        auto played = std::make_shared<bool>(false);
        QObject::connect(window.playback().VideoWindow1, &VideoWindow::pictureUpdated, &window,
                         [&window, played] {
                             // A few frames in, the preview has been painted.
                             if (*played || window.session().grabber().frameCount() < 10 ||
                                 window.library().LbVideoList->count() == 0)
                                 return;
                             *played = true;
                             window.library().LbVideoList->setCurrentRow(0);
                             window.library().BtnPlayREC->click();
                         });
    }
    const int result = app.exec();
    window.destroyWindows();
    return result;
}
