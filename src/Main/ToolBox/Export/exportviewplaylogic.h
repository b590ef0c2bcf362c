// CExportViewPlayLogic: the export's worker on ML_PLAY. From the snapshot of
// the play side taken on ML_MAIN it finds, for a range as the play timeline
// shows it, the records play's index holds there (PiecesOf: for each run of
// records, from the group of its key frame at or before the range's start
// to the range's end; never looked up again by recorder time):
//  - the byte range of one window's recording for the export engine, from
//    the key frame at or before the start to the end of the key frame after
//    the end (Task_AnalyseFilePos, answered with the UI logic's
//    Task_OnAnalyseFileSuccess or Task_OnAnalyseFileFailed), and for picture
//    jobs 60 s or more apart one key frame per interval (of play's index
//    for the timeline's picture seconds where it tells them). A recording
//    of the own format takes play's records of the range, their ends read
//    from the file (on a thread of its own, "cut-range", one at a time: a
//    new one, a stop of the export and the destructor stop the one
//    running); other containers take the play index's key frames;
//  - the cut of one window (Task_AnalyseIndex) or of every playing window
//    (Task_AnalyseAllIndex): a local recording is cut from the window's own
//    play record, each window's of its own index; a recorder-disk record
//    from the disk records of the same channel and stream that overlap the
//    range (the one the window plays, alone there, by play's index; several
//    by their own times). The named map goes to the UI
//    logic's Task_OnAnalyseIndexSuccess on ML_MAIN.
// Failure codes: 1 empty range, 2 no key frame, 3 no recording in the
// window (engine route); 4 no recording or no file for the range, 5 a record
// that may not be cut (cut route); 6 the range holds no picture of the
// recordings (either route: the walk over their records, on the walk's own
// thread, found none there). A failure hands nothing on.
//
// Threading: Init on ML_MAIN before the first task; Task_* on ML_PLAY; the
// replies are posted to ML_MAIN through a weak reference to the UI logic.
// StopRangeWalk on any thread; the destructor waits for the stopped walk.
#pragma once

#include "ToolBox/Export/cutexportinfo.h"
#include "ToolBox/Export/exportplaysnapshot.h"
#include "ToolBox/Export/exporttarget.h"
#include "ToolBox/Export/iexportkeyframes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CExportViewUILogic;

class CExportViewPlayLogic : public std::enable_shared_from_this<CExportViewPlayLogic> {
public:
    static constexpr int kFailTooSmall = 1;
    static constexpr int kFailNoKeyFrame = 2;
    static constexpr int kFailNoFile = 3;
    static constexpr int kFailNoRecord = 4;
    static constexpr int kFailCannotCut = 5;
    static constexpr int kFailNoFootage = 6;

    CExportViewPlayLogic() = default;
    ~CExportViewPlayLogic();
    CExportViewPlayLogic(const CExportViewPlayLogic&) = delete;
    CExportViewPlayLogic& operator=(const CExportViewPlayLogic&) = delete;

    void Init(const std::shared_ptr<CExportViewUILogic>& uiLogic, std::shared_ptr<IExportKeyFrames> keyFrames);
    // Asks the walk for a cut's range that runs, if any, to stop; with join,
    // waits until it has.
    void StopRangeWalk(bool join);
    // Whether a path is taken already (default: it exists on disk); tests may replace it.
    void SetPathTakenCheck(std::function<bool(const std::wstring&)> taken) { m_taken = std::move(taken); }

    void Task_AnalyseFilePos(std::shared_ptr<const ExportPlaySnapshot> snapshot, int window, unsigned start,
                             unsigned end, unsigned mode, int fromFileStart, int toFileEnd, int64_t fileSize,
                             int pictureInterval);
    void Task_AnalyseIndex(std::shared_ptr<const ExportPlaySnapshot> snapshot, int window, unsigned start, unsigned end,
                           int type, std::wstring folder);
    void Task_AnalyseAllIndex(std::shared_ptr<const ExportPlaySnapshot> snapshot, unsigned start, unsigned end,
                              int type, std::wstring folder);

    // For pictures interval >= 60 s apart in a recording of another
    // container: the key frame at or before each picture time after the start, inside (startPos, endPos), ascending.
    std::list<int64_t> KeyFrameOffsets(void* handle, unsigned start, unsigned end, int64_t startPos, int64_t endPos,
                                       int interval) const;
    // For pictures interval >= 60 s apart in a recording of the own format:
    // for each picture second of the timeline after the start, the key frame
    // play's index begins that second at (its group's offset and timeline
    // time), inside the ranges and after the one before, ascending.
    std::list<PictureSkip> TimelineSkips(void* handle, unsigned start, unsigned end,
                                         const std::vector<std::pair<int64_t, int64_t>>& ranges, int interval) const;
    // One window's cut into the map: 0, or a failure code (4, 5; for a local
    // recording 2 while play's index of it is being built, 6 when play shows
    // nothing of the range).
    int BuildCut(const ExportPlaySnapshot& snapshot, int window, unsigned start, unsigned end, int type,
                 const std::wstring& folder, ExportPathMap* paths) const;

private:
    void PostFailed(void* handle, int window, int code);
    // Hands a named cut on to the UI logic, or fails it with kFailNoFootage
    // when every source is a recording of the own format that holds no
    // picture of the range (told on the walk's own thread, which StopRangeWalk
    // stops). Sources it cannot tell of go on: the cut reports their failure.
    void PostCut(void* handle, int window, ExportPathMap paths, int type, unsigned start, unsigned end);
    // What play's index holds for [start, end] of the play timeline in the
    // recording of handle (CMarlok::GetTimelineCut: a key frame's group and
    // the range's last picture, for each run of records): 1 known, 0 not
    // yet (the index is being built), -1 another container. *piecesMs (may
    // be null): the timeline time of each piece's key frame.
    int PiecesOf(void* handle, unsigned start, unsigned end, std::vector<std::pair<uint64_t, uint64_t>>* pieces,
                  std::vector<int64_t>* piecesMs = nullptr) const;
    // Task_AnalyseFilePos back on ML_PLAY with what was found of the records
    // (a MarlokError of MARLOK::TimelineCutRanges, and its ranges;
    // kErrUnknownFormat: play's index tells none), and the timeline times of
    // the pieces' key frames.
    void AnalyseFileRange(std::shared_ptr<const ExportPlaySnapshot> snapshot, int window, unsigned start, unsigned end,
                          unsigned mode, int fromFileStart, int toFileEnd, int64_t fileSize, int pictureInterval,
                          int found, std::vector<std::pair<int64_t, int64_t>> ranges, std::vector<int64_t> piecesMs);

    // Runs walk on the walk thread, after stopping and joining the one before.
    void StartRangeWalk(std::function<void(const std::function<bool()>&)> walk);

    std::mutex m_walkLock;
    std::thread m_walk;                             // guarded by m_walkLock
    std::shared_ptr<std::atomic<bool>> m_walkStop;  // guarded by m_walkLock
    std::weak_ptr<CExportViewUILogic> m_uiLogic;
    std::shared_ptr<IExportKeyFrames> m_keyFrames;
    std::function<bool(const std::wstring&)> m_taken;
};
