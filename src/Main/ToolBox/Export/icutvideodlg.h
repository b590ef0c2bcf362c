// ICutVideoDlg: what the export objects use of the cut dialog
// (CCutVideoDlgEventImp); the dialog implements it, tests put a recording
// fake in its place. Through it the export side reaches the main timeline and
// takes its snapshot of the play side and the file list.
//
// Threading: ML_MAIN only (the export objects hold the dialog weakly and lock
// it there before each use).
#pragma once

#include "ToolBox/Export/cutexportinfo.h"
#include "ToolBox/Export/exportplaysnapshot.h"

#include <memory>
#include <string>

class ICutVideoDlg {
public:
    virtual ~ICutVideoDlg() = default;
    // The main timeline's current window.
    virtual int GetCurrentWindow() = 0;
    // Copies the play UI logic's handle map, window play records and stored
    // passwords, the file list's source index and recorder-disk records (with
    // their type names) and the language setting.
    virtual std::shared_ptr<const ExportPlaySnapshot> TakePlaySnapshot() = 0;
    // 0 idle, 1 idle with the progress reset, 2 working, 3 cutting, 4 complete, 5 failed.
    virtual void SetCutState(int state) = 0;
    virtual void SetExportFilePath(const std::wstring& path) = 0;
    // Stores the named cut and hides the dialog.
    virtual void SetmapExportPath(const ExportPathMap& paths) = 0;
    virtual void StartCutExport() = 0;
    virtual void OnExportEnd() = 0;
    virtual void OnExportStop() = 0;
    virtual void OnExportProgress(int percent) = 0;
    virtual void OnExportFailed() = 0;
    virtual void OnStopExport() = 0;
    virtual void CloseCutMode() = 0;
};
