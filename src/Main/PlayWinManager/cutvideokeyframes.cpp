/*
 * Answers each key-frame lookup by building a short-lived CExportPlayManagerKeyFrames over the
 * play manager of the moment and passing the arguments on unchanged; while there is no play logic,
 * that adapter gets a null play manager.
 */
#include "PlayWinManager/cutvideokeyframes.h"

#include "PlayWinManager/playwinmanager_playlogic.h"
#include "ToolBox/Export/exportplaymanagerkeyframes.h"

void CutVideoKeyFrames::SetPlayLogic(std::weak_ptr<CPlayManagerPlayLogic> logic)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_playLogic = std::move(logic);
}

std::shared_ptr<CPlayManagerPlayLogic> CutVideoKeyFrames::PlayLogic()
{
    // The lock covers only the copy of the reference, so a long lookup does not keep SetPlayLogic
    // waiting on ML_MAIN.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_playLogic.lock();
}

int CutVideoKeyFrames::GetKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time, MARLOK::FRAME_POS& pos)
{
    // The strong reference keeps the play logic alive until the lookup returns, even if its owner
    // releases it meanwhile.
    const std::shared_ptr<CPlayManagerPlayLogic> logic = PlayLogic();
    return CExportPlayManagerKeyFrames(logic ? logic->GetPlayManager() : nullptr)
        .GetKeyFramePosByAbsTime(handle, time, pos);
}

int CutVideoKeyFrames::GetNextKeyFramePosByAbsTime(void* handle, MARLOK::MARLOK_SYSTEMTIME time,
                                                   MARLOK::FRAME_POS& pos)
{
    const std::shared_ptr<CPlayManagerPlayLogic> logic = PlayLogic();
    return CExportPlayManagerKeyFrames(logic ? logic->GetPlayManager() : nullptr)
        .GetNextKeyFramePosByAbsTime(handle, time, pos);
}

int CutVideoKeyFrames::GetTimelineCut(void* handle, unsigned start, unsigned end,
                                           std::vector<MARLOK::CMarlok::TimelineCutPiece>* pieces)
{
    const std::shared_ptr<CPlayManagerPlayLogic> logic = PlayLogic();
    return CExportPlayManagerKeyFrames(logic ? logic->GetPlayManager() : nullptr)
        .GetTimelineCut(handle, start, end, pieces);
}
