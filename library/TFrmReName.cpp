/*
 * A modal dialog for renaming something: a labelled line edit above confirm and close buttons. The
 * caller seeds it with InitName, and after the dialog closes NewName holds the edited text if the
 * user confirmed, or the seeded name if they closed it. Return or Enter in the edit is caught by
 * the dialog's event filter and handled as confirm.
 */
#include "library/TFrmReName.h"

#include "widgets/Accessibility.h"
#include "widgets/Skin.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFrmReName::TFrmReName(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmReName"));
    setWindowTitle(QStringLiteral("重命名"));
    setSizeGripEnabled(true);
    setFont(skin::songFont(16));
    resize(380, 140);

    QWidget* inner = skin::frameWindow(this);
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(10, 10, 10, 8);
    layout->setSpacing(10);

    auto* row = new QHBoxLayout;
    LblName = new QLabel(QStringLiteral("名称"), inner);
    EdtName = new QLineEdit(inner);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    // The dialog watches the edit's key presses so that Return and Enter can confirm from the edit
    // (see eventFilter).
    EdtName->installEventFilter(this);
    accessibility::nameByLabel(EdtName, LblName->text(), LblName);
    row->addWidget(LblName);
    row->addWidget(EdtName, 1);
    layout->addLayout(row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnConfirm = new SkinButton(QStringLiteral("确定"), inner);
    BtnConfirm->setObjectName(QStringLiteral("BtnConfirm"));
    BtnConfirm->setFixedSize(76, 24);
    BtnClose = new SkinButton(QStringLiteral("关闭"), inner);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setFixedSize(76, 24);
    buttons->addWidget(BtnConfirm);
    buttons->addWidget(BtnClose);
    layout->addLayout(buttons);

    connect(BtnConfirm, &QAbstractButton::clicked, this, [this] { BtnConfirmClick(); });
    connect(BtnClose, &QAbstractButton::clicked, this, [this] { BtnCloseClick(); });
}

void TFrmReName::InitName(const QString& name)
{
    // NewName is seeded here so that a rejected dialog still reports the original name.
    NewName = name;
    EdtName->setText(name);
    // The whole name is selected so that typing replaces it at once.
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
        // Return and Enter stop here once confirm has run; every other key still reaches the edit
        // normally.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
