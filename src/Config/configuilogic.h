// CConfigUILogic: the settings screen's logic. It rebuilds the list of
// folders to open at the next start (the OldPath setting) from the folders
// of the files in the local file model: grouped files' folders first, then
// ungrouped files', each folder once, in first-seen order. Folders whose
// name holds ";" (the setting's separator) are left out and logged, so the
// list reads back as it was written.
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
    // Rebuilds g_config.OldPathList (does not save).
    void UpdateOldPath();

    // The folders to save for a model (null: none).
    static std::vector<std::wstring> CollectFolders(const CFileManager* model);

private:
    std::weak_ptr<CConfigEventImp> m_screen;
    std::shared_ptr<CFileManager> m_fileManager;
};
