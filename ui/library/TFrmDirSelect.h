#pragma once

#include <QDialog>
#include <QDir>
#include <QString>

class QFileSystemModel;
class QTreeView;
class SkinButton;

// The folder dialog of the recording folder. The main window creates it on first use and
// keeps it, so the tree keeps its expanded nodes and selection between showings and
// SelectedDir keeps the folder of the last confirmation.
class TFrmDirSelect : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmDirSelect(QWidget* owner);

    // The folder of the last confirmation; emptied by Cancel, untouched by the frame's
    // close box.
    QString SelectedDir;

    QFileSystemModel* FolderModel = nullptr;
    QTreeView* ShellTreeView1 = nullptr;
    SkinButton* BtnConfirm = nullptr;
    SkinButton* BtnCancel = nullptr;

    // Expands the tree to an existing folder and selects it; false when the folder is not
    // in the tree (then the tree stays as it was). The tree shows hidden folders only while
    // the folder lies in one.
    bool SetCurrentFolder(const QString& folder);
    // The file-system path of the selected node; empty when none is selected.
    QString SelectedFolder() const;

    void BtnConfirmClick();
    void BtnCancelClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void useFolders(QDir::Filters filter);
};
