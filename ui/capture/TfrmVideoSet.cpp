#include "ui/capture/TfrmVideoSet.h"

#include "core/media/graph/FilterGraph.h"
#include "core/media/MediaSession.h"
#include "core/platform/IniFile.h"
#include "core/platform/ReportError.h"
#include "ui/widgets/Accessibility.h"
#include "ui/widgets/Skin.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

TfrmVideoSet::TfrmVideoSet(MediaSession& session, const AppDeps& deps, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      m_session(session), m_choice(session.deviceChoice()), m_deps(deps)
{
    buildUi();
    connect(&m_choice, &DeviceChoice::listsChanged, this, [this] { showLists(); });
    connect(&m_choice, &DeviceChoice::chosenChanged, this,
            [this](DeviceChoice::Category category) { showChosen(category); });
    connect(&m_choice, &DeviceChoice::listedAfresh, this, [this] { forgetLists(); });
    FormCreate();
    m_choice.startFollowing();
}

TfrmVideoSet::~TfrmVideoSet()
{
    FormDestroy();
}

void TfrmVideoSet::buildUi()
{
    setObjectName(QStringLiteral("frmVideoSet"));
    setWindowTitle(QStringLiteral("设置"));
    setFixedSize(410, 248);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, skin::kWindow);
    setPalette(pal);
    setFont(skin::songFont(12));

    // Skin pictures around the client area; decoration only.
    auto* top = new skin::Strip(skin::Strip::Kind::Top, this);
    top->setGeometry(0, 0, 410, 15);
    auto* left = new skin::Strip(skin::Strip::Kind::Left, this);
    left->setGeometry(0, 15, 10, 248 - 15 - 11);
    auto* right = new skin::Strip(skin::Strip::Kind::Right, this);
    right->setGeometry(410 - 14, 15, 14, 248 - 15 - 11);

    const struct {
        int y;
        const char* label;
        const char* name;
        int width;
        QLabel** labelOut;
        QComboBox** out;
    } rows[] = {
        {16, "视频设备：", "CB_VideoCapFilters", 209, &Label1, &CB_VideoCapFilters},
        {48, "视频格式：", "CB_VideoFormats", 297, &Label2, &CB_VideoFormats},
        {80, "音频设备：", "CB_AudioCapFilters", 209, &Label3, &CB_AudioCapFilters},
        {112, "音频格式：", "CB_AudioFormats", 297, &Label4, &CB_AudioFormats},
        {144, "音频输入：", "CB_InputLines", 297, &Label5, &CB_InputLines},
    };
    for (const auto& row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row.label), this);
        label->move(16, row.y + 4);
        label->adjustSize();
        *row.labelOut = label;
        auto* combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(row.name));
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setGeometry(80, row.y, row.width, 20);
        // Heard by its label, as it is seen: the lists of devices and of formats alike would
        // otherwise be read out as the item they show.
        accessibility::nameByLabel(combo, label->text(), label);
        *row.out = combo;
    }

    E_Text = new QLineEdit(this);
    E_Text->setObjectName(QStringLiteral("E_Text"));
    E_Text->hide();

    PnlBottom = new QWidget(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    PnlBottom->setGeometry(10, 248 - 11 - 47, 410 - 10 - 14, 47);
    SpeedButton1 = new SkinButton(QStringLiteral("关闭"), PnlBottom);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry((PnlBottom->width() - 57) / 2, (47 - 26) / 2, 57, 26);
    auto* bottom = new skin::Strip(skin::Strip::Kind::Bottom, this);
    bottom->setGeometry(0, 248 - 11, 410, 11);

    connect(CB_VideoCapFilters, qOverload<int>(&QComboBox::activated), this,
            [this] { CB_VideoCapFiltersChange(); });
    connect(CB_AudioCapFilters, qOverload<int>(&QComboBox::activated), this,
            [this] { CB_AudioCapFiltersChange(); });
    connect(CB_VideoFormats, qOverload<int>(&QComboBox::activated), this,
            [this] { CB_FormatsChange(CB_VideoFormats); });
    connect(CB_AudioFormats, qOverload<int>(&QComboBox::activated), this,
            [this] { CB_FormatsChange(CB_AudioFormats); });
    connect(SpeedButton1, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });
}

namespace
{
constexpr int kKeyRole = Qt::UserRole;

QStringList listedKeys(const QComboBox* list)
{
    QStringList keys;
    for (int i = 0; i < list->count(); ++i)
        keys << list->itemData(i, kKeyRole).toString();
    return keys;
}

// One item per device of the listing, in its order, each knowing which device it shows. Two
// devices of one name are both listed under it; the hint tells where each one is.
void listDevices(const DeviceEnum* devices, const QStringList& keys, QComboBox* list)
{
    const QSignalBlocker quiet(list);
    list->clear();
    for (int i = 0; i < keys.size(); ++i) {
        const MediaDevice device = devices->moniker(i);
        list->addItem(device.friendlyName(), keys.at(i));
        const QString address = device.address();
        if (!address.isEmpty())
            list->setItemData(i, address, Qt::ToolTipRole);
    }
}

void selectItem(QComboBox* list, int index)
{
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(index);
}

// Lists the device's media types, one line each, with the first selected. A list that
// cannot be read (no device) leaves the shown formats as they were.
void showFormats(const MediaDevice& device, QComboBox* list, QStringList& types)
{
    const QStringList read = device.mediaTypes();
    list->clear();
    types = read;
    list->addItems(read);
    list->setCurrentIndex(read.isEmpty() ? -1 : 0);
}
} // namespace

