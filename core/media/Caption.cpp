/*
 * Draws a caption as one line on a key-coloured bitmap, and turns such a bitmap into a
 * premultiplied overlay where key pixels vanish and all others share one opacity.
 */
#include "core/media/Caption.h"

#include <QFontMetrics>
#include <QPainter>

namespace media
{

QImage captionBitmap(const QSize& size, const QString& text, const QFont& font, const QColor& color)
{
    // An empty or negative size still yields a 1×1 image, so the painter always has a target.
    QImage bitmap(size.expandedTo(QSize(1, 1)), QImage::Format_RGB888);
    // Points are meant at the 96 dpi of a screen, as the font was chosen for one.
    bitmap.setDotsPerMeterX(3780);
    bitmap.setDotsPerMeterY(3780);
    bitmap.fill(kCaptionKey);
    QPainter painter(&bitmap);
    painter.setFont(font);
    painter.setPen(color);
    painter.setBackground(kCaptionKey);
    painter.setBackgroundMode(Qt::OpaqueMode);
    // Line breaks are not interpreted: one line, whatever the text holds.
    QString line = text;
    line.replace(QLatin1Char('\n'), QChar(0x20)).replace(QLatin1Char('\r'), QChar(0x20));
    // The baseline sits at the font's ascent, so the glyphs start at the top row.
    painter.drawText(QPoint(0, QFontMetrics(font, &bitmap).ascent()), line);
    painter.end();
    return bitmap;
}

QImage blendableOverlay(const QImage& bitmap, const QColor& key, double alpha)
{
    QImage src = bitmap.convertToFormat(QImage::Format_RGB32);
    QImage out(src.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb keyRgb = key.rgb() & 0xffffff;
    // Rounds to the nearest step: alpha 0.5 gives int(128.0) = 128; values outside 0..1 are
    // clamped.
    const int a = qBound(0, int(alpha * 255 + 0.5), 255);
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = in[x];
            // Only the RGB part is compared with the key; a match becomes 0, fully transparent
            // once premultiplied.
            o[x] =
                (p & 0xffffff) == keyRgb ? 0 : qPremultiply(qRgba(qRed(p), qGreen(p), qBlue(p), a));
        }
    }
    return out;
}

} // namespace media
