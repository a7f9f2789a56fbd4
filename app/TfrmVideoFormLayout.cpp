// Construction of the main window's regions and controls.
#include "app/Skin.h"
#include "app/TfrmVideoForm.h"
#include "media/SampleGrabber.h"
#include "media/VideoWindow.h"

#include <QAction>
#include <QGridLayout>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

// Rows of the recording list are 12 px high, whatever the style would choose.
class FixedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 12};
    }
};

// The frame picture around the folder box and the "录像名称" picture with its name frame.
class FramePicture : public QWidget {
public:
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

void FramePicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = QRectF(rect()).adjusted(m_labelWidth + 0.5, 0.5, -0.5, -0.5);
    if (m_labelWidth > 0) {
        p.setPen(skin::kFaceText);
        p.setFont(skin::songFont(12, true));
        p.drawText(QRect(0, 0, m_labelWidth - 4, height()), Qt::AlignVCenter | Qt::AlignRight,
                   m_label);
    }
    p.setPen(QPen(skin::kFaceBorder, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 3, 3);
}

QWidget* plainPanel(QWidget* parent, const QColor& colour)
{
    auto* w = new QWidget(parent);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    return w;
}

} // namespace

void TfrmVideoForm::buildUi()
{
    setWindowTitle(QStringLiteral("Zorvex摄像头录像助手1.0"));
    setFont(skin::songFont(12));
    setAttribute(Qt::WA_QuitOnClose, true);

    auto* root = plainPanel(this, skin::kWindow);
    setCentralWidget(root);
    auto* rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    PnlTop = new skin::Strip(skin::Strip::Kind::Top, root);
    PnlTop->setObjectName("PnlTop");
    PnlTop->setFixedHeight(15);
    rootLayout->addWidget(PnlTop);

    auto* band = new QHBoxLayout;
    band->setSpacing(0);
    ImgLeft = new skin::Strip(skin::Strip::Kind::Left, root);
    ImgLeft->setObjectName("ImgLeft");
    ImgLeft->setFixedWidth(10);
    SbCenter = plainPanel(root, skin::kWindow);
    SbCenter->setObjectName("SbCenter");
    ImgRight = new skin::Strip(skin::Strip::Kind::Right, root);
    ImgRight->setObjectName("ImgRight");
    ImgRight->setFixedWidth(14);
    band->addWidget(ImgLeft);
    band->addWidget(SbCenter, 1);
    band->addWidget(ImgRight);
    rootLayout->addLayout(band, 1);

    PnlBottom = new skin::Strip(skin::Strip::Kind::Bottom, root);
    PnlBottom->setObjectName("PnlBottom");
    PnlBottom->setFixedHeight(11);
    rootLayout->addWidget(PnlBottom);

    auto* centre = new QVBoxLayout(SbCenter);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    buildFolderBar(SbCenter);
    centre->addWidget(SbFileSelect);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    Panel4 = new QWidget(SbCenter);
    Panel4->setObjectName("Panel4");
    Panel4->setFixedWidth(3);
    body->addWidget(Panel4);
    buildCommandColumn(SbCenter);
    body->addWidget(SbLeft);
    Splitter1 = new SplitterBar(SbLeft, true, SbCenter);
    Splitter1->setObjectName("Splitter1");
    body->addWidget(Splitter1);
    buildListColumn(SbCenter);
    body->addWidget(SbVideoLeft);
    auto* middle = new QWidget(SbCenter);
    buildMiddle(middle);
    body->addWidget(middle, 1);
    buildWebColumn(SbCenter);
    SplL2 = new SplitterBar(PnlHint, false, SbCenter);
    SplL2->setObjectName("SplL2");
    body->addWidget(SplL2);
    body->addWidget(PnlHint);
    centre->addLayout(body, 1);

    LblHint = new QLabel(SbCenter);
    LblHint->setObjectName("LblHint");
    LblHint->setFixedHeight(20);
    LblHint->setFont(skin::songFont(13));
    QPalette hintPal = LblHint->palette();
    hintPal.setColor(QPalette::WindowText, Qt::red);
    LblHint->setPalette(hintPal);
    LblHint->setIndent(6);
    centre->addWidget(LblHint);
}

