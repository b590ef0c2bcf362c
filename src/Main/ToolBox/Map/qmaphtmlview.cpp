/*
 * Hosts the map page in a web view with its own profile, page and interceptor. Public calls go to
 * m_protocol, whose statements come back through RunStatement and whose page addresses come back
 * through setUrl. A finished load returns to the protocol, which then sends the folder and mode
 * again.
 */
#include "Map/qmaphtmlview.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "Map/maprequestinterceptor.h"

QMapHtmlView::QMapHtmlView(QWidget* parent, int mapType)
    : QWebEngineView(parent),
      m_protocol([this](const QString& statement) { RunStatement(statement); },
                 [this](const QUrl& page) { setUrl(page); }) {
    // A profile without a storage name keeps nothing on disk.
    m_interceptor = new CMapRequestInterceptor();
    m_profile = new QWebEngineProfile();
    // Installed before the page exists, so the very first load is already filtered.
    m_profile->setUrlRequestInterceptor(m_interceptor);
    m_page = new QWebEnginePage(m_profile);
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    setPage(m_page);

    setContextMenuPolicy(Qt::NoContextMenu);
    // A file dropped on the map would replace the map page.
    setAcceptDrops(false);
    // The loader calls setUrl, which acts on the view's current page, so setPage must have run
    // before this.
    m_protocol.LoadMapPage(mapType);
    show();
    connect(this, &QWebEngineView::loadFinished, this, &QMapHtmlView::OnFinishedLoad);
    // A starting size only; CMapDlgEventImp::Layout sets the real geometry once the constructor
    // has returned.
    resize(1000, 1000);
}

QMapHtmlView::~QMapHtmlView() {
    // The page goes before its profile, the profile before its interceptor.
    delete m_page;
    // RunStatement tests this pointer, so a statement arriving during teardown is dropped.
    m_page = nullptr;
    delete m_profile;
    m_profile = nullptr;
    delete m_interceptor;
    m_interceptor = nullptr;
}

void QMapHtmlView::LoadMapPage(int mapType) { m_protocol.LoadMapPage(mapType); }

void QMapHtmlView::AddPoint(double longitude, double latitude) { m_protocol.AddPoint(longitude, latitude); }

void QMapHtmlView::SetMode(int mode) { m_protocol.SetMode(mode); }

void QMapHtmlView::Clear() { m_protocol.Clear(); }

void QMapHtmlView::SetMapPath(const QByteArray& folderUtf8) { m_protocol.SetMapPath(folderUtf8); }

int QMapHtmlView::BlockedRequestCount() const {
    return m_interceptor != nullptr ? m_interceptor->BlockedCount() : 0;
}

void QMapHtmlView::OnFinishedLoad(bool bresult) { m_protocol.OnFinishedLoad(bresult); }

void QMapHtmlView::resizeEvent(QResizeEvent* event) { QWebEngineView::resizeEvent(event); }

void QMapHtmlView::RunStatement(const QString& statement) {
    if (m_page != nullptr) {
        // Runs without a result callback, so a script error in the page is not reported back to
        // the caller.
        m_page->runJavaScript(statement);
    }
}
