#include "ToolBox/Export/exportviewplaylogic.h"

#include "ToolBox/Export/exportcutname.h"
#include "ToolBox/Export/exportviewuilogic.h"
#include "base/sfdatetime.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "marlok/recorddownload.h"
#include "services/translate.h"
#include "services/workerthread.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <list>
#include <set>
#include <thread>

using namespace TessaroBase;

namespace {

MARLOK::MARLOK_SYSTEMTIME ToSystemTime(uint32_t t)
{
    const SF_SOFT_BASE::CSFDateTime d(t);
    MARLOK::MARLOK_SYSTEMTIME s{};
    s.year = static_cast<uint16_t>(d.GetYear());
    s.month = static_cast<uint16_t>(d.GetMonth());
    s.day = static_cast<uint16_t>(d.GetDay());
    s.hour = static_cast<uint16_t>(d.GetHour());
    s.minute = static_cast<uint16_t>(d.GetMinute());
    s.second = static_cast<uint16_t>(d.GetSecond());
    return s;
}

bool ExistsOnDisk(const std::wstring& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(QString::fromStdWString(path)).constData(), &st) == 0;
}

// The stream part of a recorder-disk path ("Main", "Extra1", "Extra2"); ""
// for paths without one.
std::wstring StreamOf(const std::wstring& path)
{
    for (const wchar_t* s : {L"/Main/", L"/Extra1/", L"/Extra2/"}) {
        const std::wstring part(s);
        if (path.find(part) != std::wstring::npos)
            return part.substr(1, part.size() - 2);
    }
    return std::wstring();
}

void* HandleOfWindow(const ExportPlaySnapshot& s, int window)
{
    for (const auto& entry : s.handleWindows)
        if (entry.second == window)
            return entry.first;
    return nullptr;
}

void Wait10ms() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

}  // namespace

void CExportViewPlayLogic::Init(const std::shared_ptr<CExportViewUILogic>& uiLogic,
                                std::shared_ptr<IExportKeyFrames> keyFrames)
{
    m_uiLogic = uiLogic;
    m_keyFrames = std::move(keyFrames);
    if (!m_taken)
        m_taken = ExistsOnDisk;
}

void CExportViewPlayLogic::PostFailed(void* handle, int window, int code)
{
    SF_POST_TASK(ML_MAIN, MakeWeakTask(m_uiLogic, &CExportViewUILogic::Task_OnAnalyseFileFailed, handle, window, code),
                 "&CExportViewUILogic::Task_OnAnalyseFileFailed", "CExportViewPlayLogic");
}

int CExportViewPlayLogic::PiecesOf(void* handle, unsigned start, unsigned end,
                                   std::vector<std::pair<uint64_t, uint64_t>>* pieces,
                                   std::vector<int64_t>* piecesMs) const
{
    pieces->clear();
    std::vector<MARLOK::CMarlok::TimelineCutPiece> found;
    if (!handle || !m_keyFrames)
        return 0;
    const int known = m_keyFrames->GetTimelineCut(handle, start, end, &found);
    if (known != 1)
        return known;
    if (piecesMs)
        piecesMs->clear();
    for (const MARLOK::CMarlok::TimelineCutPiece& p : found) {
        pieces->emplace_back(p.begin, p.lastAt);
        if (piecesMs)
            piecesMs->push_back(p.firstMs);
    }
    return 1;
}

