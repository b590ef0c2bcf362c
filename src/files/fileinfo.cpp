#include "files/fileinfo.h"

#include <climits>
#include <cwchar>

#include <cstdint>

#include "files/utf8name.h"

bool CFileInfo::SetFilePath(const std::wstring& path)
{
    std::string bytes;
    if (!orvane_files::EncodeUtf8Strict(path, &bytes) || bytes.size() >= PATH_MAX)
        return false;
    m_path = std::move(bytes);
    return true;
}

bool CFileInfo::SetFilePathUtf8(const std::string& path)
{
    if (path.size() >= PATH_MAX || !orvane_files::IsValidUtf8(path.data(), path.size()))
        return false;
    m_path = path;
    return true;
}

std::wstring CFileInfo::GetFilePath() const
{
    std::wstring wide;
    orvane_files::DecodeUtf8Strict(m_path.data(), m_path.size(), &wide);
    return wide;
}

std::wstring CFileInfo::GetSegmentText() const
{
    // "%2d:%02d:%02d-%2d:%02d:%02d" written by hand: listings make one per file.
    const auto fits = [](int v) { return v >= 0 && v <= 99; };
    if (!fits(m_start.GetHour()) || !fits(m_start.GetMinute()) || !fits(m_start.GetSecond()) ||
        !fits(m_end.GetHour()) || !fits(m_end.GetMinute()) || !fits(m_end.GetSecond())) {
        wchar_t text[80];
        std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%2d:%02d:%02d-%2d:%02d:%02d", m_start.GetHour(),
                      m_start.GetMinute(), m_start.GetSecond(), m_end.GetHour(), m_end.GetMinute(),
                      m_end.GetSecond());
        return text;
    }
    std::wstring text(17, L' ');
    const auto put = [&text](size_t at, int v, bool blankPad) {
        text[at] = v < 10 && blankPad ? L' ' : static_cast<wchar_t>(L'0' + v / 10);
        text[at + 1] = static_cast<wchar_t>(L'0' + v % 10);
    };
    put(0, m_start.GetHour(), true);
    text[2] = L':';
    put(3, m_start.GetMinute(), false);
    text[5] = L':';
    put(6, m_start.GetSecond(), false);
    text[8] = L'-';
    put(9, m_end.GetHour(), true);
    text[11] = L':';
    put(12, m_end.GetMinute(), false);
    text[14] = L':';
    put(15, m_end.GetSecond(), false);
    return text;
}
