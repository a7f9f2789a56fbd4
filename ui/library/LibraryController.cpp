/*
 * Drives the recording library panel by wiring its buttons, menu actions, list and folder box to
 * handlers that share RecPath, the folder whose recordings the list shows. RecPath is set from the
 * folder box (on leaving it, on Enter, or through CheckedRecordingPath) or from the folder dialog.
 * Each change ends in RefreshRecordingList, which rescans the folder and keeps the current row by
 * position. Actions on a recording build RecPath plus the item's text; playing emits
 * playRequested, while rename and delete first emit stopRequested and then rescan.
 */
#include "ui/library/LibraryController.h"

#include "core/library/RecordingFolder.h"
#include "core/library/RecordingList.h"
#include "core/library/RecordingNames.h"
#include "ui/library/TFrmDirSelect.h"
#include "ui/library/TFrmReName.h"
#include "core/platform/Logging.h"
#include "core/platform/Messages.h"
#include "core/platform/Shell.h"
#include "core/platform/Text.h"
#include "ui/widgets/ResourceBitmap.h"
#include "ui/widgets/Skin.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>

#include <exception>

namespace
{
// The right button opens the list's menu only: it must not move the current item or the
// selection, since the menu's commands act on them as they were. A double click of the left
// button anywhere in the list plays, as the list's own double click does.
class ListMouseFilter final : public QObject
{
public:
    ListMouseFilter(LibraryController* library, QObject* parent)
        : QObject(parent), m_library(library)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Right-button presses, releases and double clicks are swallowed so the list never
            // moves its current item; the menu itself opens through the context-menu request.
            if (mouse->button() == Qt::RightButton)
                return true;
            // A left double click plays even over empty space below the items; with no current
            // item, currentRecordingPath shows its message instead.
            if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
                m_library->LbVideoListDblClick();
                return true;
            }
            // Left presses and releases pass on, so clicking still selects.
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    LibraryController* m_library;
};

} // namespace

LibraryController::LibraryController(const LibraryControls& controls, const AppDeps& deps,
                                     QWidget* dialogParent)
    : QObject(dialogParent), LibraryControls(controls), m_deps(deps), m_dialogParent(dialogParent)
{
    connect(BtnSelectDir, &QAbstractButton::clicked, this, &LibraryController::BtnSelectDirClick);
    connect(BtnOpenDir, &QAbstractButton::clicked, this, &LibraryController::BtnOpenDirClick);
    connect(BtnAutoSaveToPath, &QAbstractButton::clicked, this,
            &LibraryController::BtnAutoSaveToPathClick);
    connect(LbVideoList, &QAbstractItemView::clicked, this, &LibraryController::LbVideoListClick);
    connect(BtnPlayREC, &QAbstractButton::clicked, this, &LibraryController::LbVideoListDblClick);
    connect(BtnDefaultOpen, &QAbstractButton::clicked, this,
            &LibraryController::BtnDefaultOpenClick);
    connect(BtnAlterName, &QAbstractButton::clicked, this, &LibraryController::BtnAlterNameClick);
    connect(BtnDeleteREC, &QAbstractButton::clicked, this, &LibraryController::BtnDeleteRECClick);
    // The menu's actions reuse the button handlers for play, rename, delete and opening with the
    // default program.
    connect(N1, &QAction::triggered, this, &LibraryController::LbVideoListDblClick);
    connect(N2, &QAction::triggered, this, &LibraryController::BtnAlterNameClick);
    connect(N3, &QAction::triggered, this, &LibraryController::BtnDeleteRECClick);
    connect(N4, &QAction::triggered, this, &LibraryController::BtnDefaultOpenClick);

    // The filter sits on the viewport, where the list's mouse events arrive, and is parented to
    // the list so it is deleted with it.
    LbVideoList->viewport()->installEventFilter(new ListMouseFilter(this, LbVideoList));
    LbVideoList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LbVideoList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // For a scroll area the request's position is in viewport coordinates, hence the
        // viewport's mapping to the screen.
        PnRECList->popup(LbVideoList->viewport()->mapToGlobal(pos));
    });
    // Leaving the folder box counts through its focus events (keys come by key preview).
    EdtRECPath->installEventFilter(this);
}

