#include "core/media/DeviceChoice.h"

#include "core/media/DeviceWatch.h"
#include "core/media/MediaSession.h"
#include "core/platform/Logging.h"
#include "core/platform/ReportError.h"

#include <QHash>

#include <exception>

namespace
{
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

QString keyAt(const QStringList& keys, int index)
{
    return index >= 0 && index < keys.size() ? keys.at(index) : QString();
}

const char* kindName(DeviceEnum::Category category)
{
    return category == DeviceEnum::Category::Video ? "camera" : "sound device";
}
} // namespace

DeviceChoice::DeviceChoice(MediaSession& session, QObject* parent)
    : QObject(parent), m_session(session)
{
}

DeviceChoice::~DeviceChoice() = default;

void DeviceChoice::listAfresh(Category category)
{
    List& l = list(category);
    l.devices = std::make_unique<DeviceEnum>(category);
    l.keys = deviceKeys(*l.devices);
    l.selected = l.devices->count() > 0 ? 0 : -1;
    Q_EMIT listsChanged();
}

void DeviceChoice::open()
{
    m_open = true;
    m_video = List();
    m_audio = List();
    listAfresh(Category::Video);
    listAfresh(Category::Audio);
}

void DeviceChoice::startFollowing()
{
    m_watch = std::make_unique<DeviceWatch>();
    connect(m_watch.get(), &DeviceWatch::devicesChanged, this, [this] { followDevices(); });
}

void DeviceChoice::close()
{
    m_watch.reset();
    m_open = false;
    m_video = List();
    m_audio = List();
}

int DeviceChoice::refresh(List& l, const QString& key)
{
    l.devices->refresh();
    const QStringList keys = deviceKeys(*l.devices);
    if (keys != l.keys) {
        l.keys = keys;
        Q_EMIT listsChanged();
    }
    return key.isEmpty() ? -1 : int(keys.indexOf(key));
}

void DeviceChoice::select(List& l, int index)
{
    l.selected = index;
    Q_EMIT listsChanged();
}

void DeviceChoice::bind(Category category, const MediaDevice& device)
{
    if (category == Category::Video)
        m_session.setVideoDevice(device);
    else
        m_session.setAudioDevice(device);
}

MediaDevice DeviceChoice::bound(Category category) const
{
    return category == Category::Video ? m_session.videoDevice() : m_session.audioDevice();
}

void DeviceChoice::choose(Category category, int index)
{
    List& l = list(category);
    if (!l.devices)
        return;
    const QString pickedKey = keyAt(l.keys, index);
    const QString pickedName = index >= 0 ? l.devices->friendlyName(index) : QString();
    int at = refresh(l, pickedKey);
    if (index < 0) {
        select(l, -1);
        return;
    }
    if (at < 0) {
        const int before = l.chosenKey.isEmpty() ? -1 : int(l.keys.indexOf(l.chosenKey));
        at = before >= 0 ? before : (l.devices->count() > 0 ? 0 : -1);
        qCWarning(lcMedia).noquote()
            << "the device picked," << pickedName + QStringLiteral(", has gone; bound instead:")
            << (at >= 0 ? l.devices->friendlyName(at) : QStringLiteral("none (none listed)"));
    }
    select(l, at);
    if (at < 0)
        return;
    const MediaDevice device = l.devices->moniker(at);
    l.chosenKey = keyAt(l.keys, at);
    l.gone = false;
    bind(category, device);
    Q_EMIT chosenChanged(category);
}

void DeviceChoice::chooseItself(Category category, int index, const char* during)
{
    reportingGuard(during, [&] { choose(category, index); });
}

// One list follows its devices: the chosen device keeps its place while it is there (selected
// again, wherever the listing now puts it); once it has gone nothing is selected and the next
// camera start chooses afresh. A list that had nothing to choose from chooses its first device
// as soon as there is one.
void DeviceChoice::followList(Category category)
{
    List& l = list(category);
    const int at = refresh(l, l.chosenKey);
    if (l.chosenKey.isEmpty()) {
        if (l.devices->count() == 0)
            return;
        select(l, 0);
        chooseItself(category, 0, "DeviceChoice.followDevices异常：");
        return;
    }
    select(l, at);
    if (at >= 0) {
        if (l.gone) {
            // Back again, as a new device object of its provider's: that one is bound.
            qCDebug(lcMedia).noquote()
                << "the chosen device is back:" << l.devices->friendlyName(at);
            bind(category, l.devices->moniker(at));
        }
        l.gone = false;
        return;
    }
    if (!l.gone)
        qCDebug(lcMedia).noquote()
            << "the chosen" << kindName(category) << "has gone:" << bound(category).friendlyName();
    l.gone = true;
}

void DeviceChoice::followDevices()
{
    if (!m_open || !m_video.devices || !m_audio.devices)
        return;
    // Nobody's handler: a failure here is written down, and the lists stay as they were until
    // the next news.
    try {
        followList(Category::Video);
        followList(Category::Audio);
    } catch (const std::exception& e) {
        qCWarning(lcMedia) << "the device lists could not follow the devices:" << e.what();
    }
}

void DeviceChoice::checkBeforeStart()
{
    if (!m_open)
        return;
    // News still on its way is taken in first.
    if (m_watch && m_watch->newsPending())
        followDevices();
    for (const Category category : {Category::Video, Category::Audio}) {
        List& l = list(category);
        if (!l.gone)
            continue;
        const QString was = bound(category).friendlyName();
        // As a rebuild chooses: the first device listed; none listed leaves the one bound.
        select(l, l.keys.isEmpty() ? -1 : 0);
        chooseItself(category, l.selected, "DeviceChoice.checkBeforeStart异常：");
        const QString kind = QLatin1String(kindName(category));
        if (l.selected < 0) {
            qCWarning(lcMedia).noquote()
                << "the chosen" << kind << was << "has gone, and no other is listed";
        } else {
            qCWarning(lcMedia).noquote()
                << "the chosen" << kind << was << "has gone; this camera start uses"
                << bound(category).friendlyName();
        }
        l.gone = l.selected < 0;
    }
}

void DeviceChoice::relist()
{
    if (!m_open)
        return;
    m_video.devices.reset();
    m_video.keys.clear();
    m_video.selected = -1;
    m_audio.devices.reset();
    m_audio.keys.clear();
    m_audio.selected = -1;
    Q_EMIT listedAfresh();
    listAfresh(Category::Video);
    listAfresh(Category::Audio);
    chooseItself(Category::Video, m_video.selected, "DeviceChoice.relist异常：");
    chooseItself(Category::Audio, m_audio.selected, "DeviceChoice.relist异常：");
}
