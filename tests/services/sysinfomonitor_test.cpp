/*
 * Runs the monitor against made-up proc and sys trees and a clock the tests move by hand, then
 * once against the real system on its own thread. The fixture writes the counter files in SetUp, a
 * test rewrites one or advances m_now, and the next getter call is expected to report the change.
 * CPU and network usage depend on the reading before, so the order of calls inside a test matters;
 * memory usage comes from a single reading.
 */
#include <condition_variable>
#include <mutex>

#include "services/sysinfomonitor.h"
#include "testsupport.h"

namespace {

class SamplerTest : public ScratchDirTest {
protected:
    void SetUp() override {
        ScratchDirTest::SetUp();
        QDir().mkpath(Path(QStringLiteral("proc/net")));
        QDir().mkpath(Path(QStringLiteral("sys/class/net/eth0")));
        SetStat(1000, 0, 1000, 8000, 0);
        SetMem(1000, 250);
        SetNet(0);
        SetSpeed("1000");
    }
    void SetStat(int user, int nice, int system, int idle, int iowait) {
        WriteBytes(Path(QStringLiteral("proc/stat")),
                   QStringLiteral("cpu  %1 %2 %3 %4 %5 0 0 0 0 0\ncpu0 1 2 3 4 5 0 0 0 0 0\n")
                       .arg(user).arg(nice).arg(system).arg(idle).arg(iowait).toUtf8());
    }
    void SetMem(int total, int available) {
        WriteBytes(Path(QStringLiteral("proc/meminfo")),
                   QStringLiteral("MemTotal:       %1 kB\nMemFree:        1 kB\nMemAvailable:   %2 kB\n")
                       .arg(total).arg(available).toUtf8());
    }
    void SetNet(qulonglong bytes) {
        // The same count goes into the received and the transmitted column, so the traffic between
        // two readings is twice the change in the argument.
        WriteBytes(Path(QStringLiteral("proc/net/dev")),
                   QStringLiteral("Inter-|   Receive |  Transmit\n"
                                  " face |bytes packets errs drop fifo frame compressed multicast|bytes\n"
                                  "    lo: 999999 1 0 0 0 0 0 0 999999 1 0 0 0 0 0 0\n"
                                  "  eth0: %1 10 0 0 0 0 0 0 %1 10 0 0 0 0 0 0\n")
                       .arg(bytes).toUtf8());
    }
    void SetSpeed(const char* text) {
        WriteBytes(Path(QStringLiteral("sys/class/net/eth0/speed")), QByteArray(text));
    }
    std::unique_ptr<CSysInfoMonitor> Make() {
        return std::make_unique<CSysInfoMonitor>(Path(QStringLiteral("proc")).toStdString(),
                                                 Path(QStringLiteral("sys")).toStdString(),
                                                 [this] { return m_now; });
    }
    // Milliseconds, read by the monitor through the lambda in Make, so a test must move it before
    // the reading it is meant to affect.
    int64_t m_now = 10000;
};

TEST_F(SamplerTest, MeasurementsFromTheCounters) {
    auto m = Make();
    EXPECT_DOUBLE_EQ(m->GetCpuUsage(), 20.0);  // since boot: 2000 busy of 10000
    SetStat(1300, 0, 1100, 8600, 0);            // +400 busy, +600 idle
    EXPECT_DOUBLE_EQ(m->GetCpuUsage(), 40.0);
    EXPECT_DOUBLE_EQ(m->GetCpuUsage(), 0.0);    // no time passed
    SetStat(1300, 0, 1100, 8600, 500);          // iowait counts as idle
    EXPECT_DOUBLE_EQ(m->GetCpuUsage(), 0.0);

    EXPECT_DOUBLE_EQ(m->GetMemoryUsage(), 75.0);

    EXPECT_DOUBLE_EQ(m->GetNetUsage(), 0.0);  // first reading
    m_now += 1000;
    SetNet(6250000);  // 12.5 MB in a second on 1000 Mbit/s: 10 %
    EXPECT_NEAR(m->GetNetUsage(), 10.0, 1e-9);
    m_now += 1000;
    // Both directions together are 2 GB in one second against the 125 MB the link can carry, or
    // 1600 %, which is capped at 100.
    SetNet(6250000 + 1000000000ull);  // more than the link can carry
    EXPECT_DOUBLE_EQ(m->GetNetUsage(), 100.0);
}

TEST_F(SamplerTest, ZeroOrUnknownBandwidthAndMissingFiles) {
    for (const char* speed : {"0", "-1", "", "fast"}) {
        SetSpeed(speed);
        auto m = Make();
        // Sets the base reading; without it the later call would itself be the first and give 0
        // whatever the speed.
        m->GetNetUsage();
        m_now += 1000;
        // At the 1000 Mbit/s of SetUp this would read 8 %: 10 MB out of 125 MB.
        SetNet(5000000);
        EXPECT_DOUBLE_EQ(m->GetNetUsage(), 0.0) << speed;
        SetNet(0);
    }
    CSysInfoMonitor none("/nonexistent-proc", "/nonexistent-sys");
    EXPECT_DOUBLE_EQ(none.GetCpuUsage(), 0.0);
    EXPECT_DOUBLE_EQ(none.GetNetUsage(), 0.0);
    EXPECT_DOUBLE_EQ(none.GetMemoryUsage(), 0.0);
}

TEST_F(SamplerTest, CallbackAtMostOncePerSecond) {
    auto m = Make();
    EXPECT_EQ(m->Sample(), 0);  // no callback
    std::vector<int64_t> calls;
    m->SetCallbackForTest([&](double, double, double) { calls.push_back(m_now); });
    for (int step = 0; step < 7; ++step) {
        // Sample returns 1 at each step, also at those where the callback is held back, so the
        // result does not tell whether a call was made.
        EXPECT_EQ(m->Sample(), 1);
        m_now += 500;
    }
    // Steps at 0, 500, ..., 3000 ms: calls at 0, 1500 and 3000 (never 1000 ms or closer).
    EXPECT_EQ(calls, (std::vector<int64_t>{10000, 11500, 13000}));
}

TEST(SamplerThread, RealReadingsStartStopAndDestruction) {
    std::mutex lock;
    std::condition_variable cv;
    bool got = false;
    double cpu = -1, net = -1, mem = -1;
    // Declared after the mutex, the condition variable and the values, so it is destroyed before
    // them; its callback holds references to all of these.
    auto m = std::make_unique<CSysInfoMonitor>();
    EXPECT_EQ(m->Stop(), 1);  // stopping an idle monitor is harmless
    ASSERT_EQ(m->Start([&](double c, double n, double me) {
        std::lock_guard<std::mutex> g(lock);
        cpu = c;
        net = n;
        mem = me;
        got = true;
        cv.notify_all();
    }), 1);
    // A second Start while the monitor runs is turned down with 0.
    EXPECT_EQ(m->Start([](double, double, double) {}), 0);
    {
        std::unique_lock<std::mutex> g(lock);
        // The predicate covers a callback that came before the wait began; its notify alone would
        // be lost.
        cv.wait(g, [&] { return got; });
    }
    EXPECT_EQ(m->Stop(), 1);
    // The values are read without the lock here, so Stop must have ended the callbacks first.
    for (double v : {cpu, net, mem}) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 100.0);
    }
    EXPECT_GT(mem, 0.0);

    // Started again, then destroyed while running: the thread is ended.
    ASSERT_EQ(m->Start([](double, double, double) {}), 1);
    m.reset();
}

}  // namespace
