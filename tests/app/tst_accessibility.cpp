// What a screen reader meets, read through Qt's accessibility tree: every control of the main
// window, the settings window and the dialogs with its role and a name from its label, the
// auto-save switch as a check box with its state, the pictures' text as text.
#include "tests/support/AppFixture.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/TestMain.h"

#include "ui/library/TFrmDirSelect.h"
#include "ui/library/TFrmReName.h"
#include "ui/capture/TfrmSaveAsFile.h"
#include "ui/panels/HelpNotes.h"
#include "ui/panels/TFrmHelp.h"
#include "ui/panels/TFrmVersion.h"
#include "core/platform/Maker.h"
#include "ui/widgets/LinkLabel.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <memory>

namespace
{
// One object's readings from the accessibility tree, copied so they outlive the walk.
struct Node {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QString value;
    // Default-constructed, so every state flag starts off until the interface's state is copied
    // in.
    QAccessible::State state;
    QStringList labels; // the texts of the labels it is labelled by
};

// Every object in the tree under `top`, by object name (the first of a name), as the
// accessibility tree shows it: its children as the tree gives them, not as widgets hold them.
QHash<QString, Node> walk(QWidget* top, QList<Node>* all = nullptr)
{
    // Keyed by object name; only the first object met under a name is kept (see the check below).
    QHash<QString, Node> nodes;
    // Held in a std::function so the lambda can call itself for each child.
    std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* iface,
                                                                int depth) {
        // Invalid or missing interfaces end that branch; the depth cap of 40 ends the recursion
        // even if the tree should loop back on itself.
        if (!iface || !iface->isValid() || depth > 40)
            return;
        // Labels are left empty here and filled from the label relations just below.
        Node node{iface->role(),
                  iface->text(QAccessible::Name),
                  iface->text(QAccessible::Description),
                  iface->text(QAccessible::Value),
                  iface->state(),
                  {}};
        // Each relation pairs a labelling object with the relation kind; only the labeller's name
        // text is kept.
        for (const auto& [other, relation] : iface->relations(QAccessible::Label))
            node.labels << other->text(QAccessible::Name);
        // Objects without a QObject or without a name are not indexed, but they still go into
        // `all` and their children are still visited.
        const QString name = iface->object() ? iface->object()->objectName() : QString();
        // The walk is depth-first, parent before children, so when two objects share a name, the
        // one met first in that order wins.
        if (!name.isEmpty() && !nodes.contains(name))
            nodes.insert(name, node);
        if (all)
            all->append(node);
        // Children come in the order the tree reports them, which may differ from the widgets' own
        // child order.
        for (int i = 0; i < iface->childCount(); ++i)
            visit(iface->child(i), depth + 1);
    };
    visit(QAccessible::queryAccessibleInterface(top), 0);
    return nodes;
}

// Roles a user operates; each of these must say what it is for.
bool operated(QAccessible::Role role)
{
    // Graphic counts as operated, so every picture must carry a name as well.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::Graphic:
        return true;
    default:
        return false;
    }
}

// One row of the expectations table; names are UTF-8 literals, converted when the row is added.
struct Expected {
    const char* object;
    QAccessible::Role role;
    const char* name;
};
} // namespace

// One running application serves every test; the main window is created once in initTestCase and
// shared by all rows.
class TestAccessibility : public QObject
{
    Q_OBJECT

    AppFixture f;
    // Set by initTestCase; every lookup below goes through it.
    TfrmVideoForm* w = nullptr;

