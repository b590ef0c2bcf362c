// IExportObjectListener: the export engine's results. The engine posts
// OnExportEnd, OnExportStop and OnExportFailed as tasks to ML_MAIN, each task
// holding the listener; OnExportStart and OnExportProgress are never posted
// (the cut dialog polls ExportObject::GetPercent).
#pragma once

class IExportObjectListener {
public:
    virtual ~IExportObjectListener() = default;
    virtual void OnExportStart() = 0;                // 0
    virtual void OnExportEnd() = 0;                  // 1: every job of the run has ended
    virtual void OnExportProgress(int percent) = 0;  // 2
    virtual void OnExportStop() = 0;                 // 3: the run stopped (also before a failure)
    virtual void OnExportFailed(int code) = 0;       // 4: always code 0
};
