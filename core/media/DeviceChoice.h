#pragma once

#include "core/media/Devices.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class DeviceWatch;
class MediaSession;

// Which camera and which sound device the next camera start of a media session uses, chosen
// from the listed devices. While it is open its lists follow the devices plugged in and out: a
// chosen device keeps its place while it is there; once it has gone, the next camera start
// (checkBeforeStart) chooses afresh, and a rebuild after a failure (relist) lists and chooses
// anew. Each choice is bound into the session. Views learn of changes by signals only; the
// session owns it and calls it before each camera start and in its rebuild.
class DeviceChoice : public QObject
{
    Q_OBJECT

public:
    using Category = DeviceEnum::Category;

    explicit DeviceChoice(MediaSession& session, QObject* parent = nullptr);
    ~DeviceChoice() override;

    // Lists both classes of devices, the first of each selected (none when none is listed),
    // and forgets earlier choices; binds nothing yet. May throw MediaError.
    void open();
    // From here on the lists follow the devices; the providers start on threads of their own.
    void startFollowing();
    // Stops following and forgets the lists, quietly; a closed choice checks and relists
    // nothing. The devices bound into the session stay bound.
    void close();
    bool isOpen() const { return m_open; }

    // The listing of `category` as last read; null while closed.
    const DeviceEnum* devices(Category category) const { return list(category).devices.get(); }
    // What tells each listed device apart, in the listing's order (two devices of one name and
    // class that tell no address apart are told apart by their order).
    QStringList keys(Category category) const { return list(category).keys; }
    // The index selected in the listing; -1: none.
    int selected(Category category) const { return list(category).selected; }

    // The user picked the device at `index` of the listing (-1: none). The device is taken
    // from a fresh listing and bound into the session; a pick whose device has gone meanwhile
    // binds a device that is there: the one bound before while it is there, else the first
    // one listed; with none listed, the device bound before stays bound. May throw MediaError.
    void choose(Category category, int index);

    // Brings both lists up to date with the devices there now; no graph is touched. A failure
    // is written down and the lists stay as they were.
    void followDevices();
    // Before a camera start: a chosen device that has gone is chosen afresh, as a rebuild
    // chooses (the first one listed). Throws nothing.
    void checkBeforeStart();
    // Rebuild step of the session's initMonitor: the devices listed afresh and chosen again.
    // May throw, and then the rebuild is not complete.
    void relist();

Q_SIGNALS:
    // The listings or what is selected in them changed.
    void listsChanged();
    // A device of `category` was chosen and bound into the session: its formats are shown
    // afresh. A chosen device that comes back after it had gone is bound again without it.
    void chosenChanged(DeviceChoice::Category category);
    // relist() dropped the old listings and lists afresh: whatever was shown of the old
    // devices is to be forgotten.
    void listedAfresh();

private:
    struct List {
        std::unique_ptr<DeviceEnum> devices;
        QStringList keys;  // the keys of `devices`, as last read
        int selected = -1; // index into keys; -1: none
        QString chosenKey; // the key of the device bound into the session; empty: none
        bool gone = false; // that device has gone since
    };

    List& list(Category category) { return category == Category::Video ? m_video : m_audio; }
    const List& list(Category category) const
    {
        return category == Category::Video ? m_video : m_audio;
    }
    void listAfresh(Category category);
    // Reads the devices afresh; returns the index of `key` in them, -1 when it is not there.
    int refresh(List& list, const QString& key);
    void select(List& list, int index);
    void bind(Category category, const MediaDevice& device);
    MediaDevice bound(Category category) const;
    void followList(Category category);
    // choose() for a choice the lists make themselves: a failure is written down.
    void chooseItself(Category category, int index, const char* during);

    MediaSession& m_session;
    bool m_open = false;
    List m_video;
    List m_audio;
    std::unique_ptr<DeviceWatch> m_watch;
};