void CExportViewPlayLogic::Task_AnalyseFilePos(std::shared_ptr<const ExportPlaySnapshot> snapshot, int window,
                                               unsigned start, unsigned end, unsigned mode, int fromFileStart,
                                               int toFileEnd, int64_t fileSize, int pictureInterval)
{
    void* handle = snapshot ? HandleOfWindow(*snapshot, window) : nullptr;
    if (!handle) {
        Wait10ms();
        PostFailed(nullptr, window, kFailNoFile);
        return;
    }
    const auto record = snapshot->windowRecords.find(window);
    if (record == snapshot->windowRecords.end() || record->second.path.empty()) {
        Wait10ms();
        PostFailed(handle, window, kFailNoFile);
        return;
    }
    // A recording of the own format: play's index tells the records of the
    // range, one piece for each run of records, in file order; where each
    // piece ends is read from the records after its last picture, at a
    // card's pace on a card, so on a thread of its own, never on the play
    // thread nor on the helper loop that serves the file list; the
    // positions are taken back here. A stopped read answers nothing: its
    // stop has ended the export on the dialog's side already.
    const std::string path = QFile::encodeName(QString::fromStdWString(record->second.path)).toStdString();
    std::vector<std::pair<uint64_t, uint64_t>> pieces;
    std::vector<int64_t> piecesMs;
    const int known = PiecesOf(handle, start, end, &pieces, &piecesMs);
    if (known == 0) {  // never looked up by recorder time meanwhile
        PostFailed(handle, window, kFailNoKeyFrame);
        return;
    }
    const bool indexed = known == 1;
    std::weak_ptr<CExportViewPlayLogic> self = weak_from_this();
    StartRangeWalk([self, snapshot, window, start, end, mode, fromFileStart, toFileEnd, fileSize, pictureInterval,
                    path, indexed, pieces, piecesMs](const std::function<bool()>& stopped) {
        std::vector<std::pair<int64_t, int64_t>> ranges;
        const int found =
            indexed ? MARLOK::TimelineCutRanges(path, pieces, &ranges, stopped) : int{MARLOK::kErrUnknownFormat};
        if (found == MARLOK::kErrStopped)
            return;
        SF_POST_TASK(ML_PLAY, MakePlainTask([=] {
                         if (const std::shared_ptr<CExportViewPlayLogic> logic = self.lock())
                             logic->AnalyseFileRange(snapshot, window, start, end, mode, fromFileStart, toFileEnd,
                                                     fileSize, pictureInterval, found, ranges, piecesMs);
                     }),
                     "&CExportViewPlayLogic::AnalyseFileRange", "CExportViewPlayLogic::Task_AnalyseFilePos");
    });
}

CExportViewPlayLogic::~CExportViewPlayLogic() { StopRangeWalk(true); }

void CExportViewPlayLogic::StartRangeWalk(std::function<void(const std::function<bool()>&)> walk)
{
    StopRangeWalk(true);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> lock(m_walkLock);
    m_walkStop = stop;
    m_walk = std::thread([stop, walk = std::move(walk)] {
        EnterProgramThread("cut-range");
        walk([stop] { return stop->load(std::memory_order_relaxed); });
    });
}

void CExportViewPlayLogic::StopRangeWalk(bool join)
{
    std::thread walk;
    {
        std::lock_guard<std::mutex> lock(m_walkLock);
        if (m_walkStop)
            m_walkStop->store(true, std::memory_order_relaxed);
        if (!join)
            return;
        m_walkStop.reset();
        walk = std::move(m_walk);
    }
    if (walk.joinable())
        walk.join();
}

