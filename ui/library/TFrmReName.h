#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class SkinButton;

// The rename dialog: created on the first rename, kept by the main window until exit.
class TFrmReName : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmReName(QWidget* owner);

    // The name handed back: the current name unless BtnConfirm replaced it with the edit's
    // text, so closing any other way renames nothing.
    QString NewName;

    QLabel* LblName = nullptr;
    QLineEdit* EdtName = nullptr;
    SkinButton* BtnConfirm = nullptr;
    SkinButton* BtnClose = nullptr;

    void InitName(const QString& name);
    void BtnConfirmClick();
    void BtnCloseClick();
    void EdtNameKeyDown(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
