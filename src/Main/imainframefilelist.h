// IMainFrameFileList: what the main window and its UI logic use of the
// file-list panel. The file-list pane (CFileListPane) implements it.
//
// Threading: GUI thread only.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ui/pathlist.h"
#include "ui/sfwintypes.h"

struct _GROUP_FILE_INFO;
struct _NORMAL_FILE_INFO;

// 1 while the file list shows a recorder disk; GUI thread only.
extern int g_bExternDiskMode;

class IMainFrameFileList {
public:
    virtual ~IMainFrameFileList() = default;
    virtual void MoveView(const RECT& rect) = 0;
    virtual void ShowView(int show) = 0;
    virtual void SwitchToLocalDisk() = 0;
    virtual void OpenFileDialog() = 0;
    // Empties the lists and drops their files from the model (the reload).
    virtual void DeleteAllItems() = 0;
    // Empties what the lists show before a search result; the model keeps
    // its files.
    virtual void ClearForSearch() { DeleteAllItems(); }
    virtual void InsertGroupItems(const std::shared_ptr<std::list<_GROUP_FILE_INFO>>& groups) = 0;
    virtual void InsertNormalFileItems(const std::shared_ptr<std::list<_NORMAL_FILE_INFO>>& files) = 0;
    virtual void FillGraphicList(const std::shared_ptr<const CPathList>& paths, int searchMode) = 0;
    virtual void ResetMapTrack(bool reset) = 0;
    virtual bool GetPlayFlag() = 0;
};
