// The recording library as the main window uses it: folder box, folder dialog, list,
// auto-save switch, next name and the file actions, on real folders and real widgets.
#include <QTimer>

#include "tests/support/AppFixture.h"
#include "tests/support/TestMain.h"

#include "ui/library/TFrmDirSelect.h"
#include "ui/library/TFrmReName.h"
#include "ui/widgets/Skin.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimer>

namespace
{
// Files get content so they are not empty. The rename test writes "one" to check that a moved file
// kept its bytes.
void touch(const QString& path, const QByteArray& content = "x")
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
}

// The list's texts, in the order it displays them.
QStringList listed(const TfrmVideoForm& w)
{
    QStringList out;
    for (int i = 0; i < w.library().LbVideoList->count(); ++i)
        out.append(w.library().LbVideoList->item(i)->text());
    return out;
}

// Only files, sorted by name, so sub-folders such as "keep" and the list's own order do not enter
// the comparison.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Row centres are in viewport coordinates, where the list's mouse events go.
QPoint rowCentre(const TfrmVideoForm& w, int row)
{
    return w.library().LbVideoList->visualItemRect(w.library().LbVideoList->item(row)).center();
}

// Runs the action once the dialog's modal loop has started (the dialog is created first
// by the handler, so it is looked up when the timer fires). A late fallback rejects a
// dialog the action failed to close, so a broken test fails instead of hanging.
void whenModal(std::function<void()> action)
{
    // The timer has no context object. It runs inside the modal loop the handler starts, and finds
    // the dialog through activeModalWidget.
    QTimer::singleShot(0, [action] {
        QVERIFY(QApplication::activeModalWidget());
        action();
    });
    // qobject_cast gives null when no modal widget is left or it is not a QDialog. A dialog the
    // action already closed is left alone.
    QTimer::singleShot(20000, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
}

// A main window whose recording folder holds the given files.
struct LibraryFixture : AppFixture {
    QString rec;
    TfrmVideoForm* w = nullptr;

    explicit LibraryFixture(const QStringList& files)
    {
        // The recording folder is made under the fixture's own folder, before the window is
        // created.
        rec = path(QStringLiteral("REC"));
        QDir().mkpath(rec);
        for (const QString& f : files)
            touch(rec + QLatin1Char('/') + f);
        w = &create();
        // The box, RecPath and the list are set in that order, so the window shows this folder
        // whatever it chose at start.
        w->library().EdtRECPath->setText(rec);
        w->library().RecPath = rec;
        w->library().RefreshRecordingList();
    }
    void setCurrent(int row)
    {
        // NoUpdate moves the current index without selecting it. Tests can then keep apart the
        // current item (rename, play, open) and the selection (delete).
        w->library().LbVideoList->selectionModel()->setCurrentIndex(
            w->library().LbVideoList->model()->index(row, 0), QItemSelectionModel::NoUpdate);
    }
};
} // namespace

class TestLibraryWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listIsSortedAndClickShowsPath();
    void rescanKeepsCurrentByPosition();
    void emptyRecPathLeavesList();
    void leavingEmptyFolderBoxAsksForPath();
    void enterOnEmptyFolderBoxDoesNothing();
    void blanksAroundFolder();
    void newNestedFolderConfirmedWithEnter();
    void openFolderRelativePathRefused();
    void openFolderAbsoluteOpensAndRescans();
    void folderDialogAdoptsCancelsAndReadopts();
    void autoSaveSwitchTogglesPanelAndFace();
    void nextNameFromFolderBox();
    void deleteRemovesExactlyTheSelected();
    void deleteAfterRescanDeletesNothing();
    void deleteKeyInList();
    void rename_data();
    void rename();
    void renameClosedWithoutConfirmChangesNothing();
    void playAndOpenChecks();
    void playAndOpenTheCurrentFile();
    void rightClickKeepsCurrentAndSelection();
};

