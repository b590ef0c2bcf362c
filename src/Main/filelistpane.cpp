/*
 * Connects the file list panel with the main window, the play area, the tool box and the
 * recorder-disk library. Create builds the panel, disk manager, transcode job and cut job and
 * links them to each other. Calls that need the main window go through a weak pointer and do
 * nothing, or return a neutral value, when a link of the chain is missing. File lookups and disk
 * play are posted to other threads; the progress and end of the download queue come back here and
 * are shared out among the jobs and the progress dialog.
 */
#include "filelistpane.h"

#include <QFileDialog>
#include <QWidget>
#include <set>

#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "Config/config.h"
#include "PlayWinManager/cutvideodlg.h"
#include "PlayWinManager/detailtimeline.h"
#include "PlayWinManager/maintimeline.h"
#include "filelistcutjob.h"
#include "files/filemanager.h"
#include "imainframeplayarea.h"
#include "mainframe.h"
#include "mainframe_helplogic.h"
#include "mainframe_uilogic.h"
#include "playareascreen.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "recorddownloadmanagerlink.h"
#include "screenshotdownloaddlg.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "ToolBox/Download/downloadmanager.h"
#include "ToolBox/Download/downloadpathdlgeventimp.h"
#include "Preview/previewdlgeventimp.h"
#include "ToolBox/Transcode/transcodedlgeventimp.h"
#include "ToolBox/Watermark/watermarkdlgeventimp.h"
#include "ToolBox/Watermark/watermarkfiledisk.h"
#include "ToolBox/Transcode/transcodejob.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "ui/sfdialog.h"
#include "ui/sffiledialog.h"
#include "usagereport.h"

using namespace TessaroBase;

namespace {

// The job and the panel each name the slot's transcode state by a constant of their own; the build
// stops if the two drift apart.
static_assert(CTranscodeJob::kState == CFileListEventImp::kTranscodeJobState, "one job slot state for transcodes");

std::shared_ptr<CPlayManagerUILogic> PlayLogicOf(const std::shared_ptr<CMainFrameEventImp>& main)
{
    if (!main) return nullptr;
    auto area = main->GetPlayWinManager();
    return area ? area->GetPlayUILogic() : nullptr;
}

std::shared_ptr<CPlayWinManagerEventImp> ScreenOf(const std::shared_ptr<CMainFrameEventImp>& main)
{
    // The screen is reachable only when the play area really is a CPlayAreaScreen; for another
    // implementation the cast gives null, and callers treat that like a missing window.
    auto area = main ? std::dynamic_pointer_cast<CPlayAreaScreen>(main->GetPlayWinManager()) : nullptr;
    return area ? area->GetScreen() : nullptr;
}

std::shared_ptr<CToolBoxBarEventImp> ToolBoxBarOf(const std::shared_ptr<CMainFrameEventImp>& main)
{
    auto screen = ScreenOf(main);
    return screen ? screen->GetToolBoxBar() : nullptr;
}

}  // namespace

CFileListPane::CFileListPane(const std::shared_ptr<CMainFrameEventImp>& mainWindow) : m_mainWindow(mainWindow) {}

CFileListPane::~CFileListPane()
{
    // The factory set in Create holds on to the screenshot library and is registered statically,
    // so it would outlast this pane. It is taken out before the members it draws on go.
    CWatermarkFileDisk::SetReaderFactory({});
    // The job was given a raw pointer to this pane and the disk manager, so it goes first, while
    // both are still whole.
    m_transcode.reset();
    m_progress.reset();
    m_screenshots.reset();
    m_panel.reset();
}

