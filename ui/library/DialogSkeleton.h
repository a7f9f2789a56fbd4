#pragma once

#include <QMargins>
#include <QSize>
#include <QString>

class QDialog;
class QVBoxLayout;
class QWidget;
class SkinButton;

// What the library's small dialogs (folder choice, rename) have in common: a sizeable skin
// frame with a column inside, and a row of two buttons at its right under the rest.
namespace dialogskeleton
{
struct Layout {
    QWidget* inner;      // the frame's inside, the parent of the dialog's controls
    QVBoxLayout* column; // the frame's column, `margins` and `spacing` as asked
};

// Names and titles the dialog, gives it the Song face at `fontPoints`, a size grip and
// `size`, and frames it.
Layout frame(QDialog* dialog, const QString& objectName, const QString& title, int fontPoints,
             const QSize& size, const QMargins& margins, int spacing);

struct Buttons {
    SkinButton* first;
    SkinButton* second;
};

// Appends to the column the row of two 76 x 24 buttons, pushed to the right, first before
// second (also in the focus chain).
Buttons addButtonRow(const Layout& layout, const QString& firstName, const QString& firstText,
                     const QString& secondName, const QString& secondText);
} // namespace dialogskeleton
