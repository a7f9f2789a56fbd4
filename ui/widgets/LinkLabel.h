#pragma once

#include <QLabel>

// A label that is a link: a click of the left button on it, or Enter or Space while it has
// the focus, opens it. Tab reaches it and its focus shows as a dotted frame; a screen reader
// meets it as a link that can be pressed. The mouse cursor stays as it is over it.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

    // Opens the link, as a click does.
    void activate() { Q_EMIT activated(); }

Q_SIGNALS:
    void activated();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
