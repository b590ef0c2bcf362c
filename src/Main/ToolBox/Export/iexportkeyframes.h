// IExportKeyFrames: the key-frame lookups of the play manager that the export
// play logic uses on ML_PLAY (CPlayManager::GetKeyFramePosByAbsTime,
// GetNextKeyFramePosByAbsTime and GetTimelineCut); CExportPlayManagerKeyFrames is the real one,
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
    // The records play's index holds for [start, end] of the play timeline
    // (local time values, the end second whole) in the recording of handle
    // (CMarlok::GetTimelineCut): 1 known, 0 not known yet (its index is
    // being built), -1 a recording of another container.
    virtual int GetTimelineCut(void* handle, unsigned start, unsigned end,
                               std::vector<MARLOK::CMarlok::TimelineCutPiece>* pieces)
    {
        (void)handle, (void)start, (void)end, (void)pieces;
        return -1;
    }
};
