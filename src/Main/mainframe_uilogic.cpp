/*
 * Sends folder scans and searches to ML_HELPER and turns the replies, back on ML_MAIN, into file
 * list contents, tool lists and playing windows. Playing goes through Task_GetFilePath_Ret: a
 * grouped dropped file reaches it by way of the help logic, an ungrouped one directly, and a
 * request held back by running openings returns to it from the busy timer. That method refuses the
 * list, queues it, or gives each request a window and starts it. The main window is held weakly
 * and locked at each use, since it may be gone when a reply arrives. CreateHelpLogic has to run
 * before the first scan or search is posted.
 */
#include "mainframe_uilogic.h"

#include <QDebug>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "Config/config.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "files/fileinfo.h"
#include "files/namingruleparser.h"
#include "imainframefilelist.h"
#include "imainframeplayarea.h"
#include "mainframe.h"
#include "services/configmanager.h"
#include "services/folderhelpers.h"
#include "services/servicehooks.h"
#include "services/translate.h"

using namespace TessaroBase;


namespace {
const wchar_t kTooMany[] = L"Unable to play because the current group contains too many video files!";
const wchar_t kBusy[] = L"This operation can't accomplish as the videos are opening now, please retry later!";
}  // namespace

// Built in two steps because CreateHelpLogic calls shared_from_this, which works only once a
// shared_ptr owns the object; the constructor could not do it.
std::shared_ptr<CMainFrameUILogic> CreateMainFrameUILogic(const std::shared_ptr<CMainFrameEventImp>& mainWindow)
{
    auto logic = std::make_shared<CMainFrameUILogic>(mainWindow);
    logic->CreateHelpLogic();
    return logic;
}

CMainFrameUILogic::CMainFrameUILogic(const std::shared_ptr<CMainFrameEventImp>& mainWindow)
    : m_mainWindow(mainWindow)
{
}

CMainFrameUILogic::~CMainFrameUILogic() = default;

int CMainFrameUILogic::CreateHelpLogic()
{
    m_helpLogic = CMainFrameHelpLogic::Create(shared_from_this());
    return 0;
}

void CMainFrameUILogic::GenerateFileList(std::shared_ptr<wchar_t[]> path)
{
    // Counted before the post, so the worker cannot begin the scan before it is in the count. A
    // null path is still posted, but it is neither counted nor entered as a pending folder.
    if (path && m_helpLogic)
        m_helpLogic->ScanQueued();
    auto task = MakeTask(m_helpLogic, &CMainFrameHelpLogic::Task_BuildFileList, path);
    SF_POST_TASK(ML_HELPER, task, "&CMainFrameHelpLogic::Task_BuildFileList", "CMainFrameUILogic::GenerateFileList");
    if (!path)
        return;
    // Until the scan answers, its folder is kept for the next start even
    // though the model does not hold it yet.
    const std::wstring folder = CMainFrameHelpLogic::FolderToScan(path.get());
    // A multiset, because the same folder may be asked for again before its first scan answers; it
    // then stays pending until both echoes have come. The echo is posted after the scan on the
    // same loop and carries the same folder text, which is the key Task_ScanFinished looks up.
    m_pendingScans.insert(folder);
    auto echo = MakeTask(m_helpLogic, &CMainFrameHelpLogic::Task_EchoScanFinished, folder);
    SF_POST_TASK(ML_HELPER, echo, "&CMainFrameHelpLogic::Task_EchoScanFinished", "CMainFrameUILogic::GenerateFileList");
}

void CMainFrameUILogic::Task_ScanFinished(std::wstring folder)
{
    // Erasing by iterator takes out one entry. Erasing by value would drop every pending scan of
    // this folder: with two queued, the first echo would already make it look finished.
    auto it = m_pendingScans.find(folder);
    if (it != m_pendingScans.end())
        m_pendingScans.erase(it);
}

void CMainFrameUILogic::GenerateSearchFileList(std::wstring keyword)
{
    auto task = MakeTask(m_helpLogic, &CMainFrameHelpLogic::Task_BuildSearchFileList, keyword);
    SF_POST_TASK(ML_HELPER, task, "&CMainFrameHelpLogic::Task_BuildSearchFileList",
                 "CMainFrameUILogic::GenerateSearchFileList");
}

