// What the play windows are doing, for the message of a wait that ended at
// the hang bound: the requests still on their way, the closes, the group's
// flags and each window's recording with what is known of it. A wait for
// play says with it what its own condition still lacks.
#pragma once

#include <QFileInfo>
#include <QString>

#include <memory>
#include <sstream>
#include <string>

#include "PlayWinManager/playwinmanager_playlogic.h"
#include "PlayWinManager/playwinmanager_uilogic.h"

namespace progtest {

// The recording's file name (the path without its folders).
inline std::string FileNameOf(const std::wstring& path)
{
    return QFileInfo(QString::fromStdWString(path)).fileName().toStdString();
}

inline std::string DescribePlay(const CPlayManagerUILogic& ui)
{
    std::ostringstream out;
    const std::shared_ptr<CPlayManagerPlayLogic> logic = ui.GetPlayLogic();
    out << "opening " << ui.GetOpeningCount() << ", closing " << ui.GetPendingCloses() << ", group "
        << ui.IsSynPlay() << " (play loop " << (logic ? logic->IsSynPlay() : -1) << ", still to open "
        << ui.GetSynOpenCount() << "), thumbnail probes " << ui.GetThumbWaitingCount();
    const std::map<int, _QUERY_FILE_INFO> records = ui.GetWindowPlayRecords();
    if (records.empty())
        out << "; no window plays";
    for (const auto& wr : records) {
        const _QUERY_FILE_INFO& r = wr.second;
        out << "; window " << wr.first << ": " << FileNameOf(r.path);
        if (r.startTime < 0 || r.endTime < 0)
            out << ", time range not known";
        else
            out << ", " << r.startTime << "-" << r.endTime;
        if (r.ended)
            out << ", ended";
        if (r.paused)
            out << ", paused";
        if (!ui.FindHandleByWindow(wr.first))
            out << ", no play object";
    }
    return out.str();
}

}  // namespace progtest
