// Writing a file through QSaveFile so that it replaces the old file only when
// every byte reached the new one. QSaveFile alone commits a file whose
// buffered bytes failed to reach the disk (a full disk, a file-size limit),
// leaving a cut file in place of the old one.
//
// Threading: the functions touch only the file given; any thread.
#pragma once

#include <QSaveFile>

// Writes the bytes to the open file; on a failed or short write the file is
// cancelled (the old file stays) and false is returned.
bool WriteWhole(QSaveFile& file, const char* data, qint64 size);
// Flushes the buffered bytes and commits; false (old file kept) when any
// write or the flush failed.
bool CommitWhole(QSaveFile& file);
