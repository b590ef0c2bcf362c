/*
 * Turns view calls into script statements and restores the page's settings after each load. The
 * page type is stored before the loader runs because SetMapPath chooses its statements by it, and
 * the mode field outlives the page.
 */
#include "Map/mappageprotocol.h"

#include <utility>

#include "Map/mapscript.h"
#include "services/configmanager.h"

CMapPageProtocol::CMapPageProtocol(Runner runner, Loader loader)
    : m_runner(std::move(runner)), m_loader(std::move(loader)) {}

void CMapPageProtocol::LoadMapPage(int mapType) {
    m_pageType = mapType;
    if (m_loader) {
        m_loader(CMapScript::PageUrl(mapType));
    }
}

void CMapPageProtocol::AddPoint(double longitude, double latitude) {
    Run(CMapScript::AddPoint(longitude, latitude));
}

void CMapPageProtocol::SetMode(int mode) { Run(CMapScript::SetMode(mode)); }

void CMapPageProtocol::Clear() { Run(CMapScript::Clear()); }

void CMapPageProtocol::SetMapPath(const QByteArray& folderUtf8) {
    if (m_pageType == 2) {
        Run(CMapScript::SetLangID(g_config.isForeign ? 1 : 0));
    }
    Run(CMapScript::SetMapPath(folderUtf8));
}

void CMapPageProtocol::OnFinishedLoad(bool result) {
    (void)result;  // a failed load is answered like a finished one
    if (g_config.MapType != 0) {
        SetMapPath(QString::fromStdWString(g_config.MapPath).toUtf8());
    }
    // Any non-zero mode is sent as 1.
    SetMode(m_mode != 0 ? 1 : 0);
}

void CMapPageProtocol::Run(const QString& statement) const {
    // An empty statement is how CMapScript refuses a call, so it stops here.
    if (!statement.isEmpty() && m_runner) {
        m_runner(statement);
    }
}