std::shared_ptr<CFileListPane> CFileListPane::Create(const std::shared_ptr<CMainFrameEventImp>& mainWindow)
{
    std::shared_ptr<CFileListPane> pane(new CFileListPane(mainWindow));
    pane->m_diskManager = std::make_shared<CRecordDownloadManagerLink>();
    // The panel is handed the pane's own shared pointer, which does not exist inside the
    // constructor; that is why the wiring is done here. The disk manager has to come before the
    // panel, and the panel before Attach.
    pane->m_panel = CreateFileList(pane, pane->m_diskManager);
    pane->m_diskManager->Attach(pane->m_panel);
    pane->m_transcode = std::make_unique<CTranscodeJob>(pane.get(), pane->m_diskManager->GetManager());
    pane->m_cut = std::make_shared<CFileListCutJob>(pane->m_panel);
    // The play area stands already: its cut dialog's cuts take this panel's
    // job slot.
    auto area = mainWindow ? std::dynamic_pointer_cast<CPlayAreaScreen>(mainWindow->GetPlayWinManager()) : nullptr;
    auto screen = area ? area->GetScreen() : nullptr;
    if (auto cut = screen ? screen->GetCutVideoDlg() : nullptr) {
        pane->m_cut->SetCutDialog(cut);
        // The link runs both ways: the dialog hands its cuts to m_cut, and m_cut reports percent
        // and outcome to the dialog. Without the line above, a cut would run with no report.
        cut->SetCutDownloader(pane->m_cut);
    }
    // The panel builds the screenshot dialog; a picture copy holds the disk:
    // no format meanwhile.
    pane->m_screenshots = pane->m_panel->GetScreenShotDownloadDlg();
    if (auto manager = pane->GetDownloadManager()) manager->AddDiskUser(pane->m_screenshots);
    // The watermark check reads recorder-disk records through readers of the
    // same library.
    if (auto library = pane->m_screenshots ? pane->m_screenshots->GetLibrary() : nullptr) {
        // The lambda keeps the library alive for as long as the factory is set. release gives up
        // ownership of the new reader, so whoever calls the factory has to take it over.
        CWatermarkFileDisk::SetReaderFactory([library]() { return library->CreateReader().release(); });
    }
    return pane;
}

// ---------------------------------------------------------------- play screen

void CFileListPane::SetRecordingHilight(const _QUERY_FILE_INFO& record, bool on)
{
    auto files = std::make_shared<std::list<_GROUP_FILE_INFO>>();
    // Channel -1 marks a record without channels. Its key goes into nDate, which is also where
    // PathsOf reads the key of such a file.
    if (record.channel == -1) {
        _GROUP_FILE_INFO entry;
        entry.nDate = record.fileKey;
        files->push_back(entry);
    } else if (auto model = GetFileManager()) {
        model->BuildGroupInfoForPath(files.get(), record.path);
    }
    // Reached with an empty list too, when there is no file model or the model finds nothing for
    // the path.
    m_panel->SetTreeItemsHilight(files, on ? 1 : 0);
    m_panel->SetListItemsHilight(files, on ? 1 : 0);
}

namespace {

// Gives the item's numbered values their names for the play window. With no item it returns false
// and leaves out untouched, so the caller must look at the result before reading it.
bool CopyThumbItem(const tagGListItem_Info* item, PlayWinThumbItem& out)
{
    if (!item) return false;
    out.id = item->nID;
    out.path = item->strFilePath.Path();
    out.probeMark = static_cast<int>(item->nValue1);
    out.state = static_cast<int>(item->nValue2);
    out.pictureSet = static_cast<int>(item->nValue3);
    out.timeSet = static_cast<int>(item->nValue4);
    out.fromPlayback = static_cast<int>(item->nValue6);
    // The time is copied only when nValue4 says that it was set; otherwise out gets an empty text
    // rather than whatever it held before.
    out.time = item->nValue4 != 0 ? item->strTime : std::wstring();
    return true;
}

}  // namespace

bool CFileListPane::FindThumbItem(const std::wstring& path, PlayWinThumbItem& out)
{
    return CopyThumbItem(m_panel->FindThumbnailOfPath(path), out);
}

bool CFileListPane::NextThumbItemToProbe(PlayWinThumbItem& out)
{
    return CopyThumbItem(m_panel->NextThumbnailToProbe(), out);
}

// ---------------------------------------------------------------- main window

void* CFileListPane::GetMainWidget()
{
    auto main = m_mainWindow.lock();
    // Serves as the parent of the dialogs opened here; null means a dialog without a parent.
    return main && main->GetDialog() ? main->GetDialog()->GetUIWnd() : nullptr;
}

