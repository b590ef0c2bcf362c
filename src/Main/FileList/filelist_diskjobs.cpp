// The jobs the file-list panel starts on a recorder disk: the download of the
// checked records, the cut of the played record, the format, their progress
// and stop, and DelFileList, which clears every list when the disk goes.
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "channelselecteventimp.h"
#include "filedownloaddlg.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "filelist.h"
#include "screenshotdownloaddlg.h"
#include "services/folderhelpers.h"
#include "services/servicehooks.h"
#include "services/translate.h"

namespace {

constexpr size_t kMaxFolderChars = 200;

}  // namespace

void CFileListEventImp::OnBtnDownload()
{
    auto host = m_wpMainFrame.lock();
    if (!host) return;
    host->ReportUsageOnce("DiskDownload");
    if (m_mapCheckedRecords.empty()) {
        ShowMsgBox(Translate(L"No Record Selected..."), Translate(L"Prompt"), 0);
        return;
    }
    if (m_nDownloadState != 0) {
        ShowMsgBox(Translate(L"The video is in operation, please wait"), Translate(L"Prompt"), 0);
        return;
    }
    if (GetSourceIndex() == 0) {
        NotifyMsg(Translate(L"Local disk record doesn't need to download..."), true);
        return;
    }
    std::vector<tagListRecordInfo> records;
    for (const auto& entry : m_mapCheckedRecords) {  // ascending record order
        if (entry.first < 0 || static_cast<size_t>(entry.first) >= m_vecRecordList.size()) continue;
        records.push_back(m_vecRecordList[static_cast<size_t>(entry.first)]);
    }
    DownloadRecords(records);
}

void CFileListEventImp::DownloadRecords(const std::vector<tagListRecordInfo>& wanted)
{
    auto host = m_wpMainFrame.lock();
    if (!host) return;
    if (wanted.empty()) {
        NotifyMsg(Translate(L"No record selected..."), true);
        return;
    }
    if (m_nDownloadState != 0) {
        ShowMsgBox(Translate(L"The video is in operation, please wait"), Translate(L"Prompt"), 0);
        return;
    }
    int format = -1;
    {
        CFileDownloadDlg dialog(m_pView ? dynamic_cast<QWidget*>(m_pView) : nullptr);
        if (dialog.exec() != 1) return;
        format = dialog.GetFormat();
    }
    if (format < 0) return;

    std::wstring chosen;
    if (!host->ChooseDownloadFolder(&chosen) || chosen.empty()) return;
    if (chosen.size() >= kMaxFolderChars) {
        ShowMsgBox(Translate(L"The path is too long. Please select again!"), Translate(L"Prompt"), 0);
        return;
    }
    if (!CheckOutputPath(QString::fromStdWString(chosen))) return;
    QString folder = QString::fromStdWString(chosen);
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\'))) folder += QLatin1Char('/');

    const std::wstring plate = m_pDownloadManager->GetPlate();
    if (IsUsablePlate(plate)) {
        // The plate is a sub-folder of the chosen one ("chosen/ABC123").
        folder += QString::fromStdWString(plate);
        if (!QFileInfo::exists(folder) && !QDir().mkdir(folder)) {
            qInfo().noquote() << "download: cannot create" << folder;
        }
    } else if (!plate.empty()) {
        // A plate is read from the disk: never a folder name unless plain.
        qInfo().noquote() << "download: plate not usable as a folder name, ignored:"
                          << QString::fromStdWString(plate).toUtf8().toPercentEncoding();
    }

    std::vector<tagListRecordInfo> records = wanted;
    std::list<std::vector<std::wstring>> sources;
    std::vector<std::wstring> paths;
    for (const tagListRecordInfo& r : records) {
        paths.push_back(r.strPath);
        sources.push_back({r.strPath});
    }
    m_nDownloadState = 1;
    m_bDownloadStopped = false;
    SetDownloadDlg(1, paths);
    m_pDownloadManager->SetDownloadMode(1);
    m_pDownloadManager->DownloadRecord(folder.toStdWString(), records, sources, format);
}

void CFileListEventImp::SetDownloadDlg(int kind, const std::vector<std::wstring>& names)
{
    if (auto host = m_wpMainFrame.lock()) host->ShowDownloadDialog(kind, names);
}

void CFileListEventImp::SetDownloadPercent(int index, int value)
{
    if (auto host = m_wpMainFrame.lock()) host->SetDownloadPercent(index, value);
}

void CFileListEventImp::SetDownloadNote(int index, const std::wstring& note)
{
    if (auto host = m_wpMainFrame.lock()) host->SetDownloadNote(index, note);
}

void CFileListEventImp::ResetDownloadState()
{
    auto host = m_wpMainFrame.lock();
    if (host && host->OnDownloadQueueEnd()) return;
    m_nDownloadState = 0;
}

void CFileListEventImp::StopDownload(bool cut)
{
    auto host = m_wpMainFrame.lock();
    m_bDownloadStopped = true;
    m_nDownloadState = 0;
    m_pDownloadManager->StopDownload();
    // Leaving cut mode only while it is on: a click on an unchecked Video
    // Cut would enter it again. The job has stopped already, so the cut
    // dialog's own stop finds nothing left to stop.
    if (cut && host && host->IsVideoCutChecked()) host->CloseCutMode();
}

