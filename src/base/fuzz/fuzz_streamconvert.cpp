// Any bytes decode to scalar values only, and what they encode to decodes
// back to the same wide text.
#include "base/sfstreamconvert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using SF_SOFT_BASE::CSFStreamConvert;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CSFStreamConvert convert;
    convert.FromMultiByte(bytes.data(), bytes.size(), 65001);
    const std::wstring wide = convert.GetStdWString();
    if (wide.size() > bytes.size())
        std::abort();
    for (wchar_t c : wide)
        if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            std::abort();
    const std::string utf8 = CSFStreamConvert::ToNarrow(wide);
    if (CSFStreamConvert::ToWide(utf8) != wide)
        std::abort();
    return 0;
}
