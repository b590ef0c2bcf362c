// CDiskRecordStore: turns a recorder disk's search result (_FILE_INFO records
// of the playback layer) into the player's record list: a virtual path per
// record in one of the two disk layouts, the record type normalised, the list
// sorted and numbered in batches (see recordorder.h).
//
// A record is skipped, with a log line, when its unpacked times are not a
// real date and time (month 0 or above 12, a day its month lacks, hour above
// 23, minute or second above 59), when its channel is negative or does not
// fit in 24 bits, when a text the layout uses is empty, not valid UTF-8, or
// holds "/", "..", "." alone or a control character, or when its path would
// be longer than kMaxRecordPath characters (a path is never cut). Each text is
// read within its own field, up to its first zero byte or the field's end.
//
// Threading: ML_MAIN only (the file list owns the store); not thread-safe.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/recordinfo.h"
#include "marlok/fileinfo.h"

class CDiskRecordStore {
public:
    static constexpr size_t kMaxRecordPath = 259;

    CDiskRecordStore();
    ~CDiskRecordStore();
    CDiskRecordStore(const CDiskRecordStore&) = delete;
    CDiskRecordStore& operator=(const CDiskRecordStore&) = delete;

    // Replaces the content with the records of list; returns 1.
    int AddDiskRecords(const std::list<_FILE_INFO>& records);
    int AddDiskRecords(const std::vector<_FILE_INFO>& records);

    // Replaces *out with every record, sorted, batches numbered.
    void BuildRecordList(std::vector<tagListRecordInfo>* out, std::map<int, std::vector<int>>* batches) const;

    void Clear();

    // The virtual path of a record starting at start, or false with the
    // reason in *why. The path holds the recorder's own record type and end
    // (files/recorderfields.h), not the ones shown.
    static bool MakeVirtualPath(const _FILE_INFO& record, const SF_SOFT_BASE::CSFDateTime& start, std::wstring* path,
                                std::string* why);
    // The record's length written in a virtual path (its eighth non-empty
    // '/'-separated part, a decimal number of KiB), in bytes; 0 with fewer
    // parts, no number or one too large.
    static uint64_t SizeFromVirtualPath(const std::wstring& path);

private:
    struct AddState;
    template <class Records>
    int AddAll(const Records& records);
    bool Add(const _FILE_INFO& record, AddState* state);

    std::map<std::wstring, std::unique_ptr<tagRecordGroupInfo>> m_groups;
};