void CFileListPane::OnDlgFileDrop(const wchar_t* path)
{
    if (auto main = m_mainWindow.lock()) main->OnDlgFileDrop(path);
}

void CFileListPane::OnDlgKeyDown(UINT modifiers, UINT key)
{
    if (auto main = m_mainWindow.lock()) main->OnDlgKeyDown(modifiers, key);
}

void CFileListPane::ResetMapTrack(bool group)
{
    auto main = m_mainWindow.lock();
    if (auto area = main ? main->GetPlayWinManager() : nullptr) area->ResetMapTrack(group);
}

// The leading colons pick the free function of the same name; without them the method would call
// itself without end.
void CFileListPane::ReportUsageOnce(const char* name) { ::ReportUsageOnce(name); }

std::vector<std::wstring> CFileListPane::GetAcceptedExtensions()
{
    return std::vector<std::wstring>(g_config.RecordFormatList.begin(), g_config.RecordFormatList.end());
}

void CFileListPane::GenerateSearchFileList(const std::wstring& keyword)
{
    auto main = m_mainWindow.lock();
    if (auto logic = main ? main->GetUILogic() : nullptr) logic->GenerateSearchFileList(keyword);
}

// Null as long as the main window, its UI logic or the help logic is missing, so each caller has
// to test the result.
std::shared_ptr<CFileManager> CFileListPane::GetFileManager()
{
    auto main = m_mainWindow.lock();
    auto logic = main ? main->GetUILogic() : nullptr;
    auto help = logic ? logic->GetHelpLogic() : nullptr;
    return help ? help->GetFileManager() : nullptr;
}

void CFileListPane::PostGetFilePath(int type, unsigned dateOrKey, const std::wstring& group,
                                    const FileSelectionPtr& selection, int window, int speed)
{
    auto main = m_mainWindow.lock();
    auto logic = main ? main->GetUILogic() : nullptr;
    auto help = logic ? logic->GetHelpLogic() : nullptr;
    if (!help) return;
    // The lookup runs on ML_HELPER and this call returns at once. The UI logic travels with the
    // task as its IFileManagerQuery, and the selection goes along as a pointer, not as a copy of
    // the map.
    auto task = MakeTask(help, &CMainFrameHelpLogic::Task_GetFilePath, type, dateOrKey, group, selection,
                         std::static_pointer_cast<IFileManagerQuery>(logic), std::wstring(), window, speed);
    SF_POST_TASK(ML_HELPER, task, "&CMainFrameHelpLogic::Task_GetFilePath", "CFileListEventImp::OnTreeItemDbClick");
}

void CFileListPane::PostDelCertainFile(const GroupFileListPtr& files)
{
    auto main = m_mainWindow.lock();
    auto logic = main ? main->GetUILogic() : nullptr;
    auto help = logic ? logic->GetHelpLogic() : nullptr;
    if (!help) return;
    // The deletion happens later, on ML_HELPER; when this returns, the files may still be there.
    auto task = MakeTask(help, &CMainFrameHelpLogic::Task_DelCertainFile, files);
    SF_POST_TASK(ML_HELPER, task, "&CMainFrameHelpLogic::Task_DelCertainFile", "CFileListEventImp::OnBtnDelFile");
}

// ---------------------------------------------------------------- play area

int CFileListPane::GetOpeningCount()
{
    auto main = m_mainWindow.lock();
    auto area = main ? main->GetPlayWinManager() : nullptr;
    return area ? area->GetOpeningCount() : 0;
}

void CFileListPane::CloseFiles(int handle, int window)
{
    auto main = m_mainWindow.lock();
    if (auto area = main ? main->GetPlayWinManager() : nullptr) area->CloseFiles(handle, window);
}