void CMainFrameUILogic::SetConfigFileManager(std::shared_ptr<CFileManager> model)
{
    auto main = m_mainWindow.lock();
    if (main && main->GetConfig())
        main->GetConfig()->SetFileManager(model);
}

void CMainFrameUILogic::Task_GenerateFileList_Ret(GroupListPtr groups, NormalListPtr files, PathListPtr paths,
                                                  int isEmpty, int searchMode, std::shared_ptr<wchar_t[]> dropPath)
{
    // An empty result only shows the notice: the file list, the tool lists and the configured
    // model stay as they were, and the dropped path is not played.
    if (isEmpty) {
        NotifyMsg(Translate(L"No video files found!"), true);
        return;
    }
    auto main = m_mainWindow.lock();
    if (!main)
        return;
    qInfo().noquote() << QStringLiteral("Listed %1 groups and %2 files")
                             .arg(groups ? groups->size() : 0)
                             .arg(files ? files->size() : 0);
    m_helpLogic->UpdateConfigFileManager();
    if (auto area = main->GetPlayWinManager(); area && paths)
        area->InsertToolFileLists(paths);
    if (auto list = main->GetFileList()) {
        list->InsertGroupItems(groups);
        list->InsertNormalFileItems(files);
        list->FillGraphicList(paths, searchMode);
    }
    if (auto area = main->GetPlayWinManager())
        area->OpenFileToGetThumb(0);
    // Runs last, when the list already holds the new items, because a match in the listing starts
    // playing and resets the list's track state.
    PlayDropDownFile(groups, files, dropPath);
}

void CMainFrameUILogic::Task_GenerateSearchFileList_Ret(GroupListPtr groups, NormalListPtr files, PathListPtr paths,
                                                        int found, int)
{
    auto main = m_mainWindow.lock();
    if (!main)
        return;
    auto area = main->GetPlayWinManager();
    auto list = main->GetFileList();
    // Windows are closed and the list is cleared before the result is looked at, so a search
    // without a hit also leaves the list cleared. It then sets the full-list flag to 0 and keeps
    // the model the config already has.
    if (area) {
        area->CloseCutMode();
        area->CloseFiles(0, -1);
    }
    if (list)
        list->ClearForSearch();
    if (!found) {
        SetFullListShown(0);
        return;
    }
    m_helpLogic->UpdateConfigFileManager();
    if (list) {
        list->InsertGroupItems(groups);
        list->InsertNormalFileItems(files);
        list->FillGraphicList(paths, 1);
    }
}

