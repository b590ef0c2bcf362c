// Index-cache files: one per recording, in "Index/" under the data folder,
// named after the recording's file name less its last four characters,
// followed by ".zki". Layout, little-endian: recording size (int64),
// status-change time (int64 seconds), modification time (int64 seconds), then
// the index data of the playback module.
//
// Threading: the functions keep no state and may run on any loop; two loops
// writing the cache of the same recording at once is not supported (each
// write replaces the file whole, so a reader never sees a half-written file).
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kIndexHeaderSize = 24;

// data folder + "/Index/" + name + ".zki".
std::wstring GetIndexFilePath(const std::wstring& recordingPath);

// Writes the cache of the recording: header from the recording's present
// state, then length bytes of data. Nothing happens when data is null, length
// is not positive or the recording cannot be examined. Runs CleanIndexFiles
// first when less than 100 MiB are free in the index folder. Returns whether
// the file was written.
bool SaveIndexFile(const char* data, int length, const std::wstring& recordingPath);

// True when the cache exists, holds a whole header, and the header matches the
// recording's present size and times.
bool IsIndexFileValid(const std::wstring& recordingPath);

// The index data of a valid cache (the bytes after the header); false when
// the cache is missing, short or stale.
bool ReadIndexFile(const std::wstring& recordingPath, std::vector<char>& data);

// Deletes cache files last accessed more than seven days before now. A folder
// that cannot be listed ends the clean-up.
void CleanIndexFiles();
