// What the disk search keeps of a recorder's own values when it rewrites a
// record for display. Event records (channels 100 to 104) show a code of the
// record-type table (34 to 38) in their record type, and a second-layout end
// at hour 24 or later is shown as the next day; the record's path on the
// disk is made of the recorder's own type and end, kept in the reserved
// fields: the type in reserved1[0] with reserved1[1] = 1, the end in
// reserved2 with reserved1[2] = 1.
//
// Threading: pure functions over one record.
#pragma once

#include <cstdint>
#include <cstring>

#include "marlok/fileinfo.h"

namespace recorderfields {

static_assert(sizeof(_FILE_INFO::reserved2) == sizeof(_TIME), "the recorder's end fits reserved2");

inline void SetTableCode(_FILE_INFO* record, int code)
{
    if (record->reserved1[1] != 1) {
        record->reserved1[0] = record->recordType;
        record->reserved1[1] = 1;
    }
    record->recordType = static_cast<uint8_t>(code);
}

// The recorder's record type of a record (as its path holds it).
inline uint8_t RecorderType(const _FILE_INFO& record)
{
    return record.reserved1[1] == 1 ? record.reserved1[0] : record.recordType;
}

inline void SetShownEnd(_FILE_INFO* record, _TIME end)
{
    if (record->reserved1[2] != 1) {
        std::memcpy(record->reserved2, &record->endTime, sizeof(record->reserved2));
        record->reserved1[2] = 1;
    }
    record->endTime = end;
}

// The recorder's end of a record (as its path holds it).
inline _TIME RecorderEnd(const _FILE_INFO& record)
{
    if (record.reserved1[2] != 1)
        return record.endTime;
    _TIME end = 0;
    std::memcpy(&end, record.reserved2, sizeof(end));
    return end;
}

}  // namespace recorderfields
