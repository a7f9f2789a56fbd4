// The folder, rename and Save-as dialogs, driven modally as the user would.
#include "library/TFrmDirSelect.h"
#include "library/TFrmReName.h"
#include "library/TfrmSaveAsFile.h"
#include "widgets/Skin.h"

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
// Creates an empty file at path, or truncates an existing one. A failed open marks the running
// test as failed, but only this helper returns, so the caller keeps going.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Runs the action once the modal loop of the dialog has started. Should the action fail
// to close the dialog, a late fallback rejects it, so a broken test fails instead of hanging.
void whenShown(QDialog* dialog, std::function<void()> action)
{
    // A zero-delay timer fires only once an event loop runs, and here that loop is the dialog's
    // own exec. The action therefore runs with the dialog shown. Because the dialog is the context
    // object, the timer is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog, action] {
        QVERIFY(dialog->isVisible());
        action();
    });
    // After 20 seconds the dialog is rejected if it is still visible. If the action already closed
    // the dialog, this does nothing. Each test's stack dialog is destroyed on return, which
    // cancels this timer.
    QTimer::singleShot(20000, dialog, [dialog] {
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Requires exactly one exact match, and the failure message is the searched text. A single click
// selects the item, and when asked, a double-click follows at the same point.
void clickItem(QListWidget* list, const QString& text, bool doubleClick)
{
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(items.size() == 1, qPrintable(text));
    // visualRect is in viewport coordinates, so the events go to the viewport rather than to the
    // list itself.
    const QPoint at = list->visualItemRect(items.first()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (doubleClick)
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Description and mask alternate between the bars. Entry 0 selects *.avi and entry 1 selects *.*,
// and the tests pick combo rows by these positions.
const QString kAviFilter = QStringLiteral("AVI格式(*.avi)|*.avi|所有格式(*.*)|*.*");
} // namespace

// Each slot runs a real dialog through exec or Execute and drives it from inside the modal loop
// with whenShown.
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

private:
    // Stands in as HOME for the whole run and is removed with its contents when the test object is
    // destroyed.
    QTemporaryDir m_home;
};

void TestLibraryDialogs::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The Save-as dialog opens at the Desktop, which is the home folder here.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // Every later expected path is built from m_home.path(), so this confirms that Qt now reports
    // it as the home folder.
    QCOMPARE(QDir::homePath(), m_home.path());
    // A lower-case and an upper-case .avi file, another extension and no extension let the tests
    // check case-insensitive masks and the all-files list.
    touch(m_home.path() + "/old.avi");
    touch(m_home.path() + "/Second.AVI");
    touch(m_home.path() + "/notes.txt");
    touch(m_home.path() + "/noext");
    // Nested folders for the folder-list browsing test. The folder videos holds no files, only the
    // nested folder.
    QVERIFY(QDir(m_home.path()).mkpath("videos/2024"));
}

void TestLibraryDialogs::saveAsNames_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("name");
    // The columns are filter entry, typed text, expected return and expected name relative to
    // home. For example, "abc.mp4" under entry 0 becomes "abc.mp4.avi", since only a matching
    // extension in any case ("abc.AVI") is kept. Blank text after trimming gives false.
    QTest::newRow("extension added") << 0 << "abc" << true << "abc.avi";
    QTest::newRow("extension in other case kept") << 0 << "abc.AVI" << true << "abc.AVI";
    QTest::newRow("other extension gets one more") << 0 << "abc.mp4" << true << "abc.mp4.avi";
    QTest::newRow("blanks trimmed") << 0 << " \tabc " << true << "abc.avi";
    QTest::newRow("existing file chosen like any") << 0 << "old.avi" << true << "old.avi";
    QTest::newRow("blank name") << 0 << "   " << false << "";
    QTest::newRow("empty name") << 0 << "" << false << "";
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
    dialog.Filter = kAviFilter;
    whenShown(&dialog, [&] {
        dialog.FilterComboBox1->setCurrentIndex(entry);
        dialog.edtFileName->setText(typed);
        QTest::mouseClick(dialog.btnConfirm, Qt::LeftButton);
    });
    // Execute returns the confirmed flag, and Confirmed must agree with it.
    QCOMPARE(dialog.Execute(), confirmed);
    QCOMPARE(dialog.Confirmed, confirmed);
    // When confirmed, FileName is home + "/" + name; otherwise it stays empty.
    QCOMPARE(dialog.FileName, confirmed ? m_home.path() + "/" + name : QString());
    QVERIFY(!dialog.isVisible());
}

void TestLibraryDialogs::saveAsCancelAndCrossGiveFalse_data()
{
    QTest::addColumn<bool>("cross");
    QTest::newRow("cancel") << false;
    QTest::newRow("close cross") << true;
}

