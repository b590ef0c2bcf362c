#include "Preview/previewfilelist.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

bool CPreviewFileList::IsDav(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return false;
    std::wstring ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return std::towlower(c); });
    return ext == L".dav";
}

std::wstring CPreviewFileList::NameOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.resize(dot);
    return name;
}

void CPreviewFileList::Assign(const std::vector<std::wstring>& paths)
{
    m_entries.clear();
    for (const std::wstring& path : paths) {
        if (IsDav(path))
            m_entries.push_back(Entry{NameOf(path), path});
    }
}

void CPreviewFileList::Remove(const std::vector<std::wstring>& paths)
{
    for (const std::wstring& path : paths) {
        const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.path == path; });
        if (it != m_entries.end())
            m_entries.erase(it);
    }
}

int CPreviewFileList::LastPage() const
{
    const int size = static_cast<int>(m_entries.size());
    int last = size / kPageSize;
    if (size != 0 && size % kPageSize == 0)
        --last;
    return last;
}

int CPreviewFileList::ClampPage(int page) const { return std::max(0, std::min(page, LastPage())); }

std::vector<CPreviewFileList::Entry> CPreviewFileList::Page(int page) const
{
    page = ClampPage(page);
    std::vector<Entry> out;
    const size_t first = static_cast<size_t>(page) * kPageSize;
    for (size_t i = first; i < m_entries.size() && i < first + kPageSize; ++i)
        out.push_back(m_entries[i]);
    return out;
}

int CPreviewFileList::PageFromText(const std::wstring& text) const
{
    const std::wstring head = text.substr(0, 19);
    const long value = std::wcstol(head.c_str(), nullptr, 10);
    const long page = value - 1;
    if (page < 0)
        return 0;
    return ClampPage(page > LastPage() ? LastPage() : static_cast<int>(page));
}