// Collects the paths behind the list's entries. An entry without channels is a normal file with
// its key in nDate; otherwise each segment of each channel is looked up, so 2 channels of 3
// segments make 6 lookups. Only files the model still lists are found, so a caller must ask before
// they are taken out of it.
std::set<std::wstring> CFileListPane::PathsOf(const GroupFileListPtr& files)
{
    std::set<std::wstring> paths;
    auto model = GetFileManager();
    if (!model || !files) return paths;
    // One object is reused for all lookups and read only after a lookup that succeeded, so a
    // failed one cannot add the path of the file before it.
    CFileInfo info;
    for (const _GROUP_FILE_INFO& e : *files) {
        if (e.mapChannels.empty()) {
            if (model->FindNormalFile(e.nDate, &info)) paths.insert(info.GetFilePath());
            continue;
        }
        for (const auto& ch : e.mapChannels) {
            for (const auto& seg : ch.second) {
                if (model->FindFileBySegment(e.strGroup.c_str(), seg.first.c_str(), e.nDate, ch.first, &info)) {
                    paths.insert(info.GetFilePath());
                }
            }
        }
    }
    return paths;
}

void CFileListPane::CloseDeletedFiles(const GroupFileListPtr& files)
{
    auto main = m_mainWindow.lock();
    auto area = main ? main->GetPlayWinManager() : nullptr;
    if (!area) return;
    const std::set<std::wstring> paths = PathsOf(files);
    // Nothing resolved means nothing to compare with, which spares asking the windows.
    if (paths.empty()) return;
    // Every window that plays one of them closes.
    for (int index = 0; index < 64; ++index) {
        const int window = area->GetSubWinIDByIndex(index);
        // A negative id means no window at this index. The loop goes on instead of ending, since a
        // later index may still have one.
        if (window < 0) continue;
        _QUERY_FILE_INFO record;
        // The window's present record decides, not the list entry, so a file open in two windows
        // is closed in both, and windows playing something else stay open.
        if (area->FindWindowPlayRecord(window, record) && paths.count(record.path)) area->CloseFiles(0, window);
    }
}

void CFileListPane::RemoveDeletedFilesFromTools(const GroupFileListPtr& files)
{
    auto bar = ToolBoxBarOf(m_mainWindow.lock());
    auto toolBox = bar ? bar->GetToolBoxDlg() : nullptr;
    if (!toolBox) return;
    const std::set<std::wstring> gone = PathsOf(files);
    if (gone.empty()) return;
    // The set has already merged duplicates, so each tool gets a path once.
    const std::vector<std::wstring> paths(gone.begin(), gone.end());
    // Each tool is tested on its own, so a missing one does not keep the others from dropping the
    // paths.
    if (auto preview = toolBox->GetPreviewDlg()) preview->RemoveDeletedFiles(paths);
    if (auto waterMark = toolBox->GetWaterMarkDlg()) waterMark->RemoveDeletedPaths(paths);
    if (auto transcode = toolBox->GetTranscodeDlg()) transcode->RemoveDeletedFiles(paths);
}

void CFileListPane::ClearToolFileLists()
{
    auto main = m_mainWindow.lock();
    if (auto area = main ? main->GetPlayWinManager() : nullptr) area->ClearToolFileLists();
}

void CFileListPane::CancelThumbnail(const std::wstring& path)
{
    if (auto play = PlayLogicOf(m_mainWindow.lock())) play->CancelThumbnail(path);
}

int CFileListPane::IsSynPlay()
{
    auto main = m_mainWindow.lock();
    auto area = main ? main->GetPlayWinManager() : nullptr;
    return area ? area->IsSynPlay() : 0;
}

void CFileListPane::SetRepeatPlay(int repeat)
{
    if (auto play = PlayLogicOf(m_mainWindow.lock())) play->SetRepeatPlay(repeat);
}

void CFileListPane::CloseCutMode()
{
    auto main = m_mainWindow.lock();
    if (auto area = main ? main->GetPlayWinManager() : nullptr) area->CloseCutMode();
}

void CFileListPane::SetGroupPlayState(bool visible)
{
    // Every change of the list's source passes here with the recorder-disk
    // mode: the watermark check reads the records it lists accordingly.
    CWatermarkFileDisk::SetRecorderDiskMode(g_bExternDiskMode != 0);
    // The mode is set before this test, so the watermark check follows the list's source even when
    // there is no play area to tell.
    auto main = m_mainWindow.lock();
    if (auto area = main ? main->GetPlayWinManager() : nullptr) area->SetGroupPlayState(visible ? 1 : 0);
}

