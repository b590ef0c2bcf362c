#pragma once
// CSFMessageControl: how a message loop's thread waits for work and is woken.
// The loop is the control's delegate: the control calls back into it to run
// work and to ask whether any is left. The control holds its delegate weakly,
// so loop and control form no cycle.
//
// Threading: ScheduleWork and ScheduleDelayedWork from any thread; Run on the
// loop's thread; Quit as each control states.

namespace TessaroBase {

class CSFMessageControl {
public:
    class CDelegate {
    public:
        // Each returns non-zero when it ran a task.
        virtual int DoWork() = 0;
        virtual int DoDelayedWork() = 0;
        virtual int DoIdleWork() = 0;
        // Non-zero when nothing is queued.
        virtual int IsIdle() = 0;

    protected:
        ~CDelegate() = default;
    };

    CSFMessageControl() = default;
    virtual ~CSFMessageControl() = default;
    CSFMessageControl(const CSFMessageControl&) = delete;
    CSFMessageControl& operator=(const CSFMessageControl&) = delete;

    virtual void Run() = 0;
    virtual void ScheduleWork() = 0;
    virtual void Quit() = 0;
    virtual void ScheduleDelayedWork() {}
};

}  // namespace TessaroBase
