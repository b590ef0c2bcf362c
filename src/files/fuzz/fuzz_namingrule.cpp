// Feeds arbitrary bytes to the file-name rule, the date-folder test and the
// extension test, as bytes and as wide text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/namingruleparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CNamingRuleParser parser;
    const char* bytes = reinterpret_cast<const char*>(data);
    if (parser.ParseUtf8(bytes, size)) {
        // A parsed name keeps its promises.
        if ((parser.GetChannel() & 0xFFFFFF) < 1 || parser.GetStartTime().GetTime() <= 0 ||
            parser.GetStartTime().GetTime() >= parser.GetEndTime().GetTime())
            __builtin_trap();
    }
    parser.IsDateFolderNameUtf8(bytes, size);
    std::wstring wide;
    for (size_t i = 0; i + 3 < size; i += 4)
        wide.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8 | data[i + 2] << 16 | (data[i + 3] & 0x7F) << 24));
    parser.Parse(wide.c_str());
    parser.IsDateFolderName(wide.c_str());
    parser.IsAcceptedExtension(wide.c_str());
    return 0;
}
