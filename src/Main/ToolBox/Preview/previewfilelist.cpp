/*
 * Holds the preview's recordings in the order they were added and cuts them into pages, leaving
 * the name and page arithmetic to toolpages. Paths that are not recordings are dropped on entry,
 * so the counts and pages need no further filtering.
 */
#include "Preview/previewfilelist.h"

#include "services/toolpages.h"

#include <algorithm>

bool CPreviewFileList::IsDav(const std::wstring& path) { return toolpages::IsDavRecording(path); }

std::wstring CPreviewFileList::NameOf(const std::wstring& path) { return toolpages::RecordingName(path); }

void CPreviewFileList::Assign(const std::vector<std::wstring>& paths)
{
    m_entries.clear();
    const auto list = CPathList::Of(paths);
    for (size_t i = 0; i < list->Size(); ++i)
        Append(CToolListPath(list, i));
}

void CPreviewFileList::Append(const CToolListPath& path)
{
    if (IsDav(path.Path()))
        m_entries.push_back(Entry{path});
}

void CPreviewFileList::Remove(const std::vector<std::wstring>& paths)
{
    for (const std::wstring& path : paths) {
        // Only the first match goes for each path given, so a recording listed twice stays once
        // unless its path is given twice. An unknown path is skipped.
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.path == path; });
        if (it != m_entries.end())
            m_entries.erase(it);
    }
}

int CPreviewFileList::LastPage() const { return toolpages::LastPage(static_cast<int>(m_entries.size()), kPageSize); }

int CPreviewFileList::ClampPage(int page) const
{
    return toolpages::ClampPage(page, static_cast<int>(m_entries.size()), kPageSize);
}

std::vector<CPreviewFileList::Entry> CPreviewFileList::Page(int page) const
{
    page = ClampPage(page);
    std::vector<Entry> out;
    // With 40 entries page 1 starts at 32 and yields entries 32 to 39.
    const size_t first = static_cast<size_t>(page) * kPageSize;
    for (size_t i = first; i < m_entries.size() && i < first + kPageSize; ++i)
        out.push_back(m_entries[i]);
    return out;
}

int CPreviewFileList::PageFromText(const std::wstring& text) const
{
    return toolpages::PageFromText(text, static_cast<int>(m_entries.size()), kPageSize);
}
