#pragma once

#include "ui/widgets/KeyPreview.h"

#include <functional>

// The application object. Every failure that no handler caught ends here and is ignored,
// so no failure ever shows a platform error box or ends the program.
class Application : public PreviewingApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    static void ApplicationEvents1Exception() noexcept {}
};

// The environment the windows are drawn in: the web view in software, no OpenGL integration
// loaded, the web view's sandbox off as root. What the user set is left alone. Runs before the
// application object exists.
void prepareDisplayEnvironment();

// SIGTERM and SIGINT arrive through a pipe on the GUI thread and call `handler` there.
void installTerminationSignals(QObject* context, std::function<void()> handler);
