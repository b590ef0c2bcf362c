/*
 * Keeps the file manager behind the recording list and does the work the UI logic asks of it:
 * scanning paths, searching, turning a selection into files to play, and removing entries. Results
 * are posted to ML_MAIN, for the UI logic or for the window that asked. The owner is held weakly,
 * and most tasks end quietly once it is gone. m_bSearchMode, set by a search, decides which tree
 * later scans list, and m_listingOwed carries a postponed listing from one scan to a later one.
 */
#include "mainframe_helplogic.h"

#include <QDebug>
#include <QFile>
#include <QString>
#include <cwchar>
#include <set>
#include <sys/stat.h>

#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "files/fileinfo.h"
#include "files/filemanager.h"
#include "imainframeplayarea.h"
#include "mainframe.h"
#include "mainframe_uilogic.h"
#include "services/configmanager.h"

using namespace TessaroBase;

std::shared_ptr<CMainFrameHelpLogic> CMainFrameHelpLogic::Create(const std::shared_ptr<CMainFrameUILogic>& owner)
{
    std::shared_ptr<CMainFrameHelpLogic> logic(new CMainFrameHelpLogic(owner));
    logic->CreateFileManager();
    return logic;
}

CMainFrameHelpLogic::CMainFrameHelpLogic(const std::shared_ptr<CMainFrameUILogic>& owner) : m_wpUILogic(owner) {}

CMainFrameHelpLogic::~CMainFrameHelpLogic() = default;

void CMainFrameHelpLogic::CreateFileManager()
{
    // The accepted types are read once, here, with duplicates merged. The manager gets the address
    // of a local set, so it must take what it needs within its constructor.
    std::set<std::wstring> extensions(g_config.RecordFormatList.begin(), g_config.RecordFormatList.end());
    m_spFileManager = std::make_shared<CFileManager>(this, &extensions);
}

// searchTree 1 lists the search result, 0 the full tree. Both queries add to the same path
// builder, so Finish comes after the second. The lists are new on each call, and a task that
// carries them is not affected by later scans.
CMainFrameHelpLogic::TreeLists CMainFrameHelpLogic::ListTree(int searchTree) const
{
    TreeLists out;
    out.groups = std::make_shared<std::list<_GROUP_FILE_INFO>>();
    out.files = std::make_shared<std::list<_NORMAL_FILE_INFO>>();
    CPathList::Builder paths;
    out.groupResult = m_spFileManager->GetGroupFileList(out.groups.get(), &paths, searchTree);
    out.fileResult = m_spFileManager->GetNormalFileList(out.files.get(), &paths, searchTree);
    out.paths = paths.Finish();
    return out;
}