// Both ways of leaving must return false and keep FileName empty, even though a name was typed
// first.
void TestLibraryDialogs::saveAsCancelAndCrossGiveFalse()
{
    QFETCH(bool, cross);
    TfrmSaveAsFile dialog(nullptr);
    dialog.Filter = kAviFilter;
    whenShown(&dialog, [&] {
        dialog.edtFileName->setText("abc");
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
    // A double-click on a listed file confirms without the confirm button, and FileName becomes
    // that file's full path.
    whenShown(&dialog, [&] { clickItem(dialog.FileListBox1, "old.avi", true); });
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.FileName, m_home.path() + "/old.avi");
}

void TestLibraryDialogs::saveAsFilterEntriesAndMask()
{
    TfrmSaveAsFile dialog(nullptr);
    // The all-files description has no mask after it, so the entry is expected to be dropped.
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
    // With only one entry left, Mask() is that entry's mask.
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
        aviFiles = listed();
        // The list is read again straight after changing the entry, so the refresh must happen
        // synchronously.
        avi.FilterComboBox1->setCurrentIndex(1);
        allFiles = listed();
        QTest::mouseClick(avi.btnCancel, Qt::LeftButton);
    });
    avi.Execute();
    // *.avi also matches Second.AVI. Folders never appear in the file list.
    QCOMPARE(aviFiles, (QStringList{"old.avi", "Second.AVI"}));
    // noext, notes.txt, old.avi, Second.AVI is case-insensitive alphabetical order.
    QCOMPARE(allFiles, (QStringList{"noext", "notes.txt", "old.avi", "Second.AVI"}));
}

void TestLibraryDialogs::saveAsOpensAtHomeEachTime()
{
    TfrmSaveAsFile dialog(nullptr);
    // Checks the state right after construction, before any Execute.
    QCOMPARE(dialog.Directory(), m_home.path());
    QCOMPARE(dialog.ShellComboBox1->currentText(), QString("桌面"));
    QVERIFY(!dialog.Confirmed);
    QVERIFY(dialog.FileName.isEmpty());
    QCOMPARE(dialog.size(), QSize(432, 356));
    QCOMPARE(dialog.windowTitle(), QString("另存为"));
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
}

void TestLibraryDialogs::saveAsFolderListBrowses()
{
    TfrmSaveAsFile dialog(nullptr);
    dialog.Filter = kAviFilter;
    whenShown(&dialog, [&] {
        // Matched by its ending so the test does not depend on the rest of the item text. The full
        // text is then passed to clickItem, which needs an exact match.
        const auto found = dialog.DirectoryListBox1->findItems("videos", Qt::MatchEndsWith);
        QCOMPARE(found.size(), 1);
        clickItem(dialog.DirectoryListBox1, found.first()->text(), true);
        QCOMPARE(dialog.Directory(), m_home.path() + "/videos");
        // videos holds only a folder, so no files are listed.
        QCOMPARE(dialog.FileListBox1->count(), 0);
        // The places combo points the folder list at the root.
        dialog.ShellComboBox1->setCurrentIndex(dialog.ShellComboBox1->count() - 1);
        // The handler is called directly after the index changes. The last places entry leads to
        // the root.
        dialog.ShellComboBox1Click();
        QCOMPARE(dialog.Directory(), QString("/"));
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

    // Returns true because the folder exists.
    QVERIFY(dialog.SetCurrentFolder(deep));
    whenShown(&dialog, [&] { QTest::mouseClick(dialog.BtnConfirm, Qt::LeftButton); });
    // Confirming accepts the dialog and copies the tree's folder into SelectedDir.
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.SelectedDir, deep);

    // The frame's close box runs no handler: the earlier folder stays.
    QVERIFY(dialog.SetCurrentFolder(tmp.path()));
    whenShown(&dialog, [&] { dialog.close(); });
    dialog.exec();
    QCOMPARE(dialog.SelectedDir, deep);

    whenShown(&dialog, [&] { QTest::mouseClick(dialog.BtnCancel, Qt::LeftButton); });
    // Cancel both rejects and clears SelectedDir.
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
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
    QVERIFY(dialog.SetCurrentFolder(other));
    whenShown(&dialog, [&] {
        QTreeView* tree = dialog.ShellTreeView1;
        // Looks up the tree node by path through the dialog's file system model.
        const QModelIndex index = dialog.FolderModel->index(folder);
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
        // Collapsing leaves rows only at the top, so the point near the bottom-right corner lies
        // on no row.
        dialog.ShellTreeView1->collapseAll();
        QWidget* viewport = dialog.ShellTreeView1->viewport();
        const QPoint beside(viewport->width() - 2, viewport->height() - 2);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, beside);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, beside);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // A double-click on empty space still accepts, taking the folder set before exec.
    QCOMPARE(dialog.SelectedDir, other);
}

void TestLibraryDialogs::dirSelectMissingFolderKeepsTree()
{
    QTemporaryDir tmp;
    TFrmDirSelect dialog(nullptr);
    QVERIFY(dialog.SetCurrentFolder(tmp.path()));
    // A missing folder gives false and leaves the tree at its earlier folder, as SelectedFolder
    // then shows.
    QVERIFY(!dialog.SetCurrentFolder(tmp.path() + "/missing"));
    QCOMPARE(dialog.SelectedFolder(), tmp.path());
}

void TestLibraryDialogs::renameConfirmAndClose_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    // The confirm and Enter rows expect the edited text. The close rows expect the initial name to
    // stay.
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
    QCOMPARE(dialog.font().pixelSize(), 16);
    // InitName fills both the edit and NewName, so closing without confirming still leaves a name.
    dialog.InitName("1.avi");
    QCOMPARE(dialog.EdtName->text(), QString("1.avi"));
    QCOMPARE(dialog.NewName, QString("1.avi"));
    whenShown(&dialog, [&] {
        // The text is changed before every way out, so the close rows prove the edit is not copied
        // back.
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
    // The exec result is not checked; only NewName and visibility are.
    dialog.exec();
    QCOMPARE(dialog.NewName, expected);
    QVERIFY(!dialog.isVisible());
}

// Builds the application object and runs the private slots in declaration order, with initTestCase
// first.
QTEST_MAIN(TestLibraryDialogs)
#include "test_library_dialogs.moc"
