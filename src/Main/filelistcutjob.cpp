/*
 * Turns the cut dialog's map of targets into one disk cut request and translates the queue's
 * reports back for the dialog. DoPlayedRecordCut stores the passwords before it calls the panel
 * and marks the cut as running only once the panel has taken it. OnQueueEnd closes the run: it
 * wipes the passwords, then either removes the new targets or reports the outcome.
 */
#include "filelistcutjob.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include "FileList/filelist.h"
#include "ToolBox/Export/exportsecret.h"
#include "ToolBox/Export/icutvideodlg.h"

CFileListCutJob::~CFileListCutJob() { WipePasswords(); }

void CFileListCutJob::WipePasswords()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& entry : m_passwords)
        WipeText(entry.second);
    // clear alone would free the strings with their text still in memory, hence the loop before
    // it.
    m_passwords.clear();
}

void CFileListCutJob::DoPlayedRecordCut(const ExportPathMap& paths, int /*type*/, uint32_t start, uint32_t end)
{
    std::shared_ptr<ICutVideoDlg> dlg = m_dlg.lock();
    std::shared_ptr<CFileListEventImp> panel = m_panel.lock();
    // A call during a running cut is refused here, before its flags, targets or passwords are
    // touched.
    if (!panel || paths.empty() || m_running) {
        if (dlg)
            dlg->OnExportFailed();
        return;
    }
    DiskCutRequest request;
    // The marked range, the same for every entry; each entry of a recording
    // played in a window takes its own records of play's index.
    request.start = paths.begin()->second.cutStart ? paths.begin()->second.cutStart : start;
    // Zero counts as no mark: a cutEnd of 0 with an end of 500 gives 500, a cutEnd of 300 gives
    // 300. The start follows the same rule.
    request.end = paths.begin()->second.cutEnd ? paths.begin()->second.cutEnd : end;
    std::vector<std::wstring> fresh;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        int key = 0;
        for (const auto& entry : paths) {
            DiskCutEntry& e = request.entries[key++];
            e.sources = entry.second.files;
            e.target = entry.first;
            e.flag = entry.second.format;
            e.records = entry.second.records;
            // Must be asked before the panel starts, because afterwards a target may exist only
            // because this cut created it.
            if (!QFileInfo::exists(QString::fromStdWString(entry.first)))
                fresh.push_back(entry.first);
            const CutExportInfo& info = entry.second;
            // The two lists may differ in length; files past the shorter one get no password.
            for (size_t i = 0; i < info.files.size() && i < info.passwords.size(); ++i)
                if (!info.passwords[i].empty())
                    m_passwords[info.files[i]] = info.passwords[i];
        }
    }
    // The panel refuses a cut while its slot holds another job (and says so).
    panel->DoPlayedRecordCut(request);
    // The slot state tells whether the cut was taken. After a refusal no queue end will come for
    // it, so the passwords are wiped here.
    if (panel->GetDownloadState() != 3) {
        WipePasswords();
        if (dlg)
            dlg->OnExportFailed();
        return;
    }
    m_running = true;
    m_failed = false;
    m_stopped = false;
    m_count = static_cast<int>(paths.size());
    m_newTargets = std::move(fresh);
    if (dlg)
        dlg->OnExportProgress(0);
}

void CFileListCutJob::StopCut()
{
    if (!m_running)
        return;
    // Set before the panel is called, so a queue end reported from within StopDownload already
    // counts as a stop.
    m_stopped = true;
    // The progress dialog's Cancel has stopped the queue already.
    std::shared_ptr<CFileListEventImp> panel = m_panel.lock();
    if (panel && panel->GetDownloadState() == 3)
        panel->StopDownload(false);
}

void CFileListCutJob::OnDownloadPercent(int index, int value)
{
    if (!m_running || m_count <= 0)
        return;
    if (value < 0)
        m_failed = true;
    // A failed file counts as fully done so the total keeps moving. With 4 files, index 1 at 50
    // gives (100 + 50) / 4 = 37; if it fails, 200 / 4 = 50.
    const int part = value < 0 ? 100 : (value > 100 ? 100 : value);
    if (std::shared_ptr<ICutVideoDlg> dlg = m_dlg.lock())
        dlg->OnExportProgress((index * 100 + part) / m_count);
}

void CFileListCutJob::OnQueueEnd()
{
    if (!m_running)
        return;
    // The run is closed before the dialog hears of it, so a new cut begun from that call is not
    // refused as still running.
    m_running = false;
    WipePasswords();
    std::shared_ptr<CFileListEventImp> panel = m_panel.lock();
    // Both are asked because a Cancel in the progress dialog stops the panel without passing
    // through StopCut.
    const bool stopped = m_stopped || (panel && panel->IsDownloadStopped());
    std::vector<std::wstring> written;
    written.swap(m_newTargets);
    if (stopped) {
        // The layer has ended its jobs: what this cut wrote goes.
        for (const std::wstring& target : written)
            QFile::remove(QString::fromStdWString(target));
        return;
    }
    std::shared_ptr<ICutVideoDlg> dlg = m_dlg.lock();
    if (!dlg)
        return;
    if (m_failed)
        dlg->OnExportFailed();
    else
        dlg->OnExportEnd();
}

std::wstring CFileListCutJob::GetFilePassword(const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_passwords.find(path);
    return it == m_passwords.end() ? std::wstring() : it->second;
}
