// CExportCutDownload: writes a named cut of played recordings (the export
// play logic's map of output path -> CutExportInfo) through the recorder-disk
// manager's cut queue (mode 3, one entry per output file with the entry's own
// cut range), and reports the queue to the cut dialog: the overall percent,
// then OnExportEnd, or OnExportFailed when any file failed, was skipped or
// refused. The cut dialog makes one unless the file list gives its own.
//
// The entries' passwords are kept only while the queue runs (the manager
// asks for them on ML_PLAY) and are wiped when it ends or this object goes.
//
// Threading: DoPlayedRecordCut and the manager's replies on ML_MAIN;
// GetFilePassword on ML_PLAY (behind m_lock). The dialog is held weakly: a
// report after it is gone changes nothing.
#pragma once

#include "ToolBox/Download/downloadmanager.h"
#include "ToolBox/Download/idownloadmanagerreply.h"
#include "ToolBox/Export/iexportcutdownloader.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class ICutVideoDlg;

class CExportCutDownload : public IExportCutDownloader,
                           public IDownloadManagerReply,
                           public std::enable_shared_from_this<CExportCutDownload> {
public:
    // deviceLost: called (ML_MAIN) when the recorder disk of a cut went away,
    // so that whoever lists the disk's records clears its lists.
    static std::shared_ptr<CExportCutDownload> Create(std::weak_ptr<ICutVideoDlg> dlg,
                                                      std::function<void()> deviceLost = {});
    ~CExportCutDownload() override;
    CExportCutDownload(const CExportCutDownload&) = delete;
    CExportCutDownload& operator=(const CExportCutDownload&) = delete;

    void DoPlayedRecordCut(const ExportPathMap& paths, int type, uint32_t start, uint32_t end) override;
    void StopCut() override;
    bool IsRunning() const { return m_running; }
    std::shared_ptr<CDownloadManager> GetManager() const { return m_manager; }

    // IDownloadManagerReply
    std::wstring GetFilePassword(const std::wstring& path) override;
    bool IsDownloading() override { return m_running; }
    void SetDownloadPercent(int index, int code) override;
    void ResetDownloadState() override;
    void ClearExternDiskList(int mode) override;

private:
    explicit CExportCutDownload(std::weak_ptr<ICutVideoDlg> dlg) : m_dlg(std::move(dlg)) {}
    void WipePasswords();

    std::weak_ptr<ICutVideoDlg> m_dlg;
    std::function<void()> m_deviceLost;
    std::shared_ptr<CDownloadManager> m_manager;
    bool m_running = false;
    bool m_failed = false;
    int m_count = 0;
    std::mutex m_lock;
    std::map<std::wstring, std::wstring> m_passwords;  // guarded by m_lock
};
