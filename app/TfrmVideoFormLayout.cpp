// Construction of the main window's regions and controls.
#include "app/TfrmVideoForm.h"
#include "app/TfrmVideoFrame.h"
#include "ui/library/LibraryController.h"
#include "ui/capture/MediaControls.h"
#include "ui/widgets/VideoWindow.h"
#include "ui/panels/WebInfoPanel.h"
#include "ui/widgets/ReadoutLabel.h"
#include "ui/widgets/Skin.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// Rows of the recording list are 12 px high, whatever the style would choose.
class FixedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the width the style asks for and replaces only the height, so each row is exactly 12
    // px; with the list's uniform item sizes switched on, the view can take one row's hint for all
    // of them.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 12};
    }
};

// The frame picture around the folder box and the "录像名称" picture with its name frame.
class FramePicture : public QWidget
{
public:
    // labelWidth is the strip left of the rounded box that holds the right-aligned label; with 0
    // nothing is written and the box fills the whole widget.
    FramePicture(const QString& label, int labelWidth, QWidget* parent)
        : QWidget(parent), m_label(label), m_labelWidth(labelWidth)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_label;
    int m_labelWidth;
};

// Paints the label, if any, then a white rounded box with a 1 px border over the rest; the child
// line edit sits on top of that box.
void FramePicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Smooths the 3 px rounded corners of the box.
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px pen on whole pixels; for the 213×25 name frame with a 64
    // px label, the box runs from x 64.5 to 212.5 and from y 0.5 to 24.5.
    QRectF box = QRectF(rect()).adjusted(m_labelWidth + 0.5, 0.5, -0.5, -0.5);
    // The folder frame passes 0 here, so it draws no text.
    if (m_labelWidth > 0) {
        p.setPen(skin::kFaceText);
        p.setFont(skin::songFont(12, true));
        // The text ends 4 px short of the box and is centred over the widget's full height.
        p.drawText(QRect(0, 0, m_labelWidth - 4, height()), Qt::AlignVCenter | Qt::AlignRight,
                   m_label);
    }
    p.setPen(QPen(skin::kFaceBorder, 1));
    // The white fill is what shows around the frameless line edit placed inside the box.
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 3, 3);
}

} // namespace

