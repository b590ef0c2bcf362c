/*
 * Keeps one file's path as checked UTF-8 bytes and its times packed into small fields, converting
 * when they are set or read. GetSegmentText renders the two times as the text by which the file
 * manager finds and removes a recording, so its format must stay exact.
 */
#include "files/fileinfo.h"

#include <climits>
#include <cwchar>

#include <cstdint>
#include <utility>

#include "files/utf8name.h"

CFileInfo::PackedTime CFileInfo::Pack(const SF_SOFT_BASE::CSFDateTime& time)
{
    // Clamps instead of letting the cast wrap: an hour of 300 is kept as 255, not 44, and a
    // negative value becomes 0.
    const auto field = [](int v, int most) { return v < 0 ? 0 : v > most ? most : v; };
    PackedTime packed;
    packed.year = static_cast<uint16_t>(field(time.GetYear(), UINT16_MAX));
    packed.month = static_cast<uint8_t>(field(time.GetMonth(), UINT8_MAX));
    packed.day = static_cast<uint8_t>(field(time.GetDay(), UINT8_MAX));
    packed.hour = static_cast<uint8_t>(field(time.GetHour(), UINT8_MAX));
    packed.minute = static_cast<uint8_t>(field(time.GetMinute(), UINT8_MAX));
    packed.second = static_cast<uint8_t>(field(time.GetSecond(), UINT8_MAX));
    return packed;
}

bool CFileInfo::SetFilePath(const std::wstring& path)
{
    std::string bytes;
    // PATH_MAX counts the terminating zero, so a path must be shorter, measured in bytes and not
    // characters. On failure the old path stays.
    if (!orvane_files::EncodeUtf8Strict(path, &bytes) || bytes.size() >= PATH_MAX)
        return false;
    m_path = std::move(bytes);
    return true;
}

bool CFileInfo::SetFilePathUtf8(std::string path)
{
    if (path.size() >= PATH_MAX || !orvane_files::IsValidUtf8(path.data(), path.size()))
        return false;
    m_path = std::move(path);
    return true;
}

std::wstring CFileInfo::GetFilePath() const
{
    std::wstring wide;
    // Both setters admit only valid UTF-8, so the result is not tested.
    orvane_files::DecodeUtf8Strict(m_path.data(), m_path.size(), &wide);
    return wide;
}

std::wstring CFileInfo::GetSegmentText() const
{
    const SF_SOFT_BASE::CSFDateTime start = GetStartTime();
    const SF_SOFT_BASE::CSFDateTime end = GetEndTime();
    // "%2d:%02d:%02d-%2d:%02d:%02d" written by hand: listings make one per file.
    const auto fits = [](int v) { return v >= 0 && v <= 99; };
    if (!fits(start.GetHour()) || !fits(start.GetMinute()) || !fits(start.GetSecond()) ||
        !fits(end.GetHour()) || !fits(end.GetMinute()) || !fits(end.GetSecond())) {
        // Six ints of up to 11 characters, five separators and the terminator take 72 places at
        // most.
        wchar_t text[80];
        std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%2d:%02d:%02d-%2d:%02d:%02d", start.GetHour(),
                      start.GetMinute(), start.GetSecond(), end.GetHour(), end.GetMinute(),
                      end.GetSecond());
        return text;
    }
    std::wstring text(17, L' ');
    const auto put = [&text](size_t at, int v, bool blankPad) {
        // Only hours are padded with a blank: 9:05:00 to 10:00:00 gives " 9:05:00-10:00:00". The
        // blank sorts before the digits, which keeps the texts of a day in order of their start
        // times.
        text[at] = v < 10 && blankPad ? L' ' : static_cast<wchar_t>(L'0' + v / 10);
        text[at + 1] = static_cast<wchar_t>(L'0' + v % 10);
    };
    put(0, start.GetHour(), true);
    text[2] = L':';
    put(3, start.GetMinute(), false);
    text[5] = L':';
    put(6, start.GetSecond(), false);
    text[8] = L'-';
    put(9, end.GetHour(), true);
    text[11] = L':';
    put(12, end.GetMinute(), false);
    text[14] = L':';
    put(15, end.GetSecond(), false);
    return text;
}
