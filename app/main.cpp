#include "app/Application.h"
#include "app/TfrmVideoForm.h"
#include "core/media/MediaInit.h"
#include "ui/panels/TFrmHelp.h"
#include "ui/panels/TFrmVersion.h"
#include "core/platform/CommandLine.h"
#include "core/platform/ConsoleLog.h"
#include "core/platform/Logging.h"
#include "core/platform/Maker.h"
#include "core/platform/QtTranslations.h"
#include "core/platform/Shell.h"
#include "ui/widgets/BoxMessages.h"
#include "ui/widgets/ProgramIcon.h"

#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <random>

namespace
{
int freshDraw100()
{
    // Seeded afresh from the high-resolution clock at every draw.
    std::mt19937 gen(static_cast<std::mt19937::result_type>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<int>(0, 99)(gen);
}
} // namespace

int main(int argc, char** argv)
{
    // Answered before anything starts: a question on the console gets its answer there,
    // without a window, the media framework or its devices.
    switch (commandline::request(argc, argv)) {
    case commandline::Request::Help:
        std::fputs(commandline::helpText().constData(), stdout);
        return 0;
    case commandline::Request::Version:
        std::fputs(commandline::versionText().constData(), stdout);
        return 0;
    case commandline::Request::Run:
        break;
    }
    // Then: the libraries take their log levels from the environment as they load,
    // and the web engine's helper processes inherit it. From here on, the console carries
    // the program's own warnings only (core/platform/ConsoleLog.h).
    console::quietLibraries();
    console::keepStrayWritesOff();
    console::installMessageHandler();
    forwardMediaFrameworkLog();
    initMediaFramework(&argc, &argv);
    prepareDisplayEnvironment();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
    // Qt and the media framework have taken their own arguments; nothing else is known.
    for (const QString& arg : commandline::unknown(QCoreApplication::arguments()))
        qCWarning(lcApp).noquote()
            << "unknown argument ignored:" << arg << "(vidorra --help lists the arguments)";
    installChineseQtTranslations(&app);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(maker::kAppId));
    // Every window of the program carries its icon, the one its desktop entry shows.
    QApplication::setWindowIcon(skin::programIcon());

    QWidget* messageParent = nullptr;
    BoxMessages messages(messageParent);
    XdgShell shell;
    AppDeps deps;
    deps.exeFolder = QCoreApplication::applicationDirPath();
    deps.exeBaseName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    chooseAppLocations(deps, QFileInfo(deps.exeFolder).isWritable(),
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                       QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    deps.siteAddress = QString::fromLatin1(maker::kSiteAddress);
    deps.siteHost = QString::fromLatin1(maker::kSiteHost);
    deps.messages = &messages;
    deps.shell = &shell;
    deps.random100 = freshDraw100;

    int result = 0;
    {
        TfrmVideoForm frmVideoForm(deps);
        messageParent = &frmVideoForm;
        QObject::connect(&frmVideoForm, &TfrmVideoForm::terminateRequested, &app,
                         &QCoreApplication::quit, Qt::QueuedConnection);
        // A signal or the end of the session closes the window as its close box does.
        QPointer<TfrmVideoForm> window(&frmVideoForm);
        auto closeMain = [window] {
            if (window)
                window->close();
        };
        installTerminationSignals(&app, closeMain);
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, closeMain);
        frmVideoForm.FormCreate();
        {
            TFrmVersion FrmVersion(deps);
            FrmVersion.setAttribute(Qt::WA_QuitOnClose, false);
            TFrmHelp FrmHelp;
            FrmHelp.setAttribute(Qt::WA_QuitOnClose, false);
            result = app.exec();
        }
        // Windows go in reverse order of creation: help, about (above), then the settings
        // window, and the main window writes the settings last.
        frmVideoForm.destroyWindows();
        messageParent = nullptr;
    }
    return result;
}
