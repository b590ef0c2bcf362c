// CTranscodeFileList: the recordings the transcode window offers, in the order
// of the main file list, 32 to a page, and the user's selection over all
// pages. Entries are keyed by path, never by name: two recordings of one file
// name are two entries, and each converts its own file. The selection maps a
// position (page x 32 + place) to the path shown there, so a selection never
// follows a name to another file. An entry holds the path's shared text (the
// other tool windows list the same one); its name is read from the path.
//
// Threading: GUI thread only (a plain value).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "services/toollistpaths.h"

class CTranscodeFileList {
public:
    static constexpr int kPageSize = 32;

    struct Entry {
        CToolListPath path;
        // The text after the last '/'.
        std::wstring Name() const { return NameOf(path.Path()); }
    };

    // Replaces the list with the paths whose extension is ".dav", ".avi",
    // ".flv", ".ps" or ".ts" (without case); empties the selection.
    void Assign(const std::vector<std::wstring>& paths);
    // Adds the path at the end when it can be transcoded.
    void Append(const CToolListPath& path);
    void Clear();
    // Removes exactly the entries of these paths and empties the selection.
    void Remove(const std::vector<std::wstring>& paths);

    const std::vector<Entry>& Entries() const { return m_entries; }
    int Count() const { return static_cast<int>(m_entries.size()); }
    // Index of the last page (from 0); 0 without entries.
    int LastPage() const;
    int ClampPage(int page) const;
    // The page a typed text names (1-based, leading digits; none reads 0),
    // 0-based and clamped.
    int PageFromText(const std::wstring& text) const;
    // Positions of a page: [first, end).
    int PageBegin(int page) const { return page * kPageSize; }
    int PageEnd(int page) const;

    // Selects the entry at position when it still holds path; false otherwise.
    bool Select(int position, const std::wstring& path);
    void Unselect(int position);
    // Selects or unselects every entry of the page.
    void SelectPage(int page, bool on);
    void ClearSelection() { m_selection.clear(); }
    bool IsSelected(int position) const;
    // The position of a path (the first entry holding it); -1 when gone.
    int PositionOf(const std::wstring& path) const;
    // Selected paths in ascending position.
    std::vector<std::wstring> SelectedPaths() const;
    const std::map<int, std::wstring>& Selection() const { return m_selection; }

    // The text after the last '/'.
    static std::wstring NameOf(const std::wstring& path);
    static bool IsTranscodable(const std::wstring& path);
    // The tree icon of a file by its type: "avi.png", "mp4.png", ... and
    // "dav.png" for every other type.
    static const wchar_t* IconOf(const std::wstring& path);

private:
    std::vector<Entry> m_entries;
    std::map<int, std::wstring> m_selection;
};
