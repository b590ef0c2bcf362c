// CFileListStandIn: the file-list panel until the real one is built: an
// empty panel in its place. It counts what it is given, so tests and the
// program's log can tell that the lists arrived.
//
// Threading: GUI thread only. Ownership: held by the main window.
#pragma once

#include <memory>

#include "imainframefilelist.h"
#include "ui/sfview.h"

class CMainFrameEventImp;

class CFileListStandIn : public IMainFrameFileList, public ISFViewEvent {
public:
    static std::shared_ptr<CFileListStandIn> Create(const std::shared_ptr<CMainFrameEventImp>& mainWindow);
    ~CFileListStandIn() override;

    void MoveView(const RECT& rect) override;
    void ShowView(int show) override;
    void SwitchToLocalDisk() override { g_bExternDiskMode = 0; }
    void OpenFileDialog() override {}
    void DeleteAllItems() override { m_items = 0; }
    void InsertGroupItems(const std::shared_ptr<std::list<_GROUP_FILE_INFO>>& groups) override;
    void InsertNormalFileItems(const std::shared_ptr<std::list<_NORMAL_FILE_INFO>>& files) override;
    void FillGraphicList(const std::shared_ptr<std::vector<std::wstring>>&, int) override {}
    void ResetMapTrack(bool) override {}
    bool GetPlayFlag() override { return true; }

    int OnCreate() override { return 1; }
    size_t GetItemCount() const { return m_items; }

private:
    CFileListStandIn() = default;
    CSFView* m_view = nullptr;
    size_t m_items = 0;
};
