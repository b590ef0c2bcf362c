// Usage counts of the play area: each key is reported at most once per run,
// at its first use, through the hook the program sets (none: nothing is
// reported).
//
// Threading: any thread; the table is guarded by a private lock, never held
// while the hook runs.
#pragma once

#include <functional>
#include <string>

using PlayAreaUsageHook = std::function<void(const std::string& key)>;

void SetPlayAreaUsageHook(PlayAreaUsageHook hook);
// True when this call reported the key.
bool ReportPlayAreaUsageOnce(const std::string& key);
// Forgets which keys were reported (tests).
void ResetPlayAreaUsageForTest();
