// IExportFileSystem: the files of the export engine: the source it reads, the
// raw copy it writes, the names it reserves for pictures and AVI parts, and
// the free space. CExportFileSystem is the POSIX one; tests inject sinks that
// fail after N bytes or report a chosen free space.
//
// Threading: an implementation is used from ML_EXPORT and from the
// converter's callback thread; CExportFileSystem keeps no state and is safe
// from any thread. An IExportFile is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IExportFile {
public:
    virtual ~IExportFile() = default;
    // Up to n bytes; the count read, 0 at the end, -1 on an error.
    virtual int64_t Read(void* buffer, size_t n) = 0;
    // Writes all n bytes; the count written (less than n on a short or failed write).
    virtual int64_t Write(const void* buffer, size_t n) = 0;
    virtual bool Seek(int64_t offset) = 0;
    virtual bool GetPosition(int64_t* position) = 0;
    // Flushes and closes; false when the data may not have reached the file.
    // A file made by CreateNew is on the medium under its name once Close
    // returned true; dropped without Close, it leaves nothing.
    virtual bool Close() = 0;
};

class IExportFileSystem {
public:
    virtual ~IExportFileSystem() = default;
    virtual std::unique_ptr<IExportFile> OpenRead(const std::string& path) = 0;
    // Creates a new file; null when the name exists (never truncates) or the
    // file cannot be made. The POSIX one writes it beside the name and moves
    // it there at Close.
    virtual std::unique_ptr<IExportFile> CreateNew(const std::string& path) = 0;
    virtual bool Exists(const std::string& path) = 0;
    virtual bool Remove(const std::string& path) = 0;
    // Free bytes on the filesystem holding the path; false when unreadable.
    virtual bool FreeSpace(const std::string& path, uint64_t* bytes) = 0;
    // Copies n bytes from the source's position to the target's without a
    // trip through the caller's buffer: the count copied (less than n when
    // the source ends or a write fails), or kCopyUnsupported (nothing done)
    // when the files cannot do that; the caller then reads and writes.
    static constexpr int64_t kCopyUnsupported = -2;
    virtual int64_t CopyChunk(IExportFile& from, IExportFile& to, size_t n)
    {
        (void)from;
        (void)to;
        (void)n;
        return kCopyUnsupported;
    }
};

// Creates the first free one of path, then path with "[1]", "[2]", ... before
// its extension (up to [999]); the name made is stored in *made. Null when no
// name could be made.
std::unique_ptr<IExportFile> CreateFreeName(IExportFileSystem& fs, const std::string& path, std::string* made);
// The first of those names that does not exist (nothing is created); empty
// when none is free.
std::string FreeName(IExportFileSystem& fs, const std::string& path);