    // The window whose tree a row of the table is looked up in.
    QWidget* windowNamed(const QString& which)
    {
        // Maps a table's window key to a widget: "main" and "settings" come from the main window,
        // the rest are dialogs made on demand.
        if (which == QLatin1String("main"))
            return w;
        if (which == QLatin1String("settings"))
            return w->frmVideoSet();
        if (which == QLatin1String("rename")) {
            // Each dialog is created once, on first request, with the main window as parent; later
            // calls return that same object.
            static auto* dialog = new TFrmReName(w);
            return dialog;
        }
        if (which == QLatin1String("folder")) {
            static auto* dialog = new TFrmDirSelect(w);
            return dialog;
        }
        if (which == QLatin1String("save-as")) {
            static auto* dialog = new TfrmSaveAsFile(w);
            return dialog;
        }
        if (which == QLatin1String("about")) {
            static auto* window = new TFrmVersion(f.deps, w);
            return window;
        }
        if (which == QLatin1String("help")) {
            static auto* window = new TFrmHelp(w);
            return window;
        }
        // An unknown key gives nullptr, which a test then sees as an empty tree.
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The demo devices are chosen before the window is created, so the device lists hold the
        // demo camera that comboBoxesAreNamedByTheirLabelsNotTheirItems expects.
        mediatest::useDemoDevices("camera,microphone");
        // Creates the main window through the fixture.
        w = &f.create();
        QVERIFY(w->frmVideoSet());
        // Showing every dialog first creates them all and makes them visible, so the
        // invisible-state filter in everyOperatedControlHasAName does not skip their controls.
        for (const char* which : {"settings", "rename", "folder", "save-as", "about", "help"})
            windowNamed(QString::fromLatin1(which))->show();
    }

    // The fixture tears down the window it created.
    void cleanupTestCase() { f.destroy(); }

    void controls_data()
    {
        // Each row gives a window key, an object name, the expected role and the expected
        // accessible name.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("object");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        using R = QAccessible::Role;
        // Adds one row per expectation, named "<window> <object>", e.g. "main BtnSelectDir"; the
        // role is stored as int to match its column.
        const auto rows = [](const char* window, std::initializer_list<Expected> expected) {
            for (const Expected& e : expected)
                QTest::addRow("%s %s", window, e.object)
                    << QString::fromLatin1(window) << QString::fromLatin1(e.object) << int(e.role)
                    << QString::fromUtf8(e.name);
        };
        // The main window, including the web panel's usage-notes picture Image2, which must read
        // as a Graphic.
        rows("main", {
                         {"BtnSelectDir", R::Button, "选择路径"},
                         {"BtnOpenDir", R::Button, "打开所在文件夹"},
                         {"EdtRECPath", R::EditableText, "录像文件夹"},
                         {"BtnAutoSaveToPath", R::CheckBox, "自动保存到文件夹"},
                         {"EdtREC", R::EditableText, "录像名称"},
                         {"BtnStartRec", R::Button, "开始摄像头录像"},
                         {"BtnStopCam", R::Button, "停止摄像头录像"},
                         {"BtnStartCam", R::Button, "打开摄像头"},
                         {"BtnPlayREC", R::Button, "播放录像"},
                         {"BtnDefaultOpen", R::Button, "默认播放器打开"},
                         {"BtnOpenREC", R::Button, "打开一个录像"},
                         {"BtnFullScreen", R::Button, "全屏显示"},
                         {"BtnDeleteREC", R::Button, "删除屏幕录像"},
                         {"BtnAlterName", R::Button, "修改录像名称"},
                         {"BtnRECSet", R::Button, "录像参数设置"},
                         {"BtnHelpDoc", R::Button, "帮助文档"},
                         {"BtnAboutUS", R::Button, "关于..."},
                         {"BtnExit", R::Button, "退出"},
                         {"LbVideoList", R::List, "录像列表"},
                         {"DSTrackBar1", R::Slider, "播放位置"},
                         {"btnPlay", R::Button, "开始播放"},
                         {"btnStop", R::Button, "停止播放"},
                         {"btnPause", R::Button, "暂停播放"},
                         {"btnAllScreen", R::Button, "全屏显示"},
                         {"btnPrevious", R::Button, "快退"},
                         {"SpeedButton3", R::Button, "快进"},
                         {"btnOpenVideo", R::Button, "打开录像文件"},
                         {"BtnVideoSaveAs", R::Button, "录像保存为"},
                         {"btnCatchPic", R::Button, "录像抓图"},
                         {"Image2", R::Graphic, "使用说明"},
                     });
        // The settings window's device lists, named by their labels rather than by the item shown.
        rows("settings", {
                             {"CB_VideoCapFilters", R::ComboBox, "视频设备"},
                             {"CB_VideoFormats", R::ComboBox, "视频格式"},
                             {"CB_AudioCapFilters", R::ComboBox, "音频设备"},
                             {"CB_AudioFormats", R::ComboBox, "音频格式"},
                             {"CB_InputLines", R::ComboBox, "音频输入"},
                             {"SpeedButton1", R::Button, "关闭"},
                         });
        // BtnConfirm occurs here and in "folder"; each row is looked up only in its own window's
        // tree, so the names do not collide.
        rows("rename", {
                           {"EdtName", R::EditableText, "名称"},
                           {"BtnConfirm", R::Button, "确定"},
                           {"BtnClose", R::Button, "关闭"},
                       });
        rows("folder", {
                           {"ShellTreeView1", R::Tree, "文件夹"},
                           {"BtnConfirm", R::Button, "确定"},
                           {"BtnCancel", R::Button, "取消"},
                       });
        rows("save-as", {
                            {"ShellComboBox1", R::ComboBox, "另存为"},
                            {"DirectoryListBox1", R::List, "文件夹"},
                            {"FileListBox1", R::List, "文件"},
                            {"edtFileName", R::EditableText, "文件名"},
                            {"FilterComboBox1", R::ComboBox, "保存格式"},
                            {"btnConfirm", R::Button, "保存"},
                            {"btnCancel", R::Button, "取消"},
                            {"btnCloseX", R::Button, "关闭"},
                        });
        // The link's expected name is the address text itself.
        rows("about", {
                          {"Image1", R::Graphic, "Zorvex摄像头录像助手"},
                          {"Label1", R::Link, "http://127.0.0.1:9"},
                          {"SpeedButton1", R::Button, "关闭"},
                      });
        // The key list must be read as static text whose name is the whole kKeys string.
        rows("help", {
                         {"Image1", R::Graphic, "使用说明"},
                         {"LblKeys", R::StaticText, helpnotes::kKeys},
                         {"SpeedButton1", R::Button, "关闭"},
                     });
    }

