// Usage counts of the tool bars: each key is reported at most once per run,
// at its first use, through the hook the program sets (none: nothing is
// reported). The program's usage table takes this over when it lands.
//
// Threading: any thread; the table is guarded by a private lock that is
// released before the hook runs, so no message box can hold it.
#pragma once

#include <functional>
#include <string>

using ToolBarUsageHook = std::function<void(const std::string& key)>;

void SetToolBarUsageHook(ToolBarUsageHook hook);
// True when this call reported the key.
bool ReportToolBarUsageOnce(const std::string& key);
// Forgets which keys were reported (tests).
void ResetToolBarUsageForTest();
