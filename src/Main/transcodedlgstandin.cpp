#include "transcodedlgstandin.h"

#include <algorithm>

#include "services/folderhelpers.h"

std::shared_ptr<CTranscodeDlgStandIn> CTranscodeDlgStandIn::Create()
{
    return std::shared_ptr<CTranscodeDlgStandIn>(new CTranscodeDlgStandIn());
}

void CTranscodeDlgStandIn::InsertFileList(const std::vector<std::wstring>& paths)
{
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
    const size_t before = m_files.size();
    m_files.erase(std::remove_if(m_files.begin(), m_files.end(),
                                 [&paths](const std::wstring& f) {
                                     return std::find(paths.begin(), paths.end(), f) != paths.end();
                                 }),
                  m_files.end());
    return static_cast<int>(before - m_files.size());
}
