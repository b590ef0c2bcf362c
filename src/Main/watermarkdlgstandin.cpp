/*
 * Keeps a list of the files of type 1, and on a nonzero Shutdown confirms the close of page 4 at
 * once through the callback given to Create.
 */
#include "watermarkdlgstandin.h"

#include "services/folderhelpers.h"
#include "toolbarskin.h"

std::shared_ptr<CWaterMarkDlgStandIn> CWaterMarkDlgStandIn::Create(std::function<void(int page)> closeSuccess)
{
    std::shared_ptr<CWaterMarkDlgStandIn> self(new CWaterMarkDlgStandIn());
    self->m_closeSuccess = std::move(closeSuccess);
    return self;
}

void CWaterMarkDlgStandIn::InsertFileList(const std::vector<std::wstring>& paths)
{
    m_files.clear();
    for (const std::wstring& path : paths) {
        if (GetVideoFileType(path) == 1)
            m_files.push_back(path);
    }
}

int CWaterMarkDlgStandIn::RemoveDeletedFiles(const std::vector<std::wstring>& paths)
{
    return RemoveNamedFiles(m_files, paths);
}

void CWaterMarkDlgStandIn::Shutdown(int closing)
{
    // Set before the callback runs, so code called from it already sees IsClosing as true; zero
    // takes the flag back.
    m_closing = closing != 0;
    if (m_closing && m_closeSuccess)
        m_closeSuccess(4);
}
