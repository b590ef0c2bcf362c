/*
 * Forwards the file list's download requests to one CDownloadManager. Attach has to run first:
 * until then the commands do nothing and the queries answer with fixed fallback values. The disk
 * count, the disk search and the queued entry are posted to ML_PLAY, while the other requests call
 * the manager directly on the caller's thread.
 */
#include "recorddownloadmanagerlink.h"

#include "ToolBox/Download/downloadmanager.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/servicehooks.h"
#include "services/translate.h"

using namespace TessaroBase;

CRecordDownloadManagerLink::~CRecordDownloadManagerLink() = default;

void CRecordDownloadManagerLink::Attach(const std::shared_ptr<IDownloadManagerReply>& owner)
{
    // The owner is passed weakly because it holds this link; a strong pointer back would form a
    // cycle and keep both alive. A second call replaces the manager.
    m_manager = CDownloadManager::Create(std::weak_ptr<IDownloadManagerReply>(owner));
}

void CRecordDownloadManagerLink::GetExternDiskNum()
{
    if (!m_manager) return;
    // Answers with SetExternDiskNumEx.
    SF_POST_TASK(ML_PLAY, MakeWeakTask(std::weak_ptr<CDownloadManager>(m_manager), &CDownloadManager::GetExternDiskNum),
                 "&CDownloadManager::GetExternDiskNum", "CFileListEventImp::OnSelectChangedEx");
}

void CRecordDownloadManagerLink::SearchDiskRecord(int disk)
{
    if (!m_manager) return;
    SF_POST_TASK(ML_PLAY,
                 MakeWeakTask(std::weak_ptr<CDownloadManager>(m_manager), &CDownloadManager::Task_SearchDiskRecord, disk),
                 "&CDownloadManager::Task_SearchDiskRecord", "CFileListEventImp::OnBtnReSearch");
}

std::wstring CRecordDownloadManagerLink::GetRecordTypeName(int code)
{
    return m_manager ? m_manager->GetRecordTypeName(code) : std::wstring(L"TypeInvalid");
}

int CRecordDownloadManagerLink::GetRecordTypeByName(const std::wstring& name)
{
    return m_manager ? m_manager->GetRecordTypeByName(name) : 40;
}

int CRecordDownloadManagerLink::GetDiskType(int disk)
{
    // The sign is tested before the cast, since -1 as a 32-bit unsigned would turn into disk
    // 4294967295.
    return m_manager && disk >= 0 ? m_manager->GetDiskType(static_cast<unsigned>(disk)) : -1;
}

std::wstring CRecordDownloadManagerLink::GetDiskFolder(int disk)
{
    // A negative disk gives an empty folder, for the same reason as in GetDiskType.
    return m_manager && disk >= 0 ? m_manager->GetDiskFolder(static_cast<unsigned>(disk)) : std::wstring();
}

// StartFormat returns the manager's code unconverted, so the two sets of constants must stay
// equal; a change on one side alone stops the build.
static_assert(IRecordDownloadManager::kFormatStarted == CDownloadManager::kFormatStarted &&
                  IRecordDownloadManager::kFormatNoSelection == CDownloadManager::kFormatNoSelection &&
                  IRecordDownloadManager::kFormatBusy == CDownloadManager::kFormatBusy,
              "one set of format refusals");

// With no manager the caller gets a refusal code, so it cannot take the format for started.
int CRecordDownloadManagerLink::StartFormat(int disk)
{
    // A refusal goes back to the format dialog, which tells it in its own words.
    return m_manager ? m_manager->StartFormat(disk) : kFormatNoSelection;
}

std::wstring CRecordDownloadManagerLink::GetPlate()
{
    return m_manager ? m_manager->GetPlate().toStdWString() : std::wstring();
}

void CRecordDownloadManagerLink::SetDownloadMode(int mode)
{
    if (m_manager) m_manager->SetDownloadMode(mode);
}

void CRecordDownloadManagerLink::DownloadRecord(const std::wstring& folder,
                                                const std::vector<tagListRecordInfo>& records,
                                                const std::list<std::vector<std::wstring>>& sources, int format)
{
    if (!m_manager) return;
    // The manager works on local copies, so the caller's records and sources stay as they are.
    std::vector<tagListRecordInfo> list = records;
    std::vector<std::vector<std::wstring>> paths(sources.begin(), sources.end());
    m_manager->DownloadRecord(folder, list, paths, format);
}

void CRecordDownloadManagerLink::SetDownloadList(const std::list<std::vector<std::wstring>>& sources,
                                                 const std::vector<std::wstring>& targets, int mode, unsigned start,
                                                 unsigned end,
                                                 const std::vector<std::vector<std::pair<int64_t, int64_t>>>& records)
{
    if (!m_manager) return;
    // Every target gets the same range: three targets with start 10 and end 60 make three ranges
    // built from 10 and 60. No targets make an empty list.
    std::vector<CDownloadManager::CutRange> ranges(targets.size(), CDownloadManager::CutRange(start, end));
    m_manager->SetDownloadList(std::vector<std::vector<std::wstring>>(sources.begin(), sources.end()), targets, mode,
                               std::move(ranges), records);
}

void CRecordDownloadManagerLink::StartQueuedEntry(const std::wstring& target, const std::vector<std::wstring>& sources,
                                                  unsigned start, unsigned end, int flag,
                                                  const std::vector<std::pair<int64_t, int64_t>>& records)
{
    if (!m_manager) return;
    // Posts the manager's own task for a single entry. The 0 after flag is set here and callers
    // cannot change it.
    SF_POST_TASK(ML_PLAY,
                 MakeWeakTask(std::weak_ptr<CDownloadManager>(m_manager), &CDownloadManager::Task_DownloadRecord,
                              target, sources, start, end, flag, 0, records),
                 "&CDownloadManager::Task_DownloadRecord", "CFileListEventImp::DoPlayedRecordCut");
}

void CRecordDownloadManagerLink::StopDownload()
{
    // Called directly: a posted stop would have to wait until the ML_PLAY loop gets to it.
    if (m_manager) m_manager->StopDownload();
}
