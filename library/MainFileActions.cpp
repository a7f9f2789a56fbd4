// Play, open, rename and delete from the recording list: the main window's file actions.
#include "app/Skin.h"
#include "app/TfrmVideoForm.h"
#include "library/RecordingFolder.h"
#include "library/TFrmReName.h"
#include "platform/Messages.h"
#include "platform/Shell.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>

namespace
{
// The right button opens the list's menu only: it must not move the current item or the
// selection, since the menu's commands act on them as they were. A double click of the left
// button anywhere in the list plays, as the list's own double click does.
class ListMouseFilter final : public QObject
{
public:
    ListMouseFilter(TfrmVideoForm* window, QObject* parent) : QObject(parent), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton)
                return true;
            if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
                m_window->LbVideoListDblClick();
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TfrmVideoForm* m_window;
};

void showMessage(const TfrmVideoForm& w, const QString& text)
{
    if (w.deps().messages)
        w.deps().messages->show(text);
}

// The checks that play and open share. Gives the current recording's path, or empty when
// there is nothing to act on.
QString currentRecordingPath(TfrmVideoForm& w)
{
    QListWidget* list = w.LbVideoList;
    if (list->count() == 0) {
        showMessage(w, QStringLiteral("录像列表中没有任何录像。"));
        return QString();
    }
    const QListWidgetItem* item = list->currentItem();
    if (list->currentRow() < 0 || !item) {
        showMessage(w, QStringLiteral("请在录像列表中选择一个录像。"));
        list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                                QItemSelectionModel::NoUpdate);
        list->setFocus();
        return QString();
    }
    const QString path = w.RecPath + QLatin1Char('/') + item->text();
    return QFileInfo(path).isFile() ? path : QString();
}
} // namespace

void TfrmVideoForm::bindFileActionCommands()
{
    connect(BtnPlayREC, &QAbstractButton::clicked, this, &TfrmVideoForm::LbVideoListDblClick);
    connect(BtnDefaultOpen, &QAbstractButton::clicked, this, &TfrmVideoForm::BtnDefaultOpenClick);
    connect(BtnAlterName, &QAbstractButton::clicked, this, &TfrmVideoForm::BtnAlterNameClick);
    connect(BtnDeleteREC, &QAbstractButton::clicked, this, &TfrmVideoForm::BtnDeleteRECClick);
    connect(N1, &QAction::triggered, this, &TfrmVideoForm::LbVideoListDblClick);
    connect(N2, &QAction::triggered, this, &TfrmVideoForm::BtnAlterNameClick);
    connect(N3, &QAction::triggered, this, &TfrmVideoForm::BtnDeleteRECClick);
    connect(N4, &QAction::triggered, this, &TfrmVideoForm::BtnDefaultOpenClick);

    LbVideoList->viewport()->installEventFilter(new ListMouseFilter(this, LbVideoList));
    LbVideoList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LbVideoList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PnRECList->popup(LbVideoList->viewport()->mapToGlobal(pos));
    });
}

void TfrmVideoForm::LbVideoListDblClick()
{
    try {
        const QString path = currentRecordingPath(*this);
        if (path.isEmpty())
            return;
        PlayRecording(path);
        MediaActive = true;
    } catch (...) {
    }
}

void TfrmVideoForm::BtnDefaultOpenClick()
{
    try {
        const QString path = currentRecordingPath(*this);
        if (path.isEmpty() || !deps().shell)
            return;
        deps().shell->open(path);
    } catch (...) {
    }
}

void TfrmVideoForm::BtnAlterNameClick()
{
    try {
        if (!FrmReName)
            FrmReName = new TFrmReName(this);
        const QListWidgetItem* item = LbVideoList->currentItem();
        if (LbVideoList->currentRow() < 0 || !item)
            return;
        const QString name = item->text();
        FrmReName->InitName(name);
        FrmReName->exec();
        // However the dialog closed: unconfirmed, NewName is still the old name and the
        // move below changes nothing, but whatever ran is stopped and the list rescanned.
        if (RecPath.isEmpty())
            return;
        const QString oldPath = RecPath + QLatin1Char('/') + name;
        const QString newPath = RecPath + QLatin1Char('/') + FrmReName->NewName;
        A_StopExecute();
        recfolder::RenameNoReplace(oldPath, newPath);
        RefreshRecordingList();
    } catch (...) {
    }
}

void TfrmVideoForm::BtnDeleteRECClick()
{
    DeleteSelectedRecordings();
}

void TfrmVideoForm::DeleteSelectedRecordings()
{
    try {
        // Collected first: the stop step rescans the list, which empties the selection.
        const QStringList names = CollectSelectedRecordings();
        A_StopExecute();
        for (const QString& name : names)
            QFile::remove(RecPath + QLatin1Char('/') + name);
        RefreshRecordingList();
    } catch (...) {
    }
}

QStringList TfrmVideoForm::CollectSelectedRecordings() const
{
    QStringList names;
    for (int row = 0; row < LbVideoList->count(); ++row) {
        const QListWidgetItem* item = LbVideoList->item(row);
        if (item->isSelected())
            names.append(item->text());
    }
    return names;
}

void TfrmVideoForm::LbVideoListKeyDown(int key)
{
    try {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            LbVideoListDblClick();
        else if (key == Qt::Key_Delete)
            DeleteSelectedRecordings();
    } catch (...) {
    }
}
