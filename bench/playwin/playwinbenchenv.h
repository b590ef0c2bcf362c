// Shared pieces of the play-window benchmarks: the real video grid with a
// frame count per window, a play-window screen without bars, and loop helpers.
//
// Threading: GUI thread only.
#pragma once

#include "PlayWinManager/iplaywinscreen.h"
#include "video/sfvideowindow.h"

#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace playwinbench {

constexpr int kMaxWindows = 64;

inline double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The real grid, counting the frames the listener hands it.
class CountingGrid : public CSFVideoWindow {
public:
    explicit CountingGrid(CSFVideoWindow* real) : m_real(real) {}
    int GetCurrentSubWinID() override { return m_real->GetCurrentSubWinID(); }
    void SetSubWinVideoByID(int id, int hasVideo) override { m_real->SetSubWinVideoByID(id, hasVideo); }
    int RenderOffScreenSurfaceFE(int id, RENDER_VIDEOINFO* main, int port, int flag, RENDER_VIDEOINFO* second) override
    {
        Count(id);
        return m_real->RenderOffScreenSurfaceFE(id, main, port, flag, second);
    }
    int RenderSubWin(int id, RENDER_DATA_TYPE type, unsigned char* rgb, int w, int h, unsigned char* rgb2, int w2,
                     int h2, int flag) override
    {
        Count(id);
        return m_real->RenderSubWin(id, type, rgb, w, h, rgb2, w2, h2, flag);
    }
    void SnapLastFrame(int id) override { m_real->SnapLastFrame(id); }
    int SetFeRegionLocal(int id, FISHEYE_VIDEO_REGION* r) override { return m_real->SetFeRegionLocal(id, r); }
    void RemoveFeRegionLocal(int id) override { m_real->RemoveFeRegionLocal(id); }
    void SetInnerSplitMode(INNER_SPLIT_MODE mode, unsigned id) override { m_real->SetInnerSplitMode(mode, id); }

    void Reset() { frames.fill(0); }
    std::array<int64_t, kMaxWindows> frames{};

private:
    void Count(int id)
    {
        if (id >= 0 && id < kMaxWindows)
            ++frames[static_cast<size_t>(id)];
    }
    CSFVideoWindow* m_real;
};

class BenchScreen : public IPlayWinScreen {
public:
    CSFVideoWindow* GetVideoWindow() override { return grid; }
    std::shared_ptr<IPlayWinFileList> GetFileList() override { return nullptr; }
    std::shared_ptr<IPlayWinTimeLine> GetMainTimeLine() override { return nullptr; }
    std::shared_ptr<IPlayWinTimeLine> GetDetailTimeLine() override { return nullptr; }
    std::shared_ptr<IPlayWinMainFrame> GetMainFrame() override { return nullptr; }
    void SetTopToolBarPlayState(const std::wstring&, int, int, int) override {}
    void SetPlayBarButtonState(int, bool) override {}
    void SetPlayBarSpeedLabel(int) override {}
    bool IsSynchroChecked() override { return synchro; }
    void OnCutWindowClosed(int) override {}
    void EnableFishEyeButton(int) override {}
    int GetSplitMode() override { return 0; }
    int GetFishEyeInstallType() override { return 0; }
    int GetFishEyeMode() override { return 0; }
    void ShowVideoInfo(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&,
                       const std::wstring&) override
    {
    }
    int GetMapWindow() override { return -1; }
    void AddGpsPoint(const VideoGPS&) override {}
    void SetFocusSubWin(int) override {}
    bool CanShowTrace() override { return false; }
    CSFVideoWindow* grid = nullptr;
    bool synchro = false;
};

inline void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool PumpUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace playwinbench
