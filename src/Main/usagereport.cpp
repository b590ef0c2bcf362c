#include "usagereport.h"

#include <QMutexLocker>
#include <QString>

#include "telemetra/telemetractrl.h"

const std::string g_astrUsageNames[13] = {
    "Process Start", "Process Stop", "LocalDisk", "ExternDisk", "LocalSearch", "DiskFilter", "DiskPosition",
    "ToolBox",       "LocalPlay",    "DiskPlay",  "DiskDownload", "PlayBar",   "Setting",
};
std::map<std::string, bool> g_mapUsageSent;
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
    if (it == g_mapUsageSent.end() || it->second)
        return;
    TelemetraCtrl::GetInstance()->WriteOperateLog(category, item, QString());
    it->second = true;
}
