// The web panel on its own, against a page server on 127.0.0.1: which pages show the
// browser, which keep the usage picture in sight, and the random reload of the product page.
#include "PageServer.h"
#include "ui/widgets/KeyPreview.h"

#include "core/media/MediaInit.h"
#include "ui/panels/WebInfoPanel.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtTest>
#include <memory>
#include <stdexcept>

class TestWebPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void usageNotesPicture();
    void firstPageShowsBrowserOverPanel();
    void checkedPages_data();
    void checkedPages();
    void unreachableServerKeepsPictureInSight();
    void burstOfCompletionsGivesOneCheck();
    void randomReloadLoadsProductPageFrom80();
    void failedReloadStopsReloadsForGood();
    void pageCannotOpenWindowsOrReadLocalFiles();
    void browserLibraryLateOrMissing();

private:
    enum class Place { Shown, Hidden, Unchanged };
    QRect shownGeometry() const;
    void loadAndWaitForCheck(const QUrl& url);
    QVariant runScript(const QString& script);

    QTemporaryDir m_dir;
    PageServer m_server;
    int m_draw = 0;
    bool m_drawFails = false;
    std::unique_ptr<WebInfoPanel> m_panel;
    QWebEngineView* m_view = nullptr;
};

void TestWebPanel::initTestCase()
{
    QVERIFY(m_server.isListening());
    m_panel = std::make_unique<WebInfoPanel>(m_server.base(), [this] {
        if (m_drawFails)
            throw std::runtime_error("no random source");
        return m_draw;
    });
    // The reload tick would draw; it is driven by hand here.
    m_panel->TimerRunAVERT->stop();
    // As beside the picture: a narrow column, the browser out of sight until a page shows.
    m_panel->resize(140, 480);
    m_panel->show();
    // Placed before the browser exists: it arrives from its library once the loop runs.
    QVERIFY(!m_panel->WebBrowser1);
    const QRect design = m_panel->browserGeometry();
    m_panel->placeBrowser(QRect(design.x(), -2000, design.width(), design.height()));
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->WebBrowser1, 30000);
    m_view = qobject_cast<QWebEngineView*>(m_panel->WebBrowser1);
    QVERIFY(m_view);
    QTRY_VERIFY(m_panel->PnlWebBrowser->height() > 100);
}

void TestWebPanel::cleanupTestCase()
{
    m_panel.reset();
}

QRect TestWebPanel::shownGeometry() const
{
    const QWidget* panel = m_panel->PnlWebBrowser;
    return QRect(-4, -4, panel->width() + 8, panel->height() + 8);
}

QVariant TestWebPanel::runScript(const QString& script)
{
    QVariant answer;
    bool done = false;
    m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                  [&](const QVariant& v) {
                                      answer = v;
                                      done = true;
                                  });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 20000); }();
    return answer;
}

// Loads a page and waits until the check one second after its completion has run to its
// end: the check reads the page by script, so a later script's answer means it is done.
void TestWebPanel::loadAndWaitForCheck(const QUrl& url)
{
    QSignalSpy ticks(m_panel->TimerWebBrowser, &QTimer::timeout);
    m_view->load(url);
    QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 1, 30000);
    runScript(QStringLiteral("0"));
}

void TestWebPanel::usageNotesPicture()
{
    const QLabel* picture = m_panel->Image2;
    QCOMPARE(picture->pixmap().size(), QSize(113, 404));
    QVERIFY(!picture->hasScaledContents());
    QCOMPARE(picture->alignment(), Qt::AlignLeft | Qt::AlignTop);
    // Something is written on it, and it leaves the panel colour around the notes.
    const QImage img = picture->pixmap().toImage();
    QVERIFY(img.pixelColor(0, 0).alpha() == 0);
    int inked = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 128 && qAlpha(img.pixel(x, y)) > 128)
                ++inked;
    QVERIFY2(inked > 500, qPrintable(QString::number(inked)));
}