void CFileListPane::SwitchToDetailTimeLine()
{
    auto screen = ScreenOf(m_mainWindow.lock());
    if (auto timeline = screen ? screen->GetMainTimeLinePanel() : nullptr) timeline->SwitchToDetailTimeLine();
}

void CFileListPane::HideChangeButton(bool hide)
{
    auto screen = ScreenOf(m_mainWindow.lock());
    if (auto timeline = screen ? screen->GetDetailTimeLinePanel() : nullptr) timeline->HideChangeButton(hide);
}

void CFileListPane::OnDiskRecordsListed()
{
    auto screen = ScreenOf(m_mainWindow.lock());
    if (auto timeline = screen ? screen->GetDetailTimeLinePanel() : nullptr) timeline->ShowListedRecords();
}

void CFileListPane::ShowVideoArea()
{
    if (auto screen = ScreenOf(m_mainWindow.lock())) screen->ShowVideoArea();
}

void CFileListPane::HidePopups()
{
    auto main = m_mainWindow.lock();
    if (auto area = main ? main->GetPlayWinManager() : nullptr) area->HidePopups();
}

// ---------------------------------------------------------------- recorder disk

std::shared_ptr<CDownloadManager> CFileListPane::GetDownloadManager() const
{
    return m_diskManager ? m_diskManager->GetManager() : nullptr;
}

void CFileListPane::PostDiskPlay(const std::vector<tagListRecordInfo>& records, const std::vector<int>& indices,
                                 int window)
{
    // The empty list means that no window is named per record; the single window number is all the
    // play side gets.
    PostDiskRecords(records, indices, {}, window);
}

std::vector<PlayWinDiskRecord> CFileListPane::GetDiskRecords()
{
    std::vector<PlayWinDiskRecord> out;
    if (!IsRecorderDiskMode())
        return out;
    // One output entry per listed record, in the same order: a position in the result is the index
    // that OpenDiskRecords takes. Skipping a record here would shift the indices after it.
    for (const tagListRecordInfo& r : m_panel->GetExternRecordList()) {
        PlayWinDiskRecord d;
        d.channel = r.nChannel;
        d.start = r.stStart.GetTime();
        d.end = r.stEnd.GetTime();
        out.push_back(d);
    }
    return out;
}

void CFileListPane::OpenDiskRecords(const std::vector<int>& indices, const std::vector<int>& windows)
{
    if (!IsRecorderDiskMode())
        return;
    // Works on a copy of the list, so indices are checked against and read from the same state.
    const std::vector<tagListRecordInfo> list = m_panel->GetExternRecordList();
    std::vector<tagListRecordInfo> records;
    std::vector<int> found;
    std::vector<unsigned> into;
    // indices[i] belongs to windows[i]; entries of the longer list that have no partner are
    // ignored.
    for (size_t i = 0; i < indices.size() && i < windows.size(); ++i) {
        // A bad pair is dropped whole, which keeps the three result lists in step. With 5 listed
        // records, indices 2 and 9 and windows 0 and 1, only record 2 for window 0 remains.
        if (indices[i] < 0 || static_cast<size_t>(indices[i]) >= list.size() || windows[i] < 0)
            continue;
        records.push_back(list[static_cast<size_t>(indices[i])]);
        found.push_back(indices[i]);
        into.push_back(static_cast<unsigned>(windows[i]));
    }
    // The first window that was kept stands for the whole call. When no pair was kept, -1 goes
    // along with an empty index list, and PostDiskRecords then posts nothing.
    PostDiskRecords(records, found, into, static_cast<int>(into.empty() ? -1 : into.front()));
}

