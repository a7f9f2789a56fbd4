// The capture settings window over the demo devices: device and format lists, input lines,
// the rebuild after a failure, and device choices that leave a running graph alone.
#include "media/FilterGraph.h"
#include "media/MediaSession.h"
#include "media/SampleGrabber.h"
#include "media/TfrmVideoSet.h"
#include "tests/support/MediaProbe.h"
#include "widgets/Skin.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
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
            for (int i = 0; i < set->VideoDeviceEnum->count(); ++i)
                QCOMPARE(set->VideoDeviceEnum->friendlyName(i),
                         set->CB_VideoCapFilters->itemText(i));
            QCOMPARE(set->session().videoDevice().friendlyName(), cameras.at(0));
            QCOMPARE(set->session().graph().videoSource().friendlyName(), cameras.at(0));
            set->session().NeedsReinit = true;
            set->session().initMonitor();
            QVERIFY(!set->session().NeedsReinit);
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

    // Devices come and go between the listing the user sees and the choice: the device bound
    // is always the one whose name was chosen, and the list then shows the fresh listing.
    void deviceChoiceBindsTheShownDevice_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("bound"); // empty: no device
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("selected");
        const QString one = QStringLiteral("Vidorra Demo Camera");
        const QString two = QStringLiteral("Vidorra Demo Camera 2");
        QTest::newRow("chosen device unplugged")
            << QByteArray("camera,camera2") << 1 << QByteArray("camera") << QString()
            << QStringList{one} << -1;
        QTest::newRow("device before it unplugged")
            << QByteArray("camera,camera2") << 1 << QByteArray("camera2") << two << QStringList{two}
            << 0;
        QTest::newRow("device plugged in before it")
            << QByteArray("camera2") << 0 << QByteArray("camera,camera2") << two
            << QStringList{one, two} << 1;
        QTest::newRow("nothing changed")
            << QByteArray("camera,camera2") << 1 << QByteArray("camera,camera2") << two
            << QStringList{one, two} << 1;
    }

    void deviceChoiceBindsTheShownDevice()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, chosen);
        QFETCH(QByteArray, after);
        QFETCH(QString, bound);
        QFETCH(QStringList, listed);
        QFETCH(int, selected);
        auto set = make((before + ",microphone").constData());
        useDemoDevices((after + ",microphone").constData());
        choose(set->CB_VideoCapFilters, chosen);
        QCOMPARE(set->session().videoDevice().friendlyName(), bound);
        QCOMPARE(set->session().graph().videoSource().friendlyName(), bound);
        QCOMPARE(items(set->CB_VideoCapFilters), listed);
        QCOMPARE(set->CB_VideoCapFilters->currentIndex(), selected);
        // The list's indexes are still the listing's: a rebuild lists the same.
        QCOMPARE(set->VideoDeviceEnum->count(), listed.size());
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
        QVERIFY(set->session().videoDevice().sameDevice(camera));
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
        QVERIFY(!set->session().NeedsReinit);
        QFile(unplug).open(QIODevice::WriteOnly);
        QTRY_VERIFY_WITH_TIMEOUT(set->session().NeedsReinit, 10000);
        set->session().initMonitor();
        QVERIFY(!set->session().NeedsReinit);
        QVERIFY(!set->session().graph().active());
        QCOMPARE(set->CB_VideoCapFilters->count(), 0); // an unplugged camera is not listed
        QFile::remove(unplug);
        set->session().NeedsReinit = true;
        set->session().initMonitor();
        QCOMPARE(set->CB_VideoCapFilters->count(), 1);
    }

    void deviceChoiceLeavesRunningPreviewAlone()
    {
        auto set = make("camera,camera2,microphone");
        startPreview(*set);
        SampleGrabber& grabber = set->session().grabber();
        QTRY_VERIFY_WITH_TIMEOUT(grabber.frameCount() > 0, 10000);
        choose(set->CB_VideoCapFilters, 1);
        choose(set->CB_AudioCapFilters, 0);
        QCOMPARE(set->session().graph().state(), FilterGraph::State::Running);
        const quint64 before = grabber.frameCount();
        QTRY_VERIFY_WITH_TIMEOUT(grabber.frameCount() > before + 5, 10000);
        QCOMPARE(items(set->CB_VideoFormats).size(), 3); // listed from the device itself
        // The new camera is what the next start binds.
        QCOMPARE(set->session().graph().videoSource().friendlyName(),
                 QStringLiteral("Vidorra Demo Camera 2"));
        QVERIFY(!set->session().NeedsReinit);
    }
};

QTEST_MAIN(TestMediaSettings)
#include "tst_media_settings.moc"