void TestWebPanel::firstPageShowsBrowserOverPanel()
{
    // Start-up put the browser out of sight, at its design place otherwise.
    QCOMPARE(m_view->geometry(), QRect(-8, -2000, 161, 49));
    // Out of sight is hidden too, so that nothing composes its page meanwhile.
    QVERIFY(m_view->isHidden());
    QSignalSpy ticks(m_panel->TimerWebBrowser, &QTimer::timeout);
    m_panel->NavigateFirstPage();
    QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 1, 30000);
    runScript(QStringLiteral("0"));
    QCOMPARE(m_server.count(QStringLiteral("/vidorra/first.html")), 1);
    QCOMPARE(m_view->geometry(), shownGeometry());
    QVERIFY(m_view->isVisible());

    // The browser does not follow the panel: a taller panel leaves it as it was.
    const QRect before = m_view->geometry();
    const int panelHeight = m_panel->PnlWebBrowser->height();
    m_panel->resize(m_panel->width(), m_panel->height() + 60);
    QTRY_VERIFY(m_panel->PnlWebBrowser->height() > panelHeight);
    QCOMPARE(m_view->geometry(), before);
}

void TestWebPanel::checkedPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("place");
    const int shown = int(Place::Shown), hidden = int(Place::Hidden);
    QTest::newRow("clean") << "clean.html" << shown;
    QTest::newRow("无法") << "marker-wufa.html" << hidden;
    QTest::newRow("取消") << "marker-quxiao.html" << hidden;
    QTest::newRow("损坏") << "marker-sunhuai.html" << hidden;
    QTest::newRow("not found") << "marker-not-found.html" << hidden;
    QTest::newRow("notfound") << "marker-notfound.html" << hidden;
    QTest::newRow("NOT FOUND in capitals") << "marker-capitals.html" << hidden;
    QTest::newRow("marker only in a script") << "marker-in-script.html" << hidden;
    QTest::newRow("marker only in an attribute") << "marker-in-attribute.html" << hidden;
    QTest::newRow("marker only in the head") << "marker-in-head.html" << shown;
    QTest::newRow("document without a body") << "no-body.svg" << int(Place::Unchanged);
}

void TestWebPanel::checkedPages()
{
    QFETCH(QString, page);
    QFETCH(int, place);
    // Start from the other outcome, so that each check has to move the browser.
    const QRect hiddenStart(-2000, 13, 77, 0);
    const QRect oddStart(5, 7, 50, 60);
    const QRect start = place == int(Place::Hidden)  ? shownGeometry()
                        : place == int(Place::Shown) ? hiddenStart
                                                     : oddStart;
    m_view->setGeometry(start);

    loadAndWaitForCheck(QUrl(m_server.base() + QStringLiteral("/p/") + page));

    switch (Place(place)) {
    case Place::Shown:
        QCOMPARE(m_view->geometry(), shownGeometry());
        QVERIFY(m_view->isVisible());
        break;
    case Place::Hidden:
        // No visible area; top and width stay as they were.
        QCOMPARE(m_view->geometry(), QRect(-2000, start.y(), start.width(), 0));
        QVERIFY(m_view->isHidden());
        break;
    case Place::Unchanged:
        QCOMPARE(m_view->geometry(), start);
        break;
    }
}

void TestWebPanel::unreachableServerKeepsPictureInSight()
{
    // A port nobody listens on any more: the browser shows its own error page.
    QTcpServer gone;
    QVERIFY(gone.listen(QHostAddress::LocalHost));
    const quint16 port = gone.serverPort();
    gone.close();

    m_view->setGeometry(shownGeometry());
    loadAndWaitForCheck(QUrl(QStringLiteral("http://127.0.0.1:%1/vidorra/first.html").arg(port)));
    QCOMPARE(m_view->x(), -2000);
    QCOMPARE(m_view->height(), 0);
    QVERIFY(m_view->isHidden());
    QVERIFY(m_panel->Image2->isVisible());
}

void TestWebPanel::burstOfCompletionsGivesOneCheck()
{
    QTimer* timer = m_panel->TimerWebBrowser;
    QVERIFY(!timer->isActive());
    QSignalSpy ticks(timer, &QTimer::timeout);
    m_panel->WebBrowser1DocumentComplete();
    const int first = timer->remainingTime();
    QTRY_VERIFY(timer->remainingTime() < first - 200);
    // Later completions leave the running interval alone.
    m_panel->WebBrowser1DocumentComplete();
    m_panel->WebBrowser1DocumentComplete();
    QVERIFY(timer->remainingTime() < first - 200);
    QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 1, 5000);
    // The tick switched the timer off: no second check can follow.
    QVERIFY(!timer->isActive());
}