void CFileListPane::PostDiskRecords(const std::vector<tagListRecordInfo>& records, const std::vector<int>& indices,
                                    const std::vector<unsigned>& windows, int window)
{
    auto main = m_mainWindow.lock();
    auto logic = main ? main->GetUILogic() : nullptr;
    auto help = logic ? logic->GetHelpLogic() : nullptr;
    // Tested before anything is posted, because indices.front() below needs at least one element.
    if (!help || indices.empty()) return;
    // The list goes first and to the same thread as the lookup below, so that it is in place when
    // Task_GetFilePath runs. Posting the two in the other order, or to different threads, would
    // let the lookup meet the previous list.
    SF_POST_TASK(ML_PLAY, MakeTask(help, &CMainFrameHelpLogic::SetVideoList, records, indices, windows),
                 "&CMainFrameHelpLogic::SetVideoList", "CFileListEventImp::OnListDoubleClick");
    // Names only the first index; the others reach the help logic through SetVideoList. The group
    // and the selection are empty, as a disk record is addressed by its index.
    auto task = MakeTask(help, &CMainFrameHelpLogic::Task_GetFilePath, 3, static_cast<unsigned>(indices.front()),
                         std::wstring(), std::make_shared<FileSelectionMap>(), std::static_pointer_cast<IFileManagerQuery>(logic),
                         std::wstring(), window, 6);
    SF_POST_TASK(ML_PLAY, task, "&CMainFrameHelpLogic::Task_GetFilePath", "CFileListEventImp::OnListDoubleClick");
}

void CFileListPane::PostInsertFileList(const std::shared_ptr<const CPathList>& paths)
{
    auto main = m_mainWindow.lock();
    auto logic = main ? main->GetUILogic() : nullptr;
    if (!logic) return;
    // Posted instead of called, so the insertion runs from the message loop and not inside the
    // panel's own list update.
    SF_POST_TASK(ML_MAIN,
                 MakeWeakTask(logic, &CMainFrameUILogic::Task_InsertFileList, paths),
                 "&CMainFrameUILogic::Task_InsertFileList", "CFileListEventImp::SetExternDiskVideoList");
}

void CFileListPane::OnThumbnailsListed()
{
    // Starts the thumbnail chain when it had run out of cards to probe; one
    // that runs goes on by itself.
    auto main = m_mainWindow.lock();
    if (auto area = main ? main->GetPlayWinManager() : nullptr) area->OpenFileToGetThumb(0);
}

int CFileListPane::GetWindowPlayIndex(int window)
{
    auto logic = PlayLogicOf(m_mainWindow.lock());
    // Without play logic the answer is -1, the same for every window.
    return logic ? logic->GetWindowPlayIndex(window, true) : -1;
}

bool CFileListPane::ChooseDownloadFolder(std::wstring* folder)
{
    // It starts where the program's file dialogs start, and they start next
    // where it chose.
    const QString chosen = QFileDialog::getExistingDirectory(static_cast<QWidget*>(GetMainWidget()),
                                                             TranslateQ(L"Download"), SFFileDialogFolder(),
                                                             QFileDialog::ShowDirsOnly);
    // Cancel gives an empty text; then neither the caller's folder nor the remembered one is
    // changed.
    if (chosen.isEmpty()) return false;
    SFSetFileDialogFolder(chosen);
    *folder = chosen.toStdWString();
    return true;
}

void CFileListPane::ShowDownloadDialog(int kind, const std::vector<std::wstring>& names)
{
    // Made at the first use and kept afterwards, so the names, rows, title and type have to be set
    // again at every showing.
    if (!m_progress) {
        m_progress = CDownloadPathDlgEventImp::Create(std::weak_ptr<IDownloadPathDlgOwner>(m_panel), nullptr);
    }
    if (!m_progress || !m_progress->GetDialog()) return;
    // The names go in before InitFileRows, which takes none itself; the other way round the rows
    // would be set up while the dialog still held the last job's names.
    m_progress->SetFileNames(names);
    m_progress->InitFileRows();
    CSFDialog* dialog = m_progress->GetDialog();
    dialog->CenterWindow(GetMainWidget());
    dialog->SetWindowTextW(Translate(kind == 1 ? L"Download" : L"VideoCut"));
    // The type comes from the panel's slot state and not from kind, so the panel must have entered
    // the job's state before it asks for this dialog.
    m_progress->SetDownloadType(m_panel->GetDownloadState());
    dialog->ShowWindow(1);
}

