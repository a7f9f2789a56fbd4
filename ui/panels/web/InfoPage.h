#pragma once

#include <QString>
#include <QWebEnginePage>

// The page of the web panel. The panel is a small advertising strip, so nothing a page
// does may open further windows, and a page that failed to load is remembered: the
// browser's own error page is in the user's language and may carry none of our markers.
class InfoPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit InfoPage(QObject* parent);

    bool lastLoadFailed() const { return m_lastLoadFailed; }

protected:
    QWebEnginePage* createWindow(WebWindowType type) override;
    // The page's console is the page's business: its lines go to the category
    // vidorra.web.js, whose debug lines are off unless asked for
    // (QT_LOGGING_RULES="vidorra.web.js.debug=true").
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceId) override;

private:
    bool m_lastLoadFailed = false;
};
