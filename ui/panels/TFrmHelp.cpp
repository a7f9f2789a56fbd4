/*
 * Builds the help window: a scroll box holding one fixed-size picture label, and under it a
 * 41-pixel bar with the key text and a close button. The constructor records the first instance in
 * a file-level pointer that helpWindow() returns, and the destructor clears that pointer only when
 * it still points at this instance. The close button and Esc both end in close().
 */
#include "ui/panels/TFrmHelp.h"

#include "ui/panels/HelpNotes.h"
#include "ui/panels/SecondaryWindow.h"
#include "ui/widgets/Skin.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{
TFrmHelp* g_helpWindow = nullptr;
// Fixed label size; with widgetResizable off, the scroll box scrolls this picture instead of
// shrinking it.
const QSize kPictureSize(968, 600);
} // namespace

TFrmHelp* helpWindow()
{
    return g_helpWindow;
}

TFrmHelp::TFrmHelp(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setUpSecondaryWindow(this, QStringLiteral("FrmHelp"),
                         QStringLiteral("Zorvex摄像头录像助手-帮助文档"));

    QWidget* inner = skin::frameWindow(this);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ScrollBox1 = new QScrollArea(inner);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // Off so the label keeps its 968 x 600 size and a smaller viewport gets scroll bars.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox1->viewport()->setAutoFillBackground(false);
    // Stretch 1: the scroll box takes all the height that the fixed 41-pixel bar leaves.
    column->addWidget(ScrollBox1, 1);

    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setFixedSize(kPictureSize);
    Image1->setPixmap(QPixmap(QStringLiteral(":/panels/images/help.png")));
    Image1->setAccessibleName(QStringLiteral("使用说明"));
    Image1->setAccessibleDescription(helpnotes::asText());
    ScrollBox1->setWidget(Image1);
    ScrollBox1->setAccessibleName(QStringLiteral("帮助文档"));

    Panel1 = new QWidget(inner);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    column->addWidget(Panel1);

    // Left of the close button, in two lines where one is not wide enough.
    LblKeys = new QLabel(QString::fromUtf8(helpnotes::kKeys), Panel1);
    LblKeys->setObjectName(QStringLiteral("LblKeys"));
    LblKeys->setFont(skin::songFont(12));
    LblKeys->setWordWrap(true);
    LblKeys->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Spans x 8 to 604, ending before the close button at x 612; 37 high from y 2 fits the
    // 41-pixel bar.
    LblKeys->setGeometry(8, 2, 596, 37);
    QPalette keysPal = LblKeys->palette();
    keysPal.setColor(QPalette::WindowText, skin::kFaceText);
    LblKeys->setPalette(keysPal);

    SpeedButton1 = makeCloseButton(Panel1, QRect(612, 2, 57, 26));
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });

    // This sets the normal geometry used when the window is restored; the next line then maximizes
    // it.
    setGeometry(37, 76, 964, 756);
    setWindowState(Qt::WindowMaximized);

    // A second help window made later is not registered and leaves helpWindow() unchanged.
    if (!g_helpWindow)
        g_helpWindow = this;
}

TFrmHelp::~TFrmHelp()
{
    if (g_helpWindow == this)
        g_helpWindow = nullptr;
}

void TFrmHelp::SpeedButton1Click()
{
    close();
}

void TFrmHelp::keyPressEvent(QKeyEvent* event)
{
    // Any key other than an unmodified Esc goes on to the base handler.
    if (!closeOnEscape(this, event))
        QWidget::keyPressEvent(event);
}
