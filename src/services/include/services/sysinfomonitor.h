// CSysInfoMonitor: samples the machine's CPU load, network throughput and
// memory load every 500 ms on a thread of its own and hands the three values
// (percent, each within 0..100) to a callback at most about once a second.
// CPU from /proc/stat, memory from /proc/meminfo, network from /proc/net/dev
// (the first interface other than the loopback) against the interface's
// link speed (/sys/class/net/<name>/speed); an unknown or zero speed gives 0.
//
// Threading: Start and Stop run on one thread (the GUI thread). The callback
// runs on the sampling thread and must only hand the values on (post a task).
// Sample and the Get* measurements are for the sampling thread, or for a
// caller that has not started the thread (tests). The destructor stops the
// thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CSysInfoMonitor {
public:
    using Callback = std::function<void(double cpu, double net, double memory)>;
    using Clock = std::function<int64_t()>;  // milliseconds, monotonic

    // procRoot and sysRoot replace "/proc" and "/sys" (tests); clock replaces
    // the steady clock.
    explicit CSysInfoMonitor(std::string procRoot = "/proc", std::string sysRoot = "/sys",
                             Clock clock = Clock());
    ~CSysInfoMonitor();
    CSysInfoMonitor(const CSysInfoMonitor&) = delete;
    CSysInfoMonitor& operator=(const CSysInfoMonitor&) = delete;

    // 0 without doing anything when a callback is already set; otherwise keeps
    // the callback, starts the sampling thread and returns 1.
    int Start(Callback callback);
    // Ends the sampling thread (waits for its current step) and clears the
    // callback. Returns 1.
    int Stop();

    // One sampling step: measures all three values and calls the callback
    // unless it was called less than 1000 ms ago. 0 without a callback.
    int Sample();

    double GetCpuUsage();
    double GetNetUsage();
    double GetMemoryUsage();

    // Sets the callback without starting the thread (tests drive Sample).
    void SetCallbackForTest(Callback callback);

private:
    void Run();
    int64_t Now() const;

    const std::string m_procRoot;
    const std::string m_sysRoot;
    const Clock m_clock;

    std::mutex m_lock;              // guards m_stop
    std::condition_variable m_wake;
    bool m_stop = false;            // guarded by m_lock

    Callback m_callback;            // set by Start before the thread starts, cleared after it ends
    std::thread m_thread;

    // Sampling state: touched only by the sampling thread while it runs.
    uint64_t m_prevTotal = 0;
    uint64_t m_prevIdle = 0;
    uint64_t m_prevNetBytes = 0;
    int64_t m_prevNetTime = -1;
    int64_t m_lastCallback = -1;
};
