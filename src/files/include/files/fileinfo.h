// CFileInfo: one local recording file: its path and, for a file that follows
// the file-name rule, the start and end times read from its name (all zero for
// an ungrouped file). A plain value: the file model hands out copies.
//
// Threading: not thread-safe; copies may travel between loops.
#pragma once

#include <string>

#include "base/sfdatetime.h"

class CFileInfo {
public:
    CFileInfo() = default;
    virtual ~CFileInfo() = default;
    CFileInfo(const CFileInfo&) = default;
    CFileInfo& operator=(const CFileInfo&) = default;

    // Stores the path when it is valid text whose UTF-8 form is shorter than
    // PATH_MAX bytes; returns whether it was stored (a refused path leaves the
    // stored one unchanged). The path is kept as UTF-8, a quarter of the
    // memory of wide text, which keeps walks of large trees in the cache.
    bool SetFilePath(const std::wstring& path);
    bool SetFilePathUtf8(const std::string& path);
    std::wstring GetFilePath() const;
    const std::string& GetFilePathUtf8() const { return m_path; }

    void SetStartTime(const SF_SOFT_BASE::CSFDateTime& time) { m_start = time; }
    void SetEndTime(const SF_SOFT_BASE::CSFDateTime& time) { m_end = time; }
    const SF_SOFT_BASE::CSFDateTime& GetStartTime() const { return m_start; }
    const SF_SOFT_BASE::CSFDateTime& GetEndTime() const { return m_end; }

    // The segment text "%2d:%02d:%02d-%2d:%02d:%02d" of start and end (hours
    // padded with a blank), by which lookups and removals name a segment.
    std::wstring GetSegmentText() const;

private:
    SF_SOFT_BASE::CSFDateTime m_start;
    SF_SOFT_BASE::CSFDateTime m_end;
    std::string m_path;  // UTF-8
};