// Lays out the skin frame: a top strip, a band of left strip, centre and right strip, then a
// bottom strip; the centre holds the folder bar, the body row and the hint label. It fills the
// control structs that the constructor then hands to the controllers, so it has to run before they
// are built.
void TfrmVideoForm::buildUi(LibraryControls& library, MediaControls& media, CaptureButtons& camera,
                            PlaybackButtons& transport)
{
    Frame& f = *m_frame;
    setWindowTitle(QStringLiteral("Zorvex摄像头录像助手1.0"));
    setFont(skin::songFont(12));
    setAttribute(Qt::WA_QuitOnClose, true);

    auto* root = skin::plainPanel(this, skin::kWindow);
    setCentralWidget(root);
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    f.PnlTop = new skin::Strip(skin::Strip::Kind::Top, root);
    f.PnlTop->setObjectName("PnlTop");
    f.PnlTop->setFixedHeight(15);
    rootLayout->addWidget(f.PnlTop);

    // The band gets stretch 1, so all spare height goes to it while the top and bottom strips keep
    // 15 and 11 px.
    auto* band = new QHBoxLayout;
    band->setSpacing(0);
    f.ImgLeft = new skin::Strip(skin::Strip::Kind::Left, root);
    f.ImgLeft->setObjectName("ImgLeft");
    f.ImgLeft->setFixedWidth(10);
    f.SbCenter = skin::plainPanel(root, skin::kWindow);
    f.SbCenter->setObjectName("SbCenter");
    f.ImgRight = new skin::Strip(skin::Strip::Kind::Right, root);
    f.ImgRight->setObjectName("ImgRight");
    f.ImgRight->setFixedWidth(14);
    band->addWidget(f.ImgLeft);
    // Only the centre stretches; the side strips stay 10 and 14 px wide.
    band->addWidget(f.SbCenter, 1);
    band->addWidget(f.ImgRight);
    rootLayout->addLayout(band, 1);

    f.PnlBottom = new skin::Strip(skin::Strip::Kind::Bottom, root);
    f.PnlBottom->setObjectName("PnlBottom");
    f.PnlBottom->setFixedHeight(11);
    rootLayout->addWidget(f.PnlBottom);

    auto* centre = new QVBoxLayout(f.SbCenter);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    // Creates f.SbFileSelect; the member stays null until this call, so the call has to come
    // before the bar is added to the layout.
    buildFolderBar(f.SbCenter, library);
    centre->addWidget(f.SbFileSelect);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    // A 3 px spacer at the left of the body row.
    f.Panel4 = new QWidget(f.SbCenter);
    f.Panel4->setObjectName("Panel4");
    f.Panel4->setFixedWidth(3);
    body->addWidget(f.Panel4);
    // Creates f.SbLeft, which the next lines add and hand to the first splitter, so the order
    // matters.
    buildCommandColumn(f.SbCenter, library, camera, transport);
    body->addWidget(f.SbLeft);
    f.Splitter1 = new SplitterBar(f.SbLeft, true, f.SbCenter);
    f.Splitter1->setObjectName("Splitter1");
    body->addWidget(f.Splitter1);
    // Creates f.SbVideoLeft, the 120 px recording list column.
    buildListColumn(f.SbCenter, library);
    body->addWidget(f.SbVideoLeft);
    auto* middle = new QWidget(f.SbCenter);
    buildMiddle(middle, media, camera, transport);
    // The middle is the only stretching part of the body row, so the video area takes whatever
    // width the fixed columns and the web panel leave.
    body->addWidget(middle, 1);
    // The web panel is stored as m_web and also as the frame's PnlHint, so the second splitter and
    // the last tab stop both refer to it; it goes after its splitter, at the right edge.
    m_web = new WebInfoPanel(m_deps.siteAddress, m_deps.random100, f.SbCenter);
    f.PnlHint = m_web;
    f.SplL2 = new SplitterBar(f.PnlHint, false, f.SbCenter);
    f.SplL2->setObjectName("SplL2");
    body->addWidget(f.SplL2);
    body->addWidget(f.PnlHint);
    centre->addLayout(body, 1);

    // A full-width line under the body row, 20 px high, in red.
    library.LblHint = new QLabel(f.SbCenter);
    library.LblHint->setObjectName("LblHint");
    library.LblHint->setFixedHeight(20);
    library.LblHint->setFont(skin::songFont(13));
    QPalette hintPal = library.LblHint->palette();
    hintPal.setColor(QPalette::WindowText, Qt::red);
    library.LblHint->setPalette(hintPal);
    library.LblHint->setIndent(6);
    centre->addWidget(library.LblHint);
    // Comes last because every widget in the tab chain must already exist.
    orderTabs(library, camera, transport);
}

void TfrmVideoForm::orderTabs(const LibraryControls& library, const CaptureButtons& camera,
                              const PlaybackButtons& transport)
{
    // Tab goes through the window as it reads: the folder bar left to right, the command
    // column top to bottom, the recording list, the transport bar, then the web panel.
    const Frame& f = *m_frame;
    // The command column's part follows the top-to-bottom order of buttonColumn's entries, and the
    // transport part follows the left-to-right order of the button bar.
    const QList<QWidget*> chain = {library.BtnSelectDir,
                                   library.BtnOpenDir,
                                   library.EdtRECPath,
                                   library.BtnAutoSaveToPath,
                                   library.EdtREC,
                                   camera.BtnStartRec,
                                   camera.BtnStopCam,
                                   camera.BtnStartCam,
                                   library.BtnPlayREC,
                                   library.BtnDefaultOpen,
                                   transport.BtnOpenREC,
                                   transport.BtnFullScreen,
                                   library.BtnDeleteREC,
                                   library.BtnAlterName,
                                   camera.BtnRECSet,
                                   f.BtnHelpDoc,
                                   f.BtnAboutUS,
                                   f.BtnExit,
                                   library.LbVideoList,
                                   camera.btnPlay,
                                   camera.btnStop,
                                   transport.btnPause,
                                   transport.btnAllScreen,
                                   transport.btnPrevious,
                                   transport.SpeedButton3,
                                   transport.btnOpenVideo,
                                   camera.BtnVideoSaveAs,
                                   camera.btnCatchPic,
                                   f.PnlHint};
    // Each call puts the second widget right after the first, so n widgets need n − 1 calls; the i
    // + 1 < size test also makes an empty or one-item list call nothing.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain.at(i), chain.at(i + 1));
}

