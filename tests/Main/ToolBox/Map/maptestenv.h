#pragma once
// The application object of the map tests (the page test makes it with the
// attribute the web engine needs) and helpers shared by them.

#include <QImage>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QVariant;
class QWebEngineView;
class QWidget;

namespace maptest {

// Keeps the map's settings of g_config (MapType, MapPath, isForeign,
// ShowGPS) and puts them back when it goes.
class MapSettingsGuard {
public:
    MapSettingsGuard();
    ~MapSettingsGuard();
    MapSettingsGuard(const MapSettingsGuard&) = delete;
    MapSettingsGuard& operator=(const MapSettingsGuard&) = delete;

private:
    int m_type;
    std::wstring m_path;
    bool m_foreign;
    bool m_showGps;
};

// A folder below $ORVANE_TEST_TMP (or the system temp folder), created empty.
QString TempDir(const QString& name);
// $ORVANE_ARTIFACTS, created; a temporary folder when unset.
QString ArtifactsDir();
// Runs the event loop until the condition holds or the time runs out;
// returns the condition's last value.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs);

// Writes plain stand-ins of the skin images the map window names (the
// program's build draws its own) and makes their folder the skin folder, so
// that pictures of the window show what a user sees.
void UseStandInSkin();
// Runs a script in the view's page and waits for its value.
QVariant RunJs(QWebEngineView* view, const QString& script);
// Pixels within the tolerance per channel of the colour, every second pixel
// of every second row counted.
int CountNear(const QImage& image, QRgb colour, int tolerance);
// The widget's pixels; taken from the X display when the widget paints
// nothing into grab().
QImage Grab(QWidget* widget);
// Grabs until the picture holds at least `minimum` counted pixels of the
// colour and has stayed the same for a moment (the engine has drawn what it
// was sent); the last picture when the time runs out.
QImage GrabShowing(QWidget* widget, QRgb colour, int minimum);
// The same for several colours at once (pairs of colour and minimum): tiles
// of a page come one by one, so one colour on the screen says nothing of
// the others.
QImage GrabShowing(QWidget* widget, const std::vector<std::pair<QRgb, int>>& wanted);

}  // namespace maptest
