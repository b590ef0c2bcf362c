#include "files/fileinfo.h"

#include <climits>
#include <cwchar>

#include "files/utf8name.h"

bool CFileInfo::SetFilePath(const std::wstring& path)
{
    std::string bytes;
    if (!orvane_files::EncodeUtf8Strict(path, &bytes) || bytes.size() >= PATH_MAX)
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
