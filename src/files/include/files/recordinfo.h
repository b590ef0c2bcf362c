// The records of a recorder disk's search result, as the player keeps them.
//
// tagListRecordInfo: one record of the recorder-disk list (file list and
// download manager). tagRecordPathInfo: the file part of a record.
// tagRecordItemInfo: one record inside CDiskRecordStore. tagRecordGroupInfo:
// one day of the store.
//
// Threading: plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/sfdatetime.h"

struct tagListRecordInfo {
    int nChannel = 0;  // counted from 1
    int nSize = 0;     // low 32 bits of the record's length value
    SF_SOFT_BASE::CSFDateTime stStart;
    SF_SOFT_BASE::CSFDateTime stEnd;
    std::wstring strPath;  // virtual path of the record on the disk
    int nRecordType = 0;
    int nStreamKind = 0;
    std::wstring strGroupName;
    int nBatch = -1;
    int nFileKind = 1;  // 1 ".dav", 2 ".avi"
    int nCuttable = 1;  // 1: the record may be cut
};

struct tagRecordPathInfo {
    int nReserved1 = 0;
    std::wstring strPath;
    SF_SOFT_BASE::CSFDateTime stStart;
    SF_SOFT_BASE::CSFDateTime stEnd;
    uint64_t nLength = 0;
    int nFileKind = 1;
    int nReserved2 = 0;
};

struct tagRecordItemInfo {
    int nChannel = 0;  // counted from 1
    int nRecordType = 0;
    int nStreamKind = 0;
    tagRecordPathInfo file;
};

struct tagRecordGroupInfo {
    std::wstring strName;
    int nDate = 0;  // time value of the day's 00:00:00
    std::vector<tagRecordItemInfo> records;
};