void TfrmVideoForm::buildFolderBar(QWidget* parent, LibraryControls& library)
{
    Frame& f = *m_frame;
    // Its children get absolute geometry instead of a layout: all positions are pixels inside this
    // 39 px strip.
    f.SbFileSelect = new skin::Strip(skin::Strip::Kind::Bar, parent);
    f.SbFileSelect->setObjectName("SbFileSelect");
    f.SbFileSelect->setFixedHeight(39);

    library.BtnSelectDir = new SkinButton(QStringLiteral("选择路径"), f.SbFileSelect);
    library.BtnSelectDir->setObjectName("BtnSelectDir");
    // The second button starts at x 86, 6 px after the first ends (8 + 72 = 80).
    library.BtnSelectDir->setGeometry(8, 8, 72, 24);
    library.BtnOpenDir = new SkinButton(QStringLiteral("打开所在文件夹"), f.SbFileSelect);
    library.BtnOpenDir->setObjectName("BtnOpenDir");
    library.BtnOpenDir->setGeometry(86, 8, 100, 24);

    f.ImgTopBG = new FramePicture(QString(), 0, f.SbFileSelect);
    f.ImgTopBG->setObjectName("ImgTopBG");
    // Without a label the rounded box fills all 300×27 px; the path edit inside at (4, 3) and
    // 292×21 leaves 4 px each side horizontally (4 + 292 + 4 = 300) and 3 px above and below (3 +
    // 21 + 3 = 27).
    f.ImgTopBG->setGeometry(194, 6, 300, 27);
    // Only a starting value: LoadSettings replaces it with the stored folder or the default one.
    library.EdtRECPath = new QLineEdit(QStringLiteral("C:\\ZorvexSoft\\Vidorra"), f.ImgTopBG);
    library.EdtRECPath->setObjectName("EdtRECPath");
    library.EdtRECPath->setFrame(false);
    library.EdtRECPath->setFont(skin::songFont(16));
    library.EdtRECPath->setGeometry(4, 3, 292, 21);
    library.EdtRECPath->setToolTip(
        QStringLiteral("直接写入子文件夹名，按回车键，新路径将自动生成"));
    library.EdtRECPath->setAccessibleName(QStringLiteral("录像文件夹"));

    library.BtnAutoSaveToPath = new SkinButton(QStringLiteral("自动保存到文件夹"), f.SbFileSelect);
    library.BtnAutoSaveToPath->setObjectName("BtnAutoSaveToPath");
    library.BtnAutoSaveToPath->setGeometry(502, 9, 152, 22);
    // A tick box in looks, and so in what a screen reader hears: checkable, its state the
    // switch's (the library keeps the two together).
    library.BtnAutoSaveToPath->setCheckable(true);

    library.PnlSavePath = new QWidget(f.SbFileSelect);
    library.PnlSavePath->setObjectName("PnlSavePath");
    // The panel starts at x 656, 2 px after the switch button ends (502 + 152 = 654).
    library.PnlSavePath->setGeometry(656, 9, 213, 25);
    f.ImgRectName = new FramePicture(QStringLiteral("录像名称"), 64, library.PnlSavePath);
    f.ImgRectName->setObjectName("ImgRectName");
    f.ImgRectName->setGeometry(0, 0, 213, 25);
    library.EdtREC = new QLineEdit(QStringLiteral("REC1"), f.ImgRectName);
    library.EdtREC->setObjectName("EdtREC");
    library.EdtREC->setFrame(false);
    // Starts 4 px past the 64 px label strip and, at 140 px wide, ends at x 208, 5 px inside the
    // 213 px frame.
    library.EdtREC->setGeometry(68, 3, 140, 19);
    library.EdtREC->setToolTip(QStringLiteral("手动录像的保存名称"));
    library.EdtREC->setAccessibleName(QStringLiteral("录像名称"));
}

