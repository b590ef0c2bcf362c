// tagListRecordInfo: one recorder-disk record as the file list and the
// download dialog keep it (a value type).
//
// Threading: a plain value; copies cross loops freely.
#pragma once

#include <string>

#include "base/sfdatetime.h"

struct tagListRecordInfo {
    int channel = 0;  // counted from 1
    int size = 0;     // KiB, as the disk search reports it
    SF_SOFT_BASE::CSFDateTime start;
    SF_SOFT_BASE::CSFDateTime end;
    std::wstring path;  // the record's program path ("/mnt/..." or "/var/local/...")
    int type = 0;       // record-type code of the type table
    int cuttable = 1;   // 1: the record may be cut
};
