// The capture settings window over the demo devices: device and format lists, input lines,
// the rebuild after a failure, device choices that leave a running graph alone, lists that
// follow devices plugged in and out, and two cameras of one name.
#include "core/media/DeviceChoice.h"
#include "core/media/graph/FilterGraph.h"
#include "core/media/MediaSession.h"
#include "core/media/SampleGrabber.h"
#include "ui/capture/TfrmVideoSet.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/SessionInternals.h"
#include "ui/widgets/Skin.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace mediatest;

namespace
{
QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A choice in a list as the user makes it.
void choose(QComboBox* box, int index)
{
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// How long the lists may take to follow a device plugged in or out: "a second or two", with
// room for a loaded machine.
constexpr int kFollowMs = 5000;

// The two demo cameras of one model differ in their backgrounds: dark blue and dark red.
bool reddish(QColor c)
{
    return c.red() > c.blue() + 30;
}

bool bluish(QColor c)
{
    return c.blue() > c.red() + 30;
}

// The average colour of the top left corner of the first picture of a recording.
QColor recordedCorner(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
             QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
             QStringLiteral("crop=8:8:0:0"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
             QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    p.waitForFinished(60000);
    const QByteArray rgb = p.readAllStandardOutput();
    if (rgb.size() < 3)
        return {};
    long sum[3] = {0, 0, 0};
    for (qsizetype i = 0; i + 2 < rgb.size(); i += 3)
        for (int c = 0; c < 3; ++c)
            sum[c] += quint8(rgb[i + c]);
    const long n = long(rgb.size() / 3);
    return QColor(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n));
}
} // namespace

class TestMediaSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    AppDeps m_deps;

    // Sessions outlive the settings windows that edit them, until the test is over.
    std::vector<std::unique_ptr<MediaSession>> m_sessions;

    std::unique_ptr<TfrmVideoSet> make(const char* devices)
    {
        useDemoDevices(devices);
        m_sessions.push_back(std::make_unique<MediaSession>());
        return std::make_unique<TfrmVideoSet>(*m_sessions.back(), m_deps);
    }

    // The cameras as the session's device choice last listed them.
    static const DeviceEnum& videoDevices(TfrmVideoSet& set)
    {
        return *set.session().deviceChoice().devices(DeviceEnum::Category::Video);
    }

    // Starts a preview on the edited session as the camera start does.
    static void startPreview(TfrmVideoSet& set) { QVERIFY(set.session().startCamera()); }

private Q_SLOTS:
    void cleanup() { m_sessions.clear(); }

    void init()
    {
        qunsetenv("VIDORRA_DEMO_LINES");
        qunsetenv("VIDORRA_DEMO_UNPLUG_FILE");
        m_deps.exeFolder = m_dir.path();
        m_deps.exeBaseName = QStringLiteral("vidorra");
        m_deps.siteHost = QStringLiteral("www.example.test");
    }

    void windowShape()
    {
        auto set = make("camera,microphone");
        QCOMPARE(set->windowTitle(), QStringLiteral("设置"));
        QCOMPARE(set->size(), QSize(410, 248));
        QVERIFY(!set->isVisible());
        QVERIFY(!set->E_Text->isVisible());
        const struct {
            QComboBox* box;
            int y, width;
        } rows[] = {{set->CB_VideoCapFilters, 16, 209},
                    {set->CB_VideoFormats, 48, 297},
                    {set->CB_AudioCapFilters, 80, 209},
                    {set->CB_AudioFormats, 112, 297},
                    {set->CB_InputLines, 144, 297}};
        for (const auto& row : rows) {
            QCOMPARE(row.box->geometry().topLeft(), QPoint(80, row.y));
            QCOMPARE(row.box->width(), row.width);
            QVERIFY(row.box->isEditable());
        }
        QCOMPARE(set->SpeedButton1->size(), QSize(57, 26));
        QCOMPARE(set->session().captionFont().pointSize(), 15);
        QVERIFY(set->session().captionFont().bold());
        QCOMPARE(set->session().captionColor(), QColor(Qt::white));
        set->show();
        set->SpeedButton1->click();
        QVERIFY(!set->isVisible()); // closing only hides
    }

