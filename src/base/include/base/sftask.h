#pragma once
// Tasks: one bound call that a message loop runs later on its own thread.
//
// A task is built by its poster (MakeTask, MakeWeakTask or MakePlainTask),
// handed to a loop as std::shared_ptr<CSFTask>, run once on the loop's thread
// and destroyed there right after it ran. A task still queued when its loop
// stops or goes away is destroyed without running; its destruction releases
// its target and captured arguments (a captured SynSmartPtr sets its event).
//
// Targets: a task never calls into an object that may be gone.
//  - MakeTask keeps a strong reference to the target until the task is
//    destroyed.
//  - MakeWeakTask keeps a weak reference; the call is skipped when the target
//    has expired, and the target is held alive while the call runs.
//  - MakePlainTask holds only what the callable captures; use it for calls
//    whose objects outlive every loop, or lambdas that capture their own
//    shared or weak pointers.
//
// Threading: a task may be built on any thread and is run and destroyed on
// the loop's thread (or on the thread that drops a loop holding it). Execute
// is called by the task queue only.

#include "base/taskbase.h"

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace TessaroBase {

class CSFTask : public CTaskBase {
public:
    CSFTask() = default;
    ~CSFTask() override;
    // Runs the task; returns 1.
    virtual int Execute() = 0;
    // Writes the post trace line (when the trace switch and levels allow).
    void TracePost();

protected:
    // Writes the cost lines of a run that started at runStamp.
    void TraceExecute(int64_t runStamp);
};

template <class T>
class CSFConcreteTask : public CSFTask {
public:
    using Call = std::function<void()>;

    // Strong form: the target lives at least as long as the task.
    CSFConcreteTask(Call call, std::shared_ptr<T> target)
        : m_call(std::move(call)), m_target(std::move(target)) {}
    // Weak form: the call runs only while the target still exists.
    CSFConcreteTask(Call call, std::weak_ptr<T> target)
        : m_call(std::move(call)), m_weakTarget(std::move(target)), m_weak(true) {}
    // Form without a target (see MakePlainTask).
    explicit CSFConcreteTask(Call call) : m_call(std::move(call)) {}

    int Execute() override
    {
        const bool trace = GetTaskTraceSwitch();
        const int64_t runStamp = trace ? GetPerformanceCounter() : 0;
        if (m_weak) {
            if (std::shared_ptr<T> alive = m_weakTarget.lock())
                m_call();
        } else if (m_call) {
            m_call();
        }
        if (trace)
            TraceExecute(runStamp);
        return 1;
    }

private:
    Call m_call;
    std::shared_ptr<T> m_target;
    std::weak_ptr<T> m_weakTarget;
    bool m_weak = false;
};

namespace detail {

// A nullary call of `member` on `object` with copies of the arguments, each
// stored as the member's parameter type: a `const wchar_t*` passed for a
// `std::wstring` parameter is copied into a string now, never kept as a
// pointer into the caller's buffer.
template <class O, class C, class R, class... P, class... A>
std::function<void()> Bind(O* object, R (C::*member)(P...), A&&... args)
{
    static_assert(sizeof...(P) == sizeof...(A), "wrong number of task arguments");
    C* target = object;
    return [target, member, values = std::tuple<std::decay_t<P>...>(std::forward<A>(args)...)]() mutable {
        std::apply([target, member](auto&... v) { (target->*member)(v...); }, values);
    };
}

template <class O, class C, class R, class... P, class... A>
std::function<void()> Bind(O* object, R (C::*member)(P...) const, A&&... args)
{
    static_assert(sizeof...(P) == sizeof...(A), "wrong number of task arguments");
    const C* target = object;
    return [target, member, values = std::tuple<std::decay_t<P>...>(std::forward<A>(args)...)]() mutable {
        std::apply([target, member](auto&... v) { (target->*member)(v...); }, values);
    };
}

}  // namespace detail

// MakeTask(target, &T::Task_X, args...): a task that calls target->Task_X(args...)
// with the arguments copied now (as the member's parameter types), keeping
// the target alive. The member may be a base-class or interface member.
// Returns an empty pointer for an empty target.
template <class T, class M, class... A>
std::shared_ptr<CSFTask> MakeTask(const std::shared_ptr<T>& target, M member, A&&... args)
{
    if (!target)
        return nullptr;
    return std::make_shared<CSFConcreteTask<T>>(detail::Bind(target.get(), member, std::forward<A>(args)...),
                                                target);
}

// MakeWeakTask(target, &T::Task_X, args...): as MakeTask, but keeps only a weak
// reference; the call is skipped when the target has gone. Returns an empty
// pointer when the target has already gone.
template <class T, class M, class... A>
std::shared_ptr<CSFTask> MakeWeakTask(const std::weak_ptr<T>& target, M member, A&&... args)
{
    std::shared_ptr<T> alive = target.lock();
    if (!alive)
        return nullptr;
    return std::make_shared<CSFConcreteTask<T>>(detail::Bind(alive.get(), member, std::forward<A>(args)...),
                                                std::weak_ptr<T>(alive));
}

template <class T, class M, class... A>
std::shared_ptr<CSFTask> MakeWeakTask(const std::shared_ptr<T>& target, M member, A&&... args)
{
    return MakeWeakTask(std::weak_ptr<T>(target), member, std::forward<A>(args)...);
}

// MakePlainTask(callable): a task without a target. The callable must own
// (or weakly reference) everything it touches.
template <class F>
std::shared_ptr<CSFTask> MakePlainTask(F&& call)
{
    return std::make_shared<CSFConcreteTask<int>>(typename CSFConcreteTask<int>::Call(std::forward<F>(call)));
}

// Fills the trace record of a task when the trace switch is on, then writes
// its post line; with the switch off it changes nothing. Any thread.
void SetTaskDebugInfo(const std::shared_ptr<CSFTask>& task, int32_t loopType, const char* sourceFile,
                      int32_t line, const char* taskName, const char* caller, int32_t traceLevel);

}  // namespace TessaroBase
