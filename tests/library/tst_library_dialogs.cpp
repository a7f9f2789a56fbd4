// The folder, rename and Save-as dialogs, driven modally as the user would.
#include "ui/library/TFrmDirSelect.h"
#include "ui/library/TFrmReName.h"
#include "ui/capture/TfrmSaveAsFile.h"
#include "ui/widgets/Skin.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <functional>

namespace
{
void touch(const QString& path)
{
    QFile f(path);
    // On failure, QVERIFY returns from this helper only. The test is still marked failed.
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Runs the action once the modal loop of the dialog has started. Should the action fail
// to close the dialog, a late fallback rejects it, so a broken test fails instead of hanging.
void whenShown(QDialog* dialog, std::function<void()> action)
{
    // A zero-delay timer fires once an event loop runs, and here that is the dialog's own modal
    // loop started by Execute or exec. Because the timer is tied to the dialog, it is dropped if
    // the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog, action] {
        QVERIFY(dialog->isVisible());
        action();
    });
    // After 20 s the dialog is rejected if it is still shown. If the action already closed it,
    // isVisible is false and nothing happens.
    QTimer::singleShot(20000, dialog, [dialog] {
        if (dialog->isVisible())
            dialog->reject();
    });
}

void clickItem(QListWidget* list, const QString& text, bool doubleClick)
{
    // Only an exact, unique match is clicked. The text is given as the failure message.
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(items.size() == 1, qPrintable(text));
    // Mouse events go to the viewport, in viewport coordinates, at the item's centre.
    const QPoint at = list->visualItemRect(items.first()).center();
    // The single click makes the item current before the double click, as a user's first press
    // would.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (doubleClick)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Descriptions and masks alternate, separated by '|'. Entry 0 is the AVI pair and entry 1 is all
// files; the tests pick entries by these indices.
const QString kAviFilter = QStringLiteral("AVI格式(*.avi)|*.avi|所有格式(*.*)|*.*");

// Runs `steps` once the dialog is the active window, as a keyboard does: each key goes to the
// widget that has the focus then. A step is a key's name ("Tab", "Backtab", "Return", "Space",
// "Escape", "Left", "Home", "End") or "type:" and the text to type.
void whenActiveType(QDialog* dialog, const QStringList& steps)
{
    // Keys are typed only inside the modal loop, once the dialog is showing.
    whenShown(dialog, [dialog, steps] {
        // Until the dialog is the active window, focusWidget could belong to another window. The
        // check below would then stop the steps.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        static const QHash<QString, Qt::Key> named = {
            {"Tab", Qt::Key_Tab},     {"Backtab", Qt::Key_Backtab}, {"Return", Qt::Key_Return},
            {"Space", Qt::Key_Space}, {"Escape", Qt::Key_Escape},   {"Left", Qt::Key_Left},
            {"Home", Qt::Key_Home},   {"End", Qt::Key_End},
        };
        for (const QString& step : steps) {
            // The focus is looked up afresh for each step, because a Tab or Backtab moves it.
            QWidget* focus = QApplication::focusWidget();
            QVERIFY2(focus && focus->window() == dialog, qPrintable(step));
            if (step.startsWith("type:")) {
                // "type:" has five characters, so mid(5) is the text to type. For example,
                // "type:kbd" types "kbd".
                QTest::keyClicks(focus, step.mid(5));
                continue;
            }
            QVERIFY2(named.contains(step), qPrintable(step));
            // Backtab is sent with Shift held, as a keyboard produces it.
            QTest::keyClick(focus, named.value(step),
                            step == "Backtab" ? Qt::ShiftModifier : Qt::NoModifier);
        }
    });
}

// The names of the folders the tree lists in `folder`, once it has read them.
QStringList treeFolders(TFrmDirSelect& dialog, const QString& folder)
{
    QStringList names;
    // The model is asked by path. rowCount counts only the children the model has read so far,
    // which is why callers poll with QTRY.
    const QModelIndex parent = dialog.FolderModel->index(folder);
    for (int row = 0; row < dialog.FolderModel->rowCount(parent); ++row)
        names << dialog.FolderModel->index(row, 0, parent).data().toString();
    return names;
}
} // namespace

class TestLibraryDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void saveAsNames_data();
    void saveAsNames();
    void saveAsCancelAndCrossGiveFalse_data();
    void saveAsCancelAndCrossGiveFalse();
    void saveAsDoubleClickConfirmsFile();
    void saveAsFilterEntriesAndMask();
    void saveAsOpensAtHomeEachTime();
    void saveAsFolderListBrowses();
    void dirSelectConfirmCancelAndFrameClose();
    void dirSelectDoubleClickConfirms();
    void dirSelectMissingFolderKeepsTree();
    void renameConfirmAndClose_data();
    void renameConfirmAndClose();
    void saveAsByKeyboard_data();
    void saveAsByKeyboard();
    void dirSelectByKeyboard_data();
    void dirSelectByKeyboard();
    void dirSelectHidesHiddenFolders_data();
    void dirSelectHidesHiddenFolders();
    void renameByKeyboard_data();
    void renameByKeyboard();

private:
    // This folder stands in as home for the whole test case. It is removed when the test object is
    // destroyed.
    QTemporaryDir m_home;
};

void TestLibraryDialogs::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The Save-as dialog opens at the Desktop, which is the home folder here.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // QDir::homePath must follow HOME here, or the Save-as dialog would open on the real home
    // folder.
    QCOMPARE(QDir::homePath(), m_home.path());
    touch(m_home.path() + "/old.avi");
    // The upper-case extension, the text file and the file without an extension test how the mask
    // matches and what "all files" adds.
    touch(m_home.path() + "/Second.AVI");
    touch(m_home.path() + "/notes.txt");
    touch(m_home.path() + "/noext");
    // "videos" holds only a folder and no files, so the folder list can be browsed two levels
    // deep.
    QVERIFY(QDir(m_home.path()).mkpath("videos/2024"));
}

void TestLibraryDialogs::saveAsNames_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("name");
    // With entry 0, ".avi" is added unless the name already ends in it in any case. So "abc.mp4"
    // becomes "abc.mp4.avi", while "abc.AVI" stays as it is.
    QTest::newRow("extension added") << 0 << "abc" << true << "abc.avi";
    QTest::newRow("extension in other case kept") << 0 << "abc.AVI" << true << "abc.AVI";
    QTest::newRow("other extension gets one more") << 0 << "abc.mp4" << true << "abc.mp4.avi";
    QTest::newRow("blanks trimmed") << 0 << " \tabc " << true << "abc.avi";
    QTest::newRow("existing file chosen like any") << 0 << "old.avi" << true << "old.avi";
    // A blank or empty name, even after trimming, does not confirm. FileName stays empty.
    QTest::newRow("blank name") << 0 << "   " << false << "";
    QTest::newRow("empty name") << 0 << "" << false << "";
    // With the all-files entry, the name is taken as typed, with nothing appended.
    QTest::newRow("all files appends nothing") << 1 << "abc" << true << "abc";
    QTest::newRow("all files keeps extension") << 1 << "abc.mp4" << true << "abc.mp4";
}

void TestLibraryDialogs::saveAsNames()
{
    QFETCH(int, entry);
    QFETCH(QString, typed);
    QFETCH(bool, confirmed);
    QFETCH(QString, name);
    TfrmSaveAsFile dialog(nullptr);
    // The filter is set before Execute, which builds the combo entries from it.
    dialog.Filter = kAviFilter;
    whenShown(&dialog, [&] {
        // The entry is chosen inside the modal loop, after the dialog has filled its combo.
        dialog.FilterComboBox1->setCurrentIndex(entry);
        dialog.edtFileName->setText(typed);
        QTest::mouseClick(dialog.btnConfirm, Qt::LeftButton);
    });
    // Execute's result and Confirmed must agree in every row.
    QCOMPARE(dialog.Execute(), confirmed);
    QCOMPARE(dialog.Confirmed, confirmed);
    // FileName is the current folder, which is home here, joined with the finished name.
    QCOMPARE(dialog.FileName, confirmed ? m_home.path() + "/" + name : QString());
    QVERIFY(!dialog.isVisible());
}

void TestLibraryDialogs::saveAsCancelAndCrossGiveFalse_data()
{
    QTest::addColumn<bool>("cross");
    QTest::newRow("cancel") << false;
    QTest::newRow("close cross") << true;
}

