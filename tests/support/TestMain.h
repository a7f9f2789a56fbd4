#pragma once

// main() for a widget test: the media framework is started before the application, and the
// web view may share GL contexts, as in the program. The web panel's browser library is the
// one built beside the program.
#include "core/media/MediaInit.h"
#include "ui/panels/WebInfoPanel.h"

#include "ui/widgets/KeyPreview.h"

#include <QApplication>
#include <QtTest>

#define VIDORRA_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        initMediaFramework(&argc, &argv);                                                          \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                \
        PreviewingApplication app(argc, argv);                                                     \
        WebInfoPanel::setBrowserFolder(QStringLiteral(VIDORRA_BINARY_DIR "/bin"));                 \
        TestClass tc;                                                                              \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
