/*
 * Shows the about window's text as one drawn picture, with an invisible link laid over the address
 * line. aboutRows() is the one list of rows that both aboutPicture() and aboutLines() read, so the
 * picture and the text given to a screen reader match. ShowAboutWindow() makes the window on first
 * use and reuses it after that; deletion is tied to the application's aboutToQuit. A file-level
 * pointer tracks the first window made, in the same way as the help window.
 */
#include "ui/panels/TFrmVersion.h"

#include "ui/panels/SecondaryWindow.h"
#include "core/platform/AppDeps.h"
#include "core/platform/Maker.h"
#include "core/platform/Shell.h"
#include "ui/widgets/LinkLabel.h"
#include "ui/widgets/Skin.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace
{
TFrmVersion* g_aboutWindow = nullptr;

// Where the address line lies in the picture; Label1 lies over it.
const QRect kLinkRect(130, 124, 210, 21);
const auto kTitle = QStringLiteral("Zorvex摄像头录像助手");

// top is the row's y in the picture; each row's text box is kLinkRect.height() (21) high.
struct Row {
    int top;
    QString label;
    QString value;
};

QList<Row> aboutRows(const QString& siteAddress)
{
    // Rows are drawn and listed in this order, 30 pixels apart. The address row takes
    // kLinkRect.top() (124), so it lies under Label1.
    return {{64, QStringLiteral("版本："), QStringLiteral("1.0")},
            {94, QStringLiteral("开发："), QString::fromUtf8(maker::kName)},
            {kLinkRect.top(), QStringLiteral("网址："), siteAddress},
            {154, QStringLiteral("邮箱："), QString::fromUtf8(maker::kEmail)}};
}
} // namespace

QStringList aboutLines(const QString& siteAddress)
{
    QStringList lines;
    // Label and value are joined with nothing between them, for example "版本：" + "1.0".
    for (const Row& row : aboutRows(siteAddress))
        lines << row.label + row.value;
    return lines;
}

TFrmVersion* aboutWindow()
{
    return g_aboutWindow;
}

void OpenWebAddress(Shell* shell, const QString& address)
{
    // With a null shell nothing is opened and nothing is reported.
    if (shell)
        shell->open(address);
}

void ShowAboutWindow(const AppDeps& deps)
{
    TFrmVersion* about = aboutWindow();
    // An existing window, hidden or shown, is reused, so deps only matter on the first call.
    if (!about) {
        // Owned by the application: it goes when the application quits.
        about = new TFrmVersion(deps);
        // The deletion runs the destructor, which clears g_aboutWindow. Because the connection's
        // context is about, it goes away if about is destroyed earlier.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, about, [about] { delete about; });
    }
    showSecondaryWindow(about);
}

QImage aboutPicture(const QString& siteAddress)
{
    // 358 x 218 matches Image1's geometry, so the pixmap fills the label exactly.
    QImage img(358, 218, QImage::Format_ARGB32_Premultiplied);
    img.fill(skin::kWindow);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The gradient runs over the same 54 pixels as the filled band, light at the top and dark at
    // the bottom.
    QLinearGradient band(0, 0, 0, 54);
    band.setColorAt(0, skin::kFrameLight);
    band.setColorAt(1, skin::kFrameDark);
    p.fillRect(QRect(0, 0, 358, 54), band);
    p.setPen(Qt::white);
    p.setFont(skin::heiFont(22, true));
    p.drawText(QRect(0, 0, 358, 54), Qt::AlignCenter, kTitle);

    const QFont labelFont = skin::heiFont(15);
    QFont valueFont = skin::heiFont(14);
    for (const Row& row : aboutRows(siteAddress)) {
        p.setPen(skin::kFaceText);
        p.setFont(labelFont);
        // The label box spans x 40 to 130, right-aligned, so each label ends where the values
        // start at kLinkRect.left().
        p.drawText(QRect(40, row.top, 90, kLinkRect.height()), Qt::AlignRight | Qt::AlignVCenter,
                   row.label);
        // The link's line runs under the address, as long as the address.
        valueFont.setUnderline(row.top == kLinkRect.top());
        p.setFont(valueFont);
        p.drawText(QRect(kLinkRect.left(), row.top, kLinkRect.width(), kLinkRect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, row.value);
    }
    return img;
}

TFrmVersion::TFrmVersion(const AppDeps& deps, QWidget* parent)
    : QWidget(parent, Qt::Window), m_shell(deps.shell), m_siteAddress(deps.siteAddress)
{
    setUpSecondaryWindow(this, QStringLiteral("FrmVersion"), QStringLiteral("关于..."));
    setFont(skin::heiFont(21));

    QWidget* inner = skin::frameWindow(this);

    Image1 = new QLabel(inner);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // m_siteAddress is already set by the initializer list, so the picture and Label1 show the
    // same address.
    Image1->setPixmap(QPixmap::fromImage(aboutPicture(m_siteAddress)));
    Image1->setGeometry(0, 0, 358, 218);

    // The picture is text to a screen reader: its name the title, its description the lines.
    Image1->setAccessibleName(kTitle);
    Image1->setAccessibleDescription(aboutLines(m_siteAddress).join(QLatin1Char('\n')));

    // Over the address, which the picture draws underlined: a link with nothing of its own
    // to show but its focus.
    Label1 = new LinkLabel(QString(), inner);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(skin::heiFont(21));
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->setAutoFillBackground(false);
    // Label1 gets exactly the address text's rectangle, so clicks on the drawn address land on the
    // link.
    Label1->setGeometry(kLinkRect);
    Label1->setAccessibleName(m_siteAddress);
    Label1->setAccessibleDescription(QStringLiteral("在默认浏览器中打开网站"));
    // activation -> Label1Click() -> OpenWebAddress(m_shell, m_siteAddress).
    connect(Label1, &LinkLabel::activated, this, [this] { Label1Click(); });

    Label5 = new QLabel(inner);
    Label5->setObjectName(QStringLiteral("Label5"));

    SpeedButton1 = makeCloseButton(inner, QRect(252, 205, 57, 26));
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });

    resize(388, 281);
    move(256, 197);

    // Only the first about window made registers itself; ShowAboutWindow() only makes one when
    // none is registered.
    if (!g_aboutWindow)
        g_aboutWindow = this;
}

TFrmVersion::~TFrmVersion()
{
    // Clears the pointer only when it refers to this window, so destroying an unregistered one
    // leaves it unchanged.
    if (g_aboutWindow == this)
        g_aboutWindow = nullptr;
}

void TFrmVersion::SpeedButton1Click()
{
    close();
}

void TFrmVersion::Label1Click()
{
    OpenWebAddress(m_shell, m_siteAddress);
}

void TFrmVersion::keyPressEvent(QKeyEvent* event)
{
    // Any key other than an unmodified Esc goes on to the base handler.
    if (!closeOnEscape(this, event))
        QWidget::keyPressEvent(event);
}
