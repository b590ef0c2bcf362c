// IExportKeyFrames: the key-frame lookups of the play manager that the export
// play logic uses on ML_PLAY (CPlayManager::GetKeyFramePosByAbsTime and
// GetNextKeyFramePosByAbsTime); CExportPlayManagerKeyFrames is the real one,
// tests script their own.
//
// Threading: ML_PLAY only, where the play manager lives.
#pragma once

#include "marlok/marlok.h"

class IExportKeyFrames {
public:
    virtual ~IExportKeyFrames() = default;
    // Non-zero with the key frame at or before the time / the first after it.
    virtual int GetKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos) = 0;
    virtual int GetNextKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time,
                                            MARLOK::FRAME_POS& pos) = 0;
};