void TestLibraryWindow::listIsSortedAndClickShowsPath()
{
    // There are nine files, and eight are listed. The numbered names sort by value (1, 2, 10, 11,
    // 100) after three others, of which "-3.avi" comes first.
    LibraryFixture f({"100.avi", "11.avi", "2.avi", "10.avi", "1.avi", "clip.avi", "-3.avi",
                      "notes.txt", ".hidden.avi"});
    QCOMPARE(listed(*f.w).mid(0, 3).contains("-3.avi"), true);
    QCOMPARE(listed(*f.w).first(), QString("-3.avi"));
    QCOMPARE(listed(*f.w).mid(3), (QStringList{"1.avi", "2.avi", "10.avi", "11.avi", "100.avi"}));
    QCOMPARE(f.w->library().LbVideoList->count(), 8);

    // Row 4 holds "2.avi", because rows 3 to 7 are the five numbered names.
    QTest::mouseClick(f.w->library().LbVideoList->viewport(), Qt::LeftButton, {},
                      rowCentre(*f.w, 4));
    QCOMPARE(f.w->library().LblHint->text(), "当前文件：" + f.rec + "/2.avi");
    // The hint line keeps the last clicked path across rescans.
    f.w->library().RefreshRecordingList();
    QCOMPARE(f.w->library().LblHint->text(), "当前文件：" + f.rec + "/2.avi");
}

void TestLibraryWindow::rescanKeepsCurrentByPosition()
{
    LibraryFixture f({"1.avi", "2.avi", "3.avi", "4.avi", "5.avi"});
    // The current row is row 1 ("2.avi") and row 3 is selected. After "2.avi" becomes "7.avi", the
    // list reads 1, 3, 4, 5, 7; the current row stays at position 1, now "3.avi", and the
    // selection is cleared.
    f.setCurrent(1);
    f.w->library().LbVideoList->item(3)->setSelected(true);
    QFile::rename(f.rec + "/2.avi", f.rec + "/7.avi");
    f.w->library().RefreshRecordingList();
    QCOMPARE(f.w->library().LbVideoList->currentRow(), 1);
    QCOMPARE(f.w->library().LbVideoList->currentItem()->text(), QString("3.avi"));
    QVERIFY(f.w->library().LbVideoList->selectedItems().isEmpty());

    // Row 4 is now "7.avi". Removing two files leaves three rows, so the current row falls back to
    // 0, not to the last row.
    f.setCurrent(4);
    QFile::remove(f.rec + "/4.avi");
    QFile::remove(f.rec + "/5.avi");
    f.w->library().RefreshRecordingList();
    QCOMPARE(f.w->library().LbVideoList->count(), 3);
    QCOMPARE(f.w->library().LbVideoList->currentRow(), 0);
    QVERIFY(f.w->library().LbVideoList->selectedItems().isEmpty());

    for (const QString& name : filesIn(f.rec))
        QFile::remove(f.rec + "/" + name);
    // An empty folder leaves no current row.
    f.w->library().RefreshRecordingList();
    QCOMPARE(f.w->library().LbVideoList->count(), 0);
    QCOMPARE(f.w->library().LbVideoList->currentRow(), -1);
}

void TestLibraryWindow::emptyRecPathLeavesList()
{
    LibraryFixture f({"1.avi", "2.avi"});
    // With RecPath empty, the rescan keeps the old list instead of clearing it.
    f.w->library().RecPath.clear();
    f.w->library().RefreshRecordingList();
    QCOMPARE(listed(*f.w), (QStringList{"1.avi", "2.avi"}));
}

void TestLibraryWindow::leavingEmptyFolderBoxAsksForPath()
{
    LibraryFixture f({"1.avi"});
    f.w->library().EdtRECPath->setText(" \t ");
    // The leave handler is called directly. Blank text shows one message, empties the box, keeps
    // RecPath and puts the focus back in the box.
    f.w->library().EdtRECPathExit();
    QCOMPARE(f.messages.texts, QStringList{"请输入一个路径"});
    QCOMPARE(f.w->library().EdtRECPath->text(), QString());
    QCOMPARE(f.w->library().RecPath, f.rec);
    QCOMPARE(listed(*f.w), QStringList{"1.avi"});
    QCOMPARE(f.w->focusWidget(), f.w->library().EdtRECPath);
}

