/*
 * Measures processor, network and memory load in percent and reports them to a callback from a
 * thread of its own. Start launches Run, which calls Sample about every half second until Stop
 * sets m_stop and wakes it. Sample reads the text files below m_procRoot and m_sysRoot through the
 * three getters. Processor and network load are differences from the previous reading, so those
 * getters change stored counters, and each call shortens the span that the next one covers.
 */
#include "services/sysinfomonitor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include "services/workerthread.h"

namespace {

constexpr int kStepMs = 500;
constexpr int64_t kCallbackGapMs = 1000;

double Clamp(double v) {
    // NaN and infinity become 0, as do negative values, so the result lies between 0 and 100.
    if (!std::isfinite(v) || v < 0.0) {
        return 0.0;
    }
    return std::min(v, 100.0);
}

}  // namespace

CSysInfoMonitor::CSysInfoMonitor(std::string procRoot, std::string sysRoot, Clock clock)
    : m_procRoot(std::move(procRoot)), m_sysRoot(std::move(sysRoot)), m_clock(std::move(clock)) {}

CSysInfoMonitor::~CSysInfoMonitor() { Stop(); }

int64_t CSysInfoMonitor::Now() const {
    // A clock passed to the constructor replaces the steady clock; it must count milliseconds too.
    if (m_clock) {
        return m_clock();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int CSysInfoMonitor::Start(Callback callback) {
    // Returns 0 for an empty callback or while one is already set; Stop must come before a second
    // Start.
    if (m_callback || m_thread.joinable() || !callback) {
        return 0;
    }
    // Set before the thread starts and cleared by Stop after the join, so Run can read it without
    // the lock.
    m_callback = std::move(callback);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = false;
    }
    m_thread = std::thread(&CSysInfoMonitor::Run, this);
    return 1;
}

int CSysInfoMonitor::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // Waits for a running sample and its callback to finish. It must be called from another thread
    // than the callback's, since a thread cannot join itself.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_callback = nullptr;
    return 1;
}

// Lets Sample run without the thread. While a callback is set this way, Start returns 0.
void CSysInfoMonitor::SetCallbackForTest(Callback callback) { m_callback = std::move(callback); }

void CSysInfoMonitor::Run() {
    EnterProgramThread("sys-load");
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        // The lock is released while sampling, so Stop can set its flag without waiting for file
        // reads or the callback.
        lock.unlock();
        Sample();
        lock.lock();
        // The predicate lets Stop end the pause early and ignores chance wakeups.
        m_wake.wait_for(lock, std::chrono::milliseconds(kStepMs), [this] { return m_stop; });
    }
}

int CSysInfoMonitor::Sample() {
    if (!m_callback) {
        return 0;
    }
    // Measured even when nothing is reported, so a reported rate covers the time since the last
    // sample, not since the last callback.
    const double cpu = GetCpuUsage();
    const double net = GetNetUsage();
    const double memory = GetMemoryUsage();
    const int64_t now = Now();
    // The gap must exceed 1000 ms: samples at 0, 500, 1000 and 1500 ms report at 0 and 1500. A
    // negative m_lastCallback lets the first report through.
    if (m_lastCallback >= 0 && now - m_lastCallback <= kCallbackGapMs) {
        return 1;
    }
    m_lastCallback = now;
    m_callback(cpu, net, memory);
    return 1;
}

double CSysInfoMonitor::GetCpuUsage() {
    std::ifstream in(m_procRoot + "/stat");
    std::string label;
    if (!(in >> label) || label != "cpu") {
        return 0.0;
    }
    uint64_t values[10] = {};
    int count = 0;
    while (count < 10 && in >> values[count]) {
        ++count;
    }
    if (count < 4) {
        return 0.0;
    }
    // user nice system idle iowait irq softirq steal (guest times are part of user).
    uint64_t total = 0;
    // Stops after eight fields, because adding the guest times would count them twice.
    for (int i = 0; i < std::min(count, 8); ++i) {
        total += values[i];
    }
    // Waiting for input or output counts as idle; the field is optional here.
    const uint64_t idle = values[3] + (count > 4 ? values[4] : 0);
    if (total <= m_prevTotal || idle < m_prevIdle) {
        return 0.0;  // no time has passed, or the counters went back
    }
    const uint64_t dTotal = total - m_prevTotal;
    // Capped so that the unsigned subtraction below cannot wrap. If the total grows by 200 and
    // idle by 150, the load is 50 of 200, or 25 percent.
    const uint64_t dIdle = std::min(idle - m_prevIdle, dTotal);
    m_prevTotal = total;
    m_prevIdle = idle;
    return Clamp(double(dTotal - dIdle) * 100.0 / double(dTotal));
}

// Measures the first interface in the list that is not the loopback and has enough fields; others
// are ignored.
double CSysInfoMonitor::GetNetUsage() {
    std::ifstream in(m_procRoot + "/net/dev");
    std::string line;
    std::string iface;
    uint64_t bytes = 0;
    bool found = false;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;  // the two heading lines
        }
        std::string name = line.substr(0, colon);
        // If the name is all spaces, the search gives npos and erase empties it, which the next
        // test catches.
        name.erase(0, name.find_first_not_of(' '));
        if (name == "lo" || name.empty()) {
            continue;
        }
        std::istringstream fields(line.substr(colon + 1));
        uint64_t v[16] = {};
        int n = 0;
        while (n < 16 && fields >> v[n]) {
            ++n;
        }
        if (n < 9) {
            continue;
        }
        iface = name;
        bytes = v[0] + v[8];  // received + sent
        found = true;
        break;
    }
    if (!found) {
        return 0.0;
    }
    const int64_t now = Now();
    const bool first = m_prevNetTime < 0;
    const uint64_t prevBytes = m_prevNetBytes;
    const int64_t prevTime = m_prevNetTime;
    // Stored before the checks below, so after a counter reset or a first reading the next call
    // has a fresh base.
    m_prevNetBytes = bytes;
    m_prevNetTime = now;
    if (first || now <= prevTime || bytes < prevBytes) {
        return 0.0;
    }
    std::ifstream speedIn(m_sysRoot + "/class/net/" + iface + "/speed");
    long long megabits = 0;
    if (!(speedIn >> megabits) || megabits <= 0) {
        return 0.0;  // unknown or zero link speed
    }
    const double bytesPerSec = double(bytes - prevBytes) * 1000.0 / double(now - prevTime);
    const double bandwidthBits = double(megabits) * 1e6;
    // 800 is 8 bits per byte times 100 percent. On a 1000 Mbit/s link, 625000 bytes in 500 ms make
    // 1250000 bytes per second, or 1 percent. Both directions are added up, so a busy link can
    // pass 100 and is cut by Clamp.
    return Clamp(bytesPerSec * 800.0 / bandwidthBits);
}

double CSysInfoMonitor::GetMemoryUsage() {
    std::ifstream in(m_procRoot + "/meminfo");
    std::string key;
    uint64_t value = 0;
    std::string unit;
    uint64_t total = 0;
    uint64_t available = 0;
    bool haveAvailable = false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (!(fields >> key >> value)) {
            continue;
        }
        if (key == "MemTotal:") {
            total = value;
        } else if (key == "MemAvailable:") {
            available = value;
            haveAvailable = true;
        }
    }
    // Without both lines there is no ratio to form, and a zero total would divide by zero.
    if (total == 0 || !haveAvailable) {
        return 0.0;
    }
    // Both values come in the same unit, which cancels out: 8000 in total with 6000 available
    // gives 25 percent. The min keeps the unsigned difference from wrapping.
    return Clamp(double(total - std::min(available, total)) * 100.0 / double(total));
}
