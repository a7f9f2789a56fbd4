// Start-up, shutdown, settings and the key/focus routing of the main window.
#include "app/TfrmVideoForm.h"

#include "app/Skin.h"
#include "media/SampleGrabber.h"
#include "media/TfrmVideoSet.h"
#include "media/VideoWindow.h"
#include "platform/IniFile.h"
#include "platform/ReportError.h"
#include "platform/Text.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QWebEngineView>

namespace {
constexpr auto kSection = "default";
constexpr int kLeft = 20;
constexpr int kTop = 20;
constexpr int kWidth = 968;
constexpr int kHeight = 600;

// The stored switch is a whole number: 0 means off; any other number, an empty value or a
// value that is no whole number means on.
bool switchOnFromText(const QString& value)
{
    bool ok = false;
    const qlonglong n = text::trimLow(value).toLongLong(&ok);
    return !(ok && n == 0);
}
} // namespace

TfrmVideoForm::TfrmVideoForm(const AppDeps& deps, QWidget* parent)
    : QMainWindow(parent), m_deps(deps)
{
    buildCommands();
    buildUi();
    bindAppCommands();
    bindLibraryCommands();
    bindFileActionCommands();
    bindMediaCommands();
    bindPlaybackCommands();
    bindWebPanelCommands();
    // Both run from construction on; the others wait for their handlers.
    TimerFirstRun->start();
    TimerRunAVERT->start();
    qApp->installEventFilter(this);
}

TfrmVideoForm::~TfrmVideoForm()
{
    qApp->removeEventFilter(this);
    destroyWindows();
}

void TfrmVideoForm::bindAppCommands()
{
    connect(TimerFirstRun, &QTimer::timeout, this, &TfrmVideoForm::TimerFirstRunTimer);
    connect(BtnExit, &QAbstractButton::clicked, this, &TfrmVideoForm::BtnExitClick);
}

void TfrmVideoForm::FormCreate()
{
    // Qt paints every widget double-buffered already.
    try {
        LoadSettings();
        createSettingsWindow();
        if (frmVideoSet)
            frmVideoSet->setAttribute(Qt::WA_QuitOnClose, false);
        show();
        lblStatus->clear();
        placeWindow();
        WebBrowser1->move(WebBrowser1->x(), -2000);
        RefreshRecordingList();
        if (!TimerFirstRun->isActive())
            TimerFirstRun->start();
    } catch (const std::exception& e) {
        ReportError(ErrorReportText("TfrmVideoForm.FormCreate异常：", e.what()));
    } catch (...) {
        // A failure without a message goes to the application-wide handler, which ignores it.
    }
    // The window exists and is the main window whatever happened; make sure it is seen.
    if (!isVisible())
        QTimer::singleShot(0, this, [this] { show(); });
}

void TfrmVideoForm::placeWindow()
{
    move(kLeft, kTop);
    // The fixed size is the outer size; the frame a window manager adds comes off the inside.
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    resize(QSize(kWidth, kHeight) - frameExtra);
}

void TfrmVideoForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TfrmVideoForm::FormShow()
{
    try {
        if (LbVideoList->currentRow() < 0 && LbVideoList->count() > 0)
            LbVideoList->selectionModel()->setCurrentIndex(LbVideoList->model()->index(0, 0),
                                                           QItemSelectionModel::NoUpdate);
    } catch (...) {
    }
}

void TfrmVideoForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
    Q_EMIT terminateRequested();
}

void TfrmVideoForm::FormClose()
{
    // Executing a command is a direct call of its handler: QAction::trigger() would also
    // flip the checked mark, which the handlers own.
    try {
        A_StopExecute();
    } catch (...) {
    }
}

void TfrmVideoForm::BtnExitClick()
{
    try {
        if (MediaActive)
            A_StopExecute();
        Q_EMIT terminateRequested();
    } catch (...) {
    }
}

