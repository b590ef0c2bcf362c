// One recorder-disk search result, as the layer's disk search fills it and the
// player's record store reads it: a fixed 260-byte record.
//
// Times are packed recorder times (_TIME): bits 31-26 year - 2000, 25-22
// month, 21-17 day, 16-12 hour (an end may hold 24-31), 11-6 minute, 5-0
// second; recorder-local, no zone.
//
// The texts are UTF-8. The layer terminates each within its field; a reader
// must still read each text within its own field only, whether or not it ends
// in a zero byte.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t _TIME;

struct _FILE_INFO {
    int32_t channel;          // counted from 0
    uint8_t recordType;       // the recorder's record type
    uint8_t reserved1[3];
    _TIME startTime;          // packed
    _TIME endTime;            // packed
    uint32_t length;          // size in KiB (length * 1024 = bytes)
    uint32_t fileNumber;      // first layout: the file's number in its folder
    uint8_t reserved2[4];
    char diskName[32];
    char partitionName[96];   // the folder (partition) holding the record
    uint8_t layout;           // 0 first layout ("/mnt/..."), else second ("/var/local/...")
    uint8_t pictureMark;      // 2 = picture container (second layout)
    uint8_t stream;           // 1 main, 2 first extra, 3 second extra
    char fileName[101];       // second layout: the record's file name
};

static_assert(sizeof(_FILE_INFO) == 260, "_FILE_INFO is 260 bytes");
static_assert(offsetof(_FILE_INFO, channel) == 0 && offsetof(_FILE_INFO, recordType) == 4 &&
                  offsetof(_FILE_INFO, startTime) == 8 && offsetof(_FILE_INFO, endTime) == 12 &&
                  offsetof(_FILE_INFO, length) == 16 && offsetof(_FILE_INFO, fileNumber) == 20 &&
                  offsetof(_FILE_INFO, diskName) == 28 && offsetof(_FILE_INFO, partitionName) == 60 &&
                  offsetof(_FILE_INFO, layout) == 156 && offsetof(_FILE_INFO, pictureMark) == 157 &&
                  offsetof(_FILE_INFO, stream) == 158 && offsetof(_FILE_INFO, fileName) == 159,
              "_FILE_INFO layout");
