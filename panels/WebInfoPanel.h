#pragma once

#include <QScrollArea>
#include <QString>
#include <functional>

class QLabel;
class QRect;
class QTimer;
class QWebEngineView;

// The web information panel beside the picture: a narrow column showing a page of the
// maker's site over the usage notes. The page is checked a second after it completes and
// hidden when it is an error page; now and then another page is loaded. It shares nothing
// with the rest of the window.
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
    QLabel* Image2 = nullptr;
    QWebEngineView* WebBrowser1 = nullptr;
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

private:
    void buildUi();

    QString m_siteAddress;
    std::function<int()> m_random100;
};
