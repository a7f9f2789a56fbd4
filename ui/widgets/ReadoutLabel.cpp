#include "ui/widgets/ReadoutLabel.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPainter>
#include <QTextDocument>

ReadoutLabel::ReadoutLabel(QWidget* parent) : QLabel(parent) {}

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
    if (!paintsFromTable()) {
        QLabel::paintEvent(event);
        return;
    }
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
    QPainter painter(this);
    painter.setPen(QPen(palette().brush(foregroundRole()), 0));
    painter.drawGlyphRun(QPointF(x, y + m_rawFont.ascent()), run);
}
