// Rule texts and aider frames from a recording: never throw, never read past.
#include "PlayManager/ivsaiderhelper.h"
#include "PlayManager/ivsrules.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    __IVS_WEB_RULE_ARRAY table;
    ParseIvsRules(text.c_str(), &table);
    CIvsAiderHelper helper;
    helper.SetRulesFromJson(text.c_str());
    helper.ParseAiderFrame(data, static_cast<int>(size));
    (void)helper.MakeStatisticLabels(0);
    return 0;
}
