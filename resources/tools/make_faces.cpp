// Draws the two faces of the auto-save switch as 151 x 19 24-bit BMP files. Run once by hand
// when the artwork changes; the generated files are committed next to the resources:
//   g++ -std=c++20 -fPIC make_faces.cpp $(pkg-config --cflags --libs Qt6Gui) -o make_faces
//   QT_QPA_PLATFORM=offscreen ./make_faces ../bmp
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>

static QImage drawFace(bool ticked)
{
    QImage image(151, 19, QImage::Format_RGB888);
    image.fill(QColor(245, 250, 254));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);

    const QRectF box(3.5, 3.5, 12, 12);
    p.setPen(QPen(QColor(46, 104, 164), 1));
    p.setBrush(Qt::white);
    p.drawRect(box);
    if (ticked) {
        QPainterPath tick;
        tick.moveTo(6, 9.5);
        tick.lineTo(8.5, 12.5);
        tick.lineTo(13.5, 6);
        p.setPen(QPen(QColor(22, 120, 40), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }

    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(font);
    p.setPen(QColor(22, 56, 98));
    p.drawText(QRectF(21, 0, 128, 19), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("自动保存到文件夹"));
    p.end();
    return image;
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const bool ok = drawFace(true).save(dir + QStringLiteral("/CSAVETOPATH.bmp"), "BMP") &&
                    drawFace(false).save(dir + QStringLiteral("/NCSAVETOPATH.bmp"), "BMP");
    if (!ok)
        std::fprintf(stderr, "could not write the faces into %s\n", argv[1]);
    return ok ? 0 : 1;
}
