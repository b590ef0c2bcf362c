// Usage counts: which features were used in a run, each reported to the
// usage-report layer (TelemetraCtrl) at most once per run, at its first use.
//
// g_astrUsageNames: the 13 feature names in table order. g_mapUsageSent: name
// -> sent in this run, filled by MarkUsageNamesUnsent at start-up; a name
// that is not in the map is never sent. g_mtxUsage guards g_mapUsageSent.
//
// Threading: ReportUsageOnce may be called from any thread (the screens call
// it on the GUI thread); the look-up, the report and the flag change are one
// step under g_mtxUsage.
#pragma once

#include <QMutex>
#include <map>
#include <string>

extern const std::string g_astrUsageNames[13];
extern std::map<std::string, bool> g_mapUsageSent;
extern QMutex g_mtxUsage;

// Inserts every name with false (start-up, before anything is counted).
void MarkUsageNamesUnsent();
// Sends (category, item) with an empty text the first time the name is
// counted in this run.
void ReportUsageOnce(const char* name, int category, int item);
// The same with the feature's own code: "ExternDisk" (1, 1), "ToolBox"
// (3, 0), "LocalPlay" (4, 0), "PlayBar" (5, 0) and so on. A name that is not
// a feature is not sent.
void ReportUsageOnce(const char* name);
