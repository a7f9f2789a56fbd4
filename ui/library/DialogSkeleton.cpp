/*
 * Builds the common shape of small library dialogs in two calls. frame sets up the dialog and
 * returns its framed inner widget together with a vertical layout. addButtonRow, called after the
 * other controls are in that layout, appends the two-button row at the bottom.
 */
#include "ui/library/DialogSkeleton.h"

#include "ui/widgets/Skin.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dialogskeleton
{

Layout frame(QDialog* dialog, const QString& objectName, const QString& title, int fontPoints,
             const QSize& size, const QMargins& margins, int spacing)
{
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setSizeGripEnabled(true);
    dialog->setFont(skin::songFont(fontPoints));
    dialog->resize(size);

    // Controls go into the frame's inner widget rather than the dialog, so the column is laid on
    // inner.
    QWidget* inner = skin::frameWindow(dialog);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return {inner, column};
}

Buttons addButtonRow(const Layout& layout, const QString& firstName, const QString& firstText,
                     const QString& secondName, const QString& secondText)
{
    auto* row = new QHBoxLayout;
    // The stretch before the buttons takes all spare width, which pushes both buttons to the right
    // edge.
    row->addStretch(1);
    auto* first = new SkinButton(firstText, layout.inner);
    first->setObjectName(firstName);
    first->setFixedSize(76, 24);
    auto* second = new SkinButton(secondText, layout.inner);
    second->setObjectName(secondName);
    second->setFixedSize(76, 24);
    row->addWidget(first);
    row->addWidget(second);
    layout.column->addLayout(row);
    return {first, second};
}

} // namespace dialogskeleton
