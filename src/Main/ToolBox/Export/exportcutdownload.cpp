/*
 * Turns a map of cuts into one manager queue, and the manager's replies into dialog reports.
 * DoPlayedRecordCut stores the passwords, fills the queue and posts the first job;
 * SetDownloadPercent then notes failures and progress, and ResetDownloadState closes the run with
 * one end or failure report. Both replies check m_running, so one that comes outside a run is
 * ignored.
 */
#include "ToolBox/Export/exportcutdownload.h"

#include "ToolBox/Export/icutvideodlg.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"

#include <vector>

using namespace TessaroBase;

// Two steps, because the manager is given a shared_ptr to this object, which cannot be had inside
// the constructor.
std::shared_ptr<CExportCutDownload> CExportCutDownload::Create(std::weak_ptr<ICutVideoDlg> dlg,
                                                               std::function<void()> deviceLost)
{
    std::shared_ptr<CExportCutDownload> self(new CExportCutDownload(std::move(dlg)));
    self->m_deviceLost = std::move(deviceLost);
    self->m_manager = CDownloadManager::Create(self);
    return self;
}

void CExportCutDownload::ClearExternDiskList(int /*mode*/)
{
    if (m_deviceLost)
        m_deviceLost();
}

CExportCutDownload::~CExportCutDownload() { WipePasswords(); }

void CExportCutDownload::WipePasswords()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Wiped one by one first, since clear() alone frees the strings without overwriting them.
    for (auto& entry : m_passwords)
        WipeText(entry.second);
    m_passwords.clear();
}

void CExportCutDownload::DoPlayedRecordCut(const ExportPathMap& paths, int /*type*/, uint32_t /*start*/,
                                           uint32_t /*end*/)
{
    std::shared_ptr<ICutVideoDlg> dlg = m_dlg.lock();
    if (m_running || m_manager->IsBusy() || paths.empty()) {
        // One queue at a time: a cut while a download or cut runs is refused.
        if (dlg)
            dlg->OnExportFailed();
        return;
    }
    // The three lists run parallel: index i is the same output in each, in the map's order of
    // output paths.
    std::vector<std::vector<std::wstring>> sources;
    std::vector<std::wstring> targets;
    std::vector<CDownloadManager::CutRange> ranges;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& entry : paths) {
            const CutExportInfo& info = entry.second;
            sources.push_back(info.files);
            targets.push_back(entry.first);
            // Each entry carries its own range: never read back from the name.
            ranges.emplace_back(info.cutStart, info.cutEnd);
            for (size_t i = 0; i < info.files.size() && i < info.passwords.size(); ++i)
                if (!info.passwords[i].empty())
                    m_passwords[info.files[i]] = info.passwords[i];
        }
    }
    const int jobType = paths.begin()->second.format;
    // Copied out because the lists are moved into the manager below, while the first job still
    // needs its own values.
    const std::wstring target0 = targets[0];
    const std::vector<std::wstring> sources0 = sources[0];
    const CDownloadManager::CutRange range0 = ranges[0];
    m_running = true;
    m_failed = false;
    m_count = static_cast<int>(targets.size());
    m_manager->SetDownloadList(std::move(sources), std::move(targets), 3, std::move(ranges));
    if (dlg)
        dlg->OnExportProgress(0);
    SF_POST_TASK(ML_PLAY,
                 MakeWeakTask(std::weak_ptr<CDownloadManager>(m_manager), &CDownloadManager::Task_DownloadRecord,
                              target0, sources0, range0.first, range0.second, jobType, 0),
                 "&CDownloadManager::Task_DownloadRecord", "CExportCutDownload::DoPlayedRecordCut");
}

void CExportCutDownload::StopCut()
{
    // m_running stays set here; the run ends when ResetDownloadState comes.
    if (m_running)
        m_manager->StopDownload();
}

std::wstring CExportCutDownload::GetFilePassword(const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_passwords.find(path);
    return it == m_passwords.end() ? std::wstring() : it->second;
}

void CExportCutDownload::SetDownloadPercent(int index, int code)
{
    if (!m_running || m_count <= 0)
        return;
    if (code < 0)
        m_failed = true;
    // A failed file counts as finished, so the total still moves on. With four files, index 1 at
    // code 50 gives (100 + 50) / 4 = 37; at code -1 it gives 200 / 4 = 50.
    const int part = code < 0 ? 100 : (code > 100 ? 100 : code);
    if (std::shared_ptr<ICutVideoDlg> dlg = m_dlg.lock())
        dlg->OnExportProgress((index * 100 + part) / m_count);
}

void CExportCutDownload::ResetDownloadState()
{
    if (!m_running)
        return;
    // State and passwords are cleared before the dialog is looked up, so they go even when it no
    // longer exists.
    m_running = false;
    WipePasswords();
    std::shared_ptr<ICutVideoDlg> dlg = m_dlg.lock();
    if (!dlg)
        return;
    if (m_failed)
        dlg->OnExportFailed();
    else
        dlg->OnExportEnd();
}
