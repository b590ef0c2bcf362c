#include "files/fileinfo.h"

#include <climits>
#include <cwchar>

#include <cstdint>

bool CFileInfo::SetFilePath(const std::wstring& path)
{
    size_t bytes = 0;
    for (const wchar_t c : path) {
        const uint32_t cp = static_cast<uint32_t>(c);
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    }
    if (bytes >= PATH_MAX)
        return false;
    m_path = path;
    return true;
}

std::wstring CFileInfo::GetSegmentText() const
{
    wchar_t text[40];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%2d:%02d:%02d-%2d:%02d:%02d", m_start.GetHour(),
                  m_start.GetMinute(), m_start.GetSecond(), m_end.GetHour(), m_end.GetMinute(), m_end.GetSecond());
    return text;
}
