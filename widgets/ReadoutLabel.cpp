#include "widgets/ReadoutLabel.h"

#include "widgets/ScreenSurface.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

ReadoutLabel::ReadoutLabel(QWidget* parent)
    : QLabel(parent), m_surface(std::make_unique<ScreenSurface>(this))
{
    // Repainted with every frame: on screen it costs no repaint of the whole window.
    ScreenSurface::paintOnScreen(this);
}

ReadoutLabel::~ReadoutLabel() = default;

QPaintEngine* ReadoutLabel::paintEngine() const
{
    return nullptr; // painting on screen goes through the surface, never an engine of ours
}

namespace
{
// The characters whose glyphs are looked up once: those of a time readout.
const QString kTableCharacters = QStringLiteral("0123456789:.- ");
} // namespace

void ReadoutLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_tableReady = false;
    QLabel::changeEvent(event);
}

void ReadoutLabel::ensureTable() const
{
    if (m_tableReady)
        return;
    m_tableReady = true;
    m_glyphs.clear();
    // The first font the label's font resolves to; a character it lacks would come from
    // another font, so it stays out of the table and its texts are painted the plain way.
    m_rawFont = QRawFont::fromFont(font());
    if (!m_rawFont.isValid())
        return;
    for (const QChar c : kTableCharacters) {
        const QList<quint32> indexes = m_rawFont.glyphIndexesForString(QString(c));
        if (indexes.size() != 1 || indexes.front() == 0)
            continue;
        const QList<QPointF> advances = m_rawFont.advancesForGlyphIndexes(indexes);
        if (advances.size() == 1)
            m_glyphs.insert(c, Glyph{indexes.front(), advances.front().x()});
    }
}

bool ReadoutLabel::paintsFromTable() const
{
    const QString& shown = text();
    if (shown.isEmpty() || !isEnabled() || wordWrap() || margin() != 0 || indent() >= 0 ||
        frameWidth() != 0 || layoutDirection() != Qt::LeftToRight || textFormat() == Qt::RichText ||
        textFormat() == Qt::MarkdownText ||
        (textFormat() == Qt::AutoText && Qt::mightBeRichText(shown)))
        return false;
    ensureTable();
    for (const QChar c : shown)
        if (!m_glyphs.contains(c))
            return false;
    return true;
}

void ReadoutLabel::paintEvent(QPaintEvent* event)
{
    const bool onScreen = testAttribute(Qt::WA_PaintOnScreen);
    if (m_surface->active(redirected(nullptr) != nullptr)) {
        const QImage& behind = background();
        // The format of a window's backing store.
        m_surface->put(
            size(), QImage::Format_ARGB32_Premultiplied, QPoint(0, 0), QRegion(),
            [&](QImage& out) {
                std::memcpy(out.bits(), behind.constBits(),
                            size_t(std::min(out.sizeInBytes(), behind.sizeInBytes())));
                QPainter painter(&out);
                paintContents(painter);
            },
            true);
        return;
    }
    if (!onScreen && !paintsFromTable()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    if (onScreen) // grab() and render(): a window of its own carries what lies behind it
        painter.drawImage(0, 0, background());
    paintContents(painter);
}

const QImage& ReadoutLabel::background()
{
    QWidget* parent = parentWidget();
    const QSize parentSize = parent ? parent->size() : QSize();
    if (m_background.size() != size() || m_backgroundPlace != geometry() ||
        m_backgroundParentSize != parentSize) {
        // What lies behind the label: its parent's own painting, without its children.
        m_background = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_background.fill(palette().color(QPalette::Window));
        if (parent)
            parent->render(&m_background, QPoint(), QRegion(geometry()),
                           QWidget::DrawWindowBackground);
        m_backgroundPlace = geometry();
        m_backgroundParentSize = parentSize;
    }
    return m_background;
}

void ReadoutLabel::paintContents(QPainter& painter)
{
    if (text().isEmpty())
        return;
    if (paintsFromTable()) {
        paintText(painter);
        return;
    }
    // Laid out as a plain label lays out plain text, in its font (a painter on a picture
    // starts with the application's).
    painter.setFont(font());
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), text(), foregroundRole());
}

void ReadoutLabel::paintText(QPainter& painter)
{
    const QString& shown = text();
    QList<quint32> indexes;
    QList<QPointF> positions;
    indexes.reserve(shown.size());
    positions.reserve(shown.size());
    qreal width = 0;
    for (const QChar c : shown) {
        const Glyph& g = m_glyphs[c];
        indexes.append(g.index);
        positions.append(QPointF(width, 0));
        width += g.advance;
    }
    // Placed as a one-line label places its text: the line box is the font's ascent plus
    // its descent, aligned inside the contents rectangle, the glyphs on its baseline.
    const QRectF box = contentsRect();
    const qreal height = m_rawFont.ascent() + m_rawFont.descent();
    const Qt::Alignment align = alignment();
    qreal x = box.x();
    if (align & Qt::AlignRight)
        x += box.width() - width;
    else if (align & Qt::AlignHCenter)
        x += (box.width() - width) / 2;
    qreal y = box.y();
    if (align & Qt::AlignBottom)
        y += box.height() - height;
    else if (align & Qt::AlignVCenter)
        y += (box.height() - height) / 2;

    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter.setPen(QPen(palette().brush(foregroundRole()), 0));
    painter.drawGlyphRun(QPointF(x, y + m_rawFont.ascent()), run);
}
