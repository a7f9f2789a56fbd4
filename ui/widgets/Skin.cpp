/*
 * Paints the program's skin by hand: fonts from two face names, frame and header strips filled
 * with gradients, buttons that show a word, a vector symbol or a bitmap, and a bar that resizes a
 * neighbour by dragging. frameWindow builds four Strips around an inner widget in the window's own
 * layout. The colour constants from the header feed every paint routine. Buttons track hover from
 * enter and leave events and repaint at each change; the splitter keeps its drag state from press
 * through move to release.
 */
#include "ui/widgets/Skin.h"

#include "core/platform/Text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace skin
{

// The families come from text::fontFamilies, so a missing face falls back to the ones listed after
// it. The size is set in pixels rather than points.
static QFont makeFont(const QString& face, int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies(text::fontFamilies(face));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont songFont(int pixelSize, bool bold)
{
    return makeFont(QStringLiteral("宋体"), pixelSize, bold);
}

QFont heiFont(int pixelSize, bool bold)
{
    return makeFont(QStringLiteral("黑体"), pixelSize, bold);
}

Strip::Strip(Kind kind, QWidget* parent, const QString& caption)
    : QWidget(parent), m_kind(kind), m_caption(caption)
{
    // Every Kind's branch fills the whole rectangle, so Qt need not clear the background before
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Strip::setCaption(const QString& caption)
{
    m_caption = caption;
    // Only the Header kind draws its caption; for the other kinds the caption is kept but never
    // shown.
    update();
}

void Strip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    switch (m_kind) {
    case Kind::Top: {
        QLinearGradient g(0, 0, 0, r.height());
        g.setColorAt(0, kFrameLight);
        g.setColorAt(1, kFrameDark);
        p.fillRect(r, g);
        break;
    }
    case Kind::Bottom: {
        QLinearGradient g(0, 0, 0, r.height());
        g.setColorAt(0, kFrameDark);
        // darker(130) divides the brightness by 1.3: kFrameLight's value of 226 becomes about 174.
        g.setColorAt(1, kFrameLight.darker(130));
        p.fillRect(r, g);
        break;
    }
    case Kind::Left:
    case Kind::Right: {
        // On the side strips the dark end is the outer edge; on the top and bottom strips it is
        // the edge toward the content.
        QLinearGradient g(0, 0, r.width(), 0);
        const bool left = m_kind == Kind::Left;
        g.setColorAt(0, left ? kFrameDark : kFrameLight);
        g.setColorAt(1, left ? kFrameLight : kFrameDark);
        p.fillRect(r, g);
        break;
    }
    case Kind::Header: {
        QLinearGradient g(0, 0, 0, r.height());
        g.setColorAt(0, QColor(232, 242, 252));
        g.setColorAt(1, QColor(196, 220, 244));
        p.fillRect(r, g);
        p.setPen(kFaceBorder);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.setPen(kFaceText);
        p.setFont(songFont(12, true));
        // The caption is centred in bold 12 px Song over the gradient; an empty caption leaves
        // just the gradient and the bottom line.
        p.drawText(r, Qt::AlignCenter, m_caption);
        break;
    }
    case Kind::Bar: {
        QLinearGradient g(0, 0, 0, r.height());
        g.setColorAt(0, QColor(240, 246, 253));
        g.setColorAt(1, QColor(214, 230, 246));
        p.fillRect(r, g);
        break;
    }
    case Kind::Plain:
        p.fillRect(r, kWindow);
        break;
    }
}

QWidget* frameWindow(QWidget* window)
{
    // The layout is installed on `window` itself, which Qt only allows when the window has no
    // layout yet.
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* top = new Strip(Strip::Kind::Top, window);
    top->setFixedHeight(15);
    outer->addWidget(top);
    // Created without a parent; outer->addLayout below adopts it.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    auto* left = new Strip(Strip::Kind::Left, window);
    left->setFixedWidth(10);
    auto* inner = new QWidget(window);
    auto* right = new Strip(Strip::Kind::Right, window);
    right->setFixedWidth(14);
    middle->addWidget(left);
    // Stretch 1 gives the inner widget all the room the fixed strips leave. A 400×300 window
    // leaves 376×274 for the content.
    middle->addWidget(inner, 1);
    middle->addWidget(right);
    outer->addLayout(middle, 1);
    auto* bottom = new Strip(Strip::Kind::Bottom, window);
    bottom->setFixedHeight(11);
    outer->addWidget(bottom);
    return inner;
}

} // namespace skin

SkinButton::SkinButton(const QString& face, QWidget* parent) : QAbstractButton(parent)
{
    setFace(face);
    setFocusPolicy(Qt::TabFocus);
    // Only word buttons get the pointing-hand cursor; symbol buttons keep the default one.
    setCursor(Qt::PointingHandCursor);
}

SkinButton::SkinButton(Symbol symbol, const QString& hint, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setToolTip(hint);
    setAccessibleName(hint);
    setFocusPolicy(Qt::TabFocus);
    // The same 23×19 that sizeHint reports for symbol buttons, and fixed, so a layout cannot
    // stretch it.
    setFixedSize(23, 19);
}

void SkinButton::setFace(const QString& face)
{
    m_face = face;
    setText(face);
    setAccessibleName(face);
    update();
}

void SkinButton::setGlyph(const QImage& glyph)
{
    m_glyph = glyph;
    update();
}

QSize SkinButton::sizeHint() const
{
    // A glyph's own size takes precedence over the kind of face; a word button otherwise asks for
    // 122×26.
    if (!m_glyph.isNull())
        return m_glyph.size();
    return m_symbol == Symbol::None ? QSize(122, 26) : QSize(23, 19);
}

void SkinButton::enterEvent(QEnterEvent* e)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void SkinButton::leaveEvent(QEvent* e)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void SkinButton::keyPressEvent(QKeyEvent* e)
{
    // Space is the button's own (pressed on the key, clicked on its release); Enter clicks
    // at once, as a dialog's buttons answer it.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == 0) {
        // Auto-repeats are dropped, so a held Enter clicks once. Enter with any modifier falls
        // through to the base class, as do all other keys.
        if (!e->isAutoRepeat())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void SkinButton::paintFocusMark(QPainter& p, const QRectF& face) const
{
    if (!hasFocus())
        return;
    // Dots of the frame's dark blue just inside the border: visible on every face, and in
    // the skin's colours rather than the style's.
    const qreal inset = face.height() < 22 ? 1.5 : 2.0;
    p.save();
    // Antialiasing is off and the rectangle is rounded to whole pixels, so the dots fall on the
    // pixel grid rather than blurring into grey.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(skin::kFrameDark, 1, Qt::DotLine));
    p.drawRect(face.adjusted(inset, inset, -inset, -inset).toRect());
    p.restore();
}

static void drawSymbol(QPainter& p, SkinButton::Symbol s, const QRectF& r)
{
    using S = SkinButton::Symbol;
    const QPointF c = r.center();
    // Every symbol is scaled from h, 30 % of the face height. An 18 px face gives h = 5.4, so the
    // Play triangle is 10.8 px tall.
    const qreal h = r.height() * 0.30;
    p.setPen(Qt::NoPen);
    p.setBrush(skin::kFaceText);
    switch (s) {
    case S::Play:
        p.drawPolygon(
            QPolygonF({c + QPointF(-h * 0.8, -h), c + QPointF(h, 0), c + QPointF(-h * 0.8, h)}));
        break;
    case S::Stop:
        p.drawRect(QRectF(c.x() - h * 0.85, c.y() - h * 0.85, h * 1.7, h * 1.7));
        break;
    case S::Pause:
        p.drawRect(QRectF(c.x() - h, c.y() - h, h * 0.7, h * 2));
        p.drawRect(QRectF(c.x() + h * 0.3, c.y() - h, h * 0.7, h * 2));
        break;
    case S::Monitor:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(skin::kFaceText, 1.4));
        p.drawRect(QRectF(c.x() - h * 1.4, c.y() - h * 1.1, h * 2.8, h * 1.8));
        p.drawLine(QPointF(c.x() - h * 0.6, c.y() + h * 1.2),
                   QPointF(c.x() + h * 0.6, c.y() + h * 1.2));
        break;
    case S::Rewind:
    case S::Forward: {
        // d mirrors the shape. The two triangles start h apart, the first one h before the centre,
        // and point right for Forward and left for Rewind.
        const qreal d = s == S::Forward ? 1 : -1;
        for (int i = 0; i < 2; ++i) {
            const qreal x0 = c.x() + d * (i == 0 ? -h : 0);
            p.drawPolygon(QPolygonF(
                {QPointF(x0, c.y() - h), QPointF(x0 + d * h, c.y()), QPointF(x0, c.y() + h)}));
        }
        break;
    }
    case S::Folder:
        p.drawRect(QRectF(c.x() - h * 1.3, c.y() - h * 0.7, h * 2.6, h * 1.7));
        p.drawRect(QRectF(c.x() - h * 1.3, c.y() - h * 1.0, h * 1.1, h * 0.5));
        break;
    case S::Document:
        p.setBrush(Qt::white);
        p.setPen(QPen(skin::kFaceText, 1.2));
        p.drawRect(QRectF(c.x() - h * 0.9, c.y() - h * 1.2, h * 1.8, h * 2.4));
        p.drawLine(QPointF(c.x() - h * 0.5, c.y() - h * 0.4),
                   QPointF(c.x() + h * 0.5, c.y() - h * 0.4));
        p.drawLine(QPointF(c.x() - h * 0.5, c.y() + h * 0.2),
                   QPointF(c.x() + h * 0.5, c.y() + h * 0.2));
        break;
    case S::Hand: {
        p.setBrush(QColor(238, 196, 150));
        p.setPen(QPen(skin::kFaceText, 1.0));
        QPainterPath path;
        path.addRoundedRect(QRectF(c.x() - h * 0.9, c.y() - h * 0.2, h * 1.8, h * 1.3), 2, 2);
        for (int i = 0; i < 4; ++i)
            path.addRoundedRect(
                QRectF(c.x() - h * 0.9 + i * h * 0.47, c.y() - h * 1.2, h * 0.38, h * 1.2), 1.5,
                1.5);
        // simplified() unites the palm and the finger rectangles into one outline, so the overlaps
        // are not stroked inside the hand.
        p.drawPath(path.simplified());
        break;
    }
    case S::Cross:
        p.setPen(QPen(Qt::white, 2));
        // The cross is drawn in white, 4 px in from each corner, unlike the other symbols, which
        // use kFaceText.
        p.drawLine(r.topLeft() + QPointF(4, 4), r.bottomRight() - QPointF(4, 4));
        p.drawLine(r.topRight() + QPointF(-4, 4), r.bottomLeft() + QPointF(4, -4));
        break;
    case S::None:
        break;
    }
}

void SkinButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px pen on pixel centres, so the border stays sharp under
    // antialiasing.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!m_glyph.isNull()) {
        // A glyph is drawn at its own size from the top-left corner, with no gradient, border or
        // hover change; only the focus mark is added.
        p.drawImage(QPointF(0, 0), m_glyph);
        paintFocusMark(p, QRectF(QPointF(0.5, 0.5), QSizeF(m_glyph.size()) - QSizeF(1, 1)));
        return;
    }
    QLinearGradient g(0, 0, 0, height());
    const bool down = isDown();
    // While pressed, the top and bottom colours swap, so the face looks sunk in.
    QColor top = down ? skin::kFaceBottom : skin::kFaceTop;
    QColor bottom = down ? skin::kFaceTop : skin::kFaceBottom;
    if (m_hover && !down) {
        top = top.lighter(103);
        bottom = QColor(196, 222, 250);
    }
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    // The border turns dark blue while the mouse is over the button or it has the focus.
    p.setPen(QPen(m_hover || hasFocus() ? skin::kFrameDark : skin::kFaceBorder, 1));
    p.drawRoundedRect(r, 3, 3);
    paintFocusMark(p, r);
    if (m_symbol != Symbol::None) {
        // Symbol buttons draw no word, and their symbol has the same colour whether the button is
        // enabled or not.
        drawSymbol(p, m_symbol, r);
        return;
    }
    p.setPen(isEnabled() ? skin::kFaceText : QColor(150, 160, 170));
    p.setFont(skin::songFont(12, false));
    // The word moves one pixel down and to the right while the button is pressed, following the
    // sunken face.
    p.drawText(rect().translated(down ? 1 : 0, down ? 1 : 0), Qt::AlignCenter, m_face);
}