void TestLibraryDialogs::saveAsCancelAndCrossGiveFalse()
{
    QFETCH(bool, cross);
    TfrmSaveAsFile dialog(nullptr);
    dialog.Filter = kAviFilter;
    whenShown(&dialog, [&] {
        dialog.edtFileName->setText("abc");
        // Both the cross and Cancel give false even though a name was typed, and FileName stays
        // empty.
        QTest::mouseClick(cross ? dialog.btnCloseX : dialog.btnCancel, Qt::LeftButton);
    });
    QVERIFY(!dialog.Execute());
    QVERIFY(dialog.FileName.isEmpty());
    QVERIFY(!dialog.isVisible());
}

void TestLibraryDialogs::saveAsDoubleClickConfirmsFile()
{
    TfrmSaveAsFile dialog(nullptr);
    dialog.Filter = kAviFilter;
    // Double-clicking a listed file confirms at once, without the Save button.
    whenShown(&dialog, [&] { clickItem(dialog.FileListBox1, "old.avi", true); });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.FileName, m_home.path() + "/old.avi");
}

void TestLibraryDialogs::saveAsFilterEntriesAndMask()
{
    TfrmSaveAsFile dialog(nullptr);
    // The filter has three parts. The last description has no mask after it.
    dialog.Filter = QStringLiteral("BMP格式(*.bmp)|*.bmp|所有格式(*.*)");
    QStringList entries;
    QStringList aviFiles;
    QStringList allFiles;
    whenShown(&dialog, [&] {
        for (int i = 0; i < dialog.FilterComboBox1->count(); ++i)
            entries.append(dialog.FilterComboBox1->itemText(i));
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    });
    QVERIFY(!dialog.Execute());
    // A trailing description without a mask gives no entry.
    QCOMPARE(entries, QStringList{"BMP格式(*.bmp)"});
    // Mask() returns the mask of the selected entry: the first one, as none was chosen.
    QCOMPARE(dialog.Mask(), QString("*.bmp"));

    TfrmSaveAsFile avi(nullptr);
    avi.Filter = kAviFilter;
    auto listed = [&avi] {
        QStringList out;
        for (int i = 0; i < avi.FileListBox1->count(); ++i)
            out.append(avi.FileListBox1->item(i)->text());
        return out;
    };
    whenShown(&avi, [&] {
        // The file list is read with the AVI entry, then again after switching to all files.
        aviFiles = listed();
        avi.FilterComboBox1->setCurrentIndex(1);
        allFiles = listed();
        QTest::mouseClick(avi.btnCancel, Qt::LeftButton);
    });
    avi.Execute();
    // "*.avi" also matches "Second.AVI", so matching ignores case. The text file, the file without
    // an extension and the folder are left out.
    QCOMPARE(aviFiles, (QStringList{"old.avi", "Second.AVI"}));
    // With every file listed, the order is alphabetical without regard to case: "Second.AVI" comes
    // last.
    QCOMPARE(allFiles, (QStringList{"noext", "notes.txt", "old.avi", "Second.AVI"}));
}

void TestLibraryDialogs::saveAsOpensAtHomeEachTime()
{
    TfrmSaveAsFile dialog(nullptr);
    // The folder is home as soon as the dialog is constructed, before Execute, and nothing is
    // confirmed yet.
    QCOMPARE(dialog.Directory(), m_home.path());
    QCOMPARE(dialog.ShellComboBox1->currentText(), QString("桌面"));
    QVERIFY(!dialog.Confirmed);
    QVERIFY(dialog.FileName.isEmpty());
    QCOMPARE(dialog.size(), QSize(432, 356));
    QCOMPARE(dialog.windowTitle(), QString("另存为"));
    // The window is frameless at a fixed 432×356, so the dialog draws its own close button,
    // btnCloseX.
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
}

