#include "app/Application.h"
#include "app/TfrmVideoForm.h"
#include "media/MediaInit.h"
#include "panels/TFrmHelp.h"
#include "panels/TFrmVersion.h"
#include "platform/ConsoleLog.h"
#include "platform/Maker.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "widgets/ProgramIcon.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <random>
#include <unistd.h>

namespace
{
class BoxMessages final : public Messages
{
public:
    explicit BoxMessages(QWidget*& parent) : m_parent(parent) {}
    void show(const QString& text) override
    {
        QMessageBox::information(m_parent, QString(), text, QMessageBox::Ok);
    }

private:
    QWidget*& m_parent;
};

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
    // First of all: the libraries take their log levels from the environment as they load,
    // and the web engine's helper processes inherit it. From here on, the console carries
    // the program's own warnings only (platform/ConsoleLog.h).
    console::quietLibraries();
    console::keepStrayWritesOff();
    console::installMessageHandler();
    forwardMediaFrameworkLog();
    initMediaFramework(&argc, &argv);
    // The web view's sandbox cannot start as root; it needs to be told so before it exists.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // A web view composes its whole top-level window through OpenGL at every repaint, and
    // without a GPU that is a software rasteriser redrawing the window for every video
    // frame. Its own software renderer keeps the window a plain raster one, whose repaints
    // cost what they cover. A backend the user chose is left alone.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Drawn in software, nothing in the program needs OpenGL; loading the display's GL
    // integration would still load the GL driver (without a GPU: Mesa and its LLVM), which
    // costs a tenth of a second of start-up and memory for nothing: on X11 its GLX/EGL
    // integration, on Wayland its EGL buffer integration (no such plugin named: none is
    // loaded; ~40 MiB less).
    if (qgetenv("QT_QUICK_BACKEND") == "software") {
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
        if (!qEnvironmentVariableIsSet("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"))
            qputenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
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
