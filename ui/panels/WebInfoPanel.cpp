#include "ui/panels/WebInfoPanel.h"

#include "ui/panels/InfoBrowser.h"
#include "core/platform/Logging.h"
#include "core/platform/Text.h"
#include "ui/widgets/Skin.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLibrary>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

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

QString& browserFolder()
{
    static QString folder;
    return folder;
}
} // namespace

void WebInfoPanel::setBrowserFolder(const QString& folder)
{
    browserFolder() = folder;
}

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

    connect(TimerWebBrowser, &QTimer::timeout, this, [this] { TimerWebBrowserTimer(); });
    connect(TimerRunAVERT, &QTimer::timeout, this, [this] { TimerRunAVERTTimer(); });

    Image2->setPixmap(QPixmap::fromImage(infopanel::usageNotesPicture()));
    Image2->setAccessibleName(QStringLiteral("使用说明"));
    Image2->setAccessibleDescription(infopanel::usageNotesText());
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2->setScaledContents(false);
    // The reloads run from the start; the first page waits for the window's start-up.
    TimerRunAVERT->start();
    // Loaded from the event loop: by then the window is built and its start-up timer runs,
    // and the loop is idle until that timer's tick.
    const QString folder =
        browserFolder().isEmpty() ? QCoreApplication::applicationDirPath() : browserFolder();
    QTimer::singleShot(0, this, [this, folder] { loadBrowser(folder); });
}

void WebInfoPanel::loadBrowser(const QString& folder)
{
    // Never unloaded: the web engine keeps threads and helper processes of its own.
    QLibrary library(folder + QLatin1Char('/') + QLatin1String(infobrowser::kModuleFile));
    const auto create =
        reinterpret_cast<infobrowser::Factory>(library.resolve(infobrowser::kEntry));
    if (!create) {
        qCWarning(lcWeb) << "no web browser, the usage notes stay in sight:"
                         << library.errorString();
        return;
    }
    try {
        m_browser = create(PnlWebBrowser);
    } catch (const std::exception& e) {
        qCWarning(lcWeb) << "no web browser, the usage notes stay in sight:" << e.what();
        return;
    }
    WebBrowser1 = m_browser->widget();
    WebBrowser1->setObjectName("WebBrowser1");
    // The browser is placed by hand (never by a layout): the page check moves it over the
    // panel or out of sight.
    placeInPanel(WebBrowser1, m_browserPlace);
    WebBrowser1->raise();
    m_browser->setLoadFinished([this] { WebBrowser1DocumentComplete(); });
    qCDebug(lcWeb) << "web browser ready";
    if (!m_pendingUrl.isEmpty())
        load(std::exchange(m_pendingUrl, QUrl()));
    Q_EMIT browserReady();
}

void WebInfoPanel::load(const QUrl& url)
{
    if (m_browser)
        m_browser->load(url);
    else
        m_pendingUrl = url;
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
}

void WebInfoPanel::NavigateFirstPage()
{
    try {
        load(QUrl(m_siteAddress + QStringLiteral("/vidorra/first.html")));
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
    m_browserPlace = place;
    if (WebBrowser1)
        placeInPanel(WebBrowser1, place);
}

QRect WebInfoPanel::browserGeometry() const
{
    return WebBrowser1 ? WebBrowser1->geometry() : m_browserPlace;
}

void WebInfoPanel::CheckInfoPage()
{
    try {
        if (!m_browser || m_browser->url().isEmpty())
            return;
        const bool loadFailed = m_browser->lastLoadFailed();
        QPointer<WebInfoPanel> self = this;
        m_browser->readBodyMarkup([self, loadFailed](const QVariant& result) {
            // Pending scripts are answered with nothing when the page goes away, which may
            // happen while the window is being destroyed: leave before touching it.
            if (!self || !self->WebBrowser1 || result.typeId() != QMetaType::QString)
                return;
            const QWidget* view = self->WebBrowser1;
            const QWidget* panel = self->PnlWebBrowser;
            if (loadFailed || infopanel::containsErrorMarker(result.toString())) {
                // Out of sight: no visible area; top and width stay as they were.
                self->placeBrowser(QRect(-2000, view->y(), view->width(), 0));
            } else {
                self->placeBrowser(QRect(-4, -4, panel->width() + 8, panel->height() + 8));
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
            load(QUrl(m_siteAddress + QStringLiteral("/vidorra/")));
    } catch (const std::exception& e) {
        // A failed reload ends the reloads for the rest of the run.
        qCWarning(lcWeb) << "the reload failed, no more reloads:" << e.what();
        TimerRunAVERT->stop();
    }
}

namespace
{
// Short lines: the column is narrow and the notes must read without wrapping.
struct Note {
    const char* title;
    const char* lines;
};
const Note kNotes[] = {
    {"1 预览", "启动后摄像头\n画面自动显示"},
    {"2 录像", "点击开始录像\n录制画面声音"},
    {"3 停止", "点击停止录像\n文件进入列表"},
    {"4 回放", "双击列表中的\n录像即可播放"},
    {"5 存放", "顶部选择录像\n保存的文件夹"},
    {"6 设置", "录像参数设置\n中可选择摄像\n头和音频设备"},
};
} // namespace

namespace infopanel
{

QString usageNotesText()
{
    // Read out whole: the line breaks are the narrow column's, not the sentences'.
    QStringList lines;
    for (const Note& n : kNotes)
        lines << QString::fromUtf8(n.title) + QStringLiteral("：") +
                     QString::fromUtf8(n.lines).remove(QLatin1Char('\n'));
    return lines.join(QLatin1Char('\n'));
}

bool containsErrorMarker(const QString& bodyMarkup)
{
    // Our pages are Unicode text, so the Chinese markers are compared as text; no code
    // page conversion is needed for them to match.
    static const QString markers[] = {QStringLiteral("无法"), QStringLiteral("取消"),
                                      QStringLiteral("损坏"), QStringLiteral("not found"),
                                      QStringLiteral("notfound")};
    const QString low = text::asciiLower(bodyMarkup);
    for (const QString& m : markers)
        if (low.contains(m))
            return true;
    return false;
}

QImage usageNotesPicture()
{
    QImage img(113, 404, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setPen(QPen(skin::kFaceBorder, 1));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(QRectF(2.5, 2.5, 108, 399), 6, 6);

    p.setPen(skin::kFrameDark);
    p.setFont(skin::heiFont(15, true));
    p.drawText(QRect(2, 10, 109, 22), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("使用说明"));
    p.setPen(QPen(skin::kFrameLight, 1));
    p.drawLine(12, 37, 100, 37);

    int y = 46;
    for (const Note& n : kNotes) {
        p.setPen(skin::kFaceText);
        p.setFont(skin::heiFont(13, true));
        p.drawText(QRect(10, y, 96, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(n.title));
        y += 18;
        p.setPen(QColor(60, 72, 88));
        p.setFont(skin::songFont(12));
        const QStringList lines = QString::fromUtf8(n.lines).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            p.drawText(QRect(12, y, 98, 15), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += 15;
        }
        y += 6;
    }
    return img;
}

} // namespace infopanel
