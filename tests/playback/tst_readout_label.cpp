// The position readout's label paints exactly what a plain label paints, for the texts it
// takes from its glyph table and for those it leaves to the plain label.
#include "tests/support/TestMain.h"
#include "ui/widgets/ReadoutLabel.h"
#include "ui/widgets/Skin.h"

#include <QApplication>
#include <QtTest>

class TestReadoutLabel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void paintsAsAPlainLabel_data();
    void paintsAsAPlainLabel();
    void followsFontAndTextChanges();
};

namespace
{
QImage rendered(QLabel& label)
{
    // The image starts fully transparent, so any pixel the label does not paint keeps an alpha of
    // zero and both labels are compared on the same blank ground.
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Counts every pixel with any alpha at all, so faint antialiased edges count as ink too.
int inkedPixels(const QImage& image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ++inked;
    return inked;
}
} // namespace

// The fromTable column is the readout's expected choice: true rows must be drawn from its glyph
// table, and the last three rows must fall back to the plain label.
void TestReadoutLabel::paintsAsAPlainLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("fromTable");
    const int standard = int(Qt::AlignLeft | Qt::AlignVCenter);
    const QSize bar(200, 17);
    const QFont hei = skin::heiFont(12);
    const QFont boldHei = skin::heiFont(14, true);
    const QFont plain = QApplication::font();
    QTest::newRow("start") << "0:0:0:0" << hei << standard << bar << true;
    QTest::newRow("minutes and milliseconds") << "0:1:42:920" << hei << standard << bar << true;
    QTest::newRow("longest readout") << "23:59:59:999" << hei << standard << bar << true;
    QTest::newRow("every digit") << "0123456789" << hei << standard << bar << true;
    QTest::newRow("bold, larger") << "12:34:56:789" << boldHei << standard << bar << true;
    QTest::newRow("the application font") << "1:2:3:456" << plain << standard << bar << true;
    QTest::newRow("right") << "5:6:7:8" << hei << int(Qt::AlignRight | Qt::AlignVCenter) << bar
                           << true;
    QTest::newRow("centred") << "5:6:7:8" << hei << int(Qt::AlignCenter) << bar << true;
    QTest::newRow("top") << "5:6:7:8" << hei << int(Qt::AlignLeft | Qt::AlignTop) << bar << true;
    // The taller 31-pixel box leaves room below the text, so bottom alignment lands somewhere
    // other than centred text would.
    QTest::newRow("bottom") << "5:6:7:8" << hei << int(Qt::AlignLeft | Qt::AlignBottom)
                            << QSize(200, 31) << true;
    QTest::newRow("odd height") << "0:0:9:99" << hei << standard << QSize(120, 20) << true;
    // At 30 pixels wide the longest readout cannot fit, so both labels must cut it off at the same
    // pixel.
    QTest::newRow("too narrow: clipped alike")
        << "23:59:59:999" << hei << standard << QSize(30, 17) << true;
    // Left to the plain label.
    QTest::newRow("Chinese") << "录像中 0:0:1:0" << hei << standard << bar << false;
    QTest::newRow("letters") << "paused" << hei << standard << bar << false;
    QTest::newRow("rich text") << "<b>0:0:1:0</b>" << hei << standard << bar << false;
}

void TestReadoutLabel::paintsAsAPlainLabel()
{
    QFETCH(QString, text);
    QFETCH(QFont, font);
    QFETCH(int, alignment);
    QFETCH(QSize, size);
    QFETCH(bool, fromTable);
    QLabel plain;
    ReadoutLabel readout;
    // Both labels get the same font, alignment, size and text in the same order, so any difference
    // in their images comes from how the readout paints.
    for (QLabel* label : {static_cast<QLabel*>(&plain), static_cast<QLabel*>(&readout)}) {
        label->setFont(font);
        label->setAlignment(Qt::Alignment(alignment));
        label->setFixedSize(size);
        label->setText(text);
    }
    // Checked before the pixels, so a row that matches only because the readout fell back to plain
    // painting still fails.
    QCOMPARE(readout.paintsFromTable(), fromTable);
    const QImage expected = rendered(plain);
    // More than ten inked pixels proves the row really drew text; two blank images would otherwise
    // compare equal.
    QVERIFY(inkedPixels(expected) > 10);
    // QImage equality compares every pixel, so even a one-pixel shift in a glyph fails the row.
    QCOMPARE(rendered(readout), expected);
}

void TestReadoutLabel::followsFontAndTextChanges()
{
    // The table belongs to a font: after a change of font the glyphs are those of the new one.
    QLabel plain;
    ReadoutLabel readout;
    for (QLabel* label : {static_cast<QLabel*>(&plain), static_cast<QLabel*>(&readout)}) {
        label->setFixedSize(200, 17);
        label->setFont(skin::heiFont(12));
        label->setText(QStringLiteral("0:0:1:0"));
    }
    QCOMPARE(rendered(readout), rendered(plain));
    for (QLabel* label : {static_cast<QLabel*>(&plain), static_cast<QLabel*>(&readout)}) {
        label->setFont(skin::heiFont(16, true));
        label->setText(QStringLiteral("0:0:2:500"));
    }
    // The readout must still paint from its table after the font change, so the comparison below
    // covers glyphs taken from the new font.
    QVERIFY(readout.paintsFromTable());
    QCOMPARE(rendered(readout), rendered(plain));
    // Disabled, and cleared: the plain label's way.
    plain.setEnabled(false);
    readout.setEnabled(false);
    // A disabled readout leaves painting to the plain label, which then draws it in the disabled
    // colours.
    QVERIFY(!readout.paintsFromTable());
    QCOMPARE(rendered(readout), rendered(plain));
    plain.clear();
    readout.clear();
    // After clear() nothing should be painted at all, so counting ink is enough here.
    QCOMPARE(inkedPixels(rendered(readout)), 0);
}

VIDORRA_TEST_MAIN(TestReadoutLabel)
#include "tst_readout_label.moc"
