// CutExportInfo: one output file of a cut of played recordings, and the map
// of output path -> CutExportInfo that the export play logic hands to the
// recorder-disk cut download. The cut range travels with each entry (the
// download never has to read it back from the file name). Passwords are
// wiped when an entry goes.
//
// Threading: a plain value; built on ML_PLAY, handed on by copy.
#pragma once

#include "ToolBox/Export/exportsecret.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Containers of a cut's output.
enum CutFormat : int32_t { kCutFormatDav = 0, kCutFormatAvi = 1, kCutFormatMp4 = 5 };

struct CutExportInfo {
    std::vector<std::wstring> files;      // recordings to cut from, in the record list's order
    std::vector<bool> noPassword;         // per file: no password stored
    std::vector<std::wstring> passwords;  // per file: the stored password, "" when none
    std::wstring outputPath;              // folder "/" cut name and extension
    int32_t format = kCutFormatDav;
    uint32_t cutStart = 0;                // the marked range, local time values
    uint32_t cutEnd = 0;
    // A recording played in the window: what play's index holds for the
    // marked range (CMarlok::GetTimelineCut: a key frame's group and the
    // range's last picture, for each run of records), and the byte ranges of
    // files[0] they take (MARLOK::TimelineCutRanges), in order: the cut
    // copies or converts these records, never looks them up by time (a
    // recorder-disk record the window plays, alone in the range, too).
    // Empty for recorder-disk records over several files, cut by their own
    // times.
    std::vector<std::pair<uint64_t, uint64_t>> pieces;
    std::vector<std::pair<int64_t, int64_t>> records;

    CutExportInfo() = default;
    CutExportInfo(const CutExportInfo&) = default;
    CutExportInfo(CutExportInfo&&) = default;
    CutExportInfo& operator=(const CutExportInfo&) = default;
    CutExportInfo& operator=(CutExportInfo&&) = default;
    ~CutExportInfo()
    {
        for (std::wstring& p : passwords) WipeText(p);
    }
};

using ExportPathMap = std::map<std::wstring, CutExportInfo>;
