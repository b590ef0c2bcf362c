#pragma once
// CSFMessageControl_Qt: the control of the loop on the Qt GUI thread.
//
// A post sends a QEvent of type 9393 to the control's pump object (at most
// one such event is pending at a time), which starts a 0 ms timer; an
// application-wide event filter catches the timer's ticks and runs at most one
// task per tick, so Qt's input and painting are handled between two tasks.
// The timer stops when both queues are empty, so an idle GUI thread spends
// nothing on the pump.
//
// Tasks never nest: while a task runs, also inside a nested event loop that it
// opens (a modal dialog), no other task of this loop starts; tasks posted
// meanwhile run after it has returned.
//
// Threading: construct, Run, Quit and destroy on the GUI thread, after the
// QCoreApplication exists (a control dropped on another thread hands its pump
// object to the GUI thread for deletion). ScheduleWork and ScheduleDelayedWork
// from any thread.

#include "base/sfmessagecontrol.h"

#include <QObject>

#include <atomic>
#include <memory>

class QTimer;

namespace TessaroBase {

class CSFMessageControl_Qt : public CSFMessageControl {
public:
    // The event type by which a post announces itself to the GUI thread.
    static constexpr int kPostEventType = 9393;

    explicit CSFMessageControl_Qt(std::weak_ptr<CDelegate> delegate);
    ~CSFMessageControl_Qt() override;

    // One pass: runs at most one task; stops the timer when none is left.
    void Run() override;
    void ScheduleWork() override;
    // Stops the timer (a later post starts it again unless the loop is
    // closed). From another thread the stop is queued to the GUI thread.
    void Quit() override;
    void ScheduleDelayedWork() override { ScheduleWork(); }
    // Whether the timer is active (GUI thread).
    bool IsPumping() const;
    // The pump object, for tests that watch where it is deleted.
    QObject* PumpObject() const { return m_pump; }

    // The pump object: receives event 9393 and filters the application's
    // events for the ticks of its timer.
    class MsgQObject : public QObject {
    public:
        explicit MsgQObject(std::weak_ptr<CDelegate> delegate);
        void SetTimer(QTimer* timer) { m_timer = timer; }
        QTimer* GetTimer() const { return m_timer; }
        bool event(QEvent* e) override;
        bool eventFilter(QObject* watched, QEvent* e) override;
        void RunOnce();
        // Returns true when an event must be posted for this wake-up.
        bool ClaimWake() { return !m_wakePending.exchange(true); }

    private:
        std::weak_ptr<CDelegate> m_delegate;  // GUI thread
        QTimer* m_timer = nullptr;            // child of this object
        bool m_busy = false;                  // a task of this loop is running
        std::atomic<bool> m_wakePending{false};
    };

private:
    MsgQObject* m_pump = nullptr;  // owned; deleted on its thread
};

}  // namespace TessaroBase
