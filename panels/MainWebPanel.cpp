// The web information panel of the main window and its help and about buttons.
#include "app/Skin.h"
#include "app/TfrmVideoForm.h"
#include "panels/InfoPage.h"
#include "panels/SecondaryWindow.h"
#include "panels/TFrmHelp.h"
#include "panels/TFrmVersion.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineScript>
#include <QWebEngineView>

void TfrmVideoForm::bindWebPanelCommands()
{
    // The page is a child of the view, so it goes with it.
    WebBrowser1->setPage(new InfoPage(WebBrowser1));
    connect(WebBrowser1, &QWebEngineView::loadFinished, this,
            [this](bool) { WebBrowser1DocumentComplete(); });
    connect(TimerWebBrowser, &QTimer::timeout, this, [this] { TimerWebBrowserTimer(); });
    connect(TimerRunAVERT, &QTimer::timeout, this, [this] { TimerRunAVERTTimer(); });
    connect(BtnHelpDoc, &QAbstractButton::clicked, this, [this] { BtnHelpDocClick(); });
    connect(BtnAboutUS, &QAbstractButton::clicked, this, [this] { BtnAboutUSClick(); });

    Image2->setPixmap(QPixmap::fromImage(infopanel::usageNotesPicture()));
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2->setScaledContents(false);
}

void TfrmVideoForm::NavigateFirstPage()
{
    try {
        WebBrowser1->load(QUrl(deps().siteAddress + QStringLiteral("/vidorra/first.html")));
    } catch (...) {
    }
}

void TfrmVideoForm::WebBrowser1DocumentComplete()
{
    // A burst of completions gives one check, one interval after the first of them:
    // a running timer is left as it is.
    if (!TimerWebBrowser->isActive())
        TimerWebBrowser->start();
}

void TfrmVideoForm::TimerWebBrowserTimer()
{
    TimerWebBrowser->stop();
    CheckInfoPage();
}

void TfrmVideoForm::CheckInfoPage()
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
                    view->setGeometry(-2000, view->y(), view->width(), 0);
                } else {
                    view->setGeometry(-4, -4, panel->width() + 8, panel->height() + 8);
                }
            });
    } catch (...) {
    }
}

void TfrmVideoForm::TimerRunAVERTTimer()
{
    MaybeReloadInfoPage();
}

void TfrmVideoForm::MaybeReloadInfoPage()
{
    try {
        const int draw = deps().random100();
        if (draw >= 80)
            WebBrowser1->load(QUrl(deps().siteAddress + QStringLiteral("/vidorra/")));
    } catch (...) {
        // A failed reload ends the reloads for the rest of the run.
        TimerRunAVERT->stop();
    }
}

void TfrmVideoForm::BtnHelpDocClick()
{
    try {
        TFrmHelp* help = helpWindow();
        if (!help)
            help = new TFrmHelp(this);
        showSecondaryWindow(help);
    } catch (...) {
    }
}

void TfrmVideoForm::BtnAboutUSClick()
{
    ShowAboutWindow(deps());
}
