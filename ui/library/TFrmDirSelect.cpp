#include "ui/library/TFrmDirSelect.h"

#include "ui/library/DialogSkeleton.h"
#include "ui/widgets/Skin.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
constexpr QDir::Filters kFolders = QDir::Dirs | QDir::NoDotAndDotDot;

// Whether a path goes through a hidden folder (a name that starts with a dot).
bool namesHiddenFolder(const QString& path)
{
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(),
                       [](const QString& part) { return part.startsWith(QLatin1Char('.')); });
}
} // namespace

TFrmDirSelect::TFrmDirSelect(QWidget* owner) : QDialog(owner)
{
    const dialogskeleton::Layout frame =
        dialogskeleton::frame(this, QStringLiteral("FrmDirSelect"), QStringLiteral("文件夹选择"),
                              12, QSize(360, 440), QMargins(4, 4, 4, 4), 6);
    QWidget* inner = frame.inner;

    ShellTreeView1 = new QTreeView(inner);
    ShellTreeView1->setObjectName(QStringLiteral("ShellTreeView1"));
    useFolders(kFolders);
    ShellTreeView1->header()->hide();
    // No lines or buttons at the root: the root stays open.
    ShellTreeView1->setRootIsDecorated(false);
    ShellTreeView1->setItemsExpandable(true);
    // A double click confirms; it must not also fold the node away under the pointer.
    ShellTreeView1->setExpandsOnDoubleClick(false);
    ShellTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ShellTreeView1->setAccessibleName(QStringLiteral("文件夹"));
    frame.column->addWidget(ShellTreeView1, 1);

    const dialogskeleton::Buttons buttons =
        dialogskeleton::addButtonRow(frame, QStringLiteral("BtnConfirm"), QStringLiteral("确定"),
                                     QStringLiteral("BtnCancel"), QStringLiteral("取消"));
    BtnConfirm = buttons.first;
    BtnCancel = buttons.second;

    connect(BtnConfirm, &QAbstractButton::clicked, this, [this] { BtnConfirmClick(); });
    connect(BtnCancel, &QAbstractButton::clicked, this, [this] { BtnCancelClick(); });
    // A double click anywhere on the tree confirms, on a node or beside the nodes alike;
    // Enter on it is the keyboard's double click.
    ShellTreeView1->viewport()->installEventFilter(this);
    ShellTreeView1->installEventFilter(this);

    SetCurrentFolder(QDir::homePath());
}

void TFrmDirSelect::useFolders(QDir::Filters filter)
{
    // The whole file system is reachable, as from a desktop that holds the computer; the
    // user's home stands for the Desktop and is where the tree opens. A model keeps showing
    // every folder it was once asked for, whatever its filter says later: another choice of
    // folders gets a model of its own.
    QFileSystemModel* before = FolderModel;
    FolderModel = new QFileSystemModel(this);
    FolderModel->setFilter(filter);
    FolderModel->setRootPath(QStringLiteral("/"));
    ShellTreeView1->setModel(FolderModel);
    delete before;
    for (int column = 1; column < FolderModel->columnCount(); ++column)
        ShellTreeView1->hideColumn(column);
    ShellTreeView1->expand(FolderModel->index(QStringLiteral("/")));
}

bool TFrmDirSelect::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ShellTreeView1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BtnConfirmClick();
            return true;
        }
    }
    if (watched != ShellTreeView1->viewport())
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        BtnConfirmClick();
        return true;
    }
    // A press beside the nodes keeps the selected folder, as a folder tree does; the view
    // itself would clear it.
    if (event->type() == QEvent::MouseButtonPress &&
        !ShellTreeView1->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid())
        return true;
    return QDialog::eventFilter(watched, event);
}

void TFrmDirSelect::keyPressEvent(QKeyEvent* event)
{
    // Esc is the cancel button's, not the close box's: it never confirms a folder chosen
    // an earlier time.
    if (event->key() == Qt::Key_Escape && event->modifiers() == 0) {
        BtnCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFrmDirSelect::SetCurrentFolder(const QString& folder)
{
    // Hidden folders (settings and caches of other programs) stay out of the tree, unless
    // the folder to show lies in one.
    const QDir::Filters filter = namesHiddenFolder(folder) ? kFolders | QDir::Hidden : kFolders;
    if (FolderModel->filter() != filter)
        useFolders(filter);
    const QModelIndex index = FolderModel->index(folder);
    if (!index.isValid())
        return false;
    ShellTreeView1->setCurrentIndex(index);
    ShellTreeView1->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
    // scrollTo opens every parent on the way.
    ShellTreeView1->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

QString TFrmDirSelect::SelectedFolder() const
{
    const QModelIndexList picked = ShellTreeView1->selectionModel()->selectedIndexes();
    return picked.isEmpty() ? QString() : FolderModel->filePath(picked.first());
}

void TFrmDirSelect::BtnConfirmClick()
{
    SelectedDir = SelectedFolder();
    accept();
}

void TFrmDirSelect::BtnCancelClick()
{
    SelectedDir.clear();
    reject();
}