void TestLibraryDialogs::saveAsFolderListBrowses()
{
    TfrmSaveAsFile dialog(nullptr);
    dialog.Filter = kAviFilter;
    whenShown(&dialog, [&] {
        // The item is matched by its ending, and its full text is reused for the click, so the
        // match need not be the bare name.
        const auto found = dialog.DirectoryListBox1->findItems("videos", Qt::MatchEndsWith);
        QCOMPARE(found.size(), 1);
        clickItem(dialog.DirectoryListBox1, found.first()->text(), true);
        QCOMPARE(dialog.Directory(), m_home.path() + "/videos");
        // Inside "videos" the AVI mask finds no file, since the folder holds only "2024".
        QCOMPARE(dialog.FileListBox1->count(), 0);
        // The places combo points the folder list at the root.
        dialog.ShellComboBox1->setCurrentIndex(dialog.ShellComboBox1->count() - 1);
        // The handler is called directly after the index change. The test expects it to point the
        // folder list at "/".
        dialog.ShellComboBox1Click();
        QCOMPARE(dialog.Directory(), QString("/"));
        // SetDirectory jumps straight to a folder. "take" then gets ".avi" from entry 0.
        dialog.SetDirectory(m_home.path() + "/videos/2024");
        dialog.edtFileName->setText("take");
        QTest::mouseClick(dialog.btnConfirm, Qt::LeftButton);
    });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.FileName, m_home.path() + "/videos/2024/take.avi");
}

void TestLibraryDialogs::dirSelectConfirmCancelAndFrameClose()
{
    QTemporaryDir tmp;
    const QString deep = tmp.path() + "/a/b";
    QVERIFY(QDir().mkpath(deep));
    TFrmDirSelect dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QString("文件夹选择"));

    // For an existing folder, SetCurrentFolder returns true, and Confirm puts that folder in
    // SelectedDir.
    QVERIFY(dialog.SetCurrentFolder(deep));
    whenShown(&dialog, [&] { QTest::mouseClick(dialog.BtnConfirm, Qt::LeftButton); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.SelectedDir, deep);

    // The frame's close box runs no handler: the earlier folder stays.
    QVERIFY(dialog.SetCurrentFolder(tmp.path()));
    whenShown(&dialog, [&] { dialog.close(); });
    // The same dialog is reused across rounds, so SelectedDir carries over from the confirmation
    // above.
    dialog.exec();
    QCOMPARE(dialog.SelectedDir, deep);

    whenShown(&dialog, [&] { QTest::mouseClick(dialog.BtnCancel, Qt::LeftButton); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    // Cancel empties SelectedDir, unlike closing by the frame.
    QVERIFY(dialog.SelectedDir.isEmpty());
}

void TestLibraryDialogs::dirSelectDoubleClickConfirms()
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/pick";
    const QString other = tmp.path() + "/other";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(other));
    TFrmDirSelect dialog(nullptr);
    // The tree starts on "other", so the folder taken must come from the double click.
    QVERIFY(dialog.SetCurrentFolder(other));
    whenShown(&dialog, [&] {
        QTreeView* tree = dialog.ShellTreeView1;
        const QModelIndex index = dialog.FolderModel->index(folder);
        // scrollTo expands the parents and brings the row into view, so visualRect gives a usable
        // rectangle.
        tree->scrollTo(index);
        const QRect r = tree->visualRect(index);
        QVERIFY(r.isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, r.center());
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.SelectedDir, folder);

    // Beside the nodes as well: the selected folder is taken.
    QVERIFY(dialog.SetCurrentFolder(other));
    whenShown(&dialog, [&] {
        // With every node collapsed, the bottom-right corner of the viewport holds no row. The
        // double click there leaves the selection on "other".
        dialog.ShellTreeView1->collapseAll();
        QWidget* viewport = dialog.ShellTreeView1->viewport();
        const QPoint beside(viewport->width() - 2, viewport->height() - 2);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, beside);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, beside);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.SelectedDir, other);
}

void TestLibraryDialogs::dirSelectMissingFolderKeepsTree()
{
    QTemporaryDir tmp;
    TFrmDirSelect dialog(nullptr);
    QVERIFY(dialog.SetCurrentFolder(tmp.path()));
    // A missing folder gives false, and SelectedFolder keeps the folder set before.
    QVERIFY(!dialog.SetCurrentFolder(tmp.path() + "/missing"));
    QCOMPARE(dialog.SelectedFolder(), tmp.path());
}

void TestLibraryDialogs::renameConfirmAndClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    // Confirm and Enter take the new text. The close button and the frame keep the name given to
    // InitName.
    QTest::newRow("confirm button") << "button"
                                    << "2 new.avi";
    QTest::newRow("enter in the edit") << "enter"
                                       << "2 new.avi";
    QTest::newRow("close button") << "close"
                                  << "1.avi";
    QTest::newRow("frame close box") << "frame"
                                     << "1.avi";
}