void CFileListEventImp::DoPlayedRecordCut(const DiskCutRequest& request)
{
    if (m_nDownloadState != 0) {
        ShowMsgBox(Translate(L"The video is in operation, please wait"), Translate(L"Prompt"), 0);
        return;
    }
    m_bDownloadStopped = false;
    m_nDownloadState = 3;
    std::list<std::vector<std::wstring>> sources;
    std::vector<std::wstring> targets;
    std::vector<std::vector<std::pair<int64_t, int64_t>>> records;
    for (const auto& entry : request.entries) {
        sources.push_back(entry.second.sources);
        targets.push_back(entry.second.target);
        records.push_back(entry.second.records);
    }
    PostToSelf([this, targets] { SetDownloadDlg(3, targets); });
    if (sources.empty() || targets.empty()) return;
    m_pDownloadManager->SetDownloadList(sources, targets, 3, request.start, request.end, records);
    m_pDownloadManager->StartQueuedEntry(targets.front(), sources.front(), request.start, request.end,
                                         request.entries.begin()->second.flag, records.front());
}

void CFileListEventImp::ShowFormatDlg()
{
    if (m_nDiskCount > 0) {
        // The dialog proposes the disk chosen in the list, named with its folder.
        std::vector<std::wstring> folders;
        for (int i = 0; i < m_nDiskCount; ++i) folders.push_back(m_pDownloadManager->GetDiskFolder(i));
        const int selected = DiskOfEntry(m_pDiskCombo ? m_pDiskCombo->GetCurSel() : -1);
        if (auto host = m_wpMainFrame.lock()) host->ShowFormatDialog(m_nDiskCount, selected, folders);
    } else {
        ShowMsgBox(Translate(L"No formatable hard drive found"), Translate(L"Prompt"), 0);
    }
}

int CFileListEventImp::FormatDisk(int disk)
{
    if (m_nDiskCount <= 0 || disk < 0 || disk >= m_nDiskCount) return IRecordDownloadManager::kFormatNoSelection;
    if (m_nDownloadState != 0) return IRecordDownloadManager::kFormatBusy;
    // Refused before anything closes; a format that runs closes the windows
    // first (CloseDiskWindows).
    return m_pDownloadManager->StartFormat(disk);
}

void CFileListEventImp::OnFormatDone(int /*disk*/, unsigned result)
{
    if (result != 1) {
        ShowMsgBox(Translate(L"FormatFai"), Translate(L"Prompt"), 0);
        return;
    }
    ShowMsgBox(Translate(L"FormatSuc, Research the external disk"), Translate(L"Prompt"), 0);
    g_bExternDiskMode = 1;
    if (auto host = m_wpMainFrame.lock()) {
        host->CloseFiles(0, -1);
        host->SetGroupPlayState(g_bExternDiskMode != 0);
    }
    m_bPlayFlag = true;
    DelFileList();
    // The formatted disk holds no pictures any more: the screenshot dialog
    // forgets them (its index is loaded, and emptied, on ML_PLAY).
    if (m_spScreenShotDlg) {
        auto loader = m_spScreenShotDlg->IndexLoader();
        SF_POST_TASK(TessaroBase::ML_PLAY, TessaroBase::MakePlainTask([loader] { loader({}); }),
                     "CScreenShotDownloadDlg::IndexLoader", "CFileListEventImp::OnFormatDone");
    }
    m_pDownloadManager->GetExternDiskNum();
}

void CFileListEventImp::CloseDiskWindows()
{
    // Nothing may read the disk while it is formatted: the play windows close
    // and the thumbnail probes still queued are cancelled.
    if (auto host = m_wpMainFrame.lock()) {
        host->CloseFiles(0, -1);
        for (const tagGListItem_Info& item : *m_spGraphicItems) host->CancelThumbnail(item.strFilePath.Path());
    }
}

std::wstring CFileListEventImp::GetFilePassword(const std::wstring& path)
{
    auto host = m_wpMainFrame.lock();
    return host ? host->GetFilePassword(path) : std::wstring();
}

void CFileListEventImp::DelFileList() { ClearAllLists(true); }

void CFileListEventImp::ClearAllLists(bool closeWindows)
{
    DeleteAllItems();
    if (auto host = m_wpMainFrame.lock(); host && closeWindows) host->CloseFiles(0, -1);
    m_nDiskCount = 0;
    if (m_pRecordList) m_pRecordList->DeleteAllItems();
    if (m_pDiskCombo) m_pDiskCombo->ResetContent();
    m_vecDiskNumbers.clear();
    if (m_pTypeCombo) m_pTypeCombo->ResetContent();
    if (m_spChannelSelect) m_spChannelSelect->ClearChannelList();
    if (m_spScreenShotDlg) m_spScreenShotDlg->ClearFileList();
    // The tools listed the disk's records too.
    if (auto host = m_wpMainFrame.lock()) host->ClearToolFileLists();
    // Every record list goes too, so nothing checked or listed outlives the disk.
    ClearRecordState();
    m_vecTimePlateList.clear();
    m_vecChannels.clear();
    m_bDiskListReady = 0;
    UpdatePageLabels();
}

void CFileListEventImp::OnTranscodeListChanged(const std::vector<std::wstring>& files,
                                               const std::vector<std::wstring>& targets, int format)
{
    if (auto host = m_wpMainFrame.lock()) host->StartTranscode(files, targets, format);
}
