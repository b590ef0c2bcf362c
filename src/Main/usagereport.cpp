/*
 * Sends each feature's code at most once between two calls of MarkUsageNamesUnsent. The
 * one-argument ReportUsageOnce looks the code up by name and passes it to the three-argument form,
 * which checks and sets the flag in g_mapUsageSent.
 */
#include "usagereport.h"

#include <QMutexLocker>
#include <QString>

#include <cstring>

#include "telemetra/telemetractrl.h"

const std::string g_astrUsageNames[13] = {
    "Process Start", "Process Stop", "LocalDisk", "ExternDisk", "LocalSearch", "DiskFilter", "DiskPosition",
    "ToolBox",       "LocalPlay",    "DiskPlay",  "DiskDownload", "PlayBar",   "Setting",
};
std::map<std::string, bool> g_mapUsageSent;

namespace {

struct UsageCode {
    const char* name;
    int category;
    int item;
};

// Each feature's (category, item), in the order of g_astrUsageNames.
constexpr UsageCode kUsageCodes[] = {
    {"Process Start", 0, 0}, {"Process Stop", 0, 1}, {"LocalDisk", 1, 0},    {"ExternDisk", 1, 1},
    {"LocalSearch", 2, 0},   {"DiskFilter", 2, 1},   {"DiskPosition", 2, 2}, {"ToolBox", 3, 0},
    {"LocalPlay", 4, 0},     {"DiskPlay", 4, 1},     {"DiskDownload", 4, 2}, {"PlayBar", 5, 0},
    {"Setting", 6, 0},
};
static_assert(sizeof(kUsageCodes) / sizeof(kUsageCodes[0]) == 13, "one code per feature name");

}  // namespace
QMutex g_mtxUsage;

void MarkUsageNamesUnsent()
{
    QMutexLocker lock(&g_mtxUsage);
    for (const std::string& name : g_astrUsageNames)
        g_mapUsageSent[name] = false;
}

void ReportUsageOnce(const char* name, int category, int item)
{
    if (!name)
        return;
    QMutexLocker lock(&g_mtxUsage);
    auto it = g_mapUsageSent.find(name);
    // find adds no entry for an unknown name, as operator[] would.
    if (it == g_mapUsageSent.end() || it->second)
        return;
    // Sent with the lock still held: a second thread reporting the same name waits, then finds the
    // flag set.
    TelemetraCtrl::GetInstance()->WriteOperateLog(category, item, QString());
    it->second = true;
}

void ReportUsageOnce(const char* name)
{
    if (!name)
        return;
    // The table is constant, so the search takes no lock; g_mtxUsage is not recursive, and the
    // other overload locks it itself.
    for (const UsageCode& code : kUsageCodes) {
        if (std::strcmp(code.name, name) == 0) {
            ReportUsageOnce(name, code.category, code.item);
            return;
        }
    }
}
