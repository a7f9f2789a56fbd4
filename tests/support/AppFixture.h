#pragma once

// A main window on a temporary executable folder, with recorded messages and opener.
#include "app/TfrmVideoForm.h"
#include "ui/library/LibraryController.h"
#include "ui/capture/CaptureController.h"
#include "core/media/graph/FilterGraph.h"
#include "core/media/MediaInit.h"
#include "core/media/MediaSession.h"
#include "ui/capture/PlaybackController.h"
#include "core/media/SampleGrabber.h"
#include "ui/capture/TfrmVideoSet.h"
#include "ui/widgets/VideoWindow.h"
#include "ui/panels/WebInfoPanel.h"
#include "core/platform/Messages.h"
#include "core/platform/Shell.h"
#include "ui/widgets/Skin.h"

#include <QTemporaryDir>
#include <QTimer>
#include <memory>

struct AppFixture {
    QTemporaryDir dir;
    RecordedMessages messages;
    RecordedShell shell;
    AppDeps deps;
    std::unique_ptr<TfrmVideoForm> window;

    AppFixture()
    {
        deps.exeFolder = dir.path();
        deps.exeBaseName = QStringLiteral("vidorra");
        deps.siteAddress = QStringLiteral("http://127.0.0.1:9");
        deps.siteHost = QStringLiteral("127.0.0.1");
        deps.messages = &messages;
        deps.shell = &shell;
        deps.random100 = [] { return 0; };
    }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    TfrmVideoForm& create(bool formCreate = true)
    {
        window = std::make_unique<TfrmVideoForm>(deps);
        // The start-up timer would start the camera; these tests drive everything by hand.
        window->timerFirstRun()->stop();
        window->webPanel().TimerRunAVERT->stop();
        if (formCreate) {
            window->FormCreate();
            // The creation enables the start-up timer again; keep it quiet here too.
            window->timerFirstRun()->stop();
        }
        return *window;
    }
    // Ends the run as the program does: settings window first, settings written last.
    void destroy()
    {
        if (window)
            window->destroyWindows();
        window.reset();
    }
};