// Plays the dropped path if it names a recording in the fresh listing. A path without an accepted
// extension, such as a plain folder, ends here without a notice; so does a file the listing does
// not hold.
void CMainFrameUILogic::PlayDropDownFile(const GroupListPtr& groups, const NormalListPtr& files,
                                         const std::shared_ptr<wchar_t[]>& dropPath)
{
    if (!dropPath)
        return;
    auto main = m_mainWindow.lock();
    if (!main)
        return;
    auto area = main->GetPlayWinManager();
    auto list = main->GetFileList();
    if (area)
        area->SetSpeedLabel(6);
    const std::wstring path(dropPath.get());
    std::set<std::wstring> extensions(g_config.RecordFormatList.begin(), g_config.RecordFormatList.end());
    CNamingRuleParser parser(&extensions);
    // The text handed to the parser includes the dot: "/rec/a.dav" gives ".dav".
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || !parser.IsAcceptedExtension(path.substr(dot).c_str()))
        return;
    const size_t slash = path.rfind(L'/');
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    auto resetTrack = [&list]() {
        if (list)
            list->ResetMapTrack(!list->GetPlayFlag());
    };
    // A name that follows the naming rule is looked up among the groups only; if no group holds
    // it, the ungrouped files are not tried.
    if (parser.Parse(name.c_str())) {
        if (!groups)
            return;
        // A temporary segment with the parsed times yields the text that keys the channel maps, so
        // the lookup uses CFileInfo's own formatting rather than a second copy of it.
        CFileInfo segment;
        segment.SetStartTime(parser.GetStartTime());
        segment.SetEndTime(parser.GetEndTime());
        const std::wstring text = segment.GetSegmentText();
        const int channel = parser.GetChannel();
        for (const _GROUP_FILE_INFO& g : *groups) {
            if (g.strGroup != parser.GetName() || g.nDate != parser.GetDateValue())
                continue;
            auto ch = g.mapChannels.find(channel);
            if (ch == g.mapChannels.end())
                continue;
            auto seg = ch->second.find(text);
            if (seg == ch->second.end())
                continue;
            auto selection = std::make_shared<std::map<int, std::map<std::wstring, void*>>>();
            (*selection)[channel][text] = seg->second;
            resetTrack();
            // The selection holds one channel with one segment and is resolved on ML_HELPER, with
            // this object as the target of the reply. The full path goes along as the asked file,
            // because a group may hold the same name from another folder. Window -1 leaves the
            // choice of window to Task_GetFilePath_Ret.
            auto task = MakeTask(m_helpLogic, &CMainFrameHelpLogic::Task_GetFilePath,
                                 static_cast<int>(QUERY_FILEPATH_GROUP), static_cast<unsigned>(g.nDate),
                                 parser.GetName(), selection,
                                 std::static_pointer_cast<IFileManagerQuery>(shared_from_this()), path, -1, 6);
            SF_POST_TASK(ML_HELPER, task, "&CMainFrameHelpLogic::Task_GetFilePath",
                         "CMainFrameUILogic::PlayDropDownFile");
            return;
        }
        return;
    }
    if (!files)
        return;
    for (const _NORMAL_FILE_INFO& f : *files) {
        if (f.strPath != path)
            continue;
        // An ungrouped file needs no resolving: its listing entry has the key, so the request is
        // built here and handled at once on this thread. Channel and times are -1, as its name
        // gave none.
        auto requests = std::make_shared<std::list<_QUERY_FILE_INFO>>();
        _QUERY_FILE_INFO q;
        q.queryType = QUERY_FILEPATH_NORMAL;
        q.path = path;
        q.fileKey = f.nKey;
        q.segmentKey = f.nKey;
        q.channel = -1;
        q.startTime = -1;
        q.endTime = -1;
        q.window = -1;
        q.speedIndex = 6;
        requests->push_back(q);
        Task_GetFilePath_Ret(requests);
        resetTrack();
        return;
    }
}

int CMainFrameUILogic::CanOpenAllFiles(const QueryFileList& requests)
{
    if (!requests)
        return 1;
    for (const _QUERY_FILE_INFO& q : *requests) {
        const QByteArray path = QFile::encodeName(QString::fromStdWString(q.path));
        // O_NONBLOCK keeps a named pipe without a writer from hanging the GUI thread, and O_NOCTTY
        // keeps a terminal device from becoming the controlling one.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        struct stat st {};
        // A directory also opens read-only without error, so the type has to be checked. Asking
        // the descriptor rather than the path makes sure it is the file just opened that is
        // judged.
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        ::close(fd);
        if (!regular)
            return 0;
    }
    return 1;
}

bool CMainFrameUILogic::IsBusyRetryPending() const { return m_busyTimer && m_busyTimer->isActive(); }

void CMainFrameUILogic::ScheduleBusyRetry(const QueryFileList& requests)
{
    // Each waiting request keeps its place. It waits for as long as the
    // openings take: a slow card reader or a loaded machine never loses it.
    const auto known = std::find(m_busyQueue.begin(), m_busyQueue.end(), requests);
    // The search compares shared pointers, not contents: the same list is queued once, while two
    // separate lists naming the same file both wait.
    if (known == m_busyQueue.end())
        m_busyQueue.push_back(requests);
    if (!m_busyTimer) {
        m_busyTimer = std::make_unique<QTimer>();
        m_busyTimer->setSingleShot(true);
        // The timer belongs to this object, so a strong pointer in its callback would form a cycle
        // and keep the object alive for good.
        std::weak_ptr<CMainFrameUILogic> weak = shared_from_this();
        QObject::connect(m_busyTimer.get(), &QTimer::timeout, [weak]() {
            if (auto self = weak.lock())
                self->RunBusyRetry();
        });
    }
    // Starting a running timer restarts it, and one timer serves the whole queue: with requests
    // arriving at 0 ms and 60 ms, both are retried at about 160 ms.
    m_busyTimer->start(kBusyRetryMs);
}