void TestLibraryDialogs::renameConfirmAndClose()
{
    QFETCH(QString, how);
    QFETCH(QString, expected);
    TFrmReName dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QString("重命名"));
    // The dialog is checked for a 16-pixel font.
    QCOMPARE(dialog.font().pixelSize(), 16);
    // InitName fills the edit and sets NewName, so leaving without confirming keeps "1.avi".
    dialog.InitName("1.avi");
    QCOMPARE(dialog.EdtName->text(), QString("1.avi"));
    QCOMPARE(dialog.NewName, QString("1.avi"));
    whenShown(&dialog, [&] {
        dialog.EdtName->setText("2 new.avi");
        if (how == "button")
            QTest::mouseClick(dialog.BtnConfirm, Qt::LeftButton);
        else if (how == "enter")
            QTest::keyClick(dialog.EdtName, Qt::Key_Return);
        else if (how == "close")
            QTest::mouseClick(dialog.BtnClose, Qt::LeftButton);
        else
            dialog.close();
    });
    // The result of exec is not used. NewName alone tells whether the rename was confirmed.
    dialog.exec();
    QCOMPARE(dialog.NewName, expected);
    QVERIFY(!dialog.isVisible());
}

void TestLibraryDialogs::saveAsByKeyboard_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("name");
    // The dialog opens with the focus in the name box.
    QTest::newRow("name, Tab to save, Space")
        << QStringList{"type:kbd", "Tab", "Tab", "Space"} << true << "kbd.avi";
    // From the name box, the second Tab reaches Save and a third reaches Cancel. Space and Return
    // both press the focused button.
    QTest::newRow("name, Tab to save, Enter")
        << QStringList{"type:kbd", "Tab", "Tab", "Return"} << true << "kbd.avi";
    // Backtab from the name box reaches the file list. Home picks its first file, "old.avi", and
    // Return confirms that file.
    QTest::newRow("a file chosen with the keys, Enter")
        << QStringList{"Backtab", "Home", "Return"} << true << "old.avi";
    // Two Backtabs reach the folder list. End picks "videos" and Return opens it; two Tabs come
    // back to the name box, and "take" is saved inside "videos".
    QTest::newRow("a folder opened with Enter, then a name")
        << QStringList{"Backtab", "Backtab",   "End", "Return", "Tab",
                       "Tab",     "type:take", "Tab", "Tab",    "Space"}
        << true << "videos/take.avi";
    QTest::newRow("Tab to cancel, Space")
        << QStringList{"type:kbd", "Tab", "Tab", "Tab", "Space"} << false << "";
    // Escape rejects the dialog with a name typed, and FileName stays empty.
    QTest::newRow("Escape") << QStringList{"type:kbd", "Escape"} << false << "";
}

void TestLibraryDialogs::saveAsByKeyboard()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, confirmed);
    QFETCH(QString, name);
    TfrmSaveAsFile dialog(nullptr);
    dialog.Filter = kAviFilter;
    // The steps are queued before Execute starts the modal loop they run in.
    whenActiveType(&dialog, steps);
    QCOMPARE(dialog.Execute(), confirmed);
    QCOMPARE(dialog.FileName, confirmed ? m_home.path() + "/" + name : QString());
    QVERIFY(!dialog.isVisible());
}

void TestLibraryDialogs::dirSelectByKeyboard_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("chosen"); // below the temporary folder; "-": none
    // The dialog opens with the focus in the tree, on the folder shown.
    QTest::newRow("Enter on the tree") << QStringList{"Return"} << true << "/a/b";
    // Left moves the tree from "/a/b" to its parent "/a" before Enter confirms.
    QTest::newRow("Left to the parent, Enter") << QStringList{"Left", "Return"} << true << "/a";
    // The focus order from the tree is OK, then Cancel.
    QTest::newRow("Tab to OK, Space") << QStringList{"Tab", "Space"} << true << "/a/b";
    QTest::newRow("Tab to Cancel, Enter") << QStringList{"Tab", "Tab", "Return"} << false << "-";
    // Esc is Cancel: the folder of an earlier confirmation is not taken either.
    QTest::newRow("Escape") << QStringList{"Escape"} << false << "-";
}

