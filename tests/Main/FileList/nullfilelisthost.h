// NullFileListHost: a main window for the file-list panel that gives it a
// parent widget and answers every other call with nothing (benchmarks and
// tests that drive the panel directly). NullDiskManager: a record download
// manager that finds no disk and starts nothing.
//
// Threading: GUI thread, as the panel.
#pragma once

#include <QWidget>

#include "ifilelisthost.h"
#include "irecorddownloadmanager.h"

// Lets the panel be driven with no main window or recorder disk behind it. Both classes answer
// with constants and keep no state apart from one borrowed widget pointer, so their calls can come
// in any order. Requests return at once and report nothing back, so a test cannot wait on them for
// a result.
class NullFileListHost : public IFileListHost {
public:
    explicit NullFileListHost(QWidget* widget) : m_widget(widget) {}
    // The pointer leaves as void*, so a caller must cast it back to QWidget* exactly; QWidget has
    // several bases, and a cast straight to another one could give a wrong address.
    void* GetMainWidget() override { return m_widget; }
    void OnDlgFileDrop(const wchar_t*) override {}
    void OnDlgKeyDown(UINT, UINT) override {}
    void ReportUsageOnce(const char*) override {}
    std::vector<std::wstring> GetAcceptedExtensions() override { return {L".dav"}; }
    void GenerateSearchFileList(const std::wstring&) override {}
    // The shared pointer is empty, so a caller has to test it before use.
    std::shared_ptr<CFileManager> GetFileManager() override { return nullptr; }
    void PostGetFilePath(int, unsigned, const std::wstring&, const FileSelectionPtr&, int, int) override {}
    void PostDelCertainFile(const GroupFileListPtr&) override {}
    // Stays 0 even after PostGetFilePath, which drops its request.
    int GetOpeningCount() override { return 0; }
    void CloseFiles(int, int) override {}
    void CloseDeletedFiles(const GroupFileListPtr&) override {}
    void CancelThumbnail(const std::wstring&) override {}
    int IsSynPlay() override { return 0; }
    void SetRepeatPlay(int) override {}
    void CloseCutMode() override {}
    void RemoveDeletedFilesFromTools(const GroupFileListPtr&) override {}
    void ClearToolFileLists() override {}
    void SetGroupPlayState(bool) override {}
    void SwitchToDetailTimeLine() override {}
    void HideChangeButton(bool) override {}
    void ShowVideoArea() override {}
    void HidePopups() override {}

private:
    // Not owned: the widget must outlive any use of the pointer GetMainWidget hands out.
    QWidget* m_widget;
};

class NullDiskManager : public IRecordDownloadManager {
public:
    void GetExternDiskNum() override {}
    void SearchDiskRecord(int) override {}
    // Does not round-trip with GetRecordTypeByName: type 3 gives "ALL", and "ALL" gives 0.
    std::wstring GetRecordTypeName(int) override { return L"ALL"; }
    int GetRecordTypeByName(const std::wstring&) override { return 0; }
    int GetDiskType(int) override { return 0; }
    std::wstring GetDiskFolder(int) override { return {}; }
    // The same refusal for any argument, so no format begins.
    int StartFormat(int) override { return kFormatNoSelection; }
    std::wstring GetPlate() override { return {}; }
    void SetDownloadMode(int) override {}
    void DownloadRecord(const std::wstring&, const std::vector<tagListRecordInfo>&,
                        const std::list<std::vector<std::wstring>>&, int) override
    {
    }
    void SetDownloadList(const std::list<std::vector<std::wstring>>&, const std::vector<std::wstring>&, int, unsigned,
                         unsigned, const std::vector<std::vector<std::pair<int64_t, int64_t>>>&) override
    {
    }
    void StartQueuedEntry(const std::wstring&, const std::vector<std::wstring>&, unsigned, unsigned, int,
                          const std::vector<std::pair<int64_t, int64_t>>&) override
    {
    }
    void StopDownload() override {}
};
