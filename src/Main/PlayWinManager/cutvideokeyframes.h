// CutVideoKeyFrames: the cut dialog's export play logic's key-frame lookups
// over the play manager of the play UI logic the screen gives later
// (CCutVideoDlgEventImp::SetPlayUILogic). The play manager is made on ML_PLAY
// after the dialog, so it is looked up at each call.
//
// Threading: SetPlayLogic on ML_MAIN, the lookups on ML_PLAY; the play logic
// reference is behind m_lock.
#pragma once

#include "ToolBox/Export/iexportkeyframes.h"

#include <memory>
#include <mutex>

class CPlayManagerPlayLogic;

class CutVideoKeyFrames : public IExportKeyFrames {
public:
    void SetPlayLogic(std::weak_ptr<CPlayManagerPlayLogic> logic);
    int GetKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos) override;
    int GetNextKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos) override;
    int GetTimelineCut(void* handle, unsigned start, unsigned end,
                            std::vector<MARLOK::CMarlok::TimelineCutPiece>* pieces) override;

private:
    std::shared_ptr<CPlayManagerPlayLogic> PlayLogic();

    std::mutex m_lock;
    std::weak_ptr<CPlayManagerPlayLogic> m_playLogic;  // guarded by m_lock
};