void TestLibraryWindow::enterOnEmptyFolderBoxDoesNothing()
{
    LibraryFixture f({"1.avi"});
    f.w->library().EdtRECPath->setText("  ");
    // Return on blank text does nothing, unlike leaving the box.
    QTest::keyClick(f.w->library().EdtRECPath, Qt::Key_Return);
    QVERIFY(f.messages.texts.isEmpty());
    QCOMPARE(f.w->library().RecPath, f.rec);
    QCOMPARE(listed(*f.w), QStringList{"1.avi"});
}

void TestLibraryWindow::blanksAroundFolder()
{
    LibraryFixture f({});
    const QString other = f.path("other");
    QDir().mkpath(other);
    touch(other + "/9.avi");

    // Enter trims RecPath only; the box keeps what was typed.
    f.w->library().EdtRECPath->setText("  " + other + " ");
    // Enter adopts the trimmed text and rescans, so "9.avi" from the other folder is listed.
    QTest::keyClick(f.w->library().EdtRECPath, Qt::Key_Enter);
    QCOMPARE(f.w->library().RecPath, other);
    QCOMPARE(f.w->library().EdtRECPath->text(), "  " + other + " ");
    QCOMPARE(listed(*f.w), QStringList{"9.avi"});

    // Leaving the box trims both.
    f.w->library().EdtRECPathExit();
    // Leaving the box also writes the trimmed text back into it.
    QCOMPARE(f.w->library().EdtRECPath->text(), other);
    QCOMPARE(f.w->library().RecPath, other);

    // The open-folder button adopts the text untrimmed; a leading blank leaves no drive.
    f.w->library().EdtRECPath->setText(" " + other);
    // Only the text with a leading blank is tried here. RecPath takes it as typed, the message is
    // shown and the shell opens nothing.
    f.w->library().BtnOpenDirClick();
    QCOMPARE(f.w->library().RecPath, " " + other);
    QCOMPARE(f.messages.texts, QStringList{"磁盘不存在，请重选择一个路径。"});
    QVERIFY(f.shell.opened.isEmpty());
}

void TestLibraryWindow::newNestedFolderConfirmedWithEnter()
{
    LibraryFixture f({"1.avi"});
    // None of the three levels exists yet. Return creates them all, adopts the folder and lists
    // nothing.
    const QString nested = f.path("new/deeper/still");
    f.w->library().EdtRECPath->setText(nested);
    QTest::keyClick(f.w->library().EdtRECPath, Qt::Key_Return);
    QVERIFY(QFileInfo(nested).isDir());
    QCOMPARE(f.w->library().RecPath, nested);
    QCOMPARE(f.w->library().LbVideoList->count(), 0);
    QVERIFY(f.messages.texts.isEmpty());
}

void TestLibraryWindow::openFolderRelativePathRefused()
{
    LibraryFixture f({"1.avi"});
    // A relative path shows the message and opens nothing. RecPath still takes the text, while no
    // folder "relative" is created in the working directory.
    f.w->library().EdtRECPath->setText("relative/rec");
    QTest::mouseClick(f.w->library().BtnOpenDir, Qt::LeftButton);
    QCOMPARE(f.messages.texts, QStringList{"磁盘不存在，请重选择一个路径。"});
    QVERIFY(f.shell.opened.isEmpty());
    QCOMPARE(f.w->library().RecPath, QString("relative/rec"));
    QCOMPARE(f.w->focusWidget(), f.w->library().EdtRECPath);
    QVERIFY(!QFileInfo::exists("relative"));
    // The names of the old folder are gone, so no file action can reach them by mistake.
    QCOMPARE(f.w->library().LbVideoList->count(), 0);
    // The file stays in the old folder, although its name left the list.
    QVERIFY(QFileInfo::exists(f.rec + "/1.avi"));
}