void CExportViewPlayLogic::AnalyseFileRange(std::shared_ptr<const ExportPlaySnapshot> snapshot, int window,
                                            unsigned start, unsigned end, unsigned mode, int fromFileStart,
                                            int toFileEnd, int64_t fileSize, int pictureInterval, int found,
                                            std::vector<std::pair<int64_t, int64_t>> ranges,
                                            std::vector<int64_t> piecesMs)
{
    void* handle = HandleOfWindow(*snapshot, window);
    const auto record = snapshot->windowRecords.find(window);
    auto password = std::make_shared<ExportSecret>(snapshot->PasswordOf(record->second.path));
    int64_t startPos = 0;
    int64_t endPos = fileSize;
    if (found == MARLOK::kErrNoPicture) {  // the range holds nothing to export
        PostFailed(handle, window, kFailNoFootage);
        return;
    }
    std::vector<std::pair<int64_t, int64_t>> moreRanges;
    int64_t firstPictureMs = 0;
    std::vector<int64_t> moreRangesMs;
    if (found == MARLOK::kErrNone && !ranges.empty()) {
        // Each recording's part of the range, one after the other, each
        // timed from its key frame's time on the timeline (one piece each).
        startPos = ranges.front().first;
        endPos = ranges.front().second;
        moreRanges.assign(ranges.begin() + 1, ranges.end());
        if (!piecesMs.empty())
            firstPictureMs = piecesMs.front();
        if (piecesMs.size() == ranges.size())
            moreRangesMs.assign(piecesMs.begin() + 1, piecesMs.end());
    } else if (found != MARLOK::kErrUnknownFormat) {  // play's records could not be read: none others
        PostFailed(handle, window, kFailNoFile);
        return;
    } else {
        // Another container: the play index's key frames.
        if (!fromFileStart) {
            MARLOK::FRAME_POS pos{};
            if (!m_keyFrames || !m_keyFrames->GetKeyFramePosByAbsTime(handle, ToSystemTime(start), pos)) {
                Wait10ms();
                PostFailed(handle, window, kFailNoKeyFrame);
                return;
            }
            startPos = pos.filePos;
        }
        if (!toFileEnd) {
            MARLOK::FRAME_POS pos{};
            if (!m_keyFrames || !m_keyFrames->GetNextKeyFramePosByAbsTime(handle, ToSystemTime(end), pos)) {
                PostFailed(handle, window, kFailNoKeyFrame);
                return;
            }
            endPos = pos.filePos + pos.frameLen;
        }
    }
    if (startPos >= endPos) {
        PostFailed(handle, window, kFailTooSmall);
        return;
    }
    // Pictures far apart: the engine skips from key frame to key frame, in
    // a recording of the own format those play's index holds for the
    // pictures' seconds of the timeline.
    auto keyFrames = std::make_shared<std::list<PictureSkip>>();
    if ((mode == 2 || mode == 3) && found == MARLOK::kErrNone) {
        *keyFrames = TimelineSkips(handle, start, end, ranges, pictureInterval);
    } else if (mode == 2 || mode == 3) {
        for (const int64_t offset : KeyFrameOffsets(handle, start, end, startPos, endPos, pictureInterval))
            keyFrames->push_back(PictureSkip{offset, 0});
    }
    SF_POST_TASK(ML_MAIN,
                 MakeWeakTask(m_uiLogic, &CExportViewUILogic::Task_OnAnalyseFileSuccess, handle, window, startPos,
                              endPos, keyFrames, password, moreRanges, firstPictureMs, moreRangesMs),
                 "&CExportViewUILogic::Task_OnAnalyseFileSuccess", "CExportViewPlayLogic");
}

std::list<int64_t> CExportViewPlayLogic::KeyFrameOffsets(void* handle, unsigned start, unsigned end, int64_t startPos,
                                                         int64_t endPos, int interval) const
{
    std::list<int64_t> offsets;
    if (interval < 60 || !m_keyFrames)
        return offsets;
    int64_t last = startPos;
    for (uint64_t t = static_cast<uint64_t>(start) + static_cast<unsigned>(interval); t < end;
         t += static_cast<unsigned>(interval)) {
        MARLOK::FRAME_POS pos{};
        if (m_keyFrames->GetKeyFramePosByAbsTime(handle, ToSystemTime(static_cast<uint32_t>(t)), pos) &&
            pos.filePos > last && pos.filePos < endPos) {
            offsets.push_back(pos.filePos);
            last = pos.filePos;
        }
    }
    return offsets;
}