void TestLibraryDialogs::dirSelectByKeyboard()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, accepted);
    QFETCH(QString, chosen);
    QTemporaryDir tmp;
    QVERIFY(QDir().mkpath(tmp.path() + "/a/b"));
    TFrmDirSelect dialog(nullptr);
    // A folder name is preset in SelectedDir to show that rejecting empties it rather than keeping
    // it.
    dialog.SelectedDir = tmp.path() + "/earlier";
    QVERIFY(dialog.SetCurrentFolder(tmp.path() + "/a/b"));
    whenActiveType(&dialog, steps);
    QCOMPARE(dialog.exec(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(dialog.SelectedDir, chosen == "-" ? QString() : tmp.path() + chosen);
}

void TestLibraryDialogs::dirSelectHidesHiddenFolders_data()
{
    QTest::addColumn<QString>("shown"); // the folder the dialog opens on
    QTest::addColumn<bool>("hiddenListed");
    // Hidden folders are listed only when the shown folder is hidden or lies inside a hidden one.
    QTest::newRow("an ordinary folder") << "/plain" << false;
    QTest::newRow("a folder inside a hidden one") << "/.secret/inner" << true;
    QTest::newRow("a hidden folder itself") << "/.secret" << true;
}

void TestLibraryDialogs::dirSelectHidesHiddenFolders()
{
    QFETCH(QString, shown);
    QFETCH(bool, hiddenListed);
    QTemporaryDir tmp;
    // mkpath of "/.secret/inner" also creates ".secret", a dot-named folder that the tree treats
    // as hidden.
    for (const char* folder : {"/plain", "/.secret/inner", "/visible"})
        QVERIFY(QDir().mkpath(tmp.path() + folder));
    TFrmDirSelect dialog(nullptr);
    QVERIFY(dialog.SetCurrentFolder(tmp.path() + shown));
    // SelectedFolder reports the folder shown even when it is hidden.
    QCOMPARE(dialog.SelectedFolder(), tmp.path() + shown);
    // The tree reads folders in the background: the ordinary ones are there in any case
    // (and sorts them out again after a change of what it shows) in the background.
    const auto listed = [&] { return treeFolders(dialog, tmp.path()); };
    // The tree fills in the background, so this polls for up to 10 s until both ordinary folders
    // are listed.
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains("visible") && listed().contains("plain"), 10000);
    // When hiddenListed is false, this holds as soon as ".secret" is absent.
    QTRY_COMPARE_WITH_TIMEOUT(listed().contains(".secret"), hiddenListed, 10000);
    // Opened again on an ordinary folder, the hidden ones go again.
    QVERIFY(dialog.SetCurrentFolder(tmp.path() + "/visible"));
    // Waiting for "plain" to be listed again means the tree has re-read the folder after the
    // change, before ".secret" is checked.
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains("plain"), 10000);
    QVERIFY(!listed().contains(".secret"));
}

void TestLibraryDialogs::renameByKeyboard_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expected");
    // The dialog opens with the focus in the name, all of it selected.
    QTest::newRow("type, Enter") << QStringList{"type:2 new.avi", "Return"} << "2 new.avi";
    // With the whole name selected, typing replaces it. Tab reaches OK and a second Tab reaches
    // close.
    QTest::newRow("type, Tab to OK, Space")
        << QStringList{"type:2 new.avi", "Tab", "Space"} << "2 new.avi";
    QTest::newRow("type, Tab to close, Enter")
        << QStringList{"type:2 new.avi", "Tab", "Tab", "Return"} << "1.avi";
    // Escape leaves NewName at the name given to InitName.
    QTest::newRow("type, Escape") << QStringList{"type:2 new.avi", "Escape"} << "1.avi";
}

void TestLibraryDialogs::renameByKeyboard()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    TFrmReName dialog(nullptr);
    dialog.InitName("1.avi");
    whenActiveType(&dialog, steps);
    // NewName alone shows the outcome, so the result of exec is not checked.
    dialog.exec();
    QCOMPARE(dialog.NewName, expected);
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestLibraryDialogs)
#include "tst_library_dialogs.moc"