void TestWebPanel::randomReloadLoadsProductPageFrom80()
{
    loadAndWaitForCheck(QUrl(m_server.base() + QStringLiteral("/p/clean.html")));
    const QUrl before = m_view->url();
    const qsizetype productRequests = m_server.count(QStringLiteral("/vidorra/"));

    // A navigation announces itself within a few milliseconds; 79 must start none.
    QSignalSpy started(m_view, &QWebEngineView::loadStarted);
    m_draw = 79;
    m_panel->MaybeReloadInfoPage();
    QVERIFY(!started.wait(1500));
    QCOMPARE(m_view->url(), before);

    m_draw = 80;
    m_panel->TimerRunAVERT->start();
    QSignalSpy ticks(m_panel->TimerWebBrowser, &QTimer::timeout);
    m_panel->TimerRunAVERTTimer();
    QVERIFY(started.count() == 1 || started.wait(30000));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->url(), QUrl(m_server.base() + QStringLiteral("/vidorra/")),
                              30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.count(QStringLiteral("/vidorra/")), productRequests + 1,
                              30000);
    // The reloaded page is checked again like any other.
    QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), 1, 30000);
    runScript(QStringLiteral("0"));
    QCOMPARE(m_view->geometry(), shownGeometry());
    QVERIFY(m_panel->TimerRunAVERT->isActive());
    m_panel->TimerRunAVERT->stop();
    m_draw = 0;
}

void TestWebPanel::failedReloadStopsReloadsForGood()
{
    m_panel->TimerRunAVERT->start();
    m_drawFails = true;
    m_panel->TimerRunAVERTTimer();
    m_drawFails = false;
    QVERIFY(!m_panel->TimerRunAVERT->isActive());
    QVERIFY(!QApplication::activeModalWidget()); // nothing is shown to the user
}

void TestWebPanel::pageCannotOpenWindowsOrReadLocalFiles()
{
    const QString local = m_dir.filePath(QStringLiteral("local.png"));
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QVERIFY(dot.save(local));
    m_server.replacements.insert("@LOCAL@", QUrl::fromLocalFile(local).toEncoded());

    loadAndWaitForCheck(QUrl(m_server.base() + QStringLiteral("/p/local-file.html")));
    const QList<QWidget*> windowsBefore = QApplication::topLevelWidgets();
    QCOMPARE(runScript(QStringLiteral("document.getElementById('local').naturalWidth")).toInt(), 0);
    QCOMPARE(runScript(QStringLiteral("String(window.open('/p/clean.html'))")).toString(),
             QStringLiteral("null"));
    runScript(QStringLiteral("document.getElementById('popup').click(); 0"));
    QCOMPARE(QApplication::topLevelWidgets(), windowsBefore);
    QCOMPARE(m_view->url().path(), QStringLiteral("/p/local-file.html"));
}

// The panel runs its event loop before the browser's library is there: what it was asked
// meanwhile is done once it is. Without the library the usage notes simply stay in sight.
void TestWebPanel::browserLibraryLateOrMissing()
{
    {
        WebInfoPanel late(m_server.base(), [] { return 0; });
        late.TimerRunAVERT->stop();
        const qsizetype before = m_server.count(QStringLiteral("/vidorra/first.html"));
        QSignalSpy ready(&late, &WebInfoPanel::browserReady);
        late.NavigateFirstPage();
        QVERIFY(ready.wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.count(QStringLiteral("/vidorra/first.html")), before + 1,
                                  30000);
    }

    QTemporaryDir empty;
    WebInfoPanel::setBrowserFolder(empty.path());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^no web browser, the usage notes")));
    WebInfoPanel missing(m_server.base(), [] { return 0; });
    WebInfoPanel::setBrowserFolder(QStringLiteral(VIDORRA_BINARY_DIR "/bin"));
    missing.TimerRunAVERT->stop();
    missing.resize(140, 480);
    missing.show();
    // A zero timer made after the panel's runs after it.
    bool looked = false;
    QTimer::singleShot(0, &missing, [&] { looked = true; });
    QTRY_VERIFY(looked);
    QVERIFY(!missing.WebBrowser1);
    missing.NavigateFirstPage();
    missing.CheckInfoPage();
    missing.placeBrowser(QRect(-4, -4, 148, 400));
    QCOMPARE(missing.browserGeometry(), QRect(-4, -4, 148, 400));
    QVERIFY(missing.Image2->isVisible());
}

int main(int argc, char** argv)
{
    initMediaFramework(&argc, &argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PreviewingApplication app(argc, argv);
    WebInfoPanel::setBrowserFolder(QStringLiteral(VIDORRA_BINARY_DIR "/bin"));
    TestWebPanel tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_web_panel.moc"
