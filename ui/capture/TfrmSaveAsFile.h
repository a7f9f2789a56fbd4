#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class SkinButton;

// The Save-as dialog that names a recording or a snapshot. Callers create a new one for
// each use, set Filter, call Execute and, on true, write to FileName.
class TfrmSaveAsFile : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSaveAsFile(QWidget* owner);

    // Description and mask pairs separated by "|"; a trailing description without a mask
    // gives no entry.
    QString Filter;
    // The chosen full path; empty after a cancel.
    QString FileName;
    // True when the dialog was left through the save button with a non-empty name.
    bool Confirmed = false;

    bool Execute();

    QComboBox* ShellComboBox1 = nullptr;
    QListWidget* DirectoryListBox1 = nullptr;
    QListWidget* FileListBox1 = nullptr;
    QLineEdit* edtFileName = nullptr;
    QComboBox* FilterComboBox1 = nullptr;
    SkinButton* btnConfirm = nullptr;
    SkinButton* btnCancel = nullptr;
    SkinButton* btnCloseX = nullptr;

    // The folder list's current folder: where the file is saved.
    QString Directory() const { return m_directory; }
    // Points the folder list (and so the file list) at a folder; an empty or missing folder
    // leaves it where it was.
    void SetDirectory(const QString& folder);
    // The file list's current mask ("*.avi").
    QString Mask() const { return m_mask; }

    // Splits a filter text into its description and mask pairs.
    static QList<QPair<QString, QString>> ParseFilter(const QString& filter);
    // The full path that a confirmed name stands for in a folder under a mask.
    static QString BuildFileName(const QString& folder, const QString& name, const QString& mask);

    void FormCreate();
    void ShellComboBox1Click();
    void FileListBox1Click(QListWidgetItem* item);
    void FileListBox1DblClick();
    void btnConfirmClick();
    void btnCancelClick();
    void btnCloseXClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillDirectoryList();
    void fillFileList();
    void FilterComboBox1Change();

    QString m_directory;
    QString m_mask = QStringLiteral("*.*");
};
