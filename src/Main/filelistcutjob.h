// CFileListCutJob: a cut of played recordings as the file list runs it. The
// cut dialog hands its named cut here (IExportCutDownloader); the cut takes
// the file list's job slot (CFileListEventImp::DoPlayedRecordCut) and runs on
// the file list's record download manager, so that a download, a format or
// another cut is refused while it copies, and the file list's progress
// dialog follows it ("VideoCut"). The queue's progress and end come back
// through the pane and go on to the cut dialog: the overall percent, then
// OnExportEnd, or OnExportFailed when a file failed, was skipped or refused.
//
// A stop (the cut dialog's Cancel, Video Cut unchecked, or the progress
// dialog's Cancel) ends the queue; when it has ended, the files this cut
// wrote are removed (the layer removes the one it was still writing). A
// target that existed before the cut is never removed.
//
// The entries' passwords are kept while the queue runs, for the manager's
// GetFilePassword on ML_PLAY, and wiped when it ends or this object goes.
//
// Threading: ML_MAIN, except GetFilePassword (ML_PLAY; the passwords are
// guarded by m_lock, which is never held while calling out).
// Ownership: held by the pane; holds the panel and the cut dialog weakly.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ToolBox/Export/iexportcutdownloader.h"

class CFileListEventImp;
class ICutVideoDlg;

class CFileListCutJob : public IExportCutDownloader {
public:
    explicit CFileListCutJob(std::weak_ptr<CFileListEventImp> panel) : m_panel(std::move(panel)) {}
    ~CFileListCutJob() override;
    CFileListCutJob(const CFileListCutJob&) = delete;
    CFileListCutJob& operator=(const CFileListCutJob&) = delete;

    void SetCutDialog(std::weak_ptr<ICutVideoDlg> dlg) { m_dlg = std::move(dlg); }

    // IExportCutDownloader
    void DoPlayedRecordCut(const ExportPathMap& paths, int type, uint32_t start, uint32_t end) override;
    void StopCut() override;

    // The file list's reports (through the pane); nothing unless a cut runs.
    void OnDownloadPercent(int index, int value);
    void OnQueueEnd();
    // ML_PLAY: the password of a file of the running cut ("" when none).
    std::wstring GetFilePassword(const std::wstring& path);
    bool IsRunning() const { return m_running; }

private:
    void WipePasswords();

    std::weak_ptr<CFileListEventImp> m_panel;
    std::weak_ptr<ICutVideoDlg> m_dlg;
    bool m_running = false;
    bool m_failed = false;
    bool m_stopped = false;
    int m_count = 0;
    std::vector<std::wstring> m_newTargets;  // targets that did not exist when the cut began
    std::mutex m_lock;
    std::map<std::wstring, std::wstring> m_passwords;  // guarded by m_lock
};
