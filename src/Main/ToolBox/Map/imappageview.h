// IMapPageView: the map view as the map window, the file list, the
// play-window manager and the settings screen use it. QMapHtmlView is the
// program's view; tests put a recording stand-in in its place.
//
// Threading: GUI thread only.
#pragma once

#include <QByteArray>

class QWidget;

class IMapPageView {
public:
    virtual ~IMapPageView() = default;

    // The view's widget, placed by the map window.
    virtual QWidget* GetWidget() = 0;
    // Stores the type as page type and loads that type's page.
    virtual void LoadMapPage(int mapType) = 0;
    virtual void AddPoint(double longitude, double latitude) = 0;
    // Runs SetMode; the mode field is not changed.
    virtual void SetMode(int mode) = 0;
    virtual void Clear() = 0;
    // The map-data folder in UTF-8.
    virtual void SetMapPath(const QByteArray& folderUtf8) = 0;
    // The mode field: 0 car, 1 map.
    virtual int GetMode() const = 0;
    virtual void SetModeField(int mode) = 0;
};