void TestLibraryWindow::openFolderAbsoluteOpensAndRescans()
{
    LibraryFixture f({"1.avi", "2.avi"});
    // The folder does not exist yet. Opening creates it, hands it to the shell, adopts it and
    // rescans.
    const QString other = f.path("other/videos");
    f.w->library().EdtRECPath->setText(other);
    QTest::mouseClick(f.w->library().BtnOpenDir, Qt::LeftButton);
    QVERIFY(f.messages.texts.isEmpty());
    QCOMPARE(f.shell.opened, QStringList{other});
    QVERIFY(QFileInfo(other).isDir());
    QCOMPARE(f.w->library().RecPath, other);
    // The list now shows the new folder, so a delete cannot reach 1.avi of another one.
    QCOMPARE(f.w->library().LbVideoList->count(), 0);

    // A file in the new folder does not appear once the box points back to the recording folder.
    // The shell has seen both folders, in order.
    touch(other + "/5.avi");
    f.w->library().EdtRECPath->setText(f.rec);
    f.w->library().BtnOpenDirClick();
    QCOMPARE(listed(*f.w), (QStringList{"1.avi", "2.avi"}));
    QCOMPARE(f.shell.opened, (QStringList{other, f.rec}));
}

void TestLibraryWindow::folderDialogAdoptsCancelsAndReadopts()
{
    LibraryFixture f({"1.avi"});
    const QString chosen = f.path("chosen");
    QDir().mkpath(chosen);
    touch(chosen + "/3.avi");
    touch(chosen + "/4.avi");

    QString openedOn;
    // The handler is registered before the click, because the click blocks in the dialog's modal
    // loop. The folder is read before the action changes it.
    whenModal([&] {
        openedOn = f.w->library().FrmDirSelect->SelectedFolder();
        QVERIFY(f.w->library().FrmDirSelect->SetCurrentFolder(chosen));
        QTest::mouseClick(f.w->library().FrmDirSelect->BtnConfirm, Qt::LeftButton);
    });
    QTest::mouseClick(f.w->library().BtnSelectDir, Qt::LeftButton);
    // The box named an existing folder, so the tree opened on it.
    QCOMPARE(openedOn, f.rec);
    QCOMPARE(f.w->library().RecPath, chosen);
    QCOMPARE(f.w->library().EdtRECPath->text(), chosen);
    // A confirmed folder also becomes the starting folder of the playback side's open dialog.
    QCOMPARE(f.w->playback().OpenDialog1InitialDir, chosen);
    QCOMPARE(listed(*f.w), (QStringList{"3.avi", "4.avi"}));

    // Closed by the frame: the earlier confirmation is adopted again.
    f.w->library().EdtRECPath->setText(f.rec);
    // The box, RecPath and the list are reset before each round, so any change comes from that
    // round's dialog.
    f.w->library().RecPath = f.rec;
    f.w->library().RefreshRecordingList();
    // The dialog object is reused between rounds. Closing it by the frame keeps the earlier
    // confirmation, which is then adopted.
    whenModal([&] { f.w->library().FrmDirSelect->close(); });
    f.w->library().BtnSelectDirClick();
    QCOMPARE(f.w->library().RecPath, chosen);
    QCOMPARE(f.w->library().EdtRECPath->text(), chosen);

    // Cancelled: nothing changes.
    f.w->library().EdtRECPath->setText(f.rec);
    f.w->library().RecPath = f.rec;
    f.w->library().RefreshRecordingList();
    // Cancel empties the dialog's choice, so RecPath and the list stay as reset.
    whenModal([&] { QTest::mouseClick(f.w->library().FrmDirSelect->BtnCancel, Qt::LeftButton); });
    f.w->library().BtnSelectDirClick();
    QCOMPARE(f.w->library().RecPath, f.rec);
    QCOMPARE(listed(*f.w), QStringList{"1.avi"});
}

void TestLibraryWindow::autoSaveSwitchTogglesPanelAndFace()
{
    LibraryFixture f({});
    SkinButton* button = f.w->library().BtnAutoSaveToPath;
    // Tag is read rather than assumed, and each click flips it: the first gives 1 - start, the
    // second brings it back.
    const int start = button->Tag;
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->Tag, i == 0 ? 1 - start : start);
        const bool on = button->Tag != 0;
        // The panel shows only while the switch is on, 2 px to the right of the button at the same
        // height.
        QCOMPARE(f.w->library().PnlSavePath->isVisible(), on);
        if (on)
            QCOMPARE(f.w->library().PnlSavePath->pos(),
                     QPoint(button->x() + button->width() + 2, button->y()));
        QImage expected;
        // The face must equal the 151×19 resource image for the new state, pixel by pixel.
        QVERIFY(expected.load(on ? ":/bmp/CSAVETOPATH.bmp" : ":/bmp/NCSAVETOPATH.bmp"));
        QCOMPARE(expected.size(), QSize(151, 19));
        QCOMPARE(button->glyph(), expected);
    }
}

