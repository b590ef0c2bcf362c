// CConfigUILogic: the settings screen's logic. It rebuilds the list of
// folders to open at the next start (the OldPath setting) from the folders
// of the files in the local file model: grouped files' folders first, then
// ungrouped files', each folder once, in first-seen order. Folders whose
// name holds ";" (the setting's separator) are left out and logged, so the
// list reads back as it was written. Folders whose scan has not answered
// yet (a close right after the start) are kept after them.
//
// Threading: GUI thread. The model is thread-safe (it copies under its own
// lock), so the rebuild may run while the help logic scans on ML_HELPER.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CConfigEventImp;
class CFileManager;

class CConfigUILogic {
public:
    explicit CConfigUILogic(const std::shared_ptr<CConfigEventImp>& screen);

    void SetFileManager(const std::shared_ptr<CFileManager>& model) { m_fileManager = model; }
    // Rebuilds g_config.OldPathList (does not save): the model's folders,
    // then those of pendingScans (folders asked to be scanned that have not
    // answered yet) that the model does not hold.
    void UpdateOldPath(const std::vector<std::wstring>& pendingScans = {});

    // The folders to save for a model (null: none).
    static std::vector<std::wstring> CollectFolders(const CFileManager* model);

private:
    std::weak_ptr<CConfigEventImp> m_screen;
    std::shared_ptr<CFileManager> m_fileManager;
};
