/*
 * Makes a label act as a link: the key and mouse handlers both end in activate(), and the paint
 * handler draws the label as usual and then adds a dotted frame while it has the focus.
 */
#include "ui/widgets/LinkLabel.h"

#include "ui/widgets/Accessibility.h"
#include "ui/widgets/Skin.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    accessibility::installInterfaces();
    setFocusPolicy(Qt::TabFocus);
}

void LinkLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key sends auto-repeats; only the first press activates. The key is consumed
        // either way, so it never reaches the label's parents.
        if (!event->isAutoRepeat())
            activate();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A press and a release of the left button over the label; a release elsewhere is a
    // change of mind.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setPen(QPen(skin::kFrameDark, 1, Qt::DotLine));
    // The frame is shrunk by one pixel on the right and bottom so that its far edges land on the
    // widget's last pixels.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
