#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A private X server on a free display, as on a desktop without a GPU; no window manager.
struct XServer {
    QProcess server;
    QString display;
    // `screen`: the screen's size and depth, as Xvfb takes it ("1280x1024x24").
    bool start(const QString& screen)
    {
        // -displayfd: the server picks a free display and writes its number on stdout.
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), screen, QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")});
        if (!server.waitForStarted(10000))
            return false;
        QByteArray out;
        while (!out.contains('\n') && server.waitForReadyRead(15000))
            out += server.readAllStandardOutput();
        display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        return out.contains('\n');
    }
    ~XServer()
    {
        server.terminate();
        server.waitForFinished(10000);
    }
};