void TestLibraryWindow::nextNameFromFolderBox()
{
    LibraryFixture f({"1.avi", "2.avi", "7.avi"});
    // The next number is one above the highest: with 1, 2 and 7 present it is 8, and the gaps are
    // not filled.
    QCOMPARE(f.w->library().NextRecordingFileName(), f.rec + "/8.avi");
    // Built from the box as typed, not from RecPath.
    const QString typed = f.path("typed/sub");
    f.w->library().EdtRECPath->setText(typed);
    // A folder typed but not yet adopted is created and starts at "1.avi". RecPath is left alone.
    QCOMPARE(f.w->library().NextRecordingFileName(), typed + "/1.avi");
    QVERIFY(QFileInfo(typed).isDir());
    QCOMPARE(f.w->library().RecPath, f.rec);

    // An empty box gives an empty name, shows a message and puts the focus back in the box.
    f.w->library().EdtRECPath->clear();
    QVERIFY(f.w->library().NextRecordingFileName().isEmpty());
    QCOMPARE(f.messages.texts, QStringList{"请输入一个合法路径名"});
    QCOMPARE(f.w->focusWidget(), f.w->library().EdtRECPath);
}

void TestLibraryWindow::deleteRemovesExactlyTheSelected()
{
    LibraryFixture f({"1.avi", "2.avi", "3.avi", "4.avi", "5.avi"});
    QListWidget* list = f.w->library().LbVideoList;
    // A plain click on row 0, then Ctrl-clicks on rows 2 and 4, select three rows that are not
    // adjacent.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(*f.w, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(*f.w, 2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(*f.w, 4));
    QCOMPARE(f.w->library().CollectSelectedRecordings(), (QStringList{"1.avi", "3.avi", "5.avi"}));
    QTest::mouseClick(f.w->library().BtnDeleteREC, Qt::LeftButton);
    QCOMPARE(filesIn(f.rec), (QStringList{"2.avi", "4.avi"}));
    QCOMPARE(listed(*f.w), (QStringList{"2.avi", "4.avi"}));
    // The rescan after deleting leaves nothing selected.
    QVERIFY(list->selectedItems().isEmpty());
}

void TestLibraryWindow::deleteAfterRescanDeletesNothing()
{
    LibraryFixture f({"1.avi", "2.avi"});
    f.w->library().LbVideoList->item(0)->setSelected(true);
    // The rescan drops the selection made before it. The delete then finds nothing selected and
    // removes no file, while "3.avi", added meanwhile, shows up in its rescan.
    f.w->library().RefreshRecordingList();
    touch(f.rec + "/3.avi");
    f.w->library().BtnDeleteRECClick();
    QCOMPARE(filesIn(f.rec), (QStringList{"1.avi", "2.avi", "3.avi"}));
    // The stop and the rescan still ran.
    QCOMPARE(listed(*f.w), (QStringList{"1.avi", "2.avi", "3.avi"}));
}

void TestLibraryWindow::deleteKeyInList()
{
    LibraryFixture f({"1.avi", "2.avi"});
    f.w->library().LbVideoList->item(1)->setSelected(true);
    // The menu's delete command acts on the selection like the button does.
    f.w->library().N3->trigger();
    QCOMPARE(filesIn(f.rec), QStringList{"1.avi"});
    f.w->library().LbVideoList->item(0)->setSelected(true);
    f.w->library().LbVideoList->setFocus();
    // The Delete key works only while the list has the focus, hence setFocus first.
    QTest::keyClick(f.w->library().LbVideoList, Qt::Key_Delete);
    QVERIFY(filesIn(f.rec).isEmpty());
    QCOMPARE(f.w->library().LbVideoList->count(), 0);
}

