/*
 * Encodes a frame as an uncompressed 24-bit BMP in memory and writes it to disk. saveBmp24 rejects
 * a null frame, encodes it with encodeBmp24, and commits it through QSaveFile, turning each
 * failure into a MediaError.
 */
#include "core/media/Snapshot.h"

#include "core/media/MediaError.h"

#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace media
{

namespace
{
void put16(char* p, quint16 v)
{
    qToLittleEndian(v, p);
}
void put32(char* p, quint32 v)
{
    qToLittleEndian(v, p);
}
} // namespace

QByteArray encodeBmp24(const QImage& frame)
{
    const QImage bgr = frame.format() == QImage::Format_BGR888
                           ? frame
                           : frame.convertToFormat(QImage::Format_BGR888);
    const int width = bgr.width();
    const int height = bgr.height();
    // Each row is padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, rounded up to 16.
    const int rowBytes = (width * 3 + 3) & ~3;
    const quint32 imageSize = quint32(rowBytes) * quint32(height);
    // The 54 bytes are the 14-byte file header plus the 40-byte info header; zero fill leaves row
    // padding and unset header fields at 0.
    QByteArray out(int(54 + imageSize), '\0');
    char* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, 54 + imageSize); // file size
    put32(h + 10, 54);            // offset of the pixels
    put32(h + 14, 40);            // info header size
    put32(h + 18, quint32(width));
    put32(h + 22, quint32(height)); // positive: rows stored bottom-up
    put16(h + 26, 1);               // planes
    put16(h + 28, 24);              // bits per pixel
    put32(h + 30, 0);               // BI_RGB
    put32(h + 34, imageSize);
    char* pixels = h + 54;
    // Rows are written bottom-up, so the top row y=0 goes last: with height 3 it lands in stored
    // row 2.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels + qsizetype(height - 1 - y) * rowBytes, bgr.constScanLine(y),
                    size_t(width) * 3);
    return out;
}

void saveBmp24(const QString& path, const QImage& frame)
{
    if (frame.isNull())
        throw MediaError("no frame");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw MediaError(file.errorString().toStdString());
    const QByteArray bytes = encodeBmp24(frame);
    // A short write and a failed commit both report the file's error; an uncommitted QSaveFile
    // discards its temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw MediaError(file.errorString().toStdString());
}

} // namespace media
