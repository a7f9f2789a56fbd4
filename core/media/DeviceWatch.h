#pragma once

#include <QObject>
#include <QTimer>

// While one exists, the device providers that can tell of devices plugged in and out are
// started, and their news (and what the others list when asked every two seconds) comes out
// as devicesChanged(), on the GUI thread, a burst of news as one signal. Nothing here touches
// a media graph. Starting and stopping the providers happens off the GUI thread.
class DeviceWatch : public QObject
{
    Q_OBJECT

public:
    explicit DeviceWatch(QObject* parent = nullptr);
    ~DeviceWatch() override;

    // Something changed: devicesChanged() follows shortly. GUI thread; the providers' threads
    // queue their news to it.
    void poke();
    // News came and devicesChanged() has not told it yet.
    bool newsPending() const { return m_settle.isActive(); }

Q_SIGNALS:
    void devicesChanged();

private:
    QTimer m_settle; // news coming in a burst is told once
    QTimer m_poll;   // providers that cannot tell of changes are asked
};
