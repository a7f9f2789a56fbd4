#include "panels/WebInfoPanel.h"

#include "panels/InfoPage.h"
#include "platform/Logging.h"
#include "widgets/Skin.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <exception>

namespace
{
// A browser that nobody can see is hidden too: a shown one, even out of its panel's sight,
// keeps the page's compositor drawing frames.
void placeInPanel(QWidget* view, const QRect& place)
{
    view->setGeometry(place);
    const QWidget* panel = view->parentWidget();
    view->setVisible(panel && place.intersects(panel->rect()));
}
} // namespace

WebInfoPanel::WebInfoPanel(const QString& siteAddress, std::function<int()> random100,
                           QWidget* parent)
    : QScrollArea(parent), m_siteAddress(siteAddress), m_random100(std::move(random100))
{
    buildUi();
    TimerWebBrowser = new QTimer(this);
    TimerWebBrowser->setObjectName("TimerWebBrowser");
    TimerWebBrowser->setInterval(1000);
    TimerRunAVERT = new QTimer(this);
    TimerRunAVERT->setObjectName("TimerRunAVERT");
    TimerRunAVERT->setInterval(20000);

    // The page is a child of the view, so it goes with it.
    WebBrowser1->setPage(new InfoPage(WebBrowser1));
    connect(WebBrowser1, &QWebEngineView::loadFinished, this,
            [this](bool) { WebBrowser1DocumentComplete(); });
    connect(TimerWebBrowser, &QTimer::timeout, this, [this] { TimerWebBrowserTimer(); });
    connect(TimerRunAVERT, &QTimer::timeout, this, [this] { TimerRunAVERTTimer(); });

    Image2->setPixmap(QPixmap::fromImage(infopanel::usageNotesPicture()));
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2->setScaledContents(false);
    // The reloads run from the start; the first page waits for the window's start-up.
    TimerRunAVERT->start();
}

void WebInfoPanel::buildUi()
{
    setObjectName("PnlHint");
    setFrameShape(QFrame::NoFrame);
    setFixedWidth(140);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* column = skin::plainPanel(this, skin::kWindow);
    setWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PnlHintMess = new skin::Strip(skin::Strip::Kind::Bar, column);
    PnlHintMess->setObjectName("PnlHintMess");
    PnlHintMess->setFixedHeight(8);
    layout->addWidget(PnlHintMess);

    PnlWebBrowserInclude = new QWidget(column);
    PnlWebBrowserInclude->setObjectName("PnlWebBrowserInclude");
    auto* frame = new QGridLayout(PnlWebBrowserInclude);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    auto* decoLeft = new skin::Strip(skin::Strip::Kind::Left, PnlWebBrowserInclude);
    decoLeft->setFixedWidth(10);
    auto* decoRight = new skin::Strip(skin::Strip::Kind::Right, PnlWebBrowserInclude);
    decoRight->setFixedWidth(8);
    auto* decoBottom = new skin::Strip(skin::Strip::Kind::Bottom, PnlWebBrowserInclude);
    decoBottom->setFixedHeight(15);
    PnlWebBrowser = skin::plainPanel(PnlWebBrowserInclude, skin::kWebPanel);
    PnlWebBrowser->setObjectName("PnlWebBrowser");
    frame->addWidget(decoLeft, 0, 0);
    frame->addWidget(PnlWebBrowser, 0, 1);
    frame->addWidget(decoRight, 0, 2);
    frame->addWidget(decoBottom, 1, 0, 1, 3);
    frame->setColumnStretch(1, 1);
    frame->setRowStretch(0, 1);
    layout->addWidget(PnlWebBrowserInclude, 1);

    auto* inner = new QVBoxLayout(PnlWebBrowser);
    inner->setContentsMargins(0, 0, 0, 0);
    Image2 = new QLabel(PnlWebBrowser);
    Image2->setObjectName("Image2");
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2->setScaledContents(false);
    inner->addWidget(Image2);

    // The browser is placed by hand (never by a layout): the page check moves it over the
    // panel or out of sight.
    WebBrowser1 = new QWebEngineView(PnlWebBrowser);
    WebBrowser1->setObjectName("WebBrowser1");
    WebBrowser1->setGeometry(-8, 0, 161, 49);
    WebBrowser1->raise();
}

void WebInfoPanel::NavigateFirstPage()
{
    try {
        WebBrowser1->load(QUrl(m_siteAddress + QStringLiteral("/vidorra/first.html")));
    } catch (const std::exception& e) {
        qCWarning(lcWeb) << Q_FUNC_INFO << e.what();
    }
}

void WebInfoPanel::WebBrowser1DocumentComplete()
{
    // A burst of completions gives one check, one interval after the first of them:
    // a running timer is left as it is.
    if (!TimerWebBrowser->isActive())
        TimerWebBrowser->start();
}

void WebInfoPanel::TimerWebBrowserTimer()
{
    TimerWebBrowser->stop();
    CheckInfoPage();
}

void WebInfoPanel::placeBrowser(const QRect& place)
{
    placeInPanel(WebBrowser1, place);
}

void WebInfoPanel::CheckInfoPage()
{
    try {
        if (WebBrowser1->url().isEmpty())
            return;
        auto* page = qobject_cast<InfoPage*>(WebBrowser1->page());
        const bool loadFailed = page && page->lastLoadFailed();
        QPointer<QWebEngineView> view = WebBrowser1;
        QPointer<QWidget> panel = PnlWebBrowser;
        // The application world keeps page scripts from redefining what we read; a document
        // without a body makes the script fail, which arrives here as no string at all.
        WebBrowser1->page()->runJavaScript(
            QStringLiteral("document.body.outerHTML"), QWebEngineScript::ApplicationWorld,
            [view, panel, loadFailed](const QVariant& result) {
                // Pending scripts are answered with nothing when the page goes away, which
                // may happen while the window is being destroyed: leave before touching it.
                if (!view || !panel || result.typeId() != QMetaType::QString)
                    return;
                if (loadFailed || infopanel::containsErrorMarker(result.toString())) {
                    // Out of sight: no visible area; top and width stay as they were.
                    placeInPanel(view, QRect(-2000, view->y(), view->width(), 0));
                } else {
                    placeInPanel(view, QRect(-4, -4, panel->width() + 8, panel->height() + 8));
                }
            });
    } catch (const std::exception& e) {
        qCWarning(lcWeb) << Q_FUNC_INFO << e.what();
    }
}

void WebInfoPanel::TimerRunAVERTTimer()
{
    MaybeReloadInfoPage();
}

void WebInfoPanel::MaybeReloadInfoPage()
{
    try {
        const int draw = m_random100();
        if (draw >= 80)
            WebBrowser1->load(QUrl(m_siteAddress + QStringLiteral("/vidorra/")));
    } catch (const std::exception& e) {
        // A failed reload ends the reloads for the rest of the run.
        qCWarning(lcWeb) << "the reload failed, no more reloads:" << e.what();
        TimerRunAVERT->stop();
    }
}
