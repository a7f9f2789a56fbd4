// The browser library: everything of the web engine that the program uses is here.
#include "ui/panels/InfoBrowser.h"
#include "ui/panels/web/InfoPage.h"

#include <QWebEngineScript>
#include <QWebEngineView>

namespace
{
class InfoBrowserView final : public QWebEngineView, public InfoBrowser
{
public:
    explicit InfoBrowserView(QWidget* parent) : QWebEngineView(parent)
    {
        // The page is a child of the view, so it goes with it.
        setPage(new InfoPage(this));
        connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
            if (m_loadFinished)
                m_loadFinished();
        });
    }

    QWidget* widget() override { return this; }
    void load(const QUrl& url) override { QWebEngineView::load(url); }
    QUrl url() const override { return QWebEngineView::url(); }

    bool lastLoadFailed() const override
    {
        const auto* infoPage = qobject_cast<const InfoPage*>(page());
        return infoPage && infoPage->lastLoadFailed();
    }

    void readBodyMarkup(std::function<void(const QVariant&)> answer) override
    {
        // A document without a body makes the script fail, which arrives as no string.
        page()->runJavaScript(QStringLiteral("document.body.outerHTML"),
                              QWebEngineScript::ApplicationWorld,
                              [answer = std::move(answer)](const QVariant& v) { answer(v); });
    }

    void setLoadFinished(std::function<void()> done) override { m_loadFinished = std::move(done); }

private:
    std::function<void()> m_loadFinished;
};
} // namespace

extern "C" Q_DECL_EXPORT InfoBrowser* vidorra_create_info_browser(QWidget* parent)
{
    return new InfoBrowserView(parent);
}
