/*
 * Hands the tasks posted to ML_EXPORT straight to one export engine, which does the work and
 * reports to the UI logic itself. Jobs must be added before the start, since a run over an empty
 * queue fails.
 */
#include "ToolBox/Export/exportviewexportlogic.h"

#include "ToolBox/Export/exportviewuilogic.h"

std::shared_ptr<CExportViewExportLogic> CExportViewExportLogic::Create(std::shared_ptr<ExportObject> engine)
{
    auto logic = std::make_shared<CExportViewExportLogic>();
    logic->Init(std::move(engine));
    return logic;
}

void CExportViewExportLogic::Init(std::shared_ptr<ExportObject> engine)
{
    m_exportObject = engine ? std::move(engine) : ExportObject::Create();
}

// Needs the engine that Create has set; both it and this object hold the UI logic weakly.
void CExportViewExportLogic::SetListener(const std::shared_ptr<CExportViewUILogic>& uiLogic)
{
    m_uiLogic = uiLogic;
    m_exportObject->SetListener(uiLogic);
}

void CExportViewExportLogic::Task_AddFile(std::shared_ptr<ExportTarget> job) { m_exportObject->AddFile(std::move(job)); }

void CExportViewExportLogic::Task_Clear() { m_exportObject->Clear(); }

void CExportViewExportLogic::Task_StartExport(std::wstring password)
{
    m_exportObject->Export(std::move(password));
}

// The user's stop: what the export wrote goes.
void CExportViewExportLogic::Task_StopExport() { m_exportObject->StopAndDiscard(); }
