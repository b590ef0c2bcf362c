// CFileInfo: one local recording file: its path and, for a file that follows
// the file-name rule, the start and end times read from its name (all zero for
// an ungrouped file). A plain value: the file model hands out copies.
//
// The times are kept packed, 8 bytes each instead of six ints: a name gives
// a year of four digits and two digits for each other field, which they hold
// exactly (a year up to 65535 and the other fields up to 255; a field outside
// is clamped to that range).
//
// Not a base class: no virtual table, which keeps the model's million nodes
// 8 bytes smaller each.
//
// Threading: not thread-safe; copies may travel between loops.
#pragma once

#include <cstdint>
#include <string>

#include "base/sfdatetime.h"

class CFileInfo final {
public:
    CFileInfo() = default;
    ~CFileInfo() = default;
    CFileInfo(const CFileInfo&) = default;
    CFileInfo& operator=(const CFileInfo&) = default;

    // Stores the path when it is valid text whose UTF-8 form is shorter than
    // PATH_MAX bytes; returns whether it was stored (a refused path leaves the
    // stored one unchanged). The path is kept as UTF-8, a quarter of the
    // memory of wide text, which keeps walks of large trees in the cache.
    bool SetFilePath(const std::wstring& path);
    bool SetFilePathUtf8(std::string path);
    std::wstring GetFilePath() const;
    const std::string& GetFilePathUtf8() const { return m_path; }

    void SetStartTime(const SF_SOFT_BASE::CSFDateTime& time) { m_start = Pack(time); }
    void SetEndTime(const SF_SOFT_BASE::CSFDateTime& time) { m_end = Pack(time); }
    SF_SOFT_BASE::CSFDateTime GetStartTime() const { return Unpack(m_start); }
    SF_SOFT_BASE::CSFDateTime GetEndTime() const { return Unpack(m_end); }

    // The segment text "%2d:%02d:%02d-%2d:%02d:%02d" of start and end (hours
    // padded with a blank), by which lookups and removals name a segment.
    std::wstring GetSegmentText() const;

private:
    struct PackedTime {
        uint16_t year = 0;
        uint8_t month = 0;
        uint8_t day = 0;
        uint8_t hour = 0;
        uint8_t minute = 0;
        uint8_t second = 0;
    };
    static PackedTime Pack(const SF_SOFT_BASE::CSFDateTime& time);
    static SF_SOFT_BASE::CSFDateTime Unpack(const PackedTime& time)
    {
        return SF_SOFT_BASE::CSFDateTime(time.year, time.month, time.day, time.hour, time.minute, time.second);
    }

    PackedTime m_start;
    PackedTime m_end;
    std::string m_path;  // UTF-8
};