void TfrmVideoForm::buildFolderBar(QWidget* parent)
{
    SbFileSelect = new skin::Strip(skin::Strip::Kind::Bar, parent);
    SbFileSelect->setObjectName("SbFileSelect");
    SbFileSelect->setFixedHeight(39);

    BtnSelectDir = new SkinButton(QStringLiteral("选择路径"), SbFileSelect);
    BtnSelectDir->setObjectName("BtnSelectDir");
    BtnSelectDir->setGeometry(8, 8, 72, 24);
    BtnOpenDir = new SkinButton(QStringLiteral("打开所在文件夹"), SbFileSelect);
    BtnOpenDir->setObjectName("BtnOpenDir");
    BtnOpenDir->setGeometry(86, 8, 100, 24);

    ImgTopBG = new FramePicture(QString(), 0, SbFileSelect);
    ImgTopBG->setObjectName("ImgTopBG");
    ImgTopBG->setGeometry(194, 6, 300, 27);
    EdtRECPath = new QLineEdit(QStringLiteral("C:\\ZorvexSoft\\Vidorra"), ImgTopBG);
    EdtRECPath->setObjectName("EdtRECPath");
    EdtRECPath->setFrame(false);
    EdtRECPath->setFont(skin::songFont(16));
    EdtRECPath->setGeometry(4, 3, 292, 21);
    EdtRECPath->setToolTip(QStringLiteral("直接写入子文件夹名，按回车键，新路径将自动生成"));
    EdtRECPath->setAccessibleName(QStringLiteral("录像文件夹"));

    BtnAutoSaveToPath = new SkinButton(QStringLiteral("自动保存到文件夹"), SbFileSelect);
    BtnAutoSaveToPath->setObjectName("BtnAutoSaveToPath");
    BtnAutoSaveToPath->setGeometry(502, 9, 152, 22);
    BtnAutoSaveToPath->setCheckable(false);

    PnlSavePath = new QWidget(SbFileSelect);
    PnlSavePath->setObjectName("PnlSavePath");
    PnlSavePath->setGeometry(656, 9, 213, 25);
    ImgRectName = new FramePicture(QStringLiteral("录像名称"), 64, PnlSavePath);
    ImgRectName->setObjectName("ImgRectName");
    ImgRectName->setGeometry(0, 0, 213, 25);
    EdtREC = new QLineEdit(QStringLiteral("REC1"), ImgRectName);
    EdtREC->setObjectName("EdtREC");
    EdtREC->setFrame(false);
    EdtREC->setGeometry(68, 3, 140, 19);
    EdtREC->setToolTip(QStringLiteral("手动录像的保存名称"));
    EdtREC->setAccessibleName(QStringLiteral("录像名称"));
}

void TfrmVideoForm::buildCommandColumn(QWidget* parent)
{
    SbLeft = plainPanel(parent, skin::kWindow);
    SbLeft->setObjectName("SbLeft");
    SbLeft->setFixedWidth(126);
    Image15 = new skin::Strip(skin::Strip::Kind::Header, SbLeft, QStringLiteral("按钮列表"));
    Image15->setObjectName("Image15");
    Image15->setGeometry(0, 0, 126, 22);

    struct Entry {
        SkinButton** member;
        const char* name;
        const char* face;
        const char* hint;
    };
    const Entry entries[] = {
        {&BtnStartRec, "BtnStartRec", "开始摄像头录像", "开始录像录像"},
        {&BtnStopCam, "BtnStopCam", "停止摄像头录像", "停止摄像头"},
        {&BtnStartCam, "BtnStartCam", "打开摄像头", "打开摄像头"},
        {&BtnPlayREC, "BtnPlayREC", "播放录像", "播放录像"},
        {&BtnDefaultOpen, "BtnDefaultOpen", "默认播放器打开", "默认播放器中打开"},
        {&BtnOpenREC, "BtnOpenREC", "打开一个录像", "打开一个录像"},
        {&BtnFullScreen, "BtnFullScreen", "全屏显示", "全屏显示"},
        {&BtnDeleteREC, "BtnDeleteREC", "删除屏幕录像", "删除屏幕录像"},
        {&BtnAlterName, "BtnAlterName", "修改录像名称", "修改当前录像名称"},
        {&BtnRECSet, "BtnRECSet", "录像参数设置", nullptr},
        {&BtnHelpDoc, "BtnHelpDoc", "帮助文档", "帮助文档"},
        {&BtnAboutUS, "BtnAboutUS", "关于...", nullptr},
        {&BtnExit, "BtnExit", "退出", nullptr},
    };
    int y = 24;
    for (const Entry& e : entries) {
        auto* b = new SkinButton(QString::fromUtf8(e.face), SbLeft);
        b->setObjectName(QString::fromLatin1(e.name));
        if (e.hint)
            b->setToolTip(QString::fromUtf8(e.hint));
        b->setGeometry(2, y, 122, 26);
        *e.member = b;
        y += 26;
    }
}

