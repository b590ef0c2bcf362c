/*
 * Keeps a list of video files picked by their type; InsertFileList replaces the whole list, and
 * RemoveDeletedFiles takes names out of it.
 */
#include "transcodedlgstandin.h"

#include "services/folderhelpers.h"
#include "toolbarskin.h"

std::shared_ptr<CTranscodeDlgStandIn> CTranscodeDlgStandIn::Create()
{
    return std::shared_ptr<CTranscodeDlgStandIn>(new CTranscodeDlgStandIn());
}

void CTranscodeDlgStandIn::InsertFileList(const std::vector<std::wstring>& paths)
{
    // Cleared even when no new path passes the type check, so the list then ends up empty.
    m_files.clear();
    for (const std::wstring& path : paths) {
        const int type = GetVideoFileType(path);
        // .dav, .avi, .ps, .ts, .flv
        if (type == 1 || type == 2 || type == 4 || type == 5 || type == 7)
            m_files.push_back(path);
    }
}

int CTranscodeDlgStandIn::RemoveDeletedFiles(const std::vector<std::wstring>& paths)
{
    return RemoveNamedFiles(m_files, paths);
}
