// The recording folder, the recording list, the auto-save switch and the next automatic
// name: the main window's handlers of the recording library.
#include "app/Skin.h"
#include "app/TfrmVideoForm.h"
#include "library/RecordingFolder.h"
#include "library/RecordingList.h"
#include "library/RecordingNames.h"
#include "library/ResourceBitmap.h"
#include "library/TFrmDirSelect.h"
#include "platform/Messages.h"
#include "platform/Shell.h"
#include "platform/Text.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace
{
// Without a messages service the text is dropped silently, so every caller below still does its
// own follow-up, such as moving focus.
void showMessage(const TfrmVideoForm& w, const QString& text)
{
    if (w.deps().messages)
        w.deps().messages->show(text);
}
} // namespace

void TfrmVideoForm::bindLibraryCommands()
{
    // Focus leaving EdtRECPath and keys in it reach EdtRECPathExit / EdtRECPathKeyDown
    // through the window's own event filter.
    connect(BtnSelectDir, &QAbstractButton::clicked, this, &TfrmVideoForm::BtnSelectDirClick);
    connect(BtnOpenDir, &QAbstractButton::clicked, this, &TfrmVideoForm::BtnOpenDirClick);
    connect(BtnAutoSaveToPath, &QAbstractButton::clicked, this,
            &TfrmVideoForm::BtnAutoSaveToPathClick);
    connect(LbVideoList, &QAbstractItemView::clicked, this, &TfrmVideoForm::LbVideoListClick);
}

// Text typed in the folder box becomes RecPath only here, on Return or Enter, in
// CheckedRecordingPath or through the folder dialog; until then RecPath keeps the folder the list
// was built from.
void TfrmVideoForm::EdtRECPathExit()
{
    try {
        const QString trimmed = text::trimLow(EdtRECPath->text());
        // Writing the box only when the cleaned text differs keeps its cursor and undo history
        // untouched in the common case.
        if (trimmed != EdtRECPath->text())
            EdtRECPath->setText(trimmed);
        // An empty box leaves RecPath and the list unchanged and pulls focus back, so the user
        // cannot leave the box empty without a prompt.
        if (trimmed.isEmpty()) {
            showMessage(*this, QStringLiteral("请输入一个路径"));
            EdtRECPath->setFocus();
            return;
        }
        RecPath = trimmed;
        RefreshRecordingList();
    } catch (...) {
    }
}

void TfrmVideoForm::EdtRECPathKeyDown(int key)
{
    try {
        // Unlike EdtRECPathExit, an empty box is ignored here without a message, and the cleaned
        // text is not written back into the box.
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return;
        const QString trimmed = text::trimLow(EdtRECPath->text());
        if (trimmed.isEmpty())
            return;
        RecPath = trimmed;
        RefreshRecordingList();
    } catch (...) {
    }
}

void TfrmVideoForm::BtnSelectDirClick()
{
    try {
        if (!FrmDirSelect)
            FrmDirSelect = new TFrmDirSelect(this);
        // A failure while preselecting the typed folder must not stop the dialog from opening, so
        // it is caught on its own.
        try {
            const QFileInfo typed(EdtRECPath->text());
            if (!EdtRECPath->text().isEmpty() && typed.isDir())
                FrmDirSelect->SetCurrentFolder(typed.absoluteFilePath());
        } catch (...) {
            // The tree keeps what it showed last time.
        }
        FrmDirSelect->exec();
        // An empty choice keeps RecPath, the box and the list as they were.
        if (FrmDirSelect->SelectedDir.isEmpty())
            return;
        // Taken as chosen: no drive test and no creation here; the rescan creates it.
        RecPath = FrmDirSelect->SelectedDir;
        EdtRECPath->setText(RecPath);
        OpenDialog1InitialDir = RecPath;
        RefreshRecordingList();
    } catch (...) {
    }
}

void TfrmVideoForm::BtnOpenDirClick()
{
    try {
        const QString before = RecPath;
        // CheckedRecordingPath overwrites RecPath with the box text even when the check fails, so
        // a change is detected by comparing with the earlier value.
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
    } catch (...) {
    }
}

