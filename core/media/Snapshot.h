#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace media
{
// A standard uncompressed 24-bit BMP of the frame: 14-byte file header, 40-byte info header,
// no colour table, bottom-up rows of blue-green-red padded to 4 bytes.
QByteArray encodeBmp24(const QImage& frame);
// Writes the BMP through a temporary file renamed into place, so an existing file is only
// ever replaced by a complete snapshot. Throws MediaError when it cannot be written.
void saveBmp24(const QString& path, const QImage& frame);
} // namespace media
