/*
 * A frameless, fixed-size Save-as dialog that lets the user pick a folder and type or pick a file
 * name, and then gives back a full path. The place box seeds the folder. SetDirectory stores the
 * cleaned folder in m_directory and refills the folder list, which holds the chain to the root
 * plus the sub-folders. It also refills the file list, which shows only files that match m_mask.
 * Execute loads the Filter pairs into the format box, whose change sets m_mask, and then runs the
 * dialog modally; the save button builds FileName from m_directory, the typed name and m_mask and
 * sets Confirmed, while cancel, the cross and Esc clear both.
 */
#include "ui/capture/TfrmSaveAsFile.h"

#include "core/platform/ReportError.h"
#include "core/platform/Text.h"
#include "ui/widgets/Accessibility.h"
#include "ui/widgets/Skin.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStandardPaths>

#include <exception>

namespace
{
// Item data role that holds a folder item's full path; the visible text is only the indented name,
// so every open reads this role.
constexpr int kPathRole = Qt::UserRole + 1;

// Makes a right-aligned label at a fixed position, so with x 8 and width 70 its text ends 4 pixels
// before the field placed at x = 82.
QLabel* fieldLabel(const QString& text, const QRect& geometry, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

TfrmSaveAsFile::TfrmSaveAsFile(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmSaveAsFile"));
    setWindowTitle(QStringLiteral("另存为"));
    // There is no window frame, so paintEvent draws the title bar and border, and the cross button
    // in that bar closes the dialog.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(432, 356);
    setFont(skin::songFont(12));

    btnCloseX = new SkinButton(SkinButton::Symbol::Cross, QString(), this);
    btnCloseX->setObjectName(QStringLiteral("btnCloseX"));
    btnCloseX->setGeometry(402, 3, 23, 19);
    btnCloseX->setAccessibleName(QStringLiteral("关闭"));

    QLabel* label = fieldLabel(QStringLiteral("另存为："), QRect(8, 36, 70, 22), this);
    ShellComboBox1 = new QComboBox(this);
    ShellComboBox1->setObjectName(QStringLiteral("ShellComboBox1"));
    ShellComboBox1->setGeometry(82, 36, 336, 22);
    accessibility::nameByLabel(ShellComboBox1, label->text(), label);

    // The two lists have no label of their own; they are named by what they hold.
    DirectoryListBox1 = new QListWidget(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(14, 66, 160, 198);
    DirectoryListBox1->setAccessibleName(QStringLiteral("文件夹"));

    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setGeometry(180, 66, 238, 198);
    FileListBox1->setAccessibleName(QStringLiteral("文件"));

    label = fieldLabel(QStringLiteral("文件名："), QRect(8, 272, 70, 22), this);
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setGeometry(82, 272, 336, 22);
    accessibility::nameByLabel(edtFileName, label->text(), label);

    label = fieldLabel(QStringLiteral("保存格式："), QRect(8, 300, 70, 22), this);
    FilterComboBox1 = new QComboBox(this);
    FilterComboBox1->setObjectName(QStringLiteral("FilterComboBox1"));
    FilterComboBox1->setGeometry(82, 300, 336, 22);
    accessibility::nameByLabel(FilterComboBox1, label->text(), label);

    btnConfirm = new SkinButton(QStringLiteral("保存"), this);
    btnConfirm->setObjectName(QStringLiteral("btnConfirm"));
    btnConfirm->setGeometry(258, 328, 76, 22);
    btnCancel = new SkinButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(342, 328, 76, 22);

    const QString home = QDir::homePath();
    // The home folder, under the 桌面 label, is always the first place, and FormCreate opens it.
    ShellComboBox1->addItem(QStringLiteral("桌面"), home);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // Documents and videos are offered only when the platform reports them, they exist as folders
    // and they differ from the home folder, so no place appears twice under two labels.
    if (!documents.isEmpty() && documents != home && QFileInfo(documents).isDir())
        ShellComboBox1->addItem(QStringLiteral("文档"), documents);
    if (!videos.isEmpty() && videos != home && QFileInfo(videos).isDir())
        ShellComboBox1->addItem(QStringLiteral("视频"), videos);
    // The root is always the last place, stored with "/" as its path.
    ShellComboBox1->addItem(QStringLiteral("/"), QStringLiteral("/"));

    // activated fires only on a pick by the user, not when FormCreate sets the index in code.
    connect(ShellComboBox1, &QComboBox::activated, this, [this] { ShellComboBox1Click(); });
    connect(DirectoryListBox1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { SetDirectory(item->data(kPathRole).toString()); });
    connect(FileListBox1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { FileListBox1Click(item); });
    connect(FileListBox1, &QListWidget::itemDoubleClicked, this,
            [this] { FileListBox1DblClick(); });
    // This can also fire while Execute clears and refills the box, each time refreshing m_mask and
    // the file list.
    connect(FilterComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { FilterComboBox1Change(); });
    connect(btnConfirm, &QAbstractButton::clicked, this, [this] { btnConfirmClick(); });
    connect(btnCancel, &QAbstractButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnCloseX, &QAbstractButton::clicked, this, [this] { btnCloseXClick(); });
    // The keyboard's clicks: moving through the files is clicking them, Enter on a folder
    // opens it and Enter on a file is its double click.
    connect(FileListBox1, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> picked = FileListBox1->selectedItems();
        // The focus test keeps selection changes made while another control has the focus from
        // overwriting the typed name.
        if (FileListBox1->hasFocus() && !picked.isEmpty())
            FileListBox1Click(picked.first());
    });
    // Both lists send their key presses through eventFilter first, which turns Enter into an open
    // or a confirm.
    DirectoryListBox1->installEventFilter(this);
    FileListBox1->installEventFilter(this);

    // Tab goes top to bottom; the name box has the focus when the dialog opens, since a
    // name is what it asks for.
    QWidget* const chain[] = {ShellComboBox1,  DirectoryListBox1, FileListBox1, edtFileName,
                              FilterComboBox1, btnConfirm,        btnCancel,    btnCloseX};
    // Links each control to the next, so the eight entries give seven setTabOrder calls that end
    // at the close cross.
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        setTabOrder(chain[i], chain[i + 1]);
    edtFileName->setFocus();

    // Runs only after every control exists, since it fills the lists through SetDirectory.
    FormCreate();
}

void TfrmSaveAsFile::FormCreate()
{
    reportingGuard("TfrmSaveAsFile.FormCreate异常:", [this] {
        // Opens the first place; if that path is not a folder, SetDirectory ignores it and both
        // lists stay empty.
        ShellComboBox1->setCurrentIndex(0);
        SetDirectory(ShellComboBox1->currentData().toString());
    });
}

void TfrmSaveAsFile::ShellComboBox1Click()
{
    // Opens the place just picked, using the path in the item's data rather than its label.
    reportingGuard("TfrmSaveAsFile.ShellComboBox1Click异常:",
                   [this] { SetDirectory(ShellComboBox1->currentData().toString()); });
}

void TfrmSaveAsFile::SetDirectory(const QString& folder)
{
    // An empty or non-folder path is ignored, so the lists stay on the last good folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // The folder is stored absolute and cleaned: "/home/u/../u/" becomes "/home/u", with no
    // trailing slash.
    m_directory = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The folder list is filled before the files, and both read m_directory, so it must be set
    // before either.
    fillDirectoryList();
    fillFileList();
}

void TfrmSaveAsFile::fillDirectoryList()
{
    // The chain from the root down to the folder, then the folder's sub-folders, each
    // indented by its depth; a double click opens any of them.
    DirectoryListBox1->clear();
    QStringList chain;
    // Walks up with cdUp until the root, prepending each step; for "/home/u/clips" the chain
    // becomes "/", "/home", "/home/u", "/home/u/clips".
    for (QDir dir(m_directory);;) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    int depth = 0;
    auto addFolder = [this](const QString& path, const QString& label, int indent) {
        // The indent is two spaces per level, so the chain above gets depths 0 to 3 and the
        // sub-folders of clips get depth 4.
        auto* item = new QListWidgetItem(QString(indent * 2, QLatin1Char(' ')) + label);
        item->setData(kPathRole, path);
        DirectoryListBox1->addItem(item);
        return item;
    };
    QListWidgetItem* current = nullptr;
    for (const QString& path : chain) {
        const QString name = QFileInfo(path).fileName();
        // The root's file name is empty, so it shows as "/"; current ends on the last chain entry,
        // which is the folder itself.
        current = addFolder(path, name.isEmpty() ? QStringLiteral("/") : name, depth++);
    }
    const QDir here(m_directory);
    const QStringList subFolders =
        here.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subFolders)
        addFolder(here.filePath(name), name, depth);
    // Highlights the open folder, not one of its sub-folders.
    DirectoryListBox1->setCurrentItem(current);
}

void TfrmSaveAsFile::fillFileList()
{
    FileListBox1->clear();
    // With no folder yet, because every SetDirectory call failed, the list stays empty.
    if (m_directory.isEmpty())
        return;
    QStringList patterns;
    // Splits a mask such as "*.avi; *.mp4" into "*.avi" and "*.mp4"; an empty mask gives no
    // patterns, and QDir lists every file when it has none.
    for (const QString& part : m_mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        // "*.*" means every file, also one without a dot in its name.
        patterns.append(pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern);
    }
    // Without QDir::CaseSensitive the patterns match regardless of letter case.
    const QStringList files =
        QDir(m_directory).entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
    FileListBox1->addItems(files);
}

void TfrmSaveAsFile::FilterComboBox1Change()
{
    const QString mask = FilterComboBox1->currentData().toString();
    // A filter entry without a mask, or no entry at all (index -1), falls back to every file.
    m_mask = mask.isEmpty() ? QStringLiteral("*.*") : mask;
    fillFileList();
}

void TfrmSaveAsFile::FileListBox1Click(QListWidgetItem* item)
{
    reportingGuard("TfrmSaveAsFile.FileListBox1Click异常:", [this, item] {
        // Only the file's name is taken; the folder stays m_directory.
        if (item)
            edtFileName->setText(item->text());
    });
}

void TfrmSaveAsFile::FileListBox1DblClick()
{
    // A double click is a click, already handled, followed by the save step with that name.
    reportingGuard("TfrmSaveAsFile.FileListBox1DblClick异常:", [this] { btnConfirmClick(); });
}

QList<QPair<QString, QString>> TfrmSaveAsFile::ParseFilter(const QString& filter)
{
    QList<QPair<QString, QString>> pairs;
    // For "视频|*.avi|全部|*.*" the parts give the pairs (视频, *.avi) and (全部, *.*); an empty filter
    // splits into one part and gives no pair.
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        pairs.append({parts.at(i), parts.at(i + 1)});
    return pairs;
}

QString TfrmSaveAsFile::BuildFileName(const QString& folder, const QString& name,
                                      const QString& mask)
{
    // The mask's extension starts at its first dot, so "*.avi" gives ".avi"; a mask with no dot is
    // used whole.
    const qsizetype maskDot = mask.indexOf(QLatin1Char('.'));
    const QString maskExt = maskDot < 0 ? mask : mask.mid(maskDot);
    // The name's extension starts at its last dot, so "a.b.avi" gives ".avi" and "clip" gives
    // none.
    const qsizetype nameDot = name.lastIndexOf(QLatin1Char('.'));
    const QString nameExt = nameDot < 0 ? QString() : name.mid(nameDot);
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += name;
    // A mask without a concrete extension ("*.*") has nothing sensible to append.
    const bool concrete =
        !maskExt.contains(QLatin1Char('*')) && !maskExt.contains(QLatin1Char('?'));
    // With folder "/rec", name "clip" and mask "*.avi" the result is "/rec/clip.avi". The name
    // "clip.AVI" matches case-insensitively and stays "/rec/clip.AVI". The mask "*.avi;*.mp4"
    // keeps a "*" in its extension and adds nothing.
    if (concrete && nameExt.compare(maskExt, Qt::CaseInsensitive) != 0)
        path += maskExt;
    return path;
}

void TfrmSaveAsFile::btnConfirmClick()
{
    reportingGuard("TfrmSaveAsFile.btnConfirmClick异常:", [this] {
        // The typed text goes through text::trimLow before any test, and a result that is empty
        // closes the dialog as a cancel.
        FileName = text::trimLow(edtFileName->text());
        if (FileName.isEmpty()) {
            Confirmed = false;
            reject();
            return;
        }
        // FileName changes here from the bare name to the full path, so a confirmed run always
        // yields a path.
        FileName = BuildFileName(m_directory, FileName, m_mask);
        Confirmed = true;
        accept();
    });
}

void TfrmSaveAsFile::btnCancelClick()
{
    reportingGuard("TfrmSaveAsFile.btnCancelClick异常:", [this] {
        FileName.clear();
        Confirmed = false;
        reject();
    });
}

void TfrmSaveAsFile::btnCloseXClick()
{
    reportingGuard("TfrmSaveAsFile.btnCloseXClick异常:", [this] { btnCancelClick(); });
}

bool TfrmSaveAsFile::Execute()
{
    bool result = false;
    reportingGuard("TfrmSaveAsFile.Execute异常:", [this, &result] {
        // Both are reset before each run so values from an earlier run never reach this run's
        // result.
        Confirmed = false;
        FileName.clear();
        FilterComboBox1->clear();
        for (const auto& [description, mask] : ParseFilter(Filter))
            FilterComboBox1->addItem(description, mask);
        // Index 0 selects the first entry; with no entries, -1 keeps the box empty.
        FilterComboBox1->setCurrentIndex(FilterComboBox1->count() > 0 ? 0 : -1);
        // Called directly because setting an index that is already current emits no change, and
        // m_mask must follow this run's filter before the file list is shown.
        FilterComboBox1Change();
        exec();
        // Confirmed is true only when btnConfirmClick accepted a non-empty name; any other way out
        // leaves it false.
        result = Confirmed;
    });
    return result;
}

bool TfrmSaveAsFile::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter on the folder list opens the highlighted folder, as a double click does, and the
        // event is consumed so neither the list nor the dialog handles it as well.
        if (enter && watched == DirectoryListBox1 && DirectoryListBox1->currentItem()) {
            SetDirectory(DirectoryListBox1->currentItem()->data(kPathRole).toString());
            return true;
        }
        // Enter on a file first copies its name into the name box and then confirms, so the saved
        // name is the highlighted file even if the box held other text.
        if (enter && watched == FileListBox1 && FileListBox1->currentItem()) {
            FileListBox1Click(FileListBox1->currentItem());
            FileListBox1DblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSaveAsFile::keyPressEvent(QKeyEvent* event)
{
    // Esc is the cancel button, as the close cross is.
    if (event->key() == Qt::Key_Escape && event->modifiers() == 0) {
        // Routed through the cancel handler so FileName is cleared and Confirmed reset, as with
        // the cross.
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmSaveAsFile::paintEvent(QPaintEvent*)
{
    // The background picture: a title bar, a border and the frames behind the controls.
    QPainter p(this);
    p.fillRect(rect(), skin::kWindow);
    // The title bar is 26 pixels high, a vertical gradient from the light to the dark frame
    // colour, with the window title in white bold text.
    QLinearGradient title(0, 0, 0, 26);
    title.setColorAt(0, skin::kFrameLight);
    title.setColorAt(1, skin::kFrameDark);
    p.fillRect(QRect(0, 0, width(), 26), title);
    p.setPen(Qt::white);
    p.setFont(skin::songFont(13, true));
    p.drawText(QRect(10, 0, 300, 26), Qt::AlignLeft | Qt::AlignVCenter, windowTitle());
    p.setPen(skin::kFrameDark);
    // Shrunk by one pixel so the right and bottom edges of the outline fall inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(skin::kFaceBorder);
    // The inner frame runs from y 30 to 322 around the place box, the lists and the name and
    // format rows, leaving the two buttons at y 328 below it.
    p.drawRect(QRect(8, 30, width() - 17, 292));
}