    void captionTextFromIni()
    {
        {
            auto set = make("none");
            QCOMPARE(set->E_Text->text(), QStringLiteral("www.example.test"));
        }
        QFile ini(m_dir.filePath(QStringLiteral("vidorra.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[comm]\r\ntext=欢迎光临\r\n");
        ini.close();
        auto set = make("none");
        QCOMPARE(set->E_Text->text(), QStringLiteral("欢迎光临"));
        ini.remove();
    }

    void devicesListedOnceAcrossRebuilds()
    {
        auto set = make("camera,camera2,microphone");
        const QStringList cameras{QStringLiteral("Vidorra Demo Camera"),
                                  QStringLiteral("Vidorra Demo Camera 2")};
        for (int round = 0; round < 3; ++round) {
            QCOMPARE(items(set->CB_VideoCapFilters), cameras);
            QCOMPARE(items(set->CB_AudioCapFilters), {QStringLiteral("Vidorra Demo Microphone")});
            QCOMPARE(set->CB_VideoCapFilters->currentIndex(), 0);
            for (int i = 0; i < videoDevices(*set).count(); ++i)
                QCOMPARE(videoDevices(*set).friendlyName(i), set->CB_VideoCapFilters->itemText(i));
            QCOMPARE(set->session().videoDevice().friendlyName(), cameras.at(0));
            QCOMPARE(graphOf(set->session()).videoSource().friendlyName(), cameras.at(0));
            set->session().setNeedsReinit(true);
            set->session().initMonitor();
            QVERIFY(!set->session().NeedsReinit());
        }
    }

    void missingDevices_data()
    {
        QTest::addColumn<QByteArray>("devices");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("microphone");
        QTest::newRow("no camera") << QByteArray("microphone") << false << true;
        QTest::newRow("no microphone") << QByteArray("camera") << true << false;
        QTest::newRow("nothing") << QByteArray("none") << false << false;
    }
    void missingDevices()
    {
        QFETCH(QByteArray, devices);
        QFETCH(bool, camera);
        QFETCH(bool, microphone);
        auto set = make(devices.constData());
        QCOMPARE(set->CB_VideoCapFilters->count() > 0, camera);
        QCOMPARE(set->CB_VideoCapFilters->currentIndex(), camera ? 0 : -1);
        QCOMPARE(set->session().videoDevice().isNull(), !camera);
        QCOMPARE(set->CB_VideoFormats->count() > 0, camera);
        QCOMPARE(set->CB_AudioCapFilters->count() > 0, microphone);
        QCOMPARE(set->CB_AudioCapFilters->currentIndex(), microphone ? 0 : -1);
        QCOMPARE(set->session().audioDevice().isNull(), !microphone);
        QCOMPARE(set->CB_AudioFormats->count() > 0, microphone);
        QCOMPARE(set->CB_InputLines->count() > 0, microphone);
    }

    // Devices plugged in and out while the window is open and the preview runs: the list
    // follows within a second or two, the chosen camera stays chosen while it is there
    // (wherever the list now puts it), and the running graph is left alone.
    void listsFollowDevices_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("chosen"); // -1: nothing to choose
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("bound");
        const QString one = QStringLiteral("Vidorra Demo Camera");
        const QString two = QStringLiteral("Vidorra Demo Camera 2");
        // A provider lists a device plugged in after those it had.
        QTest::newRow("another one plugged in")
            << QByteArray("camera2") << 0 << QByteArray("camera,camera2") << QStringList{two, one}
            << 0 << two;
        QTest::newRow("unplugged after the chosen one")
            << QByteArray("camera,camera2") << 0 << QByteArray("camera") << QStringList{one} << 0
            << one;
        QTest::newRow("unplugged before the chosen one")
            << QByteArray("camera,camera2") << 1 << QByteArray("camera2") << QStringList{two} << 0
            << two;
        // Gone: nothing selected; the next camera start chooses afresh (see below).
        QTest::newRow("the chosen one unplugged")
            << QByteArray("camera,camera2") << 1 << QByteArray("camera") << QStringList{one} << -1
            << two;
        QTest::newRow("the first camera into an empty list")
            << QByteArray("none") << -1 << QByteArray("camera2") << QStringList{two} << 0 << two;
    }
    void listsFollowDevices()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, chosen);
        QFETCH(QByteArray, after);
        QFETCH(QStringList, listed);
        QFETCH(int, selected);
        QFETCH(QString, bound);
        auto set = make((before + ",microphone").constData());
        MediaSession& session = set->session();
        if (chosen >= 0)
            choose(set->CB_VideoCapFilters, chosen);
        startPreview(*set);
        SampleGrabber& grabber = session.grabber();
        if (chosen >= 0)
            QTRY_VERIFY_WITH_TIMEOUT(grabber.frameCount() > 0, 10000);
        QSignalSpy rebuilt(&session, &MediaSession::graphRebuilt);
        const quint64 frames = grabber.frameCount();

