/*
 * Posts the disk count through a zero-delay timer, so the panel gets the answer only after its own
 * call has returned.
 */
#include "downloadmanagerstandin.h"

#include <QCoreApplication>
#include <QTimer>

#include "filelist.h"

void CDownloadManagerStandIn::GetExternDiskNum()
{
    std::weak_ptr<CFileListEventImp> owner = m_owner;
    QTimer::singleShot(0, QCoreApplication::instance(), [owner] {
        if (auto panel = owner.lock()) panel->SetExternDiskNumEx(0);
    });
}
