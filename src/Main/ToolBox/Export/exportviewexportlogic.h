// CExportViewExportLogic: the export engine's owner and task target on
// ML_EXPORT. The cut dialog creates it (Create) on ML_MAIN and keeps it; the
// export UI logic posts its Task_* to ML_EXPORT; the dialog polls the
// engine's percent through GetExportObject.
//
// Threading: Create, SetListener and GetExportObject on ML_MAIN (before the
// first task is posted); Task_* on ML_EXPORT.
#pragma once

#include "ToolBox/Export/exportobject.h"

#include <memory>
#include <string>

class CExportViewUILogic;

class CExportViewExportLogic : public std::enable_shared_from_this<CExportViewExportLogic> {
public:
    // The engine over the real converter and files unless one is given (tests).
    static std::shared_ptr<CExportViewExportLogic> Create(std::shared_ptr<ExportObject> engine = nullptr);

    void SetListener(const std::shared_ptr<CExportViewUILogic>& uiLogic);
    std::shared_ptr<ExportObject> GetExportObject() const { return m_exportObject; }

    void Task_AddFile(std::shared_ptr<ExportTarget> job);
    void Task_Clear();
    void Task_StartExport(std::wstring password);
    // Stops the running export; the files it wrote are removed.
    void Task_StopExport();

private:
    void Init(std::shared_ptr<ExportObject> engine);

    std::weak_ptr<CExportViewUILogic> m_uiLogic;
    std::shared_ptr<ExportObject> m_exportObject;
};