void CFileListPane::ShowScreenshotDownload()
{
    // First of three conditions, each with its own message: a recorder disk is the chosen source,
    // no picture search is running, and at least one picture was found.
    if (m_panel->GetSourceIndex() != 1 || m_panel->GetDiskCount() <= 0) {
        NotifyMsg(Translate(L"Please Select Extern Disk."), true);
        return;
    }
    // Has to precede the count test: during a search the count can still be 0, and the user would
    // be told that the disk holds no pictures.
    if (m_panel->IsScreenshotSearching()) {
        ShowMsgBox(Translate(L"Searching screenshots now, wait please..."), Translate(L"Prompt"), 0);
        return;
    }
    if (!m_screenshots || !m_screenshots->GetDialog() || m_screenshots->GetScreenshotCount() <= 0) {
        ShowMsgBox(Translate(L"No Picture In The Select Disk."), Translate(L"Prompt"), 0);
        return;
    }
    CSFDialog* dialog = m_screenshots->GetDialog();
    dialog->CenterWindow(GetMainWidget());
    // Refreshed before DoModalDlg, which does not return until the dialog is closed.
    m_screenshots->RefreshPage(true);
    // A result of -1 is taken as the dialog having failed to open, not as an answer of the user.
    if (dialog->DoModalDlg() == -1) NotifyMsg(Translate(L"There is not enough system resource!"), true);
}

void CFileListPane::SetDownloadPercent(int index, int value)
{
    // A report that the transcode job claims stops here, so neither the cut nor the progress
    // dialog sees it.
    if (m_transcode && m_transcode->OnDownloadPercent(index, value)) return;
    // Passed on without asking whose job it is: the cut ignores percents while it is not running.
    // The progress dialog below follows downloads and cuts alike.
    if (m_cut) m_cut->OnDownloadPercent(index, value);
    if (m_progress) m_progress->SetFilePercent(index, value);
}

// ---------------------------------------------------------------- transcode

void CFileListPane::StartTranscodeJob(const std::vector<std::wstring>& sources,
                                      const std::vector<std::wstring>& targets, int code,
                                      const std::weak_ptr<ITranscodeProgress>& progress)
{
    // Set before the panel is called, so that a job begun during that call already has its
    // receiver. m_transcode itself is started in StartTranscode, not here.
    m_transcode->SetProgressSink(progress);
    m_panel->OnTranscodeListChanged(sources, targets, code);
}

void CFileListPane::StopTranscodeJob() { m_transcode->Stop(); }

int CFileListPane::FormatDisk(int disk)
{
    // A refusal goes back to the format dialog; the panel tells the end of
    // a format that ran.
    return m_panel->FormatDisk(disk);
}

void CFileListPane::StartTranscode(const std::vector<std::wstring>& files, const std::vector<std::wstring>& targets,
                                   int format)
{
    m_transcode->Start(files, targets, format);
}

void CFileListPane::SetDownloadNote(int index, const std::wstring& note) { m_transcode->OnDownloadNote(index, note); }

bool CFileListPane::OnDownloadQueueEnd()
{
    // The cut is told first and whatever the transcode job answers; it ignores the call unless it
    // is running. The result speaks for the transcode job alone, so the end of a cut does not by
    // itself make it true.
    if (m_cut) m_cut->OnQueueEnd();
    return m_transcode && m_transcode->OnQueueEnd();
}

std::wstring CFileListPane::GetFilePassword(const std::wstring& path)
{
    // Asked on ML_PLAY while a cut copies, so it touches nothing but m_cut, which guards its
    // passwords with its own lock. An empty text means that no password is known for the file.
    return m_cut ? m_cut->GetFilePassword(path) : std::wstring();
}

bool CFileListPane::IsTranscodeRunning() { return m_transcode && m_transcode->IsRunning(); }

bool CFileListPane::IsVideoCutChecked()
{
    auto bar = ToolBoxBarOf(m_mainWindow.lock());
    // A missing bar counts as unchecked.
    return bar && bar->IsVideoCutChecked();
}

void CFileListPane::ShowFormatDialog(int count, int selected, const std::vector<std::wstring>& folders)
{
    auto bar = ToolBoxBarOf(m_mainWindow.lock());
    // Without a tool box the request is dropped silently; no format dialog appears and nothing is
    // returned to tell the caller.
    if (auto toolBox = bar ? bar->GetToolBoxDlg() : nullptr) toolBox->ShowFormatDlg(count, selected, folders);
}
