#include "ui/widgets/FileDialogColumns.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

namespace
{
// Room for the name column beside size, type and date at their widths.
constexpr int kMinimumWidth = 720;
constexpr int kMinimumHeight = 420;
} // namespace

void fitFileDialogColumns(QFileDialog& dialog)
{
    // Qt's own dialog names its detail view so.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // Each column follows what it holds, as the folder's entries come in.
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    dialog.resize(dialog.size().expandedTo(QSize(kMinimumWidth, kMinimumHeight)));
}
