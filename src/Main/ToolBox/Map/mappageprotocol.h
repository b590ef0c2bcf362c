// CMapPageProtocol: what the map view says to its page and when. It keeps
// the view's mode (0 car, 1 map) and the type of the page loaded last, turns
// each call into one statement of CMapScript and, after every finished load,
// sends the map folder (when MapType is not 0) and the mode.
//
// The protocol does not run anything itself: it hands each statement to the
// runner and each page address to the loader given at construction, so that
// the order of statements can be checked without a web engine. Statements
// are fire-and-forget; one that CMapScript refuses (empty) is not handed on.
//
// Threading: GUI thread only (it reads g_config). Not thread-safe.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

class CMapPageProtocol {
public:
    using Runner = std::function<void(const QString& statement)>;
    using Loader = std::function<void(const QUrl& page)>;

    CMapPageProtocol(Runner runner, Loader loader);

    // Stores the type as page type and loads that type's page.
    void LoadMapPage(int mapType);
    // "AddPoint(longitude, latitude)".
    void AddPoint(double longitude, double latitude);
    // "SetMode(mode)"; the mode field is not changed here.
    void SetMode(int mode);
    // "Clear()".
    void Clear();
    // For page type 2 first "SetLangID(1 or 0)" from isForeign, then, for
    // every type, "SetMapPath(<file URL of the folder>)".
    void SetMapPath(const QByteArray& folderUtf8);
    // After a load, whatever its result: when MapType is not 0 the folder
    // MapPath, then the mode.
    void OnFinishedLoad(bool result);

    int GetMode() const { return m_mode; }
    void SetModeField(int mode) { m_mode = mode; }
    int GetPageType() const { return m_pageType; }

private:
    void Run(const QString& statement) const;

    Runner m_runner;
    Loader m_loader;
    int m_mode = 0;
    int m_pageType = 0;
};
