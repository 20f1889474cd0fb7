#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace korvix::bench {

// The longest stretch without event processing while it runs: a
// zero-interval timer fires on every pass of the event loop.
class EventGapProbe {
public:
    EventGapProbe()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { lap(); });
    }
    // Starts the timer and lets it settle; the measured stretch begins here.
    void start()
    {
        m_timer.start();
        QCoreApplication::processEvents();
        m_since.start();
    }
    void stop()
    {
        lap();
        m_timer.stop();
    }
    double maxGapMs() const { return m_maxGapMs; }

private:
    void lap()
    {
        if (m_since.isValid())
            m_maxGapMs = std::max(m_maxGapMs, m_since.nsecsElapsed() / 1e6);
        m_since.restart();
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    double m_maxGapMs = 0;
};

}  // namespace korvix::bench