void TfrmVideoForm::buildCommandColumn(QWidget* parent, LibraryControls& library,
                                       CaptureButtons& camera, PlaybackButtons& transport)
{
    Frame& f = *m_frame;
    f.SbLeft = skin::plainPanel(parent, skin::kWindow);
    f.SbLeft->setObjectName("SbLeft");
    f.SbLeft->setFixedWidth(126);
    f.Image15 = new skin::Strip(skin::Strip::Kind::Header, f.SbLeft, QStringLiteral("按钮列表"));
    f.Image15->setObjectName("Image15");
    f.Image15->setGeometry(0, 0, 126, 22);

    // Each entry names the struct member the new button is written into, so one loop fills buttons
    // that belong to the camera, library and transport structs and to the frame.
    struct Entry {
        SkinButton** member;
        const char* name;
        const char* face;
        const char* hint;
    };
    // A null hint leaves that button without a tooltip.
    const Entry entries[] = {
        {&camera.BtnStartRec, "BtnStartRec", "开始摄像头录像", "开始录像录像"},
        {&camera.BtnStopCam, "BtnStopCam", "停止摄像头录像", "停止摄像头"},
        {&camera.BtnStartCam, "BtnStartCam", "打开摄像头", "打开摄像头"},
        {&library.BtnPlayREC, "BtnPlayREC", "播放录像", "播放录像"},
        {&library.BtnDefaultOpen, "BtnDefaultOpen", "默认播放器打开", "默认播放器中打开"},
        {&transport.BtnOpenREC, "BtnOpenREC", "打开一个录像", "打开一个录像"},
        {&transport.BtnFullScreen, "BtnFullScreen", "全屏显示", "全屏显示"},
        {&library.BtnDeleteREC, "BtnDeleteREC", "删除屏幕录像", "删除屏幕录像"},
        {&library.BtnAlterName, "BtnAlterName", "修改录像名称", "修改当前录像名称"},
        {&camera.BtnRECSet, "BtnRECSet", "录像参数设置", nullptr},
        {&f.BtnHelpDoc, "BtnHelpDoc", "帮助文档", "帮助文档"},
        {&f.BtnAboutUS, "BtnAboutUS", "关于...", nullptr},
        {&f.BtnExit, "BtnExit", "退出", nullptr},
    };
    // The first button starts at y 24, just below the 22 px header, and they stack every 26 px
    // without gaps: the thirteenth and last covers y 336 to 362 (24 + 12 × 26 = 336).
    int y = 24;
    for (const Entry& e : entries) {
        auto* b = new SkinButton(QString::fromUtf8(e.face), f.SbLeft);
        b->setObjectName(QString::fromLatin1(e.name));
        if (e.hint)
            b->setToolTip(QString::fromUtf8(e.hint));
        // At x 2 and 122 px wide, each button leaves 2 px on either side of the 126 px column.
        b->setGeometry(2, y, 122, 26);
        *e.member = b;
        y += 26;
    }
}

