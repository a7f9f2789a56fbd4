// The position text under the picture, for positions in 100-ns units.
#include "ui/capture/PositionReadout.h"

#include <QtTest>
#include <limits>

// Checks that media::positionReadout turns a position in 100-ns units into
// hours:minutes:seconds:milliseconds text without padding. readout_data lists positions with their
// expected text, and readout compares one row at a time. The rows pin down the rules: hours wrap
// every 24, a partial millisecond is dropped, and a negative position reads as its distance from
// zero.
class TestPlaybackReadout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readout_data();
    void readout();
};

void TestPlaybackReadout::readout_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<QString>("text");
    // One millisecond is 10000 units of 100 ns.
    constexpr qint64 ms = 10000;
    constexpr qint64 hour = 3600000 * ms;
    QTest::newRow("start") << qint64(0) << "0:0:0:0";
    QTest::newRow("1 min 42.92 s") << (102920 * ms) << "0:1:42:920";
    QTest::newRow("1 h 0.5 s") << (hour + 500 * ms) << "1:0:0:500";
    // 25 hours wraps to hour 1, so only the time within a day is shown.
    QTest::newRow("25 h wraps") << (25 * hour) << "1:0:0:0";
    QTest::newRow("just under a day") << (24 * hour - ms) << "23:59:59:999";
    QTest::newRow("exactly a day") << (24 * hour) << "0:0:0:0";
    // Part of a millisecond is cut off, never rounded up into the next one.
    QTest::newRow("0.9999 ms") << qint64(9999) << "0:0:0:0";
    // 19999999 units is 1999.9999 ms, cut to 1999 ms, shown as 1 s and 999 ms.
    QTest::newRow("1.9999 s") << qint64(19999999) << "0:0:1:999";
    QTest::newRow("no padding") << (hour * 2 + 3 * 60000 * ms + 4 * 1000 * ms + 5 * ms)
                                << "2:3:4:5";
    QTest::newRow("largest position") << std::numeric_limits<qint64>::max() << "2:48:5:477";
    // -1500 ms reads as 1.5 s, with no sign.
    QTest::newRow("negative shows its distance") << (-1500 * ms) << "0:0:1:500";
}

void TestPlaybackReadout::readout()
{
    QFETCH(qint64, position);
    QFETCH(QString, text);
    QCOMPARE(media::positionReadout(position), text);
}

QTEST_APPLESS_MAIN(TestPlaybackReadout)
#include "tst_playback_readout.moc"
