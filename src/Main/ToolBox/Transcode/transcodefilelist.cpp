/*
 * Keeps the ordered recordings, their paging and the user's choice as plain data. Assign and
 * Append pass paths through IsTranscodable before they reach m_entries, and the page methods hand
 * the entry count to the shared toolpages helpers. m_selection records a position together with
 * its path, and a selection counts just while the entry at that position still holds the recorded
 * path.
 */
#include "Transcode/transcodefilelist.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <set>

#include "services/folderhelpers.h"
#include "services/toolpages.h"

void CTranscodeFileList::Assign(const std::vector<std::wstring>& paths)
{
    Clear();
    const auto list = CPathList::Of(paths);
    for (size_t i = 0; i < list->Size(); ++i)
        Append(CToolListPath(list, i));
}

void CTranscodeFileList::Append(const CToolListPath& path)
{
    if (IsTranscodable(path.Path()))
        m_entries.push_back(Entry{path});
}

void CTranscodeFileList::Clear()
{
    m_entries.clear();
    m_selection.clear();
}

void CTranscodeFileList::Remove(const std::vector<std::wstring>& paths)
{
    // The set keeps each lookup cheap when many paths leave a long list.
    const std::set<std::wstring> gone(paths.begin(), paths.end());
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&gone](const Entry& e) { return gone.count(e.path.Path()) != 0; }),
                    m_entries.end());
    // Erasing entries moves the later ones to lower positions, so selections keyed by position no
    // longer fit and are dropped whole.
    m_selection.clear();
}

int CTranscodeFileList::LastPage() const { return toolpages::LastPage(Count(), kPageSize); }

int CTranscodeFileList::ClampPage(int page) const { return toolpages::ClampPage(page, Count(), kPageSize); }

int CTranscodeFileList::PageFromText(const std::wstring& text) const
{
    return toolpages::PageFromText(text, Count(), kPageSize);
}

// With 70 entries page 2 would run to 96, but ends at 70, so a short last page stops at the last
// entry.
int CTranscodeFileList::PageEnd(int page) const { return std::min(Count(), (page + 1) * kPageSize); }

bool CTranscodeFileList::Select(int position, const std::wstring& path)
{
    // The range test must come first because position then indexes m_entries. The path test
    // refuses a row that was drawn before the list changed.
    if (position < 0 || position >= Count() || m_entries[static_cast<size_t>(position)].path != path)
        return false;
    m_selection[position] = path;
    return true;
}

void CTranscodeFileList::Unselect(int position) { m_selection.erase(position); }

void CTranscodeFileList::SelectPage(int page, bool on)
{
    // Unselecting erases all 32 positions, even those past the end; selecting stops at Count(). In
    // a list of 40, page 1 selects positions 32 to 39.
    for (int p = PageBegin(page); p < PageBegin(page) + kPageSize; ++p) {
        if (!on)
            m_selection.erase(p);
        else if (p < Count())
            m_selection[p] = m_entries[static_cast<size_t>(p)].path.Path();
    }
}

bool CTranscodeFileList::IsSelected(int position) const
{
    const auto it = m_selection.find(position);
    return it != m_selection.end() && position < Count() && m_entries[static_cast<size_t>(position)].path == it->second;
}

int CTranscodeFileList::PositionOf(const std::wstring& path) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].path == path)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::wstring> CTranscodeFileList::SelectedPaths() const
{
    std::vector<std::wstring> out;
    // The map iterates by key, which gives the ascending positions.
    for (const auto& entry : m_selection) {
        if (IsSelected(entry.first))
            out.push_back(entry.second);
    }
    return out;
}

std::wstring CTranscodeFileList::NameOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool CTranscodeFileList::IsTranscodable(const std::wstring& path)
{
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return false;
    // Seven characters are more than the longest accepted extension, so the cut cannot turn a
    // longer ending into a match. A dot in a folder name fails as well: "/x.ts/file" yields
    // ".ts/fil".
    std::wstring ext = path.substr(dot, 7);
    for (wchar_t& c : ext)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return ext == L".dav" || ext == L".avi" || ext == L".flv" || ext == L".ps" || ext == L".ts";
}

const wchar_t* CTranscodeFileList::IconOf(const std::wstring& path)
{
    switch (GetVideoFileType(path)) {
    case 2:
        return L"avi.png";
    case 3:
        return L"mp4.png";
    case 4:
        return L"ps.png";
    case 5:
        return L"ts.png";
    case 6:
        return L"asf.png";
    case 7:
        return L"flv.png";
    case 8:
        return L"mov.png";
    case 9:
        return L"wmv.png";
    case 10:
        return L"rm.png";
    default:
        return L"dav.png";
    }
}