void TfrmVideoForm::buildListColumn(QWidget* parent, LibraryControls& library)
{
    Frame& f = *m_frame;
    f.SbVideoLeft = skin::plainPanel(parent, skin::kWindow);
    f.SbVideoLeft->setObjectName("SbVideoLeft");
    f.SbVideoLeft->setFixedWidth(120);
    auto* layout = new QVBoxLayout(f.SbVideoLeft);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    f.Image9 =
        new skin::Strip(skin::Strip::Kind::Header, f.SbVideoLeft, QStringLiteral("录像列表"));
    f.Image9->setObjectName("Image9");
    f.Image9->setFixedHeight(22);
    layout->addWidget(f.Image9);

    auto* edges = new QHBoxLayout;
    edges->setSpacing(0);
    auto* leftEdge = new skin::Strip(skin::Strip::Kind::Right, f.SbVideoLeft);
    leftEdge->setFixedWidth(2);
    auto* rightEdge = new skin::Strip(skin::Strip::Kind::Left, f.SbVideoLeft);
    rightEdge->setFixedWidth(2);
    library.LbVideoList = new QListWidget(f.SbVideoLeft);
    library.LbVideoList->setObjectName("LbVideoList");
    library.LbVideoList->setFrameShape(QFrame::NoFrame);
    // Several rows can be selected at once with Shift and Ctrl.
    library.LbVideoList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    library.LbVideoList->setItemDelegate(new FixedRowDelegate(library.LbVideoList));
    // Lets the view size all rows from one hint, which the fixed-row delegate keeps at 12 px.
    library.LbVideoList->setUniformItemSizes(true);
    library.LbVideoList->setToolTip(QStringLiteral("鼠标右键有更多功能"));
    library.LbVideoList->setAccessibleName(QStringLiteral("录像列表"));
    // The list emits customContextMenuRequested instead of showing a menu of its own; the menu
    // built below is there for whatever handles that signal.
    library.LbVideoList->setContextMenuPolicy(Qt::CustomContextMenu);
    edges->addWidget(leftEdge);
    edges->addWidget(library.LbVideoList, 1);
    edges->addWidget(rightEdge);
    layout->addLayout(edges, 1);

    // Parented to the window, so it lives as long as the window does; its four actions reach the
    // library through the control struct.
    library.PnRECList = new QMenu(this);
    library.PnRECList->setObjectName("PnRECList");
    library.N1 = library.PnRECList->addAction(QStringLiteral("播放录像"));
    library.N1->setObjectName("N1");
    library.N2 = library.PnRECList->addAction(QStringLiteral("修改录像名称"));
    library.N2->setObjectName("N2");
    library.N3 = library.PnRECList->addAction(QStringLiteral("删除录像"));
    library.N3->setObjectName("N3");
    library.N4 = library.PnRECList->addAction(QStringLiteral("默认播放器打开"));
    library.N4->setObjectName("N4");
}

void TfrmVideoForm::buildMiddle(QWidget* parent, MediaControls& media, CaptureButtons& camera,
                                PlaybackButtons& transport)
{
    Frame& f = *m_frame;
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The black panel behind the video window takes stretch 1, so the track bar and the button bar
    // keep their fixed 28 and 21 px.
    f.Panel3 = skin::plainPanel(parent, Qt::black);
    f.Panel3->setObjectName("Panel3");
    auto* videoLayout = new QVBoxLayout(f.Panel3);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    media.VideoWindow1 = new VideoWindow(f.Panel3);
    media.VideoWindow1->setObjectName("VideoWindow1");
    media.VideoWindow1->setAccessibleName(QStringLiteral("视频窗口"));
    videoLayout->addWidget(media.VideoWindow1);
    layout->addWidget(f.Panel3, 1);

    f.Panel2 = new skin::Strip(skin::Strip::Kind::Bar, parent);
    f.Panel2->setObjectName("Panel2");
    f.Panel2->setFixedHeight(28);
    auto* trackLayout = new QHBoxLayout(f.Panel2);
    trackLayout->setContentsMargins(4, 0, 4, 0);
    media.DSTrackBar1 = new QSlider(Qt::Horizontal, f.Panel2);
    media.DSTrackBar1->setObjectName("DSTrackBar1");
    // Positions are whole numbers from 0 to 100.
    media.DSTrackBar1->setRange(0, 100);
    media.DSTrackBar1->setAccessibleName(QStringLiteral("播放位置"));
    // It neither follows the playback nor seeks: nothing for a key to do there.
    media.DSTrackBar1->setFocusPolicy(Qt::NoFocus);
    trackLayout->addWidget(media.DSTrackBar1);
    layout->addWidget(f.Panel2);

    f.Panel1 = new skin::Strip(skin::Strip::Kind::Bar, parent);
    f.Panel1->setObjectName("Panel1");
    f.Panel1->setFixedHeight(21);
    layout->addWidget(f.Panel1);

    using S = SkinButton::Symbol;
    struct Entry {
        SkinButton** member;
        const char* name;
        S symbol;
        const char* hint;
    };
    // The order here is both the left-to-right order on the bar and the transport part of the tab
    // chain.
    const Entry entries[] = {
        {&camera.btnPlay, "btnPlay", S::Play, "开始播放"},
        {&camera.btnStop, "btnStop", S::Stop, "停止播放"},
        {&transport.btnPause, "btnPause", S::Pause, "暂停播放"},
        {&transport.btnAllScreen, "btnAllScreen", S::Monitor, "全屏显示"},
        {&transport.btnPrevious, "btnPrevious", S::Rewind, "快退"},
        {&transport.SpeedButton3, "SpeedButton3", S::Forward, "快进"},
        {&transport.btnOpenVideo, "btnOpenVideo", S::Folder, "打开录像文件"},
        {&camera.BtnVideoSaveAs, "BtnVideoSaveAs", S::Document, "录像保存为"},
        {&camera.btnCatchPic, "btnCatchPic", S::Hand, "录像抓图"},
    };
    // Buttons go 26 px apart from x 4: the ninth sits at x 212 (4 + 8 × 26), and the readout at x
    // 247 starts to the right of them.
    int x = 4;
    for (const Entry& e : entries) {
        auto* b = new SkinButton(e.symbol, QString::fromUtf8(e.hint), f.Panel1);
        b->setObjectName(QString::fromLatin1(e.name));
        b->move(x, 1);
        *e.member = b;
        x += 26;
    }
    // Its text changes with every frame: painted from a glyph table, not laid out anew.
    media.lblStatus = new ReadoutLabel(f.Panel1);
    media.lblStatus->setObjectName("lblStatus");
    media.lblStatus->setFont(skin::heiFont(12));
    media.lblStatus->setGeometry(247, 2, 200, 17);
    // A fixed size spares its bar a layout request at every readout tick.
    media.lblStatus->setFixedSize(media.lblStatus->size());
}