    void controls()
    {
        QFETCH(QString, window);
        QFETCH(QString, object);
        QFETCH(int, role);
        QFETCH(QString, name);
        // Walks the row's whole window afresh for each row.
        const QHash<QString, Node> nodes = walk(windowNamed(window));
        // A missing object stops the row before its role and name are read.
        QVERIFY2(nodes.contains(object), "not in the accessibility tree");
        const Node& node = nodes.value(object);
        // Compared as ints, the form the role column holds.
        QCOMPARE(int(node.role), role);
        QCOMPARE(node.name, name);
    }

    // Nothing a user can operate is left without a name, whatever the table above forgets.
    void everyOperatedControlHasAName_data()
    {
        QTest::addColumn<QString>("window");
        // One row per window, the main window included.
        for (const char* which :
             {"main", "settings", "rename", "folder", "save-as", "about", "help"})
            QTest::newRow(which) << QString::fromLatin1(which);
    }

    void everyOperatedControlHasAName()
    {
        QFETCH(QString, window);
        QList<Node> all;
        // Collects every node, unnamed ones too, so a control without an object name is still
        // checked.
        walk(windowNamed(window), &all);
        int operatedSeen = 0;
        for (const Node& node : all) {
            // Controls the tree reports as invisible are not read to a user and are left out.
            if (!operated(node.role) || node.state.invisible)
                continue;
            ++operatedSeen;
            // Trimming makes a name of spaces count as empty; the message gives the role number
            // and the value so the control can be found.
            QVERIFY2(!node.name.trimmed().isEmpty(),
                     qPrintable(QStringLiteral("a control of role %1 without a name (value \"%2\")")
                                    .arg(int(node.role))
                                    .arg(node.value)));
        }
        // Guards against a walk that found nothing, which would otherwise pass with no checks.
        QVERIFY(operatedSeen > 0);
    }

