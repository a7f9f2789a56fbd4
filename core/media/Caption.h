#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

namespace media
{
// The key colour of the overlay bitmap: silver, RGB(192, 192, 192).
inline const QColor kCaptionKey(192, 192, 192);

// The overlay bitmap: `size` pixels, 24 bits, silver, with `text` drawn once at the top-left
// corner on a silver cell, as one line cut off at the right edge.
QImage captionBitmap(const QSize& size, const QString& text, const QFont& font,
                     const QColor& color);

// What a bitmap mixer blends: the key colour fully transparent, every other pixel at `alpha`.
QImage blendableOverlay(const QImage& bitmap, const QColor& key, double alpha);
} // namespace media