// Runs in the constructor before buildUi, so TimerFirstRun already exists when the constructor
// starts it; all six actions are checkable, parented to the window and written into the media
// struct the controllers receive.
void TfrmVideoForm::buildCommands(MediaControls& media)
{
    auto make = [this](QAction*& member, const char* name, const QString& caption) {
        member = new QAction(caption, this);
        member->setObjectName(QString::fromLatin1(name));
        member->setCheckable(true);
    };
    make(media.A_Play, "A_Play", QStringLiteral("播放(&P)"));
    make(media.A_Stop, "A_Stop", QStringLiteral("停止(&S)"));
    make(media.A_Capture, "A_Capture", QStringLiteral("录像(&C)"));
    make(media.A_FullScreen, "A_FullScreen", QStringLiteral("全屏(&F)"));
    make(media.A_Bitmap, "A_Bitmap", QStringLiteral("抓图(&B)"));
    make(media.A_File, "A_File", QStringLiteral("打开(&O)"));

    // Every timer is a child of the window with only its interval set; none is started here.
    auto timer = [this](QTimer*& member, const char* name, int ms) {
        member = new QTimer(this);
        member->setObjectName(QString::fromLatin1(name));
        member->setInterval(ms);
    };
    QTimer* firstRun = nullptr;
    timer(firstRun, "TimerFirstRun", 1000);
    // The same timer the constructor starts and timerFirstRun() hands out; its 1000 ms interval is
    // the delay before TimerFirstRunTimer runs its single tick.
    TimerFirstRun = firstRun;
    // The first picture is due one second after start-up, not anywhere within a twentieth of
    // a second of it, as a coarse timer would have it.
    firstRun->setTimerType(Qt::PreciseTimer);
    // The readout timer's interval comes from kReadoutTickMs; both media timers are made precise,
    // like the first-run timer.
    timer(media.TimerPlay, "TimerPlay", kReadoutTickMs);
    timer(media.Timer2, "Timer2", 20);
    media.TimerPlay->setTimerType(Qt::PreciseTimer);
    media.Timer2->setTimerType(Qt::PreciseTimer);
}