void TfrmVideoForm::TimerFirstRunTimer()
{
    try {
        TimerFirstRun->stop();
        btnPlay->click();
        NavigateFirstPage();
    } catch (...) {
    }
}

void TfrmVideoForm::destroyWindows()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    // The settings window goes first: it empties the graph; the settings are written last.
    frmVideoSet.reset();
    FormDestroy();
}

void TfrmVideoForm::FormDestroy()
{
    SaveSettings();
}

int TfrmVideoForm::autoSaveTag() const
{
    return BtnAutoSaveToPath->Tag;
}

void TfrmVideoForm::setAutoSaveTag(int tag)
{
    BtnAutoSaveToPath->Tag = tag;
}

void TfrmVideoForm::LoadSettings()
{
    try {
        const QString folder = m_deps.settingsFolder.isEmpty() ? m_deps.exeFolder
                                                               : m_deps.settingsFolder;
        const QString defaultRec = m_deps.defaultRecPath.isEmpty()
                                       ? m_deps.exeFolder + QStringLiteral("/REC")
                                       : m_deps.defaultRecPath;
        DefaultsIni = std::make_unique<IniFile>(folder + QStringLiteral("/defualt.ini"));
        const QString section = QString::fromLatin1(kSection);
        EdtRECPath->setText(
            DefaultsIni->readString(section, QStringLiteral("RECPath"), defaultRec));
        EdtREC->setText(
            DefaultsIni->readString(section, QStringLiteral("RECName"), QStringLiteral("REC")));
        RecPath = text::trimLow(EdtRECPath->text());
        OpenDialog1InitialDir = RecPath;
        const bool on =
            switchOnFromText(DefaultsIni->readString(section, QStringLiteral("autoSaveToPath"), {}));
        // The click flips the switch back into the stored state and lays out its panel
        // exactly as a user's click would.
        setAutoSaveTag(on ? 0 : 1);
        BtnAutoSaveToPathClick();
        UpdateAutoSaveGlyph();
    } catch (...) {
    }
}

void TfrmVideoForm::SaveSettings()
{
    try {
        if (!DefaultsIni)
            return;
        // An installed copy keeps its settings in a folder of the user's that may not exist yet.
        QDir().mkpath(QFileInfo(DefaultsIni->path()).absolutePath());
        const QString section = QString::fromLatin1(kSection);
        if (!DefaultsIni->writeString(section, QStringLiteral("RECPath"), EdtRECPath->text()))
            return;
        if (!DefaultsIni->writeString(section, QStringLiteral("RECName"), EdtREC->text()))
            return;
        DefaultsIni->writeString(section, QStringLiteral("autoSaveToPath"),
                                 autoSaveTag() == 1 ? QStringLiteral("1") : QStringLiteral("0"));
    } catch (...) {
    }
}

bool TfrmVideoForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w)
            break;
        // A key travels from the focused control up through its parents, passing this filter
        // at each step; the window sees it first, once, and leaves it to the control. A step
        // up the chain is the same event arriving at an ancestor of where it was seen.
        if (event == m_lastKeyEvent && m_lastKeyReceiver && m_lastKeyReceiver != w &&
            w->isAncestorOf(m_lastKeyReceiver))
            break;
        const bool mine = w->window() == this || w == VideoWindow1 || VideoWindow1->isAncestorOf(w);
        if (!mine)
            break;
        m_lastKeyEvent = event;
        m_lastKeyReceiver = w;
        const int key = static_cast<QKeyEvent*>(event)->key();
        FormKeyDown(key);
        if (watched == EdtRECPath)
            EdtRECPathKeyDown(key);
        else if (watched == LbVideoList || watched == LbVideoList->viewport())
            LbVideoListKeyDown(key);
        break;
    }
    case QEvent::FocusOut:
        if (watched == EdtRECPath) {
            // Only a move of the focus inside the window counts as leaving the box; a message
            // box or another window taking the focus does not.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                EdtRECPathExit();
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}
