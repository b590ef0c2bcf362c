// Feeds arbitrary bytes, cut into 260-byte _FILE_INFO records, to the
// recorder-disk record store and builds the sorted list.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>

#include "files/diskrecordstore.h"
#include "files/recordorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CDiskRecordStore store;
    std::list<_FILE_INFO> records;
    for (size_t at = 0; at + sizeof(_FILE_INFO) <= size; at += sizeof(_FILE_INFO)) {
        _FILE_INFO r;
        std::memcpy(&r, data + at, sizeof(r));
        records.push_back(r);
    }
    store.AddDiskRecords(records);
    std::vector<tagListRecordInfo> list;
    std::map<int, std::vector<int>> batches;
    store.BuildRecordList(&list, &batches);
    for (const tagListRecordInfo& r : list) {
        if (r.strPath.size() > CDiskRecordStore::kMaxRecordPath || r.strPath.find(L"..") != std::wstring::npos ||
            r.nBatch < 0)
            __builtin_trap();
    }
    return 0;
}
