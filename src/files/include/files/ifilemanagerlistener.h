// IFileManagerListener: news of the local file model. CFileManager raises
// OnGroupAdded and OnNormalFileAdded at the end of every AddPath, on the
// thread that called AddPath (ML_HELPER), without holding its lock; the
// arguments are copies that live for the call only.
#pragma once

#include <string>
#include <vector>

#include "base/sfdatetime.h"

class CFileInfo;

class IFileManagerListener {
public:
    virtual ~IFileManagerListener() = default;
    virtual void OnNormalFileAdded(int key, CFileInfo* file) = 0;
    // channels: the day's channels ordered by CompareChannel.
    virtual void OnGroupAdded(const wchar_t* groupKey, int date, SF_SOFT_BASE::CSFDateTime* day,
                              std::vector<int> channels) = 0;
    virtual void OnFileRemoved(std::wstring path) = 0;
};
