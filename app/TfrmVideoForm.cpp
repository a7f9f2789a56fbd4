// Start-up, shutdown, settings and the key/focus routing of the main window.
#include "app/TfrmVideoForm.h"

#include "app/Skin.h"
#include "media/SampleGrabber.h"
#include "media/TfrmVideoSet.h"
#include "media/VideoWindow.h"
#include "platform/IniFile.h"
#include "platform/ReportError.h"
#include "platform/Text.h"
#include "widgets/KeyPreview.h"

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

namespace
{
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
    // The window sees each key before the control, once.
    keypreview::install(
        this, [this](QWidget* receiver, QKeyEvent* event) { previewKey(receiver, event->key()); });
    EdtRECPath->installEventFilter(this);
}

TfrmVideoForm::~TfrmVideoForm()
{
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
        const QString folder =
            m_deps.settingsFolder.isEmpty() ? m_deps.exeFolder : m_deps.settingsFolder;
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
        const bool on = switchOnFromText(
            DefaultsIni->readString(section, QStringLiteral("autoSaveToPath"), {}));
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

void TfrmVideoForm::previewKey(QWidget* receiver, int key)
{
    // Keys of this window and of the picture alone on the screen; other windows (dialogs,
    // the settings window) keep theirs.
    const bool mine = receiver->window() == this || receiver == VideoWindow1 ||
                      VideoWindow1->isAncestorOf(receiver);
    if (!mine)
        return;
    FormKeyDown(key);
    if (receiver == EdtRECPath)
        EdtRECPathKeyDown(key);
    else if (receiver == LbVideoList || receiver == LbVideoList->viewport())
        LbVideoListKeyDown(key);
}

bool TfrmVideoForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched == EdtRECPath) {
        // Only a move of the focus inside the window counts as leaving the box; a message
        // box or another window taking the focus does not.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            EdtRECPathExit();
    }
    return QMainWindow::eventFilter(watched, event);
}