void CMainFrameUILogic::RunBusyRetry()
{
    // In the order they came; one still busy goes back to the queue.
    std::deque<QueryFileList> waiting;
    // The queue is emptied before the retries, since Task_GetFilePath_Ret may append to
    // m_busyQueue again; appending to the deque being walked would invalidate the loop's
    // iterators.
    waiting.swap(m_busyQueue);
    for (const QueryFileList& requests : waiting)
        Task_GetFilePath_Ret(requests);
}

void CMainFrameUILogic::Task_GetFilePath_Refused(int window)
{
    auto main = m_mainWindow.lock();
    if (auto area = main ? main->GetPlayWinManager() : nullptr)
        area->PlayRequestRefused(window);
}

// Decides for the whole list at once: the first request's type, window and disk flag stand for all
// of them. The checks come before any opening is counted, so a refused or queued list leaves the
// opening count untouched.
void CMainFrameUILogic::Task_GetFilePath_Ret(QueryFileList requests)
{
    if (!requests || requests->empty())
        return;
    auto main = m_mainWindow.lock();
    if (!main)
        return;
    auto area = main->GetPlayWinManager();
    if (!area)
        return;
    // Whatever is refused here was never asked for: each window it was for
    // is told (a window waiting for its next recording has ended).
    auto refuse = [&area, &requests]() {
        for (const _QUERY_FILE_INFO& r : *requests) {
            if (r.window != -1)
                area->PlayRequestRefused(r.window);
        }
    };
    // Nothing new opens once the program closes.
    if (main->IsClosing()) {
        refuse();
        return;
    }
    const int n = static_cast<int>(requests->size());
    const _QUERY_FILE_INFO first = requests->front();
    // The limit is inclusive: 36 files pass, 37 are refused. Other query types are not limited
    // here.
    if ((first.queryType == QUERY_FILEPATH_GROUP_ALL || first.queryType == QUERY_FILEPATH_DISK) &&
        n > kMaxGroupFiles) {
        NotifyMsg(Translate(kTooMany), true);
        refuse();
        return;
    }
    if (!area->IsVideoAreaShown())
        area->ShowFourWindowLayout();
    if (!area->IsToolButtonsEnabled())
        area->EnableToolButtons(1);

    const int opening = area->GetOpeningCount();
    const int waiting = area->GetWaitingCount();
    // Busy means that some opening is not merely waiting: 3 openings with 3 waiting go on, 3 with
    // 2 waiting do not.
    if (waiting < opening) {
        if (first.window == -1) {
            NotifyMsg(Translate(kBusy), true);
            refuse();
            return;
        }
        ScheduleBusyRetry(requests);
        return;
    }
    if (!first.onRecorderDisk && !CanOpenAllFiles(requests)) {
        if (ShowMsgBox(Translate(L"The files or directory have changed, should you reload them?"),
                       Translate(L"Prompt"), 1) == 1)
            ReloadFileList();
        refuse();
        return;
    }

    const int synchro = area->IsPlayBarSynchroChecked();
    switch (first.queryType) {
    case QUERY_FILEPATH_GROUP_ALL:
        area->CloseFiles(0, -1);
        if (synchro) {
            area->SetSynOpenCount(n);
            area->SetSyncCursor(true);
        }
        break;
    case QUERY_FILEPATH_GROUP:
        if (synchro)
            area->SetSynOpenCount(n);
        break;
    case QUERY_FILEPATH_DISK:
        if (synchro) {
            area->SetSynOpenCount(n);
            area->SetSyncCursor(true);
        }
        break;
    default:
        area->SetSynOpenCount(-1);
        area->SetSynPlay(0);
        area->ResetWindowStates();
        break;
    }
    // The whole list is counted before the first file is handed over, so the count already covers
    // all of them while the loop below runs.
    area->AddOpeningCount(n);
    qDebug("Task_GetFilePath_Ret==%d", n);
    if (first.window == -1 || first.window == area->GetCurrentSubWinID())
        area->SetButtonState(186, 0);

    int counter = -1;
    int previousChannel = -1;
    for (const _QUERY_FILE_INFO& r : *requests) {
        _QUERY_FILE_INFO q;
        q.path = r.path;
        q.fileKey = r.fileKey;
        q.channel = r.channel;
        q.segmentKey = r.segmentKey;
        q.startTime = r.startTime;
        q.endTime = r.endTime;
        q.speedIndex = r.speedIndex;
        q.queryType = r.queryType;
        q.onRecorderDisk = r.onRecorderDisk;
        // A ".dav" carries absolute times (time mode 1); the others are
        // placed on the timelines by their length.
        q.timeMode = GetVideoFileType(r.path);
        q.forward = 1;
        _QUERY_FILE_INFO record;
        // A window that already has a play record passes its speed, direction, pause and step
        // state on to the next file, overriding the speed in the request. Without a given window,
        // the requested speed and forward play hold.
        if (r.window != -1 && area->FindWindowPlayRecord(r.window, record)) {
            q.speedIndex = record.speedIndex;
            q.forward = record.forward;
            q.paused = record.paused;
            q.stepForward = record.stepForward;
        }
        if (!g_bExternDiskMode) {
            if (r.queryType != QUERY_FILEPATH_GROUP_ALL) {
                q.window = r.window != -1 ? r.window : area->GetCurrentSubWinID();
            } else {
                // Each run of equal channels shares one window: channels 1, 1, 3 get indexes 0, 0,
                // 1. This relies on a channel's requests standing together; 1, 3, 1 would get 0,
                // 1, 2.
                if (r.channel != previousChannel) {
                    previousChannel = r.channel;
                    ++counter;
                }
                q.window = area->GetSubWinIDByIndex(counter);
            }
        } else if (n > 1) {
            // In this mode, several files get one window each, in list order, whatever their
            // channel or given window.
            ++counter;
            q.window = area->GetSubWinIDByIndex(counter);
        } else {
            q.window = r.window != -1 ? r.window : area->GetCurrentSubWinID();
        }
        area->PlayFileInWindow(q);
    }
    if (!g_bExternDiskMode && area->IsSynPlay())
        area->EnableSynPlay(1);
    if (n > 1)
        area->SelectLayoutByCount(n);
    if (first.queryType == QUERY_FILEPATH_GROUP_ALL)
        area->SelectLayoutByCount(n);
}