void TestLibraryWindow::rename_data()
{
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("shown");
    // Renaming "1.avi" to "9.avi" leaves "2.avi" and "9.avi" on disk and in the list.
    QTest::newRow("plain") << "9.avi" << QStringList{"2.avi", "9.avi"}
                           << QStringList{"2.avi", "9.avi"};
    // Never over an existing file: both stay.
    QTest::newRow("onto existing")
        << "2.avi" << QStringList{"1.avi", "2.avi"} << QStringList{"1.avi", "2.avi"};
    // The file is renamed on disk, but "clip.mp4" is no longer listed, as the list shows only AVI
    // files.
    QTest::newRow("avi removed from name")
        << "clip.mp4" << QStringList{"2.avi", "clip.mp4"} << QStringList{"2.avi"};
    // The file moves into "keep". filesIn lists only files, so it shows "2.avi" alone.
    QTest::newRow("into existing sub-folder")
        << "keep/1.avi" << QStringList{"2.avi"} << QStringList{"2.avi"};
    // A target folder that does not exist makes the rename fail, and both files stay.
    QTest::newRow("into missing sub-folder")
        << "nope/1.avi" << QStringList{"1.avi", "2.avi"} << QStringList{"1.avi", "2.avi"};
}

void TestLibraryWindow::rename()
{
    QFETCH(QString, newName);
    QFETCH(QStringList, files);
    QFETCH(QStringList, shown);
    LibraryFixture f({"1.avi", "2.avi"});
    // "keep" exists before the rename. "1.avi" is rewritten with "one" so its move can be checked
    // by content.
    QDir(f.rec).mkdir("keep");
    touch(f.rec + "/1.avi", "one");
    // Rename acts on the current row: row 0, so the dialog offers "1.avi".
    f.setCurrent(0);
    QString offered;
    whenModal([&] {
        QVERIFY(f.w->library().FrmReName && f.w->library().FrmReName->isVisible());
        offered = f.w->library().FrmReName->EdtName->text();
        f.w->library().FrmReName->EdtName->setText(newName);
        QTest::mouseClick(f.w->library().FrmReName->BtnConfirm, Qt::LeftButton);
    });
    QTest::mouseClick(f.w->library().BtnAlterName, Qt::LeftButton);
    QCOMPARE(offered, QString("1.avi"));
    QCOMPARE(filesIn(f.rec), files);
    QCOMPARE(listed(*f.w), shown);
    if (newName.startsWith("keep/")) {
        QFile moved(f.rec + "/keep/1.avi");
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(moved.readAll(), QByteArray("one"));
    }
}

void TestLibraryWindow::renameClosedWithoutConfirmChangesNothing()
{
    LibraryFixture f({"1.avi", "2.avi"});
    f.setCurrent(1);
    whenModal([&] {
        // Closing by the button after typing a name renames nothing.
        f.w->library().FrmReName->EdtName->setText("5.avi");
        QTest::mouseClick(f.w->library().FrmReName->BtnClose, Qt::LeftButton);
    });
    f.w->library().N2->trigger();
    QCOMPARE(filesIn(f.rec), (QStringList{"1.avi", "2.avi"}));
    whenModal([&] {
        // Closing by the frame likewise renames nothing.
        f.w->library().FrmReName->EdtName->setText("6.avi");
        f.w->library().FrmReName->close();
    });
    f.w->library().BtnAlterNameClick();
    QCOMPARE(filesIn(f.rec), (QStringList{"1.avi", "2.avi"}));
    QCOMPARE(listed(*f.w), (QStringList{"1.avi", "2.avi"}));

    // No current item: nothing happens, no dialog.
    f.w->library().LbVideoList->selectionModel()->clearCurrentIndex();
    // With no current row, no dialog opens, so no handler is queued for one.
    f.w->library().BtnAlterNameClick();
    QCOMPARE(filesIn(f.rec), (QStringList{"1.avi", "2.avi"}));
}

