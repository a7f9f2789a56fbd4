// Qt's own words in Chinese whatever LANG says (ctest runs this with LANG=C, en_US.UTF-8 and
// zh_CN.UTF-8): the message box with the program's name as its title, the open dialog with its
// columns as wide as what they show, the edit menu of a text box. The translations are
// installed as the program installs them.
#include "tests/support/AppFixture.h"
#include "tests/support/Dialogs.h"

#include "core/media/MediaInit.h"
#include "core/platform/QtTranslations.h"
#include "ui/widgets/BoxMessages.h"
#include "ui/widgets/KeyPreview.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeView>
#include <QtTest>

namespace
{
// What a button or menu item reads: without its mnemonic ("打开(&O)" reads "打开") and the
// key shown beside it.
QString words(QString text)
{
    // Drops a parenthesised mnemonic, then any lone '&', then everything after the tab. For
    // example, "复制(&C)\tCtrl+C" becomes "复制" and "&Open" becomes "Open".
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
    text.remove(mnemonic);
    text.remove(QLatin1Char('&'));
    return text.section(QLatin1Char('\t'), 0, 0);
}
} // namespace

// One fixture and one form serve every test. The form is created in initTestCase and destroyed in
// cleanupTestCase, so tests see each other's changes to it.
class TestTranslations : public QObject
{
    Q_OBJECT

    AppFixture f;
    TfrmVideoForm* w = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // The log shows which of the three LANG runs failed.
        qInfo("LANG=%s, system locale %s", qgetenv("LANG").constData(),
              qPrintable(QLocale::system().name()));
        w = &f.create();
    }

    void cleanupTestCase() { f.destroy(); }

    void messageBoxSpeaksChinese()
    {
        QWidget* parent = w;
        BoxMessages boxes(parent);
        QString title;
        QStringList buttons;
        // The handler is set up before boxes.show opens the box. Pressing Return closes the box
        // from inside, so show can return and the captured title and buttons can be compared.
        testsupport::whenModal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            for (QAbstractButton* b : box->buttons())
                buttons << words(b->text());
            // Enter answers it, as its one button.
            QTest::keyClick(box, Qt::Key_Return);
        });
        boxes.show(QStringLiteral("录像列表中没有任何录像。"));
        QCOMPARE(title, QStringLiteral("Zorvex摄像头录像助手"));
        QCOMPARE(buttons, QStringList{QStringLiteral("确定")});
    }

    void openDialogSpeaksChineseAndShowsWholeColumns()
    {
        // Recordings as users keep them: long names, sizes up to a gigabyte.
        const QString folder = f.path(QStringLiteral("REC"));
        QVERIFY(QDir().mkpath(folder));
        // The sizes are chosen so the size column must fit its widest text, a value just under one
        // gibibyte.
        const std::pair<const char*, double> films[] = {
            {"1.avi", 56.25}, {"a-rather-long-name-of-a-film.avi", 1023.99}};
        for (const auto& [name, mebibytes] : films) {
            QFile film(folder + QLatin1Char('/') + QString::fromLatin1(name));
            QVERIFY(film.open(QIODevice::WriteOnly));
            // 1023.99 × 1048576 = 1073731338.24, which the cast truncates to 1073731338 bytes.
            QVERIFY(film.resize(qint64(mebibytes * 1024 * 1024))); // sparse: no disk taken
        }
        w->playback().OpenDialog1InitialDir = folder;

        QStringList buttons;
        QString lookIn, fileName;
        QStringList headers;
        QString problem;
        testsupport::whenModal<QFileDialog>([&](QFileDialog* dialog) {
            auto* box = dialog->findChild<QDialogButtonBox*>();
            for (QAbstractButton* b : box->buttons())
                buttons << words(b->text());
            lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
            fileName = words(dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text());
            // Only the detail view shows the tree view's columns, whose widths are checked.
            dialog->setViewMode(QFileDialog::Detail);
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            QHeaderView* header = view->header();
            // The folder is read in the background; its files show once it is.
            if (!QTest::qWaitFor([view] { return view->model()->rowCount(view->rootIndex()) > 1; },
                                 10000)) {
                problem = QStringLiteral("the folder's file never showed");
            } else {
                // This lets the header resize its sections to the rows that just arrived before
                // they are measured.
                QCoreApplication::processEvents();
                // The header margin applies on both sides of the text, hence twice.
                const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin);
                for (int c = 0; c < header->count(); ++c) {
                    const QString text = view->model()->headerData(c, Qt::Horizontal).toString();
                    headers << text;
                    if (header->isSectionHidden(c))
                        continue;
                    // A column needs the larger of its widest cell and its title plus margins. A
                    // narrower section adds an entry such as "体积: 60 px for 72; " to problem.
                    const int needed =
                        qMax(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c),
                             header->fontMetrics().horizontalAdvance(text) + margin);
                    if (header->sectionSize(c) < needed)
                        problem += QStringLiteral("%1: %2 px for %3; ")
                                       .arg(text)
                                       .arg(header->sectionSize(c))
                                       .arg(needed);
                }
            }
            // Escape cancels the dialog, so A_FileExecute returns without opening any file.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        w->playback().A_FileExecute();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(buttons, (QStringList{QStringLiteral("打开"), QStringLiteral("取消")}));
        QCOMPARE(lookIn, QStringLiteral("查找范围："));
        QCOMPARE(fileName, QStringLiteral("文件名称："));
        // Hidden columns are listed too, because each title is added before the hidden check.
        QCOMPARE(headers, (QStringList{QStringLiteral("名称"), QStringLiteral("体积"),
                                       QStringLiteral("类型"), QStringLiteral("修改日期")}));
    }

    void textBoxMenuSpeaksChinese()
    {
        // createStandardContextMenu hands ownership to the caller, so unique_ptr deletes the menu.
        std::unique_ptr<QMenu> menu(w->library().EdtRECPath->createStandardContextMenu());
        QStringList items;
        for (const QAction* a : menu->actions())
            if (!a->isSeparator())
                items << words(a->text());
        // The test only requires that these five items are present; other items and their order
        // are not checked.
        for (const char* item : {"撤消", "剪切", "复制", "粘贴", "全选"})
            QVERIFY2(items.contains(QString::fromUtf8(item)), qPrintable(items.join(", ")));
    }
};

int main(int argc, char** argv)
{
    initMediaFramework(&argc, &argv);
    // Qt requires this attribute to be set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PreviewingApplication app(argc, argv);
    // Without the translations, the program exits with 1 before any test runs.
    if (!installChineseQtTranslations(&app))
        return 1;
    TestTranslations tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_translations.moc"
