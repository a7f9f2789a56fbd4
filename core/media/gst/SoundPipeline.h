#pragma once
// Media-private: a pipeline that speaks to a sound server. media/*.cpp only.

#include "core/media/gst/GstHandle.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// A sound server's element holds whoever changes its state or sends it an event for as long
// as the server hangs: a stopped server keeps pulsesrc's connect waiting for
// seconds to minutes, and a killed or stopped one can hold a stop for good. So such elements
// live in a pipeline of their own, on the system clock, whose state is changed only on a
// thread of its own: started once, stopped when asked, and never waited for by anyone but
// the end of the program (for a moment). Its errors are noted here; nobody is called back.
struct SoundPipeline {
    explicit SoundPipeline(const char* name);
    virtual ~SoundPipeline();
    SoundPipeline(const SoundPipeline&) = delete;
    SoundPipeline& operator=(const SoundPipeline&) = delete;

    ElementHandle pipeline;
    std::atomic<qint64> lastMs{0}; // when it last moved sound (steady clock)
    std::atomic<bool> delivered{false};

    // Starts `self` on its own thread; once.
    static void start(const std::shared_ptr<SoundPipeline>& self);
    // Asks its thread to stop it; never waits.
    void askStop();
    // Whether it failed (an error, or the end of its stream), since when, and why.
    bool failed(qint64* sinceMs = nullptr, QString* why = nullptr) const;
    void fail(const QString& text);
    void noteSound();

    // The end of the program: waits up to `timeoutMs` for the pipelines that are stopping. One
    // stuck on a server that does not answer is left behind; true when none was.
    static bool settleAll(int timeoutMs);

private:
    static void run(std::shared_ptr<SoundPipeline> self);
    mutable std::mutex m;
    std::condition_variable cv;
    bool m_started = false;   // guarded by m
    bool m_stopAsked = false; // guarded by m
    bool m_failed = false;    // guarded by m
    qint64 m_failedAtMs = 0;  // guarded by m
    QString m_why;            // guarded by m
};

namespace media
{
qint64 steadyNowMs();
} // namespace media
