#pragma once

// A tiny HTTP responder on 127.0.0.1 standing in for the maker's site. It serves the pages
// beside this test and keeps the path of every request (the browser's favicon asks aside).
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class PageServer : public QTcpServer
{
public:
    PageServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    QStringList requests;
    QHash<QByteArray, QByteArray> replacements; // text put into the served pages

    qsizetype count(const QString& path) const { return requests.count(path); }

private:
    static QString pageFor(const QString& path)
    {
        if (path == QLatin1String("/vidorra/first.html"))
            return QStringLiteral("clean.html");
        if (path == QLatin1String("/vidorra/"))
            return QStringLiteral("product.html");
        if (path.startsWith(QLatin1String("/p/")))
            return path.mid(3);
        return {};
    }

    void answer(QTcpSocket* s)
    {
        // Requests here are a few hundred bytes and come in one piece.
        const QByteArray request = s->readAll();
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        if (path != QLatin1String("/favicon.ico"))
            requests.append(path);
        const QString page = pageFor(path);
        QFile file(QStringLiteral(VIDORRA_TEST_DIR "/pages/") + page);
        QByteArray status = "200 OK", type = "text/html; charset=utf-8", body;
        if (page.isEmpty() || page.contains(QLatin1String("..")) ||
            !file.open(QIODevice::ReadOnly)) {
            status = "404 Not Found";
            body = "<html><body>missing</body></html>";
        } else {
            body = file.readAll();
            if (page.endsWith(QLatin1String(".svg")))
                type = "image/svg+xml";
            for (auto it = replacements.cbegin(); it != replacements.cend(); ++it)
                body.replace(it.key(), it.value());
        }
        s->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
};
