/*
 * Builds the rename dialog: a labelled name box above a row with a confirm button and a close
 * button. The caller runs InitName with the current name before showing it. Only BtnConfirmClick
 * copies the box's text into NewName, so closing any other way leaves NewName as the name it was
 * given. Enter pressed in the box is caught by the event filter and confirms, like the button.
 */
#include "ui/library/TFrmReName.h"

#include "ui/library/DialogSkeleton.h"
#include "ui/widgets/Accessibility.h"
#include "ui/widgets/Skin.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFrmReName::TFrmReName(QWidget* owner) : QDialog(owner)
{
    const dialogskeleton::Layout frame =
        dialogskeleton::frame(this, QStringLiteral("FrmReName"), QStringLiteral("重命名"), 16,
                              QSize(380, 140), QMargins(10, 10, 10, 8), 10);
    QWidget* inner = frame.inner;

    auto* row = new QHBoxLayout;
    LblName = new QLabel(QStringLiteral("名称"), inner);
    EdtName = new QLineEdit(inner);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtName->installEventFilter(this);
    // Ties the box to its label for screen readers, so the box is announced by the label's text.
    accessibility::nameByLabel(EdtName, LblName->text(), LblName);
    row->addWidget(LblName);
    row->addWidget(EdtName, 1);
    frame.column->addLayout(row);

    const dialogskeleton::Buttons buttons =
        dialogskeleton::addButtonRow(frame, QStringLiteral("BtnConfirm"), QStringLiteral("确定"),
                                     QStringLiteral("BtnClose"), QStringLiteral("关闭"));
    BtnConfirm = buttons.first;
    BtnClose = buttons.second;

    connect(BtnConfirm, &QAbstractButton::clicked, this, [this] { BtnConfirmClick(); });
    connect(BtnClose, &QAbstractButton::clicked, this, [this] { BtnCloseClick(); });
}

void TFrmReName::InitName(const QString& name)
{
    // NewName starts as the given name, so a rejected dialog hands back the name unchanged.
    NewName = name;
    EdtName->setText(name);
    // With the whole name selected, typing replaces it at once.
    EdtName->selectAll();
    EdtName->setFocus();
}

void TFrmReName::BtnConfirmClick()
{
    NewName = EdtName->text();
    accept();
}

void TFrmReName::BtnCloseClick()
{
    reject();
}

void TFrmReName::EdtNameKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        BtnConfirmClick();
}

bool TFrmReName::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EdtName && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        EdtNameKeyDown(key);
        // Enter is consumed once it has confirmed, so the keypress goes no further.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