        useDemoDevices((after + ",microphone").constData());
        QTRY_COMPARE_WITH_TIMEOUT(items(set->CB_VideoCapFilters), listed, kFollowMs);
        QCOMPARE(set->CB_VideoCapFilters->currentIndex(), selected);
        QCOMPARE(session.videoDevice().friendlyName(), bound);
        QCOMPARE(videoDevices(*set).count(), listed.size());
        // The microphone was there all along and stays chosen.
        QCOMPARE(set->CB_AudioCapFilters->currentIndex(), 0);
        QCOMPARE(session.audioDevice().friendlyName(), QStringLiteral("Vidorra Demo Microphone"));

        // The graph that ran before runs on, untouched.
        QCOMPARE(rebuilt.count(), 0);
        QCOMPARE(graphOf(session).state(), FilterGraph::State::Running);
        if (chosen >= 0)
            QTRY_VERIFY_WITH_TIMEOUT(grabber.frameCount() > frames + 10, 10000);
        QVERIFY(!session.NeedsReinit());
    }

    // The chosen camera unplugged after it was chosen, before the next camera start: that
    // start chooses as a rebuild does (the first camera listed), says so in the log, and shows
    // a picture; the microphone, still there, stays chosen.
    void chosenCameraGoneBeforeStart()
    {
        auto set = make("camera,camera2,microphone");
        MediaSession& session = set->session();
        choose(set->CB_VideoCapFilters, 1);
        QCOMPARE(session.videoDevice().friendlyName(), QStringLiteral("Vidorra Demo Camera 2"));
        useDemoDevices("camera,microphone");
        QTRY_COMPARE_WITH_TIMEOUT(set->CB_VideoCapFilters->currentIndex(), -1, kFollowMs);
        QCOMPARE(session.videoDevice().friendlyName(), QStringLiteral("Vidorra Demo Camera 2"));

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("the chosen camera Vidorra Demo Camera 2 has gone; "
                                                "this camera start uses Vidorra Demo Camera$"));
        startPreview(*set);
        QCOMPARE(session.videoDevice().friendlyName(), QStringLiteral("Vidorra Demo Camera"));
        QCOMPARE(set->CB_VideoCapFilters->currentIndex(), 0);
        QCOMPARE(session.audioDevice().friendlyName(), QStringLiteral("Vidorra Demo Microphone"));
        QTRY_VERIFY_WITH_TIMEOUT(session.grabber().frameCount() > 0, 10000);
        QVERIFY(bluish(session.grabber().currentImage().pixelColor(4, 4)));

        // It comes back: chosen again at once is only the one chosen now.
        useDemoDevices("camera,camera2,microphone");
        QTRY_COMPARE_WITH_TIMEOUT(set->CB_VideoCapFilters->count(), 2, kFollowMs);
        QCOMPARE(set->CB_VideoCapFilters->currentIndex(), 0);
    }

    // A pick from a list that has not yet followed a device that went: the device bound is one
    // that is there, the one chosen before while it is there, else the first listed.
    void pickOfAGoneDevice_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("chosenFirst");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("picked"); // in the list not yet followed
        QTest::addColumn<QString>("bound");
        QTest::newRow("the one chosen before stays")
            << QByteArray("camera,camera2") << 0 << QByteArray("camera") << 1
            << QStringLiteral("Vidorra Demo Camera");
        QTest::newRow("the one chosen before gone too: the first listed")
            << QByteArray("camera,camera2,mjpegcamera") << 1 << QByteArray("mjpegcamera") << 0
            << QStringLiteral("Vidorra Demo MJPEG Camera");
    }
    void pickOfAGoneDevice()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, chosenFirst);
        QFETCH(QByteArray, after);
        QFETCH(int, picked);
        QFETCH(QString, bound);
        auto set = make((before + ",microphone").constData());
        choose(set->CB_VideoCapFilters, chosenFirst);
        const QStringList shown = items(set->CB_VideoCapFilters);
        useDemoDevices((after + ",microphone").constData());
        // Until the provider has seen it: the window's list follows a little later, and no
        // event is let through between here and the pick.
        QElapsedTimer clock;
        clock.start();
        while (DeviceEnum(DeviceEnum::Category::Video).count() == shown.size()) {
            QVERIFY(clock.elapsed() < kFollowMs);
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        QCOMPARE(items(set->CB_VideoCapFilters), shown);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has gone; bound instead: " + bound));
        choose(set->CB_VideoCapFilters, picked);
        QCOMPARE(set->session().videoDevice().friendlyName(), bound);
        QCOMPARE(set->CB_VideoCapFilters->currentText(), bound);
        QCOMPARE(items(set->CB_VideoCapFilters).size(), videoDevices(*set).count());
    }

    // Two cameras of one model: both listed under their one name, each with a hint saying
    // where it is, and each one recorded from when chosen.
    void twoCamerasOfOneName()
    {
        auto set = make("camera,twincamera,microphone");
        MediaSession& session = set->session();
        const QString name = QStringLiteral("Vidorra Demo Camera");
        QCOMPARE(items(set->CB_VideoCapFilters), (QStringList{name, name}));
        const QString hint0 = set->CB_VideoCapFilters->itemData(0, Qt::ToolTipRole).toString();
        const QString hint1 = set->CB_VideoCapFilters->itemData(1, Qt::ToolTipRole).toString();
        QCOMPARE(hint0, QStringLiteral("/dev/vidorra-demo-camera"));
        QCOMPARE(hint1, QStringLiteral("/dev/vidorra-demo-twincamera"));
        for (const int index : {1, 0, 1}) {
            choose(set->CB_VideoCapFilters, index);
            QCOMPARE(set->CB_VideoCapFilters->currentIndex(), index);
            QCOMPARE(session.videoDevice().address(), index == 0 ? hint0 : hint1);
            const QString file = m_dir.filePath(
                QStringLiteral("twin-%1-%2.avi").arg(index).arg(QTest::currentTestFunction()));
            QFile::remove(file);
            QVERIFY(session.startCamera(file));
            QTRY_VERIFY_WITH_TIMEOUT(session.grabber().frameCount() > 5, 10000);
            const QColor shown = session.grabber().currentImage().pixelColor(4, 4);
            QVERIFY(runFor(graphOf(session), 1.5));
            session.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!session.finishing(), 10000);
            const QColor recorded = recordedCorner(file);
            QVERIFY2(recorded.isValid(), qPrintable(file));
            if (index == 0) {
                QVERIFY2(bluish(shown) && bluish(recorded), qPrintable(recorded.name()));
            } else {
                QVERIFY2(reddish(shown) && reddish(recorded), qPrintable(recorded.name()));
            }
            // The list still shows both, the chosen one selected.
            QCOMPARE(items(set->CB_VideoCapFilters), (QStringList{name, name}));
            QCOMPARE(set->CB_VideoCapFilters->currentIndex(), index);
        }
    }

    void formatsOneLinePerCapsStructure()
    {
        auto set = make("camera,microphone");
        const QStringList video = items(set->CB_VideoFormats);
        QCOMPARE(video.size(), 3);
        for (const QString& line : video) {
            QVERIFY(line.startsWith(QLatin1String("YUY2 ")));
            QVERIFY(!line.contains(QLatin1Char('\n')));
        }
        QVERIFY(video.at(0).contains(QLatin1String("640")));
        QCOMPARE(set->CB_VideoFormats->currentIndex(), 0);
        const QStringList audio = items(set->CB_AudioFormats);
        QCOMPARE(audio.size(), 2);
        QVERIFY(audio.at(0).startsWith(QLatin1String("S16LE ")));

        // Choosing a format changes the hint and nothing else.
        const MediaDevice camera = set->session().videoDevice();
        choose(set->CB_VideoFormats, 2);
        QCOMPARE(set->CB_VideoFormats->toolTip(), video.at(2));
        QVERIFY(set->session().videoDevice().impl() == camera.impl());
        QCOMPARE(items(set->CB_VideoFormats), video);
        choose(set->CB_AudioFormats, 1);
        QCOMPARE(set->CB_AudioFormats->toolTip(), audio.at(1));
    }

    void inputLines_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("selected");
        QTest::newRow("default") << QByteArray() << QStringList{"麦克风", "线路输入"} << 0;
        QTest::newRow("last enabled wins") << QByteArray("麦克风:1,线路输入:1,立体声混音:0")
                                           << QStringList{"麦克风", "线路输入", "立体声混音"} << 1;
        QTest::newRow("all disabled")
            << QByteArray("麦克风:0,线路输入:0") << QStringList{"麦克风", "线路输入"} << -1;
    }
    void inputLines()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, names);
        QFETCH(int, selected);
        if (!lines.isEmpty())
            qputenv("VIDORRA_DEMO_LINES", lines);
        auto set = make("camera,microphone");
        QCOMPARE(items(set->CB_InputLines), names);
        QCOMPARE(set->CB_InputLines->currentIndex(), selected);
    }

    // A device that fails while the graph runs sets NeedsReinit; the next initMonitor tears
    // the graph down, lists the devices afresh and clears the flag.
    void runningFailureRebuildsOnNextInitMonitor()
    {
        const QString unplug = m_dir.filePath(QStringLiteral("unplugged"));
        qputenv("VIDORRA_DEMO_UNPLUG_FILE", unplug.toLocal8Bit());
        auto set = make("camera,microphone");
        startPreview(*set);
        SampleGrabber& grabber = set->session().grabber();
        QTRY_VERIFY_WITH_TIMEOUT(grabber.frameCount() > 0, 10000);
        QVERIFY(!set->session().NeedsReinit());
        QFile(unplug).open(QIODevice::WriteOnly);
        QTRY_VERIFY_WITH_TIMEOUT(set->session().NeedsReinit(), 10000);
        set->session().initMonitor();
        QVERIFY(!set->session().NeedsReinit());
        QVERIFY(!graphOf(set->session()).active());
        // An unplugged camera is not listed (the list follows it, at the latest now).
        QTRY_COMPARE_WITH_TIMEOUT(set->CB_VideoCapFilters->count(), 0, kFollowMs);
        set->session().setNeedsReinit(true);
        set->session().initMonitor();
        QCOMPARE(set->CB_VideoCapFilters->count(), 0);
        // Plugged in again: listed again without a rebuild, and chosen.
        QFile::remove(unplug);
        QTRY_COMPARE_WITH_TIMEOUT(set->CB_VideoCapFilters->count(), 1, kFollowMs);
        QCOMPARE(set->CB_VideoCapFilters->currentIndex(), 0);
    }

    void deviceChoiceLeavesRunningPreviewAlone()
    {
        auto set = make("camera,camera2,microphone");
        startPreview(*set);
        SampleGrabber& grabber = set->session().grabber();
        QTRY_VERIFY_WITH_TIMEOUT(grabber.frameCount() > 0, 10000);
        choose(set->CB_VideoCapFilters, 1);
        choose(set->CB_AudioCapFilters, 0);
        QCOMPARE(graphOf(set->session()).state(), FilterGraph::State::Running);
        const quint64 before = grabber.frameCount();
        QTRY_VERIFY_WITH_TIMEOUT(grabber.frameCount() > before + 5, 10000);
        QCOMPARE(items(set->CB_VideoFormats).size(), 3); // listed from the device itself
        // The new camera is what the next start binds.
        QCOMPARE(graphOf(set->session()).videoSource().friendlyName(),
                 QStringLiteral("Vidorra Demo Camera 2"));
        QVERIFY(!set->session().NeedsReinit());
    }
};

QTEST_MAIN(TestMediaSettings)
#include "tst_media_settings.moc"
