#include "panels/web/InfoPage.h"

#include <QWebEngineSettings>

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
