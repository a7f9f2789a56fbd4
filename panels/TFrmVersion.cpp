/*
 * Builds and shows the about window: a painted picture of a title band and four label and value
 * rows, a transparent underlined label laid over the address row that opens the site address
 * through the shell when clicked, and a close button. ShowAboutWindow reuses the one window
 * recorded in g_aboutWindow, making it on first use and deleting it when the application quits.
 * The constructor records the first window made and the destructor clears the record, so a closed
 * window is shown again rather than rebuilt.
 */
#include "panels/TFrmVersion.h"

#include "panels/SecondaryWindow.h"
#include "platform/AppDeps.h"
#include "platform/Maker.h"
#include "platform/Shell.h"
#include "widgets/Skin.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace
{
// The registered about window; set by the first constructor and cleared only by that window's
// destructor.
TFrmVersion* g_aboutWindow = nullptr;

// Where the address line lies in the picture: Label1's underscores run beneath it.
const QRect kLinkRect(130, 124, 210, 21);
} // namespace

TFrmVersion* aboutWindow()
{
    return g_aboutWindow;
}

// A null shell makes the click do nothing.
void OpenWebAddress(Shell* shell, const QString& address)
{
    if (shell)
        shell->open(address);
}

void ShowAboutWindow(const AppDeps& deps)
{
    TFrmVersion* about = aboutWindow();
    if (!about) {
        // Owned by the application: it goes when the application quits.
        about = new TFrmVersion(deps);
        // The window itself is the connection's context, so if it is destroyed earlier the
        // connection goes with it and no second delete follows.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, about, [about] { delete about; });
    }
    showSecondaryWindow(about);
}

// Labels are right-aligned in the column from 40 to 130, values start at kLinkRect's left (130),
// and each row is kLinkRect's 21 px high; the rows are 30 px apart (64, 94, 124, 154), with the
// third taken from kLinkRect's top so it matches Label1.
QImage aboutPicture(const QString& siteAddress)
{
    QImage img(358, 218, QImage::Format_ARGB32_Premultiplied);
    img.fill(skin::kWindow);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient band(0, 0, 0, 54);
    band.setColorAt(0, skin::kFrameLight);
    band.setColorAt(1, skin::kFrameDark);
    p.fillRect(QRect(0, 0, 358, 54), band);
    p.setPen(Qt::white);
    p.setFont(skin::heiFont(22, true));
    p.drawText(QRect(0, 0, 358, 54), Qt::AlignCenter, QStringLiteral("Zorvex摄像头录像助手"));

    const QFont labelFont = skin::heiFont(15);
    const QFont valueFont = skin::heiFont(14);
    auto row = [&](int top, const QString& label, const QString& value) {
        p.setPen(skin::kFaceText);
        p.setFont(labelFont);
        p.drawText(QRect(40, top, 90, kLinkRect.height()), Qt::AlignRight | Qt::AlignVCenter,
                   label);
        p.setFont(valueFont);
        p.drawText(QRect(kLinkRect.left(), top, kLinkRect.width(), kLinkRect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, value);
    };
    row(64, QStringLiteral("版本："), QStringLiteral("1.0"));
    row(94, QStringLiteral("开发："), QString::fromUtf8(maker::kName));
    row(kLinkRect.top(), QStringLiteral("网址："), siteAddress);
    row(154, QStringLiteral("邮箱："), QString::fromUtf8(maker::kEmail));
    return img;
}

// The shell pointer and the site address are copied out of deps, so the window does not keep deps
// itself.
TFrmVersion::TFrmVersion(const AppDeps& deps, QWidget* parent)
    : QWidget(parent, Qt::Window), m_shell(deps.shell), m_siteAddress(deps.siteAddress)
{
    setObjectName(QStringLiteral("FrmVersion"));
    setWindowTitle(QStringLiteral("关于..."));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, skin::kWindow);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(skin::heiFont(21));

    QWidget* inner = skin::frameWindow(this);

    Image1 = new QLabel(inner);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QPixmap::fromImage(aboutPicture(m_siteAddress)));
    Image1->setGeometry(0, 0, 358, 218);

    Label1 = new QLabel(QStringLiteral("____________________"), inner);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont linkFont = skin::heiFont(21);
    linkFont.setUnderline(true);
    Label1->setFont(linkFont);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->setAutoFillBackground(false);
    // The CJK face rises above its pixel size; anchored at the bottom the underscores stay
    // inside the 21 px and run just beneath the address.
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    Label1->setGeometry(kLinkRect);
    Label1->installEventFilter(this);

    Label5 = new QLabel(inner);
    Label5->setObjectName(QStringLiteral("Label5"));

    SpeedButton1 = new SkinButton(QStringLiteral("关闭"), inner);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(252, 205, 57, 26);
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });

    resize(388, 281);
    move(256, 197);

    // Later windows are not registered, so aboutWindow() keeps returning the first one.
    if (!g_aboutWindow)
        g_aboutWindow = this;
}

TFrmVersion::~TFrmVersion()
{
    if (g_aboutWindow == this)
        g_aboutWindow = nullptr;
}

// Closing leaves the object and its registration in place; ShowAboutWindow shows this same window
// again.
void TFrmVersion::SpeedButton1Click()
{
    close();
}

void TFrmVersion::Label1Click()
{
    OpenWebAddress(m_shell, m_siteAddress);
}

bool TFrmVersion::eventFilter(QObject* watched, QEvent* event)
{
    // A click is a press and a release of the left button over the label.
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // The release must lie inside the label, so a press that is dragged off the label before
        // release opens nothing.
        if (me->button() == Qt::LeftButton && Label1->rect().contains(me->position().toPoint()))
            Label1Click();
    }
    // The event is not consumed, so the label still gets it.
    return QWidget::eventFilter(watched, event);
}
