#pragma once

#include <QImage>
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

private:
    bool m_lastLoadFailed = false;
};

namespace infopanel
{
// True when the body markup carries one of the markers of an error page. The markup is
// lower-cased in ASCII only, so "NOT FOUND" counts and Chinese text stays as it is.
bool containsErrorMarker(const QString& bodyMarkup);

// The usage notes that lie behind the browser, 113 x 404, transparent around the text.
QImage usageNotesPicture();
} // namespace infopanel
