// The records in which the local file model lists its content and names files
// to look up or remove, and the helpers that work on them.
//
// _GROUP_FILE_INFO: one device (group key) and day, with the day's channels
// and the segment texts of their files; for an ungrouped file (path lookups
// only) the file title as group key, the file's key as date and no channels.
// _NORMAL_FILE_INFO: one ungrouped file.
//
// Threading: plain values and pure functions, callable from any loop.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>

#include "base/sfdatetime.h"

struct _GROUP_FILE_INFO {
    std::wstring strGroup;
    int nDate = 0;
    // channel -> segment text -> unused (always null).
    std::map<int, std::map<std::wstring, void*>> mapChannels;
};

struct _NORMAL_FILE_INFO {
    int nKey = 0;
    std::wstring strPath;
};

using GroupFileList = std::list<_GROUP_FILE_INFO>;

// The time value of 00:00:00 local time of the day of t.
int DateToTime(const SF_SOFT_BASE::CSFDateTime& t);

// Channel order: channel number (bits 0-23) first, then the extra-stream
// index (bits 24-31), both ascending.
bool CompareChannel(int a, int b);

// Mode 1: the files of a that b also names; any other mode: the files of a
// that b does not name. Entries keep a's order; a null list reads as empty.
std::shared_ptr<GroupFileList> FilterFileGroups(const std::shared_ptr<GroupFileList>& a,
                                                const std::shared_ptr<GroupFileList>& b, int mode);

// True when a names at least one file that b also names.
bool HasCommonFiles(const std::shared_ptr<GroupFileList>& a, const std::shared_ptr<GroupFileList>& b);
