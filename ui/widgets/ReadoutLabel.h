#pragma once

#include <QHash>
#include <QLabel>
#include <QRawFont>

// A label for a text that changes many times a second and is made of a few characters
// (a time readout). A plain label lays its text out anew at every paint, through the full
// shaping machinery; this one looks its characters' glyphs up once per font and places
// them by their advances, which paints the same pixels. Any text, font or setting it
// cannot paint that way (a character outside the table, rich text, word wrap, a margin,
// right-to-left, a disabled label) is painted by the plain label.
class ReadoutLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ReadoutLabel(QWidget* parent = nullptr);

    // Whether the current text and settings are painted from the table.
    bool paintsFromTable() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
    };
    void ensureTable() const;

    mutable bool m_tableReady = false;
    mutable QRawFont m_rawFont;
    mutable QHash<QChar, Glyph> m_glyphs;
};
