// Layout strings come from the custom-layout file: any bytes must parse or be
// refused without harm, and what parses must survive the layout's operations
// and write itself back as a string that parses again.
#include "video/qtvideowindowlayout.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CQTVideoWindowLayout layout(1, 1, QSize(400, 300));
    if (!layout.Parse(text))
        return 0;
    QString written;
    layout.Serialize(written);
    CQTVideoWindowLayout again;
    if (!again.Parse(written))
        __builtin_trap();
    layout.BuildEqualGrid();
    const int seed = size > 0 ? data[0] : 0;
    layout.Scale(1 + seed * 7, 1 + seed * 5);
    layout.SelectBarAt(QPoint(seed * 3, seed * 2));
    layout.ToggleSelectedBars();
    layout.SetRows(1 + seed % 9);
    layout.SetColumns(1 + (seed / 9) % 9);
    layout.Serialize(written);
    if (!again.Parse(written))
        __builtin_trap();
    return 0;
}