// Closes what plays, empties the lists and drops each remembered folder again, as if the user had
// done it. The remembered folders are updated first, with those still being scanned added, so a
// reload during a scan does not lose them.
void CMainFrameUILogic::ReloadFileList()
{
    auto main = m_mainWindow.lock();
    if (!main)
        return;
    auto area = main->GetPlayWinManager();
    if (area) {
        area->CloseCutMode();
        // A group whose windows the reload closes ends with them as when its
        // recordings end: Synchro off and the main timeline back.
        const bool grouped = area->IsSynPlay() != 0;
        area->CloseFiles(0, -1);
        if (grouped)
            area->SetSynPlay(0);
    }
    if (auto config = main->GetConfig())
        config->UpdateOldPath(GetPendingScanFolders());
    if (auto list = main->GetFileList())
        list->DeleteAllItems();
    if (area)
        area->ClearToolFileLists();
    // A copy, so the loop stays valid even if the global list changes while folders are dropped.
    const std::vector<std::wstring> folders = g_config.OldPathList;
    for (const std::wstring& folder : folders)
        main->OnDlgFileDrop(folder.c_str());
}

// Refreshes only the tool windows' lists and the config's model; the file list itself is left
// alone. With null paths just the model is updated.
void CMainFrameUILogic::Task_InsertFileList(PathListPtr paths)
{
    auto main = m_mainWindow.lock();
    if (!main)
        return;
    m_helpLogic->UpdateConfigFileManager();
    if (auto area = main->GetPlayWinManager(); area && paths)
        area->InsertToolFileLists(paths);
}
