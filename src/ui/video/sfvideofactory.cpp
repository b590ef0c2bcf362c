/*
 * Builds the Qt classes behind the CSFVideoWindow and CSFPlayProgressPanel types and returns them
 * as plain pointers from new, with no parent set here.
 */
#include "video/sfvideofactory.h"

#include "csfqtplayprogresspanel.h"
#include "sfqtvideowindow.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace {
// Controls are made on the GUI thread only.
inline void AssertGuiThread()
{
    // Passes when no application object exists yet; Q_ASSERT checks nothing in builds that define
    // QT_NO_DEBUG.
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}
constexpr int kMaxGridLimit = 16;
}  // namespace

CSFVideoWindow* SFCreateVideoWindow(int mode, ISFVideoWindowEvent* sink, int maxRows, int maxColumns)
{
    AssertGuiThread();
    // Any mode other than 1 gives the normal window.
    const VIDEOWINDOWMODE m = mode == 1 ? VIDEOWINDOW_LAYOUT_EDITOR : VIDEOWINDOW_NORMAL;
    // Limits outside 0 to 16 are pulled in: -3 becomes 0 and 40 becomes 16.
    return new CSFQTVideoWindow(m, sink, std::clamp(maxRows, 0, kMaxGridLimit),
                                std::clamp(maxColumns, 0, kMaxGridLimit));
}

CSFPlayProgressPanel* SFCreatePlayProgressPanel(IPlayProgressEvent* sink)
{
    AssertGuiThread();
    return new CSFQTPlayProgressPanel(sink);
}
