// IExportKeyFrames: the key-frame lookups of the play manager that the export
// play logic uses on ML_PLAY (CPlayManager::GetKeyFramePosByAbsTime and
// GetNextKeyFramePosByAbsTime); CExportPlayManagerKeyFrames is the real one,
// tests script their own.
//
// Threading: ML_PLAY only, where the play manager lives.
#pragma once

#include <vector>

#include "marlok/marlok.h"

class IExportKeyFrames {
public:
    virtual ~IExportKeyFrames() = default;
    // Non-zero with the key frame at or before the time / the first after it.
    virtual int GetKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos) = 0;
    virtual int GetNextKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time,
                                            MARLOK::FRAME_POS& pos) = 0;
    // The recorder times (ms) that [start, end] of the play timeline (local
    // time values, the end second whole) shows in the recording of handle
    // (CMarlok::GetRecordTimeSpans); false when they are not known, and the
    // range is taken as it stands.
    virtual bool GetRecordTimeSpans(void* handle, unsigned start, unsigned end,
                                    std::vector<MARLOK::CMarlok::RecordTimeSpan>* spans)
    {
        (void)handle, (void)start, (void)end, (void)spans;
        return false;
    }
};
