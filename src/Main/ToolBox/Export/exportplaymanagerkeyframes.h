// CExportPlayManagerKeyFrames: the export play logic's key-frame lookups over
// a play manager.
//
// Threading: ML_PLAY only.
#pragma once

#include "PlayManager/playmanager.h"
#include "ToolBox/Export/iexportkeyframes.h"

#include <memory>

// Forwards its lookups unchanged to the play manager, which it keeps alive by shared ownership,
// and answers by itself only when it holds none.
class CExportPlayManagerKeyFrames : public IExportKeyFrames {
public:
    explicit CExportPlayManagerKeyFrames(std::shared_ptr<CPlayManager> manager) : m_manager(std::move(manager)) {}

    int GetKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos) override
    {
        return m_manager ? m_manager->GetKeyFramePosByAbsTime(handle, time, pos) : 0;
    }
    int GetNextKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos) override
    {
        return m_manager ? m_manager->GetNextKeyFramePosByAbsTime(handle, time, pos) : 0;
    }
    int GetTimelineCut(void* handle, unsigned start, unsigned end,
                            std::vector<MARLOK::CMarlok::TimelineCutPiece>* pieces) override
    {
        // With no manager this gives -1, not 0: the export play logic fails with kFailNoKeyFrame
        // on 0, but on -1 goes on without the timeline's pieces.
        return m_manager ? m_manager->GetTimelineCut(handle, start, end, pieces) : -1;
    }

private:
    std::shared_ptr<CPlayManager> m_manager;
};