void TfrmVideoForm::buildListColumn(QWidget* parent)
{
    SbVideoLeft = plainPanel(parent, skin::kWindow);
    SbVideoLeft->setObjectName("SbVideoLeft");
    SbVideoLeft->setFixedWidth(120);
    auto* layout = new QVBoxLayout(SbVideoLeft);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Image9 = new skin::Strip(skin::Strip::Kind::Header, SbVideoLeft, QStringLiteral("录像列表"));
    Image9->setObjectName("Image9");
    Image9->setFixedHeight(22);
    layout->addWidget(Image9);

    auto* edges = new QHBoxLayout;
    edges->setSpacing(0);
    auto* leftEdge = new skin::Strip(skin::Strip::Kind::Right, SbVideoLeft);
    leftEdge->setFixedWidth(2);
    auto* rightEdge = new skin::Strip(skin::Strip::Kind::Left, SbVideoLeft);
    rightEdge->setFixedWidth(2);
    LbVideoList = new QListWidget(SbVideoLeft);
    LbVideoList->setObjectName("LbVideoList");
    LbVideoList->setFrameShape(QFrame::NoFrame);
    LbVideoList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LbVideoList->setItemDelegate(new FixedRowDelegate(LbVideoList));
    LbVideoList->setUniformItemSizes(true);
    LbVideoList->setToolTip(QStringLiteral("鼠标右键有更多功能"));
    LbVideoList->setAccessibleName(QStringLiteral("录像列表"));
    LbVideoList->setContextMenuPolicy(Qt::CustomContextMenu);
    edges->addWidget(leftEdge);
    edges->addWidget(LbVideoList, 1);
    edges->addWidget(rightEdge);
    layout->addLayout(edges, 1);

    PnRECList = new QMenu(this);
    PnRECList->setObjectName("PnRECList");
    N1 = PnRECList->addAction(QStringLiteral("播放录像"));
    N1->setObjectName("N1");
    N2 = PnRECList->addAction(QStringLiteral("修改录像名称"));
    N2->setObjectName("N2");
    N3 = PnRECList->addAction(QStringLiteral("删除录像"));
    N3->setObjectName("N3");
    N4 = PnRECList->addAction(QStringLiteral("默认播放器打开"));
    N4->setObjectName("N4");
}

void TfrmVideoForm::buildWebColumn(QWidget* parent)
{
    PnlHint = new QScrollArea(parent);
    PnlHint->setObjectName("PnlHint");
    PnlHint->setFrameShape(QFrame::NoFrame);
    PnlHint->setFixedWidth(140);
    PnlHint->setWidgetResizable(true);
    PnlHint->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* column = plainPanel(PnlHint, skin::kWindow);
    PnlHint->setWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PnlHintMess = new skin::Strip(skin::Strip::Kind::Bar, column);
    PnlHintMess->setObjectName("PnlHintMess");
    PnlHintMess->setFixedHeight(8);
    layout->addWidget(PnlHintMess);

    PnlWebBrowserInclude = new QWidget(column);
    PnlWebBrowserInclude->setObjectName("PnlWebBrowserInclude");
    auto* frame = new QGridLayout(PnlWebBrowserInclude);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    auto* decoLeft = new skin::Strip(skin::Strip::Kind::Left, PnlWebBrowserInclude);
    decoLeft->setFixedWidth(10);
    auto* decoRight = new skin::Strip(skin::Strip::Kind::Right, PnlWebBrowserInclude);
    decoRight->setFixedWidth(8);
    auto* decoBottom = new skin::Strip(skin::Strip::Kind::Bottom, PnlWebBrowserInclude);
    decoBottom->setFixedHeight(15);
    PnlWebBrowser = plainPanel(PnlWebBrowserInclude, skin::kWebPanel);
    PnlWebBrowser->setObjectName("PnlWebBrowser");
    frame->addWidget(decoLeft, 0, 0);
    frame->addWidget(PnlWebBrowser, 0, 1);
    frame->addWidget(decoRight, 0, 2);
    frame->addWidget(decoBottom, 1, 0, 1, 3);
    frame->setColumnStretch(1, 1);
    frame->setRowStretch(0, 1);
    layout->addWidget(PnlWebBrowserInclude, 1);

    auto* inner = new QVBoxLayout(PnlWebBrowser);
    inner->setContentsMargins(0, 0, 0, 0);
    Image2 = new QLabel(PnlWebBrowser);
    Image2->setObjectName("Image2");
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2->setScaledContents(false);
    inner->addWidget(Image2);

    // The browser is placed by hand (never by a layout): the page check moves it over the
    // panel or out of sight.
    WebBrowser1 = new QWebEngineView(PnlWebBrowser);
    WebBrowser1->setObjectName("WebBrowser1");
    WebBrowser1->setGeometry(-8, 0, 161, 49);
    WebBrowser1->raise();
}