LibraryController::~LibraryController() = default;

bool LibraryController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched == EdtRECPath) {
        // Only a move of the focus inside the window counts as leaving the box; a message
        // box or another window taking the focus does not.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            EdtRECPathExit();
    }
    return QObject::eventFilter(watched, event);
}

void LibraryController::showMessage(const QString& text) const
{
    // Without a message service the text is dropped.
    if (m_deps.messages)
        m_deps.messages->show(text);
}

int LibraryController::autoSaveTag() const
{
    // Tag is the toggle's state: non-zero while the save-path panel is shown.
    return BtnAutoSaveToPath->Tag;
}

void LibraryController::setAutoSaveTag(int tag)
{
    BtnAutoSaveToPath->Tag = tag;
}

// The checks that play and open share. Gives the current recording's path, or empty when
// there is nothing to act on.
QString LibraryController::currentRecordingPath()
{
    QListWidget* list = LbVideoList;
    if (list->count() == 0) {
        showMessage(QStringLiteral("录像列表中没有任何录像。"));
        return QString();
    }
    const QListWidgetItem* item = list->currentItem();
    if (list->currentRow() < 0 || !item) {
        showMessage(QStringLiteral("请在录像列表中选择一个录像。"));
        // Makes row 0 current without selecting it and focuses the list, so a following Enter acts
        // on the first recording.
        list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                                QItemSelectionModel::NoUpdate);
        list->setFocus();
        return QString();
    }
    const QString path = RecPath + QLatin1Char('/') + item->text();
    // A name whose file is gone, or is a folder, gives an empty result with no message.
    return QFileInfo(path).isFile() ? path : QString();
}

