// IExportCutDownloader: where a named cut goes to be written: the file list's
// cut job (CFileListCutJob: its job slot and record download manager, a cut
// queue in mode 3), given to the cut dialog with
// CCutVideoDlgEventImp::SetCutDownloader. Tests record the calls.
//
// Threading: ML_MAIN only.
#pragma once

#include "ToolBox/Export/cutexportinfo.h"

#include <cstdint>

class IExportCutDownloader {
public:
    virtual ~IExportCutDownloader() = default;
    // type: the cut dialog's export type (0 DAV, 1 AVI, 2 MP4); start and end
    // the marked range (each entry carries it too, and that one is used).
    virtual void DoPlayedRecordCut(const ExportPathMap& paths, int type, uint32_t start, uint32_t end) = 0;
    // The user stopped the cut: the running queue ends and what it wrote goes.
    virtual void StopCut() = 0;
};
