#include "services/customlayoutcheck.h"

#include "video/defaultlayouts.h"
#include "video/qtvideowindowlayout.h"

#include <QString>

namespace {

// The custom-layout file keeps to a smaller grid than the layout engine
// accepts, and to layouts with at least one window on a visible area.
constexpr int kMaxFileGrid = 36;

}  // namespace

const char* DefaultLayoutString(int slot) {
    return slot >= 0 && slot <= LAYOUT_36 ? VideoWindowDefaultLayout(slot) : nullptr;
}

bool IsValidLayoutString(const std::string& text) {
    CQTVideoWindowLayout layout;
    if (!layout.Parse(QString::fromStdString(text))) {
        return false;
    }
    const QSize size = layout.Size();
    return layout.Rows() <= kMaxFileGrid && layout.Columns() <= kMaxFileGrid &&
           layout.Count() >= 1 && size.width() >= 1 && size.height() >= 1;
}
