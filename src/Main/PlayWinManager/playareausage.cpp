/*
 * Remembers reported keys in one set for the whole process and passes each new key to the hook.
 */
#include "PlayWinManager/playareausage.h"

#include <mutex>
#include <set>

namespace {

std::mutex g_usageLock;
PlayAreaUsageHook g_usageHook;   // guarded by g_usageLock
std::set<std::string> g_counted;  // guarded by g_usageLock

}  // namespace

void SetPlayAreaUsageHook(PlayAreaUsageHook hook)
{
    std::lock_guard<std::mutex> lock(g_usageLock);
    g_usageHook = std::move(hook);
}

bool ReportPlayAreaUsageOnce(const std::string& key)
{
    PlayAreaUsageHook hook;
    {
        std::lock_guard<std::mutex> lock(g_usageLock);
        // A key is used up even when no hook is set, so a hook set later won't hear of it.
        if (!g_counted.insert(key).second)
            return false;
        // Copied so that it can run after the lock is released; a hook that reports another key
        // would otherwise block on this mutex.
        hook = g_usageHook;
    }
    if (hook)
        hook(key);
    return true;
}

void ResetPlayAreaUsageForTest()
{
    std::lock_guard<std::mutex> lock(g_usageLock);
    g_counted.clear();
}
