// CToolListFill: fills a tool window's file list (preview, watermark check,
// transcode) from the file list's paths a slice at a time, one slice per GUI
// task, so that a listing of 100,000 recordings never holds the window. The
// first slice runs in the caller's task; the others are posted to the GUI
// loop; it is kept short, since the caller's task has work of its own. A
// path removed while the fill runs is skipped when it is reached.
//
// Threading: GUI thread only. Ownership: shares its paths (the references it
// hands out share their texts with every window's list); slices posted by a
// fill that was stopped, restarted or destroyed do nothing.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "services/toollistpaths.h"

class CToolListFill {
public:
    using Paths = CToolListPaths;
    // Takes one path of the list, in order.
    using Take = std::function<void(const CToolListPath& path)>;
    // After each slice; first is true after the first one.
    using Sliced = std::function<void(bool first)>;

    static constexpr int kFirstSliceMs = 3;
    static constexpr int kSliceMs = 10;

    CToolListFill();
    ~CToolListFill();
    CToolListFill(const CToolListFill&) = delete;
    CToolListFill& operator=(const CToolListFill&) = delete;

    void Start(Paths paths, Take take, Sliced sliced);
    void Stop();
    bool Running() const { return static_cast<bool>(m_paths); }
    // Paths deleted while the fill runs: they are not taken any more.
    void Forget(const std::vector<std::wstring>& paths);

private:
    void RunSlice(bool first);

    Paths m_paths;
    size_t m_next = 0;
    Take m_take;
    Sliced m_sliced;
    std::set<std::wstring> m_forgotten;
    std::unique_ptr<QObject> m_context;  // posted slices die with it
};