void LibraryController::EdtRECPathExit()
{
    try {
        const QString trimmed = text::trimLow(EdtRECPath->text());
        // The text is written back only when trimming changed it, so an unchanged box is left as
        // it is.
        if (trimmed != EdtRECPath->text())
            EdtRECPath->setText(trimmed);
        if (trimmed.isEmpty()) {
            showMessage(QStringLiteral("请输入一个路径"));
            // Focus returns to the box and RecPath keeps its old folder.
            EdtRECPath->setFocus();
            return;
        }
        RecPath = trimmed;
        RefreshRecordingList();
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

void LibraryController::EdtRECPathKeyDown(int key)
{
    try {
        // Unlike leaving the box, Enter on an empty box does nothing, shows no message and does
        // not rewrite the box text.
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return;
        const QString trimmed = text::trimLow(EdtRECPath->text());
        if (trimmed.isEmpty())
            return;
        RecPath = trimmed;
        RefreshRecordingList();
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

void LibraryController::BtnSelectDirClick()
{
    try {
        // The dialog is created once on first use and then reused, so the tree keeps its state
        // between openings.
        if (!FrmDirSelect)
            FrmDirSelect = new TFrmDirSelect(m_dialogParent);
        try {
            const QFileInfo typed(EdtRECPath->text());
            // The tree moves only to a typed folder that exists; otherwise it shows what it showed
            // before.
            if (!EdtRECPath->text().isEmpty() && typed.isDir())
                FrmDirSelect->SetCurrentFolder(typed.absoluteFilePath());
        } catch (const std::exception& e) {
            // The tree keeps what it showed last time.
            qCDebug(lcLibrary) << "the folder tree cannot show" << EdtRECPath->text() << e.what();
        }
        FrmDirSelect->exec();
        // An empty SelectedDir means nothing was picked, so RecPath and the box stay as they were.
        if (FrmDirSelect->SelectedDir.isEmpty())
            return;
        // Taken as chosen: no drive test and no creation here; the rescan creates it.
        RecPath = FrmDirSelect->SelectedDir;
        EdtRECPath->setText(RecPath);
        // Listeners hear of the new folder before the list is rescanned.
        Q_EMIT recordingFolderChosen(RecPath);
        RefreshRecordingList();
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

void LibraryController::BtnOpenDirClick()
{
    try {
        const QString before = RecPath;
        // CheckedRecordingPath copies the box into RecPath even when its check fails, so comparing
        // with before tells whether the folder changed.
        const QString folder = CheckedRecordingPath();
        if (RecPath != before) {
            // The list must show the files of RecPath, or a file action would act on a
            // file of the same name in the new folder. A folder that failed the check has
            // no files to show.
            if (folder.isEmpty())
                LbVideoList->clear();
            else
                RefreshRecordingList();
        }
        if (!folder.isEmpty())
            OpenInExplorer(folder);
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

QString LibraryController::CheckedRecordingPath()
{
    try {
        // RecPath takes the box text first, and every return leaves it set to that text.
        RecPath = EdtRECPath->text();
        const QString drive = recfolder::DrivePart(RecPath);
        if (!recfolder::DriveExists(drive)) {
            showMessage(QStringLiteral("磁盘%1不存在，请重选择一个路径。").arg(drive));
            EdtRECPath->setFocus();
            return QString();
        }
        recfolder::ForceFolder(RecPath);
        return RecPath;
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << "the recording folder cannot be made:" << RecPath << e.what();
        // Any exception from the drive test or ForceFolder is read as a bad folder name.
        showMessage(QStringLiteral("请选择一个合法的文件夹名称"));
        EdtRECPath->setFocus();
        return QString();
    }
}

void LibraryController::OpenInExplorer(const QString& folder)
{
    try {
        // Without a shell service nothing opens.
        if (m_deps.shell)
            m_deps.shell->open(folder);
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

void LibraryController::recordingFolderLost(const QString& folder)
{
    // The folder is only remembered here; RefreshRecordingList reads it on its next run.
    m_lostFolder = folder;
}

void LibraryController::RefreshRecordingList()
{
    try {
        // While the remembered folder is still missing and RecPath names the same absolute path,
        // the list is emptied and ForceFolder is not called.
        if (!m_lostFolder.isEmpty() && !QFileInfo(m_lostFolder).isDir() &&
            QFileInfo(RecPath).absoluteFilePath() == QFileInfo(m_lostFolder).absoluteFilePath()) {
            qCDebug(lcLibrary) << "the recording folder is gone; it is not made again:" << RecPath;
            LbVideoList->clear();
            return;
        }
        // Once the folder exists again, or RecPath points elsewhere, the memory is dropped and the
        // folder may be made again.
        m_lostFolder.clear();
        // When ForceFolder reports failure, the list keeps its old items.
        if (!recfolder::ForceFolder(RecPath))
            return;
        savedListPosition = LbVideoList->currentRow();
        QStringList names = reclist::RecordingNamesIn(RecPath);
        reclist::SortRecordingNames(names);

        LbVideoList->clear();
        LbVideoList->addItems(names);
        const int count = LbVideoList->count();
        int row = savedListPosition;
        // If row 4 of 5 was current and the rescan finds 3 names, row 4 is out of range and row 0
        // becomes current; an empty folder leaves no current row.
        if (row < 0 || row >= count)
            row = count > 0 ? 0 : -1;
        // The current item comes back by position, but nothing is highlighted.
        if (row >= 0)
            LbVideoList->selectionModel()->setCurrentIndex(LbVideoList->model()->index(row, 0),
                                                           QItemSelectionModel::NoUpdate);
        LbVideoList->clearSelection();
        savedListPosition = -1;
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

void LibraryController::LbVideoListClick()
{
    try {
        const QListWidgetItem* item = LbVideoList->currentItem();
        if (LbVideoList->currentRow() < 0 || !item)
            return;
        // The hint shows the full path of the clicked recording.
        LblHint->setText(
            QStringLiteral("当前文件：%1").arg(RecPath + QLatin1Char('/') + item->text()));
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

void LibraryController::BtnAutoSaveToPathClick()
{
    try {
        // Tag toggles between 0 and 1, and each time the panel opens it is placed 2 pixels right
        // of the button with the top edges aligned.
        if (BtnAutoSaveToPath->Tag != 0) {
            BtnAutoSaveToPath->Tag = 0;
            PnlSavePath->hide();
        } else {
            PnlSavePath->move(BtnAutoSaveToPath->x() + BtnAutoSaveToPath->width() + 2,
                              BtnAutoSaveToPath->y());
            PnlSavePath->show();
            BtnAutoSaveToPath->Tag = 1;
        }
        UpdateAutoSaveGlyph();
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

void LibraryController::UpdateAutoSaveGlyph()
{
    try {
        // The tick a screen reader reports is the one the face shows.
        BtnAutoSaveToPath->setChecked(BtnAutoSaveToPath->Tag != 0);
        // Starts from the current face, so a bitmap that fails to load leaves the old picture
        // while the checked state has already changed.
        QImage face = BtnAutoSaveToPath->glyph();
        const QString name = BtnAutoSaveToPath->Tag != 0 ? QStringLiteral("cSaveToPath")
                                                         : QStringLiteral("ncSaveToPath");
        if (LoadResourceBitmap(face, name, QStringLiteral("bmp")))
            BtnAutoSaveToPath->setGlyph(face);
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

QString LibraryController::NextRecordingFileName()
{
    try {
        // Automatic names are built from the folder box as typed, not from RecPath.
        const QString folderText = EdtRECPath->text();
        if (folderText.isEmpty()) {
            showMessage(QStringLiteral("请输入一个合法路径名"));
            EdtRECPath->setFocus();
            return QString();
        }
        // An exception from building the name gives an empty result, as an empty box does.
        return recnames::NextRecordingPathIn(folderText);
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << "no name for the next recording:" << e.what();
        return QString();
    }
}

void LibraryController::LbVideoListDblClick()
{
    try {
        const QString path = currentRecordingPath();
        if (path.isEmpty())
            return;
        // This is the one play path for the play button, its menu action, a left double click and
        // Enter.
        Q_EMIT playRequested(path);
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

void LibraryController::BtnDefaultOpenClick()
{
    try {
        const QString path = currentRecordingPath();
        if (path.isEmpty() || !m_deps.shell)
            return;
        // Opens the recording through the shell service, after the same checks as playing.
        m_deps.shell->open(path);
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

void LibraryController::BtnAlterNameClick()
{
    try {
        // The rename dialog is made once and reused, even when no item is current and nothing gets
        // renamed.
        if (!FrmReName)
            FrmReName = new TFrmReName(m_dialogParent);
        const QListWidgetItem* item = LbVideoList->currentItem();
        if (LbVideoList->currentRow() < 0 || !item)
            return;
        const QString name = item->text();
        FrmReName->InitName(name);
        FrmReName->exec();
        // However the dialog closed: unconfirmed, NewName is still the old name and the
        // move below changes nothing, but whatever ran is stopped and the list rescanned.
        if (RecPath.isEmpty())
            return;
        const QString oldPath = RecPath + QLatin1Char('/') + name;
        const QString newPath = RecPath + QLatin1Char('/') + FrmReName->NewName;
        // As in deleting, stopRequested goes out before the file is touched.
        Q_EMIT stopRequested();
        recfolder::RenameNoReplace(oldPath, newPath);
        RefreshRecordingList();
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

void LibraryController::BtnDeleteRECClick()
{
    DeleteSelectedRecordings();
}

void LibraryController::DeleteSelectedRecordings()
{
    try {
        // Collected first: the stop step rescans the list, which empties the selection.
        const QStringList names = CollectSelectedRecordings();
        Q_EMIT stopRequested();
        // Every selected recording is removed, not only the current one; with none selected, the
        // stop and the rescan still run.
        for (const QString& name : names)
            QFile::remove(RecPath + QLatin1Char('/') + name);
        RefreshRecordingList();
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}

QStringList LibraryController::CollectSelectedRecordings() const
{
    QStringList names;
    // Walks the rows in order, so the names come back in list order.
    for (int row = 0; row < LbVideoList->count(); ++row) {
        const QListWidgetItem* item = LbVideoList->item(row);
        if (item->isSelected())
            names.append(item->text());
    }
    return names;
}

void LibraryController::LbVideoListKeyDown(int key)
{
    try {
        // Enter plays the current recording, and Delete removes the selected ones.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            LbVideoListDblClick();
        else if (key == Qt::Key_Delete)
            DeleteSelectedRecordings();
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << Q_FUNC_INFO << e.what();
    }
}