void TfrmVideoForm::buildMiddle(QWidget* parent)
{
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel3 = plainPanel(parent, Qt::black);
    Panel3->setObjectName("Panel3");
    auto* videoLayout = new QVBoxLayout(Panel3);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    VideoWindow1 = new VideoWindow(Panel3);
    VideoWindow1->setObjectName("VideoWindow1");
    VideoWindow1->setAccessibleName(QStringLiteral("视频窗口"));
    videoLayout->addWidget(VideoWindow1);
    SampleGrabber1 = std::make_unique<SampleGrabber>();
    layout->addWidget(Panel3, 1);

    Panel2 = new skin::Strip(skin::Strip::Kind::Bar, parent);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedHeight(28);
    auto* trackLayout = new QHBoxLayout(Panel2);
    trackLayout->setContentsMargins(4, 0, 4, 0);
    DSTrackBar1 = new QSlider(Qt::Horizontal, Panel2);
    DSTrackBar1->setObjectName("DSTrackBar1");
    DSTrackBar1->setRange(0, 100);
    DSTrackBar1->setAccessibleName(QStringLiteral("播放位置"));
    trackLayout->addWidget(DSTrackBar1);
    layout->addWidget(Panel2);

    Panel1 = new skin::Strip(skin::Strip::Kind::Bar, parent);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(21);
    layout->addWidget(Panel1);

    using S = SkinButton::Symbol;
    struct Entry {
        SkinButton** member;
        const char* name;
        S symbol;
        const char* hint;
    };
    const Entry entries[] = {
        {&btnPlay, "btnPlay", S::Play, "开始播放"},
        {&btnStop, "btnStop", S::Stop, "停止播放"},
        {&btnPause, "btnPause", S::Pause, "暂停播放"},
        {&btnAllScreen, "btnAllScreen", S::Monitor, "全屏显示"},
        {&btnPrevious, "btnPrevious", S::Rewind, "快退"},
        {&SpeedButton3, "SpeedButton3", S::Forward, "快进"},
        {&btnOpenVideo, "btnOpenVideo", S::Folder, "打开录像文件"},
        {&BtnVideoSaveAs, "BtnVideoSaveAs", S::Document, "录像保存为"},
        {&btnCatchPic, "btnCatchPic", S::Hand, "录像抓图"},
    };
    int x = 4;
    for (const Entry& e : entries) {
        auto* b = new SkinButton(e.symbol, QString::fromUtf8(e.hint), Panel1);
        b->setObjectName(QString::fromLatin1(e.name));
        b->move(x, 1);
        *e.member = b;
        x += 26;
    }
    lblStatus = new QLabel(Panel1);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setFont(skin::heiFont(12));
    lblStatus->setGeometry(247, 2, 200, 17);
}

void TfrmVideoForm::buildCommands()
{
    auto make = [this](QAction*& member, const char* name, const QString& caption) {
        member = new QAction(caption, this);
        member->setObjectName(QString::fromLatin1(name));
        member->setCheckable(true);
    };
    make(A_Play, "A_Play", QStringLiteral("播放(&P)"));
    make(A_Stop, "A_Stop", QStringLiteral("停止(&S)"));
    make(A_Capture, "A_Capture", QStringLiteral("录像(&C)"));
    make(A_FullScreen, "A_FullScreen", QStringLiteral("全屏(&F)"));
    make(A_Bitmap, "A_Bitmap", QStringLiteral("抓图(&B)"));
    make(A_File, "A_File", QStringLiteral("打开(&O)"));

    auto timer = [this](QTimer*& member, const char* name, int ms) {
        member = new QTimer(this);
        member->setObjectName(QString::fromLatin1(name));
        member->setInterval(ms);
    };
    timer(TimerFirstRun, "TimerFirstRun", 1000);
    timer(TimerPlay, "TimerPlay", 20);
    timer(Timer2, "Timer2", 20);
    timer(TimerWebBrowser, "TimerWebBrowser", 1000);
    timer(TimerRunAVERT, "TimerRunAVERT", 20000);
    TimerPlay->setTimerType(Qt::PreciseTimer);
    Timer2->setTimerType(Qt::PreciseTimer);
}