std::list<PictureSkip> CExportViewPlayLogic::TimelineSkips(void* handle, unsigned start, unsigned end,
                                                           const std::vector<std::pair<int64_t, int64_t>>& ranges,
                                                           int interval) const
{
    std::list<PictureSkip> skips;
    if (interval < 60 || !m_keyFrames || ranges.empty())
        return skips;
    int64_t last = ranges.front().first;
    for (uint64_t t = static_cast<uint64_t>(start) + static_cast<unsigned>(interval); t < end;
         t += static_cast<unsigned>(interval)) {
        // The first run that shows second t: its key frame at or before
        // the second's first picture.
        std::vector<MARLOK::CMarlok::TimelineCutPiece> pieces;
        const auto second = static_cast<unsigned>(t);
        if (m_keyFrames->GetTimelineCut(handle, second, second, &pieces) != 1 || pieces.empty())
            continue;
        const auto offset = static_cast<int64_t>(pieces.front().begin);
        const bool inside = std::any_of(ranges.begin(), ranges.end(), [&](const std::pair<int64_t, int64_t>& r) {
            return offset >= r.first && offset < r.second;
        });
        if (inside && offset > last) {
            skips.push_back(PictureSkip{offset, pieces.front().firstMs});
            last = offset;
        }
    }
    return skips;
}

int CExportViewPlayLogic::BuildCut(const ExportPlaySnapshot& s, int window, unsigned start, unsigned end, int type,
                                   const std::wstring& folder, ExportPathMap* paths) const
{
    const auto found = s.windowRecords.find(window);
    if (found == s.windowRecords.end() || found->second.path.empty())
        return kFailNoRecord;
    const _QUERY_FILE_INFO& played = found->second;
    const ExportDiskRecord* disk = nullptr;
    for (const ExportDiskRecord& r : s.records)
        if (r.path == played.path)
            disk = &r;
    CutExportInfo info;
    info.cutStart = start;
    info.cutEnd = end;
    info.format = CutFormatOfType(type);
    int channel = played.channel;
    std::wstring typeName = L"TypeInvalid";
    // The records play's index of this window holds for the range (each
    // window's own). Where it tells nothing (another container), the range
    // is taken as it stands; while it is being built, nothing is cut.
    const auto takePlayIndex = [&] {
        const int known = PiecesOf(HandleOfWindow(s, window), start, end, &info.pieces);
        if (known == 0)
            return kFailNoKeyFrame;
        if (known == 1 && info.pieces.empty())
            return kFailNoFootage;
        return 0;
    };
    if (disk) {
        // A recorder-disk record: the records of its channel and stream that
        // overlap the range. Another record whose recorder times overlap the
        // played one's (a second recording of the channel, or a clock set
        // back at the record's boundary) is footage this window does not
        // show: none of it is taken.
        channel = disk->channel;
        if (!disk->typeName.empty())
            typeName = disk->typeName;
        const std::wstring stream = StreamOf(played.path);
        for (const ExportDiskRecord& r : s.records) {
            if (r.channel != channel || StreamOf(r.path) != stream || r.end < start || r.start > end)
                continue;
            if (&r != disk && r.start < disk->end && r.end > disk->start)
                continue;
            if (r.canCut != 1)
                return kFailCannotCut;
            info.files.push_back(r.path);
        }
        // The record the window plays, alone in the range: the records of
        // play's index, as for a local recording. A range over several
        // records takes each by its own times.
        if (info.files.size() == 1 && info.files.front() == played.path)
            if (const int code = takePlayIndex())
                return code;
    } else {
        // A local recording is cut from itself.
        info.files.push_back(played.path);
        if (const int code = takePlayIndex())
            return code;
    }
    if (info.files.empty())
        return kFailNoRecord;
    for (const std::wstring& f : info.files) {
        info.passwords.push_back(s.PasswordOf(f));
        info.noPassword.push_back(info.passwords.back().empty());
    }
    const std::wstring name =
        MakeCutName(window, channel, TranslateString(typeName.c_str()), disk != nullptr, s.language, start, end);
    info.outputPath = MakeCutPath(
        folder, name, type, [&](const std::wstring& p) { return paths->count(p) > 0 || (m_taken && m_taken(p)); });
    const std::wstring key = info.outputPath;
    (*paths)[key] = std::move(info);
    return 0;
}

