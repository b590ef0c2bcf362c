// CExportFileSystem: the export engine's files on POSIX: 64-bit offsets,
// files created with O_EXCL and without following links, free space of the
// filesystem that holds the path, chunks copied inside the kernel where the
// file systems allow it. A recording is read as the playback layer reads it:
// a page a failing card cannot read is passed as zeros, as play passes it;
// any other read error (a card pulled, a file gone) fails the read.
//
// Threading: stateless; any thread.
#pragma once

#include "ToolBox/Export/iexportfilesystem.h"

class CExportFileSystem : public IExportFileSystem {
public:
    std::unique_ptr<IExportFile> OpenRead(const std::string& path) override;
    std::unique_ptr<IExportFile> CreateNew(const std::string& path) override;
    bool Exists(const std::string& path) override;
    bool Remove(const std::string& path) override;
    bool FreeSpace(const std::string& path, uint64_t* bytes) override;
    // copy_file_range between two of its files (the kernel copies).
    int64_t CopyChunk(IExportFile& from, IExportFile& to, size_t n) override;
};