// Gives the folder to scan, ending in a slash: "/rec" becomes "/rec/" and "/rec/a.dav" becomes
// "/rec/". A path that stat cannot read is taken for a folder, and a link is judged by its target.
// A bare file name gives an empty text.
std::wstring CMainFrameHelpLogic::FolderToScan(const std::wstring& path)
{
    struct stat st {};
    const QByteArray bytes = QFile::encodeName(QString::fromStdWString(path));
    const bool isFolder = ::stat(bytes.constData(), &st) != 0 || S_ISDIR(st.st_mode);
    if (isFolder)
        return path.empty() || path.back() != L'/' ? path + L'/' : path;
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Does no scanning; the folder text goes back to the owner unchanged.
void CMainFrameHelpLogic::Task_EchoScanFinished(std::wstring folder)
{
    auto owner = m_wpUILogic.lock();
    if (!owner)
        return;
    auto task = MakeTask(owner, &CMainFrameUILogic::Task_ScanFinished, folder);
    SF_POST_TASK(ML_MAIN, task, "&CMainFrameUILogic::Task_ScanFinished", "CMainFrameHelpLogic::Task_EchoScanFinished");
}

// Scans the folder of one path and replies with the whole list. When several folders are queued,
// the listing is put off to the last of them and m_listingOwed remembers it. No reply is sent when
// the listed tree is empty.
void CMainFrameHelpLogic::Task_BuildFileList(std::shared_ptr<wchar_t[]> path)
{
    if (!path)
        return;
    int queued = m_queuedScans.load();
    // Takes this scan off the count without going below zero; a failed exchange reloads queued and
    // tries again. Afterwards queued holds the count before the step, this scan included: 3 means
    // two more are waiting, 1 or 0 means none.
    while (queued > 0 && !m_queuedScans.compare_exchange_weak(queued, queued - 1)) {
    }
    const bool scansBehind = queued > 1;
    const std::wstring folder = FolderToScan(path.get());
    // FolderToScan lengthens or keeps a folder's path and shortens a file's: "/rec" grows from 4
    // to 5 characters, "/rec/a.dav" shrinks from 10 to 5.
    const bool isFolder = folder.size() >= std::wcslen(path.get());
    const std::wstring pattern = folder + L"*.*";
    int isEmpty = 1;
    m_spFileManager->AddPath(pattern.c_str(), &isEmpty, m_bSearchMode);

    auto owner = m_wpUILogic.lock();
    if (!owner)
        return;
    // Listing the whole tree after each of many folders grows with the
    // square of the files: the last scan queued lists them all. A file
    // (played once listed) and a folder without recordings answer at once.
    if (scansBehind && isFolder && !isEmpty) {
        m_listingOwed = true;
        return;
    }
    const TreeLists lists = ListTree(m_bSearchMode == 1 ? 1 : 0);
    if (lists.groups->empty() && lists.files->empty())
        return;
    // The scan that should list for the earlier folders found nothing itself. Its own reply below
    // reports an empty path, so the recordings found before are sent first, in a reply marked not
    // empty and without a path. With folders A and B full and C empty, the files of A and B arrive
    // here and C is reported after them.
    if (m_listingOwed && isEmpty) {
        auto listing = MakeTask(owner, &CMainFrameUILogic::Task_GenerateFileList_Ret, lists.groups, lists.files,
                                lists.paths, 0, m_bSearchMode, std::shared_ptr<wchar_t[]>());
        SF_POST_TASK(ML_MAIN, listing, "&CMainFrameUILogic::Task_GenerateFileList_Ret",
                     "CMainFrameHelpLogic::Task_BuildFileList");
    }
    m_listingOwed = false;
    // The scanned path travels with its reply, so the file dropped is the one
    // played even when another drop came in meanwhile.
    auto task = MakeTask(owner, &CMainFrameUILogic::Task_GenerateFileList_Ret, lists.groups, lists.files,
                         lists.paths, isEmpty, m_bSearchMode, path);
    SF_POST_TASK(ML_MAIN, task, "&CMainFrameUILogic::Task_GenerateFileList_Ret",
                 "CMainFrameHelpLogic::Task_BuildFileList");
}

// Lists the search result when the manager ran a search for the keyword, otherwise the full list.
// The mode kept here also applies to later scans, which then add to and list the matching tree.
void CMainFrameHelpLogic::Task_BuildSearchFileList(std::wstring keyword)
{
    auto owner = m_wpUILogic.lock();
    if (!owner)
        return;
    const int searched = m_spFileManager->BuildSearchList(keyword);
    const TreeLists lists = ListTree(searched ? 1 : 0);
    const int notEmpty = (lists.groupResult || lists.fileResult) ? 1 : 0;
    if (searched) {
        owner->SetFullListShown(0);
        m_bSearchMode = 1;
    } else {
        m_bSearchMode = 0;
        // The full list is already on show, so building it again would change nothing and no reply
        // is posted.
        if (owner->IsFullListShown())
            return;
        owner->SetFullListShown(1);
    }
    auto task = MakeTask(owner, &CMainFrameUILogic::Task_GenerateSearchFileList_Ret, lists.groups, lists.files,
                         lists.paths, notEmpty, m_bSearchMode);
    SF_POST_TASK(ML_MAIN, task, "&CMainFrameUILogic::Task_GenerateSearchFileList_Ret",
                 "CMainFrameHelpLogic::Task_BuildSearchFileList");
}

// Turns a selection into the files to play. The result is never null; an empty list means nothing
// was found. dateOrKey is a date for the group types and a file's key for the normal type, and the
// disk type does not use it.
QueryFileList CMainFrameHelpLogic::ResolveFilePath(int type, unsigned dateOrKey, const std::wstring& group,
                                                  const FileSelection& selection, int window, int speed) const
{
    auto result = std::make_shared<std::list<_QUERY_FILE_INFO>>();
    auto fresh = [type, speed]() {
        _QUERY_FILE_INFO q;
        q.queryType = type;
        q.speedIndex = speed;
        return q;
    };
    if (type == QUERY_FILEPATH_GROUP || type == QUERY_FILEPATH_GROUP_ALL) {
        CFileManager::DayChannels day;
        // A missing selection or an unknown date gives an empty list, which Task_GetFilePath
        // reports as a refusal.
        if (!selection || selection->empty() ||
            !m_spFileManager->FindDateNode(group.c_str(), static_cast<int>(dateOrKey), &day))
            return result;
        for (const auto& [channel, texts] : *selection) {
            auto ch = day.find(channel);
            if (ch == day.end())
                continue;
            // One file per channel: the first segment whose text is selected is taken and the loop
            // ends. Two selected texts on channel 2 still give one entry.
            for (const auto& [segmentStart, file] : ch->second) {
                if (texts.count(file.GetSegmentText()) == 0)
                    continue;
                _QUERY_FILE_INFO q = fresh();
                q.path = file.GetFilePath();
                q.fileKey = static_cast<int32_t>(dateOrKey);
                q.channel = channel;
                q.window = window;
                q.segmentKey = segmentStart;
                // A listed file carries -1 for both times; real start and end times are filled in
                // for the disk type below.
                q.startTime = -1;
                q.endTime = -1;
                result->push_back(q);
                break;
            }
        }
    } else if (type == QUERY_FILEPATH_NORMAL) {
        CFileInfo file;
        if (m_spFileManager->FindNormalFile(static_cast<int>(dateOrKey), &file)) {
            _QUERY_FILE_INFO q = fresh();
            q.path = file.GetFilePath();
            q.fileKey = static_cast<int32_t>(dateOrKey);
            q.channel = -1;
            q.window = window;
            q.segmentKey = static_cast<int32_t>(dateOrKey);
            q.startTime = -1;
            q.endTime = -1;
            result->push_back(q);
        }
    } else if (type == QUERY_FILEPATH_DISK) {
        // The three vectors are matched by position, and the index vectors may be shorter than the
        // records. With three records and two window numbers, the third record goes to the window
        // passed in; a missing record index becomes 0.
        for (size_t i = 0; i < m_vecVideoList.size(); ++i) {
            const tagListRecordInfo& r = m_vecVideoList[i];
            _QUERY_FILE_INFO q = fresh();
            q.path = r.strPath;
            q.fileKey = 0;
            q.channel = r.nChannel;
            q.window = i < m_vecWindowIndex.size() ? static_cast<int32_t>(m_vecWindowIndex[i]) : window;
            q.segmentKey = i < m_vecRecordIndex.size() ? m_vecRecordIndex[i] : 0;
            q.startTime = SF_SOFT_BASE::CSFDateTime(r.stStart).GetTime();
            q.endTime = SF_SOFT_BASE::CSFDateTime(r.stEnd).GetTime();
            q.onRecorderDisk = 1;
            result->push_back(q);
        }
    }
    return result;
}

void CMainFrameHelpLogic::Task_GetFilePath(int type, unsigned dateOrKey, std::wstring group, FileSelection selection,
                                           std::shared_ptr<IFileManagerQuery> target, std::wstring asked,
                                           int window, int speed)
{
    QueryFileList result = ResolveFilePath(type, dateOrKey, group, selection, window, speed);
    if (!target)
        return;
    if (result->empty()) {
        // Nothing to play: the window that asked is told, so that a window
        // waiting for its next recording does not wait for ever.
        auto task = MakeTask(target, &IFileManagerQuery::Task_GetFilePath_Refused, window);
        SF_POST_TASK(ML_MAIN, task, "&IFileManagerQuery::Task_GetFilePath_Refused",
                     "CMainFrameHelpLogic::Task_GetFilePath");
        return;
    }
    // The list holds one file per device, day, channel and segment: a
    // recording of the same name in another folder resolves to the one
    // listed first. A dropped or handed-over file is the one the user asked
    // for, and that one plays.
    if (!asked.empty() && result->size() == 1 && result->front().path != asked) {
        qInfo().noquote() << "Opening" << QString::fromStdWString(asked) << "as asked; the list holds"
                          << QString::fromStdWString(result->front().path) << "under its name";
        result->front().path = asked;
    }
    auto task = MakeTask(target, &IFileManagerQuery::Task_GetFilePath_Ret, result);
    SF_POST_TASK(ML_MAIN, task, "&IFileManagerQuery::Task_GetFilePath_Ret", "CMainFrameHelpLogic::Task_GetFilePath");
}

void CMainFrameHelpLogic::Task_DelCertainFile(GroupListPtr files)
{
    if (!files)
        return;
    for (const _GROUP_FILE_INFO& entry : *files) {
        // An entry without channels stands for a single normal file, and its nDate then holds the
        // file's key, which goes in as the last argument. For a group entry nDate is the date and
        // goes in as the fourth.
        if (entry.mapChannels.empty()) {
            // Taken out of both trees, the search result and the full list, so that it does not
            // turn up again when the list changes from one to the other.
            for (int tree : {1, 0})
                m_spFileManager->RemoveFiles(L"", L"", tree, 0, -1, entry.nDate);
            continue;
        }
        for (const auto& [channel, texts] : entry.mapChannels) {
            for (const auto& text : texts) {
                for (int tree : {1, 0})
                    m_spFileManager->RemoveFiles(entry.strGroup.c_str(), text.first.c_str(), tree, entry.nDate,
                                                 channel, 0);
            }
        }
    }
}

// The three vectors belong together by position and are replaced in one go; ResolveFilePath reads
// them for the disk type.
void CMainFrameHelpLogic::SetVideoList(std::vector<tagListRecordInfo> records, std::vector<int> recordIndex,
                                       std::vector<unsigned> windowIndex)
{
    m_vecVideoList = std::move(records);
    m_vecRecordIndex = std::move(recordIndex);
    m_vecWindowIndex = std::move(windowIndex);
}

void CMainFrameHelpLogic::UpdateConfigFileManager()
{
    if (auto owner = m_wpUILogic.lock())
        owner->SetConfigFileManager(m_spFileManager);
}

// A removed file's password is dropped as well. The owner, the main window and the play area are
// tested in turn, since the owner may be gone and a main window can be made without a play area.
void CMainFrameHelpLogic::OnFileRemoved(std::wstring path)
{
    auto owner = m_wpUILogic.lock();
    auto main = owner ? owner->GetMainFrame() : nullptr;
    auto area = main ? main->GetPlayWinManager() : nullptr;
    if (area)
        area->EraseFilePassword(path);
}