void CExportViewPlayLogic::Task_AnalyseIndex(std::shared_ptr<const ExportPlaySnapshot> snapshot, int window,
                                             unsigned start, unsigned end, int type, std::wstring folder)
{
    void* handle = snapshot ? HandleOfWindow(*snapshot, window) : nullptr;
    if (!handle) {
        PostFailed(nullptr, window, kFailNoRecord);
        return;
    }
    ExportPathMap paths;
    if (const int code = BuildCut(*snapshot, window, start, end, type, folder, &paths)) {
        PostFailed(handle, window, code);
        return;
    }
    PostCut(handle, window, std::move(paths), type, start, end);
}

void CExportViewPlayLogic::PostCut(void* handle, int window, ExportPathMap paths, int type, unsigned start,
                                   unsigned end)
{
    std::weak_ptr<CExportViewPlayLogic> self = weak_from_this();
    StartRangeWalk([self, handle, window, paths, type, start, end](const std::function<bool()>& stopped) mutable {
        // A recording played in a window (a recorder-disk record too, alone
        // in the range): the byte ranges of play's records of the range, its
        // entry's to take. Recorder-disk records over several files are
        // looked for at their own times (whether the range holds footage:
        // their job finds their records).
        bool footage = false, unread = false;
        for (auto& entry : paths) {
            CutExportInfo& info = entry.second;
            for (const std::wstring& file : info.files) {
                const std::string local = QFile::encodeName(QString::fromStdWString(file)).toStdString();
                std::vector<std::pair<int64_t, int64_t>> ranges;
                const int found = info.pieces.empty()
                                      ? MARLOK::FindRecordCutRange(local, info.cutStart, info.cutEnd, &ranges, stopped)
                                      : MARLOK::TimelineCutRanges(local, info.pieces, &ranges, stopped);
                if (found == MARLOK::kErrStopped)
                    return;
                footage = footage || found != MARLOK::kErrNoPicture;
                if (info.pieces.empty())
                    continue;
                // Play's records that cannot be read fail the cut: it never
                // takes others in their place.
                unread = unread || found != MARLOK::kErrNone;
                info.records = std::move(ranges);
            }
        }
        footage = footage && !unread;
        SF_POST_TASK(ML_PLAY, MakePlainTask([=] {
                         const std::shared_ptr<CExportViewPlayLogic> logic = self.lock();
                         if (!logic)
                             return;
                         if (!footage) {
                             logic->PostFailed(handle, window, kFailNoFootage);
                             return;
                         }
                         SF_POST_TASK(ML_MAIN,
                                      MakeWeakTask(logic->m_uiLogic, &CExportViewUILogic::Task_OnAnalyseIndexSuccess,
                                                   paths, type, start, end),
                                      "&CExportViewUILogic::Task_OnAnalyseIndexSuccess", "CExportViewPlayLogic::PostCut");
                     }),
                     "&CExportViewPlayLogic::PostCut", "CExportViewPlayLogic::PostCut");
    });
}

void CExportViewPlayLogic::Task_AnalyseAllIndex(std::shared_ptr<const ExportPlaySnapshot> snapshot, unsigned start,
                                                unsigned end, int type, std::wstring folder)
{
    ExportPathMap paths;
    bool empty = false;
    if (snapshot) {
        std::set<int> done;  // two handles on one window: the first one counts
        for (const auto& entry : snapshot->handleWindows) {
            if (snapshot->windowRecords.count(entry.second) == 0)
                continue;  // the window plays nothing
            if (!done.insert(entry.second).second)
                continue;
            const int code = BuildCut(*snapshot, entry.second, start, end, type, folder, &paths);
            if (code == kFailNoFootage) {  // a window that shows nothing of the range gives no file
                empty = true;
                continue;
            }
            if (code) {
                PostFailed(entry.first, entry.second, code);
                return;
            }
        }
    }
    if (paths.empty()) {  // nothing to cut is a failure, never an empty job
        PostFailed(nullptr, -1, empty ? kFailNoFootage : kFailNoRecord);
        return;
    }
    PostCut(nullptr, -1, std::move(paths), type, start, end);
}
