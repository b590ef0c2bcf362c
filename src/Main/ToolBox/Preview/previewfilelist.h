// CPreviewFileList: the recordings the preview list dialog offers, in the
// order of the main file list, 32 to a page. Entries are keyed by path: two
// recordings with the same file name are two entries, each previewing its own
// file, and removing one keeps the other. Names are shown as plain text.
// An entry holds the path's shared text (the other tool windows list the same
// one); its name is read from the path when shown.
//
// Threading: GUI thread only (a plain value).
#pragma once

#include <string>
#include <vector>

#include "services/toollistpaths.h"

class CPreviewFileList {
public:
    static constexpr int kPageSize = 32;

    struct Entry {
        CToolListPath path;
        // The file name without folder and extension.
        std::wstring Name() const { return NameOf(path.Path()); }
    };

    // Replaces the list with the ".dav" recordings among the paths (the
    // extension compared without case; ".dav_" and others are skipped).
    void Assign(const std::vector<std::wstring>& paths);
    // Adds the path at the end when it is a ".dav" recording.
    void Append(const CToolListPath& path);
    void Clear() { m_entries.clear(); }
    // Removes the entries of these paths (each path once per entry it has).
    void Remove(const std::vector<std::wstring>& paths);

    const std::vector<Entry>& Entries() const { return m_entries; }
    int LastPage() const;
    // The entries of page (0-based), clamped to 0..LastPage().
    std::vector<Entry> Page(int page) const;
    int ClampPage(int page) const;
    // The page a typed text names (1-based; not a number reads 0): 0-based and clamped.
    int PageFromText(const std::wstring& text) const;

    // The name of a path: after the last '/', up to the last '.'.
    static std::wstring NameOf(const std::wstring& path);
    static bool IsDav(const std::wstring& path);

private:
    std::vector<Entry> m_entries;
};
