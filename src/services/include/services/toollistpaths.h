// CToolListPaths: the recordings the tool windows (preview, watermark check,
// transcode) list, shared by every window: the file list's own path list
// (CPathList), so a listing of 100,000 recordings costs one copy of its paths
// however many windows list it. A window that keeps an entry keeps a
// CToolListPath, a reference into that list (the list and an index), never a
// copy of the text; the wide text is decoded when the window reads it.
//
// Threading: both types are immutable once made and may be copied and read
// on any loop. Ownership: a CToolListPath keeps the whole list alive, even
// after the file list let go of it.
#pragma once

#include <cstddef>
#include <memory>

#include "ui/pathlist.h"

using CToolListPath = CPathRef;

class CToolListPaths {
public:
    CToolListPaths() = default;
    CToolListPaths(std::nullptr_t) {}  // NOLINT: no list, as a null list pointer
    // Shares the file list's paths, in order; null gives no list.
    CToolListPaths(std::shared_ptr<const CPathList> paths) : m_list(std::move(paths)) {}  // NOLINT: converts

    explicit operator bool() const { return m_list != nullptr; }
    size_t Size() const { return m_list ? m_list->Size() : 0; }
    // Path i (< Size()).
    CToolListPath At(size_t i) const { return CToolListPath(m_list, i); }

private:
    std::shared_ptr<const CPathList> m_list;
};
