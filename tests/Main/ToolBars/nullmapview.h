// NullMapView: the map page's stand-in for tests (no web engine offscreen),
// and the tool-dialog factories that use it.
#pragma once

#include <QWidget>

#include <memory>

#include "Map/imappageview.h"

struct ToolDialogFactories;

class NullMapView : public QWidget, public IMapPageView {
public:
    explicit NullMapView(QWidget* parent) : QWidget(parent) {}
    QWidget* GetWidget() override { return this; }
    void LoadMapPage(int) override {}
    void AddPoint(double, double) override {}
    void SetMode(int mode) override { m_mode = mode; }
    void Clear() override {}
    void SetMapPath(const QByteArray&) override {}
    int GetMode() const override { return m_mode; }
    void SetModeField(int mode) override { m_mode = mode; }

private:
    int m_mode = 0;
};

// Tool-dialog factories whose map page is a NullMapView (nullmapview.cpp).
std::shared_ptr<const ToolDialogFactories> NullMapToolFactories();
