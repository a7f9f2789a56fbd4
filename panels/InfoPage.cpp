#include "panels/InfoPage.h"

#include "platform/Text.h"
#include "widgets/Skin.h"

#include <QPainter>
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

namespace infopanel
{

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

    // Short lines: the column is narrow and the notes must read without wrapping.
    struct Note {
        const char* title;
        const char* lines;
    };
    static const Note notes[] = {
        {"1 预览", "启动后摄像头\n画面自动显示"},
        {"2 录像", "点击开始录像\n录制画面声音"},
        {"3 停止", "点击停止录像\n文件进入列表"},
        {"4 回放", "双击列表中的\n录像即可播放"},
        {"5 存放", "顶部选择录像\n保存的文件夹"},
        {"6 设置", "录像参数设置\n中可选择摄像\n头和音频设备"},
    };
    int y = 46;
    for (const Note& n : notes) {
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
