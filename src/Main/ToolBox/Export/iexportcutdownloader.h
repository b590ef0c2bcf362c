// IExportCutDownloader: where a named cut goes: the file list's
// DoPlayedRecordCut, which loads it into the recorder-disk manager as a cut
// queue (mode 3) and shows the progress dialog. Tests record the calls.
//
// Threading: ML_MAIN only.
#pragma once

#include "ToolBox/Export/cutexportinfo.h"

#include <cstdint>

class IExportCutDownloader {
public:
    virtual ~IExportCutDownloader() = default;
    // type: the cut dialog's export type (0 DAV, 1 AVI, 2 MP4); start and end
    // the marked range (each entry carries it too).
    virtual void DoPlayedRecordCut(const ExportPathMap& paths, int type, uint32_t start, uint32_t end) = 0;
};
