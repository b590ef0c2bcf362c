/*
 * Turns the file model's paths into a list of distinct folders and stores it in
 * g_config.OldPathList. CollectFolders and UpdateOldPath both add through AddFolder, so the same
 * filtering applies to model files and pending scans.
 */
#include "configuilogic.h"

#include <QDebug>
#include <QString>
#include <algorithm>
#include <list>

#include "files/filegroupinfo.h"
#include "files/filemanager.h"
#include "services/configmanager.h"

namespace {

// Keeps the trailing slash: /a/b.mp4 gives /a/, and a path without a slash gives an empty string,
// which AddFolder skips.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

void AddFolder(std::vector<std::wstring>& out, const std::wstring& path)
{
    const std::wstring folder = FolderOf(path);
    if (folder.empty())
        return;
    if (folder.find(L';') != std::wstring::npos) {
        qInfo().noquote() << "Folder not saved for the next start (its name holds ';'):"
                          << QString::fromStdWString(folder);
        return;
    }
    // A linear search of the list itself keeps the first-seen order.
    if (std::find(out.begin(), out.end(), folder) == out.end())
        out.push_back(folder);
}

}  // namespace

CConfigUILogic::CConfigUILogic(const std::shared_ptr<CConfigEventImp>& screen) : m_screen(screen) {}

std::vector<std::wstring> CConfigUILogic::CollectFolders(const CFileManager* model)
{
    std::vector<std::wstring> out;
    if (!model)
        return out;
    model->VisitGroupTree([&out](const std::wstring&, int, int, int, const CFileInfo& file) {
        AddFolder(out, file.GetFilePath());
    });
    std::list<_NORMAL_FILE_INFO> files;
    model->GetNormalFileList(&files, nullptr, 0);
    for (const _NORMAL_FILE_INFO& f : files)
        AddFolder(out, f.strPath);
    return out;
}

void CConfigUILogic::UpdateOldPath(const std::vector<std::wstring>& pendingScans)
{
    g_config.OldPathList.clear();
    g_config.OldPathList = CollectFolders(m_fileManager.get());
    for (const std::wstring& folder : pendingScans) {
        // FolderOf returns a path ending in a slash unchanged; without one, /a/b would be saved as
        // its parent /a/.
        if (!folder.empty() && folder.back() == L'/')
            AddFolder(g_config.OldPathList, folder);
    }
}
