// QMapHtmlView: the web view that shows our offline map page. It has an
// off-the-record profile of its own whose request interceptor blocks every
// request that is not for a local file, and its page may not reach remote
// addresses (LocalContentCanAccessRemoteUrls off). The program never turns
// the web engine's sandbox off; tests and the run script set
// QTWEBENGINE_CHROMIUM_FLAGS themselves when they run as root.
//
// The page is loaded from the program folder (CMapScript::PageUrl); every
// finished load re-sends the map folder and the mode (CMapPageProtocol).
//
// The program entry sets Qt::AA_ShareOpenGLContexts before the application
// object and destroys every view before it: the profile must not outlive the
// application.
//
// Threading: GUI thread only. Ownership: a child of its parent widget; owns
// its page, profile and interceptor and deletes the page before the profile.
#pragma once

#include <QWebEngineView>

#include "Map/imappageview.h"
#include "Map/mappageprotocol.h"

class CMapRequestInterceptor;
class QResizeEvent;
class QWebEnginePage;
class QWebEngineProfile;

class QMapHtmlView : public QWebEngineView, public IMapPageView {
    Q_OBJECT

public:
    QMapHtmlView(QWidget* parent, int mapType);
    ~QMapHtmlView() override;

    QWidget* GetWidget() override { return this; }
    void LoadMapPage(int mapType) override;
    void AddPoint(double longitude, double latitude) override;
    void SetMode(int mode) override;
    void Clear() override;
    void SetMapPath(const QByteArray& folderUtf8) override;
    int GetMode() const override { return m_protocol.GetMode(); }
    void SetModeField(int mode) override { m_protocol.SetModeField(mode); }

    int GetPageType() const { return m_protocol.GetPageType(); }
    // Requests the interceptor has blocked.
    int BlockedRequestCount() const;

public slots:
    void OnFinishedLoad(bool bresult);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RunStatement(const QString& statement);

    CMapRequestInterceptor* m_interceptor = nullptr;
    QWebEngineProfile* m_profile = nullptr;
    QWebEnginePage* m_page = nullptr;
    CMapPageProtocol m_protocol;
};
