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
    // Further ranges of recorder times cut after cutStart..cutEnd, in this
    // order: where the marked range runs over a clock set back or into an
    // older recording, its parts have recorder times of their own.
    std::vector<std::pair<uint32_t, uint32_t>> laterCuts;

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
