#include "media/TfrmVideoSet.h"

#include "media/DeviceWatch.h"
#include "media/FilterGraph.h"
#include "media/MediaSession.h"
#include "platform/IniFile.h"
#include "platform/Logging.h"
#include "platform/ReportError.h"
#include "widgets/Accessibility.h"
#include "widgets/Skin.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <exception>

TfrmVideoSet::TfrmVideoSet(MediaSession& session, const AppDeps& deps, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      m_session(session), m_deps(deps)
{
    buildUi();
    m_session.setDeviceRelister([this] { relistDevices(); });
    m_session.setDeviceCheck([this] { chooseAgainWhereGone(); });
    FormCreate();
    // From here on the lists follow the devices; the providers start on threads of their own.
    m_watch = std::make_unique<DeviceWatch>();
    connect(m_watch.get(), &DeviceWatch::devicesChanged, this, [this] { followDevices(); });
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

// What tells each device of a listing apart: its identity, and for devices that tell no more
// than their name and class (two cameras of one model whose provider gives no address), which
// of them it is in the listing's order.
QStringList deviceKeys(const DeviceEnum& devices)
{
    QStringList keys;
    QHash<QString, int> seen;
    for (int i = 0; i < devices.count(); ++i) {
        const QString identity = devices.moniker(i).identity();
        const int before = seen[identity]++;
        keys << (before == 0 ? identity : identity + QStringLiteral("\x1f#%1").arg(before));
    }
    return keys;
}

QStringList listedKeys(const QComboBox* list)
{
    QStringList keys;
    for (int i = 0; i < list->count(); ++i)
        keys << list->itemData(i, kKeyRole).toString();
    return keys;
}

// One item per device of the listing, in its order, each knowing which device it shows. Two
// devices of one name are both listed under it; the hint tells where each one is.
void listDevices(const DeviceEnum& devices, const QStringList& keys, QComboBox* list)
{
    const QSignalBlocker quiet(list);
    list->clear();
    for (int i = 0; i < devices.count(); ++i) {
        const MediaDevice device = devices.moniker(i);
        list->addItem(device.friendlyName(), keys.at(i));
        const QString address = device.address();
        if (!address.isEmpty())
            list->setItemData(i, address, Qt::ToolTipRole);
    }
}

// Reads the devices afresh and brings the list up to date with them (only when they differ,
// so that an unchanged list keeps its items). Returns the index of `key` in it; -1 when it is
// not there.
int refreshList(DeviceEnum& devices, QComboBox* list, const QString& key)
{
    devices.refresh();
    const QStringList keys = deviceKeys(devices);
    if (keys != listedKeys(list))
        listDevices(devices, keys, list);
    return key.isEmpty() ? -1 : int(keys.indexOf(key));
}

void selectItem(QComboBox* list, int index)
{
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(index);
}

QString keyAt(const QComboBox* list, int index)
{
    return index >= 0 ? list->itemData(index, kKeyRole).toString() : QString();
}
} // namespace

void TfrmVideoSet::fillDeviceLists()
{
    VideoDeviceEnum = std::make_unique<DeviceEnum>(DeviceEnum::Category::Video);
    listDevices(*VideoDeviceEnum, deviceKeys(*VideoDeviceEnum), CB_VideoCapFilters);
    CB_VideoCapFilters->setCurrentIndex(VideoDeviceEnum->count() > 0 ? 0 : -1);
    AudioDeviceEnum = std::make_unique<DeviceEnum>(DeviceEnum::Category::Audio);
    listDevices(*AudioDeviceEnum, deviceKeys(*AudioDeviceEnum), CB_AudioCapFilters);
    CB_AudioCapFilters->setCurrentIndex(AudioDeviceEnum->count() > 0 ? 0 : -1);
}

void TfrmVideoSet::FormCreate()
{
    reportingGuard("TfrmVideoSet.FormCreate异常：", [this] {
        fillDeviceLists();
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
    m_watch.reset();
    m_session.setDeviceRelister(nullptr);
    m_session.setDeviceCheck(nullptr);
    reportingGuard("TfrmVideoSet.FormDestroy异常：", [this] {
        // Emptying the graph goes through the orderly stop, so a recording still running
        // at the end of the program is completed.
        m_session.emptyGraph();
        VideoMediaTypes.clear();
        AudioMediaTypes.clear();
        VideoDeviceEnum.reset();
        AudioDeviceEnum.reset();
    });
}

void TfrmVideoSet::relistDevices()
{
    VideoMediaTypes.clear();
    AudioMediaTypes.clear();
    VideoDeviceEnum.reset();
    AudioDeviceEnum.reset();
    CB_VideoCapFilters->clear();
    CB_AudioCapFilters->clear();
    fillDeviceLists();
    CB_VideoCapFiltersChange();
    CB_AudioCapFiltersChange();
}

namespace
{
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

// The device picked in `list`, taken from a fresh listing, bound into the session. The list is
// brought up to date with that listing, so its indexes stay the listing's. A pick whose device
// has gone meanwhile binds a device that is there: the one bound before while it is there,
// else the first one listed; with none listed, the device bound before stays bound.
void TfrmVideoSet::bindChosen(DeviceEnum& devices, QComboBox* list, Chosen& chosen, bool video)
{
    const int picked = list->currentIndex();
    const QString pickedKey = keyAt(list, picked);
    const QString pickedName = picked >= 0 ? list->itemText(picked) : QString();
    int at = refreshList(devices, list, pickedKey);
    if (picked < 0) {
        selectItem(list, -1);
        return;
    }
    if (at < 0) {
        const int before = chosen.key.isEmpty() ? -1 : int(listedKeys(list).indexOf(chosen.key));
        at = before >= 0 ? before : (devices.count() > 0 ? 0 : -1);
        qCWarning(lcMedia).noquote()
            << "the device picked," << pickedName + QStringLiteral(", has gone; bound instead:")
            << (at >= 0 ? devices.friendlyName(at) : QStringLiteral("none (none listed)"));
    }
    selectItem(list, at);
    if (at < 0)
        return;
    const MediaDevice device = devices.moniker(at);
    chosen.key = keyAt(list, at);
    chosen.gone = false;
    if (video)
        m_session.setVideoDevice(device);
    else
        m_session.setAudioDevice(device);
}

// The formats come from the device itself, never from the graph: choosing a device while
// the camera runs or records leaves the running graph alone, and the new device is used
// from the next camera start.
void TfrmVideoSet::CB_VideoCapFiltersChange()
{
    reportingGuard("TfrmVideoSet.CB_VideoCapFiltersChange异常：", [this] {
        bindChosen(*VideoDeviceEnum, CB_VideoCapFilters, m_video, true);
        if (CB_VideoCapFilters->currentIndex() < 0)
            return;
        showFormats(m_session.videoDevice(), CB_VideoFormats, VideoMediaTypes);
    });
}

void TfrmVideoSet::CB_AudioCapFiltersChange()
{
    reportingGuard("TfrmVideoSet.CB_AudioCapFiltersChange异常：", [this] {
        bindChosen(*AudioDeviceEnum, CB_AudioCapFilters, m_audio, false);
        if (CB_AudioCapFilters->currentIndex() < 0)
            return;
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

// One list follows its devices: the chosen device keeps its place while it is there (its item
// selected again, wherever the list now puts it); once it has gone nothing is selected and the
// next camera start chooses afresh. A list that had nothing to choose from chooses its first
// device as soon as there is one.
void TfrmVideoSet::followList(DeviceEnum& devices, QComboBox* list, Chosen& chosen, bool video)
{
    const int at = refreshList(devices, list, chosen.key);
    if (chosen.key.isEmpty()) {
        if (devices.count() == 0)
            return;
        selectItem(list, 0);
        if (video)
            CB_VideoCapFiltersChange();
        else
            CB_AudioCapFiltersChange();
        return;
    }
    selectItem(list, at);
    if (at >= 0) {
        if (chosen.gone) {
            // Back again, as a new device object of its provider's: that one is bound.
            qCDebug(lcMedia).noquote() << "the chosen device is back:" << list->itemText(at);
            if (video)
                m_session.setVideoDevice(devices.moniker(at));
            else
                m_session.setAudioDevice(devices.moniker(at));
        }
        chosen.gone = false;
        return;
    }
    if (!chosen.gone)
        qCDebug(lcMedia).noquote()
            << "the chosen" << (video ? "camera" : "sound device") << "has gone:"
            << (video ? m_session.videoDevice() : m_session.audioDevice()).friendlyName();
    chosen.gone = true;
}

void TfrmVideoSet::followDevices()
{
    if (m_destroyed || !VideoDeviceEnum || !AudioDeviceEnum)
        return;
    // Not a handler of the window's: a failure here is written down, and the lists stay as
    // they were until the next news.
    try {
        followList(*VideoDeviceEnum, CB_VideoCapFilters, m_video, true);
        followList(*AudioDeviceEnum, CB_AudioCapFilters, m_audio, false);
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "the device lists could not follow the devices:" << e.what();
    }
}

void TfrmVideoSet::chooseAgainWhereGone()
{
    // News still on its way is taken in first.
    if (m_watch && m_watch->newsPending())
        followDevices();
    for (const bool video : {true, false}) {
        Chosen& chosen = video ? m_video : m_audio;
        if (!chosen.gone)
            continue;
        QComboBox* list = video ? CB_VideoCapFilters : CB_AudioCapFilters;
        const QString was =
            (video ? m_session.videoDevice() : m_session.audioDevice()).friendlyName();
        // As a rebuild chooses: the first device listed; none listed leaves the one bound.
        selectItem(list, list->count() > 0 ? 0 : -1);
        if (video)
            CB_VideoCapFiltersChange();
        else
            CB_AudioCapFiltersChange();
        const QString kind = QLatin1String(video ? "camera" : "sound device");
        if (list->currentIndex() < 0) {
            qCWarning(lcMedia).noquote()
                << "the chosen" << kind << was << "has gone, and no other is listed";
        } else {
            const QString now =
                (video ? m_session.videoDevice() : m_session.audioDevice()).friendlyName();
            qCWarning(lcMedia).noquote()
                << "the chosen" << kind << was << "has gone; this camera start uses" << now;
        }
        chosen.gone = list->currentIndex() < 0;
    }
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
