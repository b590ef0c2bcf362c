// ExportPlaySnapshot: what the export play logic reads of the play side and
// the file list, copied once on ML_MAIN (by the cut dialog, from the play UI
// logic's maps and password store and the file list's recorder-disk records)
// and passed with the analysis task to ML_PLAY. Nothing on ML_PLAY reaches
// back into GUI objects. The stored passwords are wiped with the snapshot.
//
// Threading: built on ML_MAIN, then only read (shared as const).
#pragma once

#include "ToolBox/Export/exportsecret.h"
#include "services/query_file_info.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// A recorder-disk record as the file list keeps it.
struct ExportDiskRecord {
    int channel = 0;          // 1-based
    int64_t size = 0;
    uint32_t start = 0;       // local time values
    uint32_t end = 0;
    std::wstring path;        // the record's program path
    int typeCode = 0;
    std::wstring typeName;    // untranslated record-type name ("TypeInvalid" when unknown)
    int canCut = 1;           // 1: the record may be cut
};

struct ExportPlaySnapshot {
    std::vector<std::pair<void*, int>> handleWindows;  // play handle -> window, in the handle map's order
    std::map<int, _QUERY_FILE_INFO> windowRecords;      // window -> its play record
    std::map<std::wstring, std::wstring> passwords;     // path -> stored password
    int sourceIndex = 0;                                // file list: 0 local folders, 1 a recorder disk
    std::vector<ExportDiskRecord> records;              // the file list's recorder-disk records
    int language = 0;                                   // setting Language

    ExportPlaySnapshot() = default;
    ExportPlaySnapshot(const ExportPlaySnapshot&) = delete;
    ExportPlaySnapshot& operator=(const ExportPlaySnapshot&) = delete;
    ~ExportPlaySnapshot()
    {
        for (auto& entry : passwords) WipeText(entry.second);
    }

    std::wstring PasswordOf(const std::wstring& path) const
    {
        const auto it = passwords.find(path);
        return it == passwords.end() ? std::wstring() : it->second;
    }
};