    // A device list says what it lists, and then what it shows; the label it is read with is
    // the one beside it.
    void comboBoxesAreNamedByTheirLabelsNotTheirItems()
    {
        const QHash<QString, Node> nodes = walk(w->frmVideoSet());
        const Node camera = nodes.value(QStringLiteral("CB_VideoCapFilters"));
        // The value is the selected item: the demo camera chosen in initTestCase.
        QCOMPARE(camera.value, QStringLiteral("Vidorra Demo Camera"));
        // The labeller's text keeps its full-width colon, "视频设备：", while the table expects the
        // name "视频设备", without it.
        QCOMPARE(camera.labels, QStringList{QStringLiteral("视频设备：")});
        // The device list is editable, so it holds a line edit, checked next.
        QVERIFY(camera.state.editable);
        // The text box inside the editable list answers to the same name while it has the
        // focus.
        auto* edit = w->frmVideoSet()->CB_VideoCapFilters->lineEdit();
        QCOMPARE(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name),
                 QStringLiteral("视频设备"));
        // Its drop-down opens through the tree, as a screen reader's user opens it.
        QAccessibleInterface* box =
            QAccessible::queryAccessibleInterface(w->frmVideoSet()->CB_VideoCapFilters);
        // The same action toggles the drop-down: the first call opens it, the second below closes
        // it; each is awaited because the change may not be immediate.
        box->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(box->state().expanded);
        box->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(!box->state().expanded);
    }

    // The switch is heard as the tick box it looks like, with the tick it shows, by mouse and
    // by keyboard alike.
    void autoSaveSwitchIsACheckBoxWithItsState()
    {
        SkinButton* box = w->library().BtnAutoSaveToPath;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        // The switch must say it can be ticked before its ticked state means anything.
        QVERIFY(iface->state().checkable);
        // Four presses toggle four times, so the switch ends as it began; even presses use the
        // mouse, odd ones Space.
        for (int press = 0; press < 4; ++press) {
            // The expected state before this press, read from the library's tag (nonzero means
            // on).
            const bool on = w->library().autoSaveTag() != 0;
            QCOMPARE(bool(iface->state().checked), on);
            if (press % 2 == 0) {
                QTest::mouseClick(box, Qt::LeftButton);
            } else {
                // Focus first, so the Space key reaches the switch.
                box->setFocus(Qt::TabFocusReason);
                QTest::keyClick(box, Qt::Key_Space);
            }
            // One press flips both the library's tag and the accessible checked state.
            QCOMPARE(w->library().autoSaveTag() != 0, !on);
            QCOMPARE(bool(iface->state().checked), !on);
            // The name panel beside the switch shows while it is on, as the tick does.
            QCOMPARE(w->library().PnlSavePath->isVisibleTo(w), !on);
        }
    }

    // The pictures' words are there as text: the about window's lines, the link it opens,
    // the usage notes of the help window and of the web panel.
    void picturesCarryTheirText()
    {
        // The about picture's description must hold every line the about window draws, built from
        // the fixture's site address.
        const Node about = walk(windowNamed(QStringLiteral("about"))).value("Image1");
        for (const QString& line : aboutLines(f.deps.siteAddress))
            QVERIFY2(about.description.contains(line), qPrintable(about.description));
        // The maker's e-mail address must be in the description too.
        QVERIFY(about.description.contains(QString::fromUtf8(maker::kEmail)));

        // This is the TFrmVersion that windowNamed creates for "about".
        auto* link = static_cast<TFrmVersion*>(windowNamed(QStringLiteral("about")))->Label1;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(link);
        // Earlier opens are cleared, so only this press is counted.
        f.shell.opened.clear();
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Pressing the link through the tree must open exactly one address, the site's, through
        // the fixture's shell recorder.
        QCOMPARE(f.shell.opened, QStringList{f.deps.siteAddress});

        // Every usage note of the help picture must appear in its description.
        const Node help = walk(windowNamed(QStringLiteral("help"))).value("Image1");
        for (const helpnotes::Note& note : helpnotes::kNotes)
            QVERIFY2(help.description.contains(QString::fromUtf8(note.text)),
                     qPrintable(help.description));

        // The web panel's picture on the main window carries the two usage notes checked here.
        const Node notes = walk(w).value("Image2");
        for (const char* note :
             {"启动后摄像头画面自动显示", "录像参数设置中可选择摄像头和音频设备"})
            QVERIFY2(notes.description.contains(QString::fromUtf8(note)),
                     qPrintable(notes.description));
    }
};

VIDORRA_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
