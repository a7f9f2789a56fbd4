#pragma once

#include "core/platform/AppDeps.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QWidget;
class SkinButton;
class TFrmDirSelect;
class TFrmReName;

// The controls of the recording library, as the main window lays them out.
struct LibraryControls {
    // folder bar
    SkinButton* BtnSelectDir = nullptr;
    SkinButton* BtnOpenDir = nullptr;
    QLineEdit* EdtRECPath = nullptr;
    SkinButton* BtnAutoSaveToPath = nullptr; // Tag: 1 = auto-save on, 0 = off
    QWidget* PnlSavePath = nullptr;
    QLineEdit* EdtREC = nullptr;
    QLabel* LblHint = nullptr;
    // the list and its menu
    QListWidget* LbVideoList = nullptr;
    QMenu* PnRECList = nullptr;
    QAction* N1 = nullptr; // menu: play the recording
    QAction* N2 = nullptr; // menu: rename it
    QAction* N3 = nullptr; // menu: delete it
    QAction* N4 = nullptr; // menu: open it in the desktop's player
    // file commands of the command column
    SkinButton* BtnPlayREC = nullptr;
    SkinButton* BtnDefaultOpen = nullptr;
    SkinButton* BtnDeleteREC = nullptr;
    SkinButton* BtnAlterName = nullptr;
};

// The recording library: the recording folder and its box, the sorted list of recordings,
// the auto-save switch and the next automatic name, and the file actions (play, open,
// rename, delete) with their dialogs. What it asks of the media it asks by signal.
class LibraryController : public QObject, public LibraryControls
{
    Q_OBJECT

public:
    LibraryController(const LibraryControls& controls, const AppDeps& deps, QWidget* dialogParent);
    ~LibraryController() override;

    // ---- state ----
    QString RecPath;
    int savedListPosition = -1;
    TFrmDirSelect* FrmDirSelect = nullptr; // created on first use, kept
    TFrmReName* FrmReName = nullptr;       // created on first use, kept

    int autoSaveTag() const;
    void setAutoSaveTag(int tag);

    // ---- folder, list, switch, next name ----
    void EdtRECPathExit();
    void EdtRECPathKeyDown(int key);
    void BtnSelectDirClick();
    void BtnOpenDirClick();
    QString CheckedRecordingPath();
    void OpenInExplorer(const QString& folder);
    void RefreshRecordingList();
    void LbVideoListClick();
    void BtnAutoSaveToPathClick();
    void UpdateAutoSaveGlyph();
    QString NextRecordingFileName();
    // The recording folder vanished under a recording (removed, or its medium unmounted):
    // until it is there again or another one is chosen, the list is not to bring it back,
    // which would put the folder on whatever disk now lies under its path.
    void recordingFolderLost(const QString& folder);

    // ---- file actions ----
    void LbVideoListDblClick();
    void BtnDefaultOpenClick();
    void BtnAlterNameClick();
    void BtnDeleteRECClick();
    void DeleteSelectedRecordings();
    QStringList CollectSelectedRecordings() const;
    void LbVideoListKeyDown(int key);

Q_SIGNALS:
    // Play this recording (the media's stop step runs first).
    void playRequested(const QString& path);
    // End whatever the media runs, completing a recording, before the files change.
    void stopRequested();
    // The user chose a new recording folder, where the open dialog is to start from now on.
    void recordingFolderChosen(const QString& folder);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showMessage(const QString& text) const;
    QString currentRecordingPath();

    AppDeps m_deps;
    QWidget* m_dialogParent;
    QString m_lostFolder;
};
