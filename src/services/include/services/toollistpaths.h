// CToolListPaths: the recordings the tool windows (preview, watermark check,
// transcode) list, shared by every window. Each path becomes one immutable
// text, held through CToolListPath: a window that keeps an entry keeps a
// handle (a pointer and a count), never a copy of the text, so a listing of
// 100,000 recordings costs one copy of its paths however many windows list
// it. The texts are made when the first window's fill reaches them, a slice
// at a time like the fills themselves, and the file list's own path list is
// let go once every text is made.
//
// Threading: CToolListPaths is made on any loop and read (At) on the GUI
// thread only; a CToolListPath never changes once made and may be copied and
// read on any loop. Ownership: a handle keeps its text alive; the shared list
// keeps its handles while any copy of it lives.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CToolListPath {
public:
    CToolListPath() = default;
    explicit CToolListPath(std::wstring path) : m_path(std::make_shared<const std::wstring>(std::move(path))) {}

    // The empty text for a handle not made.
    const std::wstring& Path() const { return m_path ? *m_path : Empty(); }

    friend bool operator==(const CToolListPath& a, const std::wstring& b) { return a.Path() == b; }
    friend bool operator!=(const CToolListPath& a, const std::wstring& b) { return a.Path() != b; }
    friend bool operator==(const std::wstring& a, const CToolListPath& b) { return a == b.Path(); }

private:
    friend class CToolListPaths;
    static const std::wstring& Empty();

    std::shared_ptr<const std::wstring> m_path;
};

class CToolListPaths {
public:
    CToolListPaths() = default;
    CToolListPaths(std::nullptr_t) {}  // NOLINT: no list, as a null list pointer
    // Shares the file list's paths, in order; null gives no list.
    CToolListPaths(const std::shared_ptr<std::vector<std::wstring>>& paths);  // NOLINT: the file list's list converts

    explicit operator bool() const { return m_shared != nullptr; }
    size_t Size() const;
    // The shared text of path i (< Size()), made on first use.
    const CToolListPath& At(size_t i) const;

private:
    struct Shared {
        std::shared_ptr<const std::vector<std::wstring>> source;  // null once every text is made
        std::vector<CToolListPath> made;
        size_t madeCount = 0;
    };
    std::shared_ptr<Shared> m_shared;
};
