#pragma once
// CSFTimer: a Qt timer object that calls a plain function with a user
// pointer on every tick.
//
// Threading: belongs to the thread that created it (the GUI thread); its
// timers tick only while that thread runs a Qt event loop, and the callback
// runs there. Owned by its Qt parent, or by whoever created it without one.

#include <QObject>

namespace SF_SOFT_BASE {

class CSFTimer : public QObject {
    Q_OBJECT
public:
    using Callback = void (*)(int timerId, void* user);

    explicit CSFTimer(QObject* parent = nullptr);
    ~CSFTimer() override;

    // Starts a coarse Qt timer of the interval and returns its id (0 when Qt
    // could not start one). A running timer is not stopped: call Stop first.
    int Start(int intervalMs, Callback callback, void* user);
    // Kills the timer started last, if any.
    void Stop();
    int GetTimerId() const { return m_timerId; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    Callback m_callback = nullptr;
    void* m_user = nullptr;
    int m_timerId = 0;
};

}  // namespace SF_SOFT_BASE