SplitterBar::SplitterBar(QWidget* target, bool targetIsLeft, QWidget* parent)
    : QWidget(parent), m_target(target), m_targetIsLeft(targetIsLeft)
{
    setFixedWidth(6);
    setCursor(Qt::SplitHCursor);
}

void SplitterBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(226, 238, 250));
    p.setPen(QColor(196, 216, 238));
    p.drawLine(0, 0, 0, height());
    p.drawLine(width() - 1, 0, width() - 1, height());
}

void SplitterBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Global coordinates are used because the bar itself moves as the target resizes, so positions
    // relative to the bar would drift under the mouse.
    m_pressX = e->globalPosition().toPoint().x();
    // Each move works from the width at the press rather than adding up steps, so rounding never
    // builds up.
    m_startWidth = m_target->width();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging)
        return;
    const int dx = e->globalPosition().toPoint().x() - m_pressX;
    // Clamped at zero. Starting at 200 and dragging 30 px left gives 170 for a target on the left
    // and 230 for one on the right. setFixedWidth pins both the minimum and maximum, so the layout
    // keeps that width.
    const int w = std::max(0, m_startWidth + (m_targetIsLeft ? dx : -dx));
    m_target->setFixedWidth(w);
}

void SplitterBar::mouseReleaseEvent(QMouseEvent*)
{
    // A release of any button ends the drag, while only a left press starts one.
    m_dragging = false;
}

QWidget* skin::plainPanel(QWidget* parent, const QColor& colour)
{
    auto* w = new QWidget(parent);
    // With autoFillBackground, Qt fills the widget with the palette's Window colour before
    // painting; without it a plain child QWidget would show whatever lies beneath it.
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    return w;
}
