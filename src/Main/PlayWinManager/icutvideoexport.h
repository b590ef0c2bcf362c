// ICutVideoExport: what the cut dialog needs of the export side (the export
// UI logic and its index analysis on ML_PLAY) and of the file list that
// writes the cut files. The export side implements the first three; the
// play-window screen's file list the last. Tests use a fake that records.
//
// Threading: AnalysisIndex, AnalyseAllIndex, StopExport and DoPlayedRecordCut
// are called on ML_MAIN. The analysis answers on ML_PLAY through
// CCutVideoDlgEventImp::SetmapExportPath (or, on failure, SetCutState(5) on
// ML_MAIN).
#pragma once

#include <map>
#include <memory>
#include <string>

// One cut as the export side names it: the recording, its window and
// channel, and the range to cut (32-bit local seconds).
struct CutVideoRecord {
    std::wstring sourcePath;
    int window = 0;
    int channel = 0;
    int start = 0;
    int end = 0;
};

// Target file path to cut.
using CutExportPathMap = std::map<std::wstring, CutVideoRecord>;

class ICutVideoExport {
public:
    virtual ~ICutVideoExport() = default;
    // Cut the focused window's recording (export type 0 DAV, 1 AVI, 2 MP4).
    virtual void AnalysisIndex(int start, int end, int exportType, const std::wstring& folder) = 0;
    // Cut the recordings of every channel of the synchronised group.
    virtual void AnalyseAllIndex(int start, int end, int exportType, const std::wstring& folder) = 0;
    virtual void StopExport() = 0;
    // The file list writes the named cuts and shows its own progress.
    virtual void DoPlayedRecordCut(const CutExportPathMap& paths, int exportType, int start, int end) = 0;
};
