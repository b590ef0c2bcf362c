/*
 * Remembers which usage keys were seen and passes a key to the installed hook on its first use
 * only.
 */
#include "toolbarusage.h"

#include <mutex>
#include <set>

namespace {

std::mutex g_usageLock;
std::set<std::string> g_usageSent;  // guarded by g_usageLock
ToolBarUsageHook g_usageHook;       // guarded by g_usageLock

}  // namespace

void SetToolBarUsageHook(ToolBarUsageHook hook)
{
    std::lock_guard<std::mutex> lock(g_usageLock);
    g_usageHook = std::move(hook);
}

bool ReportToolBarUsageOnce(const std::string& key)
{
    ToolBarUsageHook hook;
    {
        std::lock_guard<std::mutex> lock(g_usageLock);
        // The key is recorded even while no hook is set, so a hook installed later does not hear
        // of it.
        if (!g_usageSent.insert(key).second)
            return false;
        hook = g_usageHook;
    }
    if (hook)
        hook(key);
    return true;
}

void ResetToolBarUsageForTest()
{
    std::lock_guard<std::mutex> lock(g_usageLock);
    g_usageSent.clear();
}
