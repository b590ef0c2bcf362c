// Page arithmetic of the tool windows' file lists (preview, watermark check,
// transcode): a list of count names shown pageSize to a page, and the page a
// typed page number names; and the recordings the preview and the watermark
// check list, with the names they show.
//
// Threading: pure functions (any thread).
#pragma once

#include <algorithm>
#include <cwctype>
#include <string>

namespace toolpages {

// Index of the last page (from 0); 0 for an empty list.
inline int LastPage(int count, int pageSize)
{
    if (count <= 0 || pageSize <= 0)
        return 0;
    return count % pageSize == 0 ? count / pageSize - 1 : count / pageSize;
}

inline int ClampPage(int page, int count, int pageSize)
{
    return std::max(0, std::min(page, LastPage(count, pageSize)));
}

// The page a typed text names: its leading digits (of at most 19
// characters; none read 0) counted from 1, made 0-based and clamped.
inline int PageFromText(const std::wstring& text, int count, int pageSize)
{
    long value = 0;
    for (wchar_t c : text.substr(0, 19)) {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10 + (c - L'0');
        if (value > 1000000000L)
            break;
    }
    return ClampPage(static_cast<int>(value) - 1, count, pageSize);
}

// A recorder file: the extension after the file name's last '.' is ".dav"
// (without case; ".dav_" and others are not).
inline bool IsDavRecording(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return false;
    std::wstring ext = path.substr(dot);
    for (wchar_t& c : ext)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return ext == L".dav";
}

// The name a list shows for a recording: after the last '/', up to the last '.'.
inline std::wstring RecordingName(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.resize(dot);
    return name;
}

}  // namespace toolpages