// Returns the folder, now RecPath, when its drive exists; otherwise it returns empty after telling
// the user, and on any exception it shows the generic invalid-name message instead.
QString TfrmVideoForm::CheckedRecordingPath()
{
    try {
        RecPath = EdtRECPath->text();
        const QString drive = recfolder::DrivePart(RecPath);
        if (!recfolder::DriveExists(drive)) {
            showMessage(*this, QStringLiteral("磁盘%1不存在，请重选择一个路径。").arg(drive));
            EdtRECPath->setFocus();
            return QString();
        }
        recfolder::ForceFolder(RecPath);
        return RecPath;
    } catch (...) {
        showMessage(*this, QStringLiteral("请选择一个合法的文件夹名称"));
        EdtRECPath->setFocus();
        return QString();
    }
}

void TfrmVideoForm::OpenInExplorer(const QString& folder)
{
    try {
        if (deps().shell)
            deps().shell->open(folder);
    } catch (...) {
    }
}

void TfrmVideoForm::RefreshRecordingList()
{
    try {
        // When the folder cannot be made, the list keeps the names it had.
        if (!recfolder::ForceFolder(RecPath))
            return;
        // The current row is remembered by position, not by name, so after a rename or delete the
        // same row number is restored.
        savedListPosition = LbVideoList->currentRow();
        QStringList found;
        // Only file names are listed, without folder, sorted by SortRecordingNames; file actions
        // rebuild full paths from RecPath.
        reclist::FindFilesContaining(RecPath + QLatin1Char('/'), QStringLiteral("avi"), found);
        QStringList names;
        names.reserve(found.size());
        for (const QString& path : found)
            names.append(reclist::FileNamePart(path));
        reclist::SortRecordingNames(names);

        LbVideoList->clear();
        LbVideoList->addItems(names);
        const int count = LbVideoList->count();
        int row = savedListPosition;
        // Example: the saved row was 5 and the rescan finds 3 files, so row 0 becomes current;
        // with no files, row is -1 and nothing is current.
        if (row < 0 || row >= count)
            row = count > 0 ? 0 : -1;
        // The current item comes back by position, but nothing is highlighted.
        if (row >= 0)
            LbVideoList->selectionModel()->setCurrentIndex(LbVideoList->model()->index(row, 0),
                                                           QItemSelectionModel::NoUpdate);
        LbVideoList->clearSelection();
        // Reset so a later refresh never reuses a stale position.
        savedListPosition = -1;
    } catch (...) {
    }
}

void TfrmVideoForm::LbVideoListClick()
{
    try {
        const QListWidgetItem* item = LbVideoList->currentItem();
        if (LbVideoList->currentRow() < 0 || !item)
            return;
        // The hint shows the full path that play, open and rename will act on.
        LblHint->setText(
            QStringLiteral("当前文件：%1").arg(RecPath + QLatin1Char('/') + item->text()));
    } catch (...) {
    }
}

void TfrmVideoForm::BtnAutoSaveToPathClick()
{
    try {
        // Tag serves as the toggle: nonzero means the save-path panel is shown.
        if (BtnAutoSaveToPath->Tag != 0) {
            BtnAutoSaveToPath->Tag = 0;
            PnlSavePath->hide();
        } else {
            // The panel opens 2 pixels right of the button, level with its top.
            PnlSavePath->move(BtnAutoSaveToPath->x() + BtnAutoSaveToPath->width() + 2,
                              BtnAutoSaveToPath->y());
            PnlSavePath->show();
            BtnAutoSaveToPath->Tag = 1;
        }
        UpdateAutoSaveGlyph();
    } catch (...) {
    }
}

void TfrmVideoForm::UpdateAutoSaveGlyph()
{
    try {
        QImage face = BtnAutoSaveToPath->glyph();
        const QString name = BtnAutoSaveToPath->Tag != 0 ? QStringLiteral("cSaveToPath")
                                                         : QStringLiteral("ncSaveToPath");
        // When the bitmap cannot be loaded, the button keeps its previous face.
        if (LoadResourceBitmap(face, name, QStringLiteral("bmp")))
            BtnAutoSaveToPath->setGlyph(face);
    } catch (...) {
    }
}

QString TfrmVideoForm::NextRecordingFileName()
{
    try {
        // Automatic names are built from the folder box as typed, not from RecPath.
        const QString folderText = EdtRECPath->text();
        if (folderText.isEmpty()) {
            showMessage(*this, QStringLiteral("请输入一个合法路径名"));
            EdtRECPath->setFocus();
            return QString();
        }
        // Any exception here gives an empty name, the same result as an empty folder box but
        // without a message.
        return recnames::NextRecordingPathIn(folderText);
    } catch (...) {
        return QString();
    }
}