void TfrmVideoSet::FormCreate()
{
    reportingGuard("TfrmVideoSet.FormCreate异常：", [this] {
        m_choice.open();
        QFont font;
        font.setFamilies(skin::songFont(12).families());
        font.setPointSize(15);
        font.setBold(true);
        m_session.setCaptionFont(font, Qt::white);
        VideoMediaTypes.clear();
        AudioMediaTypes.clear();
        const QString ini =
            m_deps.exeFolder + QStringLiteral("/") + m_deps.exeBaseName + QStringLiteral(".ini");
        E_Text->setText(IniFile(ini).readString(QStringLiteral("comm"), QStringLiteral("text"),
                                                m_deps.siteHost));
        m_session.setCaptionText(E_Text->text());
        CB_VideoCapFiltersChange();
        CB_AudioCapFiltersChange();
    });
}

void TfrmVideoSet::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    disconnect(&m_choice, nullptr, this, nullptr);
    m_choice.close();
    reportingGuard("TfrmVideoSet.FormDestroy异常：", [this] {
        // Emptying the graph goes through the orderly stop, so a recording still running
        // at the end of the program is completed.
        m_session.emptyGraph();
        VideoMediaTypes.clear();
        AudioMediaTypes.clear();
    });
}

// Each list keeps its items while the choice lists the same devices; only what is selected
// in it follows.
void TfrmVideoSet::showLists()
{
    for (const DeviceChoice::Category category :
         {DeviceChoice::Category::Video, DeviceChoice::Category::Audio}) {
        QComboBox* list =
            category == DeviceChoice::Category::Video ? CB_VideoCapFilters : CB_AudioCapFilters;
        const QStringList keys = m_choice.keys(category);
        if (keys != listedKeys(list))
            listDevices(m_choice.devices(category), keys, list);
        selectItem(list, m_choice.selected(category));
    }
}

void TfrmVideoSet::forgetLists()
{
    VideoMediaTypes.clear();
    AudioMediaTypes.clear();
    CB_VideoCapFilters->clear();
    CB_AudioCapFilters->clear();
}

// The picked device is bound by the choice, which tells back what it bound (showChosen).
// The formats come from the device itself, never from the graph: choosing a device while
// the camera runs or records leaves the running graph alone, and the new device is used
// from the next camera start.
void TfrmVideoSet::CB_VideoCapFiltersChange()
{
    reportingGuard("TfrmVideoSet.CB_VideoCapFiltersChange异常：", [this] {
        m_choice.choose(DeviceChoice::Category::Video, CB_VideoCapFilters->currentIndex());
    });
}

void TfrmVideoSet::CB_AudioCapFiltersChange()
{
    reportingGuard("TfrmVideoSet.CB_AudioCapFiltersChange异常：", [this] {
        m_choice.choose(DeviceChoice::Category::Audio, CB_AudioCapFilters->currentIndex());
    });
}

void TfrmVideoSet::showChosen(DeviceChoice::Category category)
{
    if (category == DeviceChoice::Category::Video)
        showVideoFormats();
    else
        showAudioFormats();
}

void TfrmVideoSet::showVideoFormats()
{
    reportingGuard("TfrmVideoSet.CB_VideoCapFiltersChange异常：", [this] {
        showFormats(m_session.videoDevice(), CB_VideoFormats, VideoMediaTypes);
    });
}

void TfrmVideoSet::showAudioFormats()
{
    reportingGuard("TfrmVideoSet.CB_AudioCapFiltersChange异常：", [this] {
        const MediaDevice device = m_session.audioDevice();
        showFormats(device, CB_AudioFormats, AudioMediaTypes);

        CB_InputLines->clear();
        QList<MediaDevice::InputLine> lines;
        QList<MediaDevice::InputLine> partial;
        try {
            lines = device.inputLines(&partial);
        } catch (const MediaError&) {
            // The lines read before the one that cannot tell its state stay listed, none
            // selected; the failure is this handler's.
            for (const auto& line : partial)
                CB_InputLines->addItem(line.name);
            CB_InputLines->setCurrentIndex(-1);
            throw;
        }
        int selected = -1;
        for (int i = 0; i < lines.size(); ++i) {
            CB_InputLines->addItem(lines.at(i).name);
            if (lines.at(i).enabled)
                selected = i;
        }
        CB_InputLines->setCurrentIndex(selected);
    });
}

void TfrmVideoSet::CB_FormatsChange(QComboBox* changed)
{
    // Nothing here can fail: the hint is only the list's own text.
    if (changed)
        changed->setToolTip(changed->currentText());
}

void TfrmVideoSet::SpeedButton1Click()
{
    close();
}
