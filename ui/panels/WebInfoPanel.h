#pragma once

#include <QImage>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QUrl>
#include <functional>

class InfoBrowser;
class QLabel;
class QTimer;

// The web information panel beside the picture: a narrow column showing a page of the
// maker's site over the usage notes. The page is checked a second after it completes and
// hidden when it is an error page; now and then another page is loaded. It shares nothing
// with the rest of the window.
//
// The browser comes from a library of its own (see InfoBrowser), loaded once the event loop
// runs; until then the usage notes are in sight, and what the browser is asked to do waits
// for it. Without the library the panel keeps showing the notes.
class WebInfoPanel : public QScrollArea
{
    Q_OBJECT

public:
    // `siteAddress`: the maker's site, no trailing "/"; `random100`: a fresh draw 0..99.
    WebInfoPanel(const QString& siteAddress, std::function<int()> random100,
                 QWidget* parent = nullptr);

    // ---- controls and timers ----
    QWidget* PnlHintMess = nullptr;
    QWidget* PnlWebBrowserInclude = nullptr;
    QWidget* PnlWebBrowser = nullptr;
    QLabel* Image2 = nullptr;          // the usage notes' picture
    QWidget* WebBrowser1 = nullptr;    // the browser, once its library is loaded
    QTimer* TimerWebBrowser = nullptr; // 1000 ms, one tick after a page completes
    QTimer* TimerRunAVERT = nullptr;   // 20000 ms, the random reload

    // ---- handlers ----
    void NavigateFirstPage();
    void WebBrowser1DocumentComplete();
    void TimerWebBrowserTimer();
    void CheckInfoPage();
    void TimerRunAVERTTimer();
    void MaybeReloadInfoPage();

    // Puts the browser at `place` inside its panel. A browser out of the panel's sight is
    // hidden as well, so that its page is not composed for nobody 60 times a second.
    void placeBrowser(const QRect& place);
    // Where the browser is, or will be once it exists.
    QRect browserGeometry() const;

    // Where the browser library is looked for; the program's own folder unless set.
    static void setBrowserFolder(const QString& folder);

Q_SIGNALS:
    void browserReady();

private:
    void buildUi();
    void loadBrowser(const QString& folder);
    void load(const QUrl& url);

    QString m_siteAddress;
    std::function<int()> m_random100;
    InfoBrowser* m_browser = nullptr; // WebBrowser1's own interface
    QRect m_browserPlace{-8, 0, 161, 49};
    QUrl m_pendingUrl;
};

namespace infopanel
{
// True when the body markup carries one of the markers of an error page. The markup is
// lower-cased in ASCII only, so "NOT FOUND" counts and Chinese text stays as it is.
bool containsErrorMarker(const QString& bodyMarkup);

// The usage notes that lie behind the browser, 113 x 404, transparent around the text.
QImage usageNotesPicture();
// What those notes say, one note a line, for those who do not see the picture.
QString usageNotesText();
} // namespace infopanel
