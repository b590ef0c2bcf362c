// IExportCutDownloader: where a named cut goes to be written. The cut dialog
// gives the export UI logic its own CExportCutDownload (the recorder-disk
// manager's cut queue, mode 3, with each entry's own range) unless the file
// list gives one of its own through CCutVideoDlgEventImp::SetCutDownloader.
// Tests record the calls.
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
};
