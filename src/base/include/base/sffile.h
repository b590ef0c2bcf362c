#pragma once
// CSFFile: one open file (POSIX descriptor, 64-bit offsets) plus static
// file, folder and disk helpers. Paths are narrow strings in the locale's
// encoding (UTF-8 here).
//
// Threading: an instance belongs to one thread at a time; the static helpers
// may be called from any thread. Not copyable.

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace SF_SOFT_BASE {

// Access, sharing and creation values of Open.
constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;
constexpr uint32_t FILE_SHARE_READ = 0x1u;
constexpr uint32_t FILE_SHARE_WRITE = 0x2u;
constexpr uint32_t CREATE_NEW = 1;         // fails when the file exists
constexpr uint32_t CREATE_ALWAYS = 2;      // creates or truncates
constexpr uint32_t OPEN_EXISTING = 3;      // fails when the file does not exist
constexpr uint32_t OPEN_ALWAYS = 4;        // opens or creates
constexpr uint32_t TRUNCATE_EXISTING = 5;  // opens and truncates an existing file
// Move methods of Seek.
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;

class CSFFile {
public:
    CSFFile() = default;
    virtual ~CSFFile();
    CSFFile(const CSFFile&) = delete;
    CSFFile& operator=(const CSFFile&) = delete;

    // Opens a file (access GENERIC_READ and/or GENERIC_WRITE; share mode and
    // flags are accepted and ignored). New files get mode 0666 less the
    // umask. Returns 1, or 0 on failure or when a file is already open.
    int Open(const char* name, uint32_t access, uint32_t shareMode, uint32_t creation, uint32_t flags = 0);
    // Reads up to count bytes (looping over short reads); returns the number
    // read, 0 at end of file or on failure.
    uint32_t Read(void* buffer, uint32_t count);
    // Writes count bytes (looping over short writes); returns the number
    // written, 0 on failure.
    uint32_t Write(const void* buffer, uint32_t count);
    // Moves the position. With FILE_END a positive offset counts back from
    // the end. Returns 1, or 0 when no file is open or the move fails.
    int Seek(int64_t offset, uint32_t moveMethod);
    // The current position. Returns 1, or 0 when no file is open.
    int GetPosition(int64_t* position);
    // Moves to the end and returns the length as two 32-bit halves.
    // Returns 1, or 0 when no file is open.
    int SeekToEnd(uint32_t* high, uint32_t* low);
    // Closes the file: 1 on success, 0 when the close failed, -1 when no
    // file was open.
    int Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Removes a file (not a folder). Returns 1 or 0.
    static int DeleteFile(const char* name);
    // Removes a folder with everything in it, without following symbolic
    // links (a link is removed, never what it points to) and without a limit
    // on path length (nesting depth is bounded by the open-file limit, one
    // descriptor per level). Returns 1 when the folder could be
    // listed (entries that cannot be removed stay, and so does the folder),
    // 0 when it cannot be listed (missing, not a folder, or a link).
    static int DeleteDirectory(const char* folder);
    // Free bytes available to the calling user on the filesystem holding
    // the folder. Returns 1, or 0 on failure (freeBytes then 0).
    static int GetDiskFreeSpace(const char* folder, uint64_t* freeBytes);
    // stat(2) of the path: 0 on success, -1 on failure.
    static int Stat(const char* path, struct stat* out);

private:
    int m_fd = -1;
};

// Free bytes available to the calling user on the filesystem that holds the
// path; a path that does not exist yet counts on its nearest existing parent
// folder. 0 for an empty path or on failure.
uint64_t GetDriveFreeSpace(const char* path);

}  // namespace SF_SOFT_BASE