void TestLibraryWindow::playAndOpenChecks()
{
    LibraryFixture f({});
    f.w->library().LbVideoList->setFocus();
    // Return on an empty list shows one message, and open with the default player shows the same
    // one.
    QTest::keyClick(f.w->library().LbVideoList, Qt::Key_Return);
    QCOMPARE(f.messages.texts, QStringList{"录像列表中没有任何录像。"});
    f.w->library().BtnDefaultOpenClick();
    QCOMPARE(f.messages.texts.size(), 2);
    QCOMPARE(f.messages.texts.last(), QString("录像列表中没有任何录像。"));

    touch(f.rec + "/1.avi");
    touch(f.rec + "/2.avi");
    f.w->library().RefreshRecordingList();
    // With files present but no current row, the open command asks for a choice. It then makes row
    // 0 current and puts the focus in the list.
    f.w->library().LbVideoList->selectionModel()->clearCurrentIndex();
    f.messages.texts.clear();
    f.w->library().N4->trigger();
    QCOMPARE(f.messages.texts, QStringList{"请在录像列表中选择一个录像。"});
    QCOMPARE(f.w->library().LbVideoList->currentRow(), 0);
    QVERIFY(f.shell.opened.isEmpty());
    QCOMPARE(f.w->focusWidget(), f.w->library().LbVideoList);

    // The file went away behind the list's back: nothing happens.
    QFile::remove(f.rec + "/1.avi");
    // Row 0 is current and its file has just been deleted. Open and double-click then show no
    // message, open nothing and start no media.
    f.messages.texts.clear();
    f.w->library().BtnDefaultOpenClick();
    f.w->library().LbVideoListDblClick();
    QVERIFY(f.messages.texts.isEmpty());
    QVERIFY(f.shell.opened.isEmpty());
    QVERIFY(!f.w->session().MediaActive());
}

void TestLibraryWindow::playAndOpenTheCurrentFile()
{
    LibraryFixture f({"1.avi", "2.avi"});
    f.setCurrent(1);
    // The default player goes through the shell, with the full path, and leaves the media stopped.
    QTest::mouseClick(f.w->library().BtnDefaultOpen, Qt::LeftButton);
    QCOMPARE(f.shell.opened, QStringList{f.rec + "/2.avi"});
    QVERIFY(!f.w->session().MediaActive());

    // Play starts the media. A_StopExecute stops it before the next check.
    QTest::mouseClick(f.w->library().BtnPlayREC, Qt::LeftButton);
    QVERIFY(f.w->session().MediaActive());
    f.w->capture().A_StopExecute();
    QVERIFY(!f.w->session().MediaActive());

    // A double click on row 0 also starts the media.
    QTest::mouseDClick(f.w->library().LbVideoList->viewport(), Qt::LeftButton, {},
                       rowCentre(*f.w, 0));
    QVERIFY(f.w->session().MediaActive());
    f.w->capture().A_StopExecute();
}

void TestLibraryWindow::rightClickKeepsCurrentAndSelection()
{
    LibraryFixture f({"1.avi", "2.avi", "3.avi", "4.avi"});
    QListWidget* list = f.w->library().LbVideoList;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(*f.w, 1));
    QCOMPARE(list->currentRow(), 1);
    const QPoint at = rowCentre(*f.w, 3);
    // A right click on row 3 moves neither the current row nor the selection.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    QCOMPARE(list->currentRow(), 1);
    // The window system follows a right press with a context-menu request.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &request);
    // This polls for up to 5 s until the context menu is showing.
    QTRY_VERIFY_WITH_TIMEOUT(f.w->library().PnRECList->isVisible(), 5000);
    QCOMPARE(list->currentRow(), 1);
    // The selection is still only row 1, "2.avi".
    QCOMPARE(f.w->library().CollectSelectedRecordings(), QStringList{"2.avi"});
    const QList<QAction*> actions = f.w->library().PnRECList->actions();
    // The menu holds exactly the four commands, in their order.
    QCOMPARE(actions, (QList<QAction*>{f.w->library().N1, f.w->library().N2, f.w->library().N3,
                                       f.w->library().N4}));
    // The menu is hidden first, so triggering the command does not depend on it being open.
    f.w->library().PnRECList->hide();
    // The menu's open command acts on the current item as it was.
    f.w->library().N4->trigger();
    QCOMPARE(f.shell.opened, QStringList{f.rec + "/2.avi"});
}

VIDORRA_TEST_MAIN(TestLibraryWindow)
#include "tst_library_window.moc"
