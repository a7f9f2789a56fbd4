#include "ui/panels/web/InfoPage.h"

#include <QLoggingCategory>
#include <QWebEngineSettings>

// The browser library links none of the program's code, so its one category is its own.
Q_LOGGING_CATEGORY(lcWebJs, "vidorra.web.js", QtInfoMsg)

InfoPage::InfoPage(QObject* parent) : QWebEnginePage(parent)
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // Only remote pages are ever shown here; Chromium already keeps them away from
    // file:// addresses, and local content gets no wider rights either.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) { m_lastLoadFailed = !ok; });
}

QWebEnginePage* InfoPage::createWindow(WebWindowType)
{
    return nullptr;
}

void InfoPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                        int lineNumber, const QString& sourceId)
{
    static const char* const levels[] = {"info", "warning", "error"};
    const int i = int(level);
    qCDebug(lcWebJs).noquote() << (i >= 0 && i < 3 ? levels[i] : "?")
                               << QStringLiteral("%1:%2").arg(sourceId).arg(lineNumber) << message;
}
