#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

// The program's own skin: painted faces, strips and symbols, no image files needed.
namespace skin
{
inline const QColor kWindow(245, 250, 254); // window background
inline const QColor kWebPanel(237, 246, 253);
inline const QColor kFrameDark(46, 104, 164);
inline const QColor kFrameLight(120, 175, 226);
inline const QColor kFaceTop(252, 253, 255);
inline const QColor kFaceBottom(214, 230, 246);
inline const QColor kFaceBorder(128, 164, 204);
inline const QColor kFaceText(22, 56, 98);

// "宋体"/"黑体" at a pixel size, with the CJK faces that stand in for them on Linux.
QFont songFont(int pixelSize, bool bold = false);
QFont heiFont(int pixelSize, bool bold = false);

// A decorative strip (frame pieces, headers); carries no behaviour.
class Strip : public QWidget
{
public:
    enum class Kind { Top, Bottom, Left, Right, Header, Bar, Plain };
    Strip(Kind kind, QWidget* parent, const QString& caption = QString());
    void setCaption(const QString& caption);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Kind m_kind;
    QString m_caption;
};

// Wraps a window's content in the skin frame: 15 px top, 11 px bottom, 10 px left, 14 px
// right. Returns the inner widget that takes the content.
QWidget* frameWindow(QWidget* window);
// A panel filled with one colour.
QWidget* plainPanel(QWidget* parent, const QColor& colour);
} // namespace skin

// A flat picture button. Its face shows a word (the word is also its accessible name), a
// small symbol, or a bitmap glyph. Tag carries a small integer state, as the switch uses.
// Tab reaches it and Space or Enter presses it; a click of the mouse leaves the focus where
// it was, as a flat button does, so a click never ends the edit of a box.
class SkinButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Symbol {
        None,
        Play,
        Stop,
        Pause,
        Monitor,
        Rewind,
        Forward,
        Folder,
        Document,
        Hand,
        Cross
    };

    SkinButton(const QString& face, QWidget* parent);
    SkinButton(Symbol symbol, const QString& hint, QWidget* parent);

    QString face() const { return m_face; }
    void setFace(const QString& face);
    void setGlyph(const QImage& glyph); // replaces the painted face by a picture
    QImage glyph() const { return m_glyph; }
    int Tag = 0;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void paintFocusMark(QPainter& p, const QRectF& face) const;

    QString m_face;
    Symbol m_symbol = Symbol::None;
    QImage m_glyph;
    bool m_hover = false;
};

// A 6 px bar that resizes the widget beside it by dragging.
class SplitterBar : public QWidget
{
    Q_OBJECT
public:
    // growsRight: dragging right widens the target (target lies to the left of the bar).
    SplitterBar(QWidget* target, bool targetIsLeft, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QWidget* m_target;
    bool m_targetIsLeft;
    int m_pressX = 0;
    int m_startWidth = 0;
    bool m_dragging = false;
};
