#pragma once
// CSFOutputFile: a finished output (an export, a cut, a downloaded record, a
// picture) written under a temporary name beside its target and moved into
// place only once its bytes are on the medium. While it is written, the
// bytes already written go to the medium a few MiB at a time, so that the
// final flush has little left to do, and then leave the page cache (all but
// the first few MiB, where containers patch their headers), so that a long
// output keeps writing into the same few pages. Commit then flushes the data,
// moves the file into place and flushes the folder that holds the new name.
// Whoever reports the output as done does so after Commit returned true: a
// stick pulled or a power cut after that finds the whole file.
//
// A temporary file is named ".<start of the target name>.<random>.part": at
// most kTempStemBytes of the name (cut between characters), fewer where the
// folder's names are shorter, so that it fits wherever the target's name
// does. It is made only where no file is (never through a link), and removed
// by Abort, by a failed Commit and by the destructor.
//
// A replacing Commit keeps the earlier file until the folder holding the new
// name is flushed: the two files swap names (or, where the file system cannot
// swap, the earlier one steps aside under a temporary name), and a failed
// folder flush puts the earlier file back under the target name.
//
// Threading: one thread at a time per object. SetOutputSyncCalls is for the
// process as a whole and is called while no output is being finished.
// Plain C++ and POSIX: no Qt, so that the playback layer links it too.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace SF_SOFT_BASE {

class CSFOutputFile {
public:
    // How the finished file takes the target's name.
    enum class Placement {
        kNew,      // never over an existing file: Create and Commit fail when the name is taken
        kReplace,  // over whatever holds the name (a placeholder the caller reserved)
    };
    // Bytes written beyond what was sent to the medium before the next part is sent.
    static constexpr uint64_t kWriteBackStep = 8u << 20;
    // Bytes of the target's name at most in its temporary name.
    static constexpr size_t kTempStemBytes = 32;

    CSFOutputFile() = default;
    ~CSFOutputFile();
    CSFOutputFile(const CSFOutputFile&) = delete;
    CSFOutputFile& operator=(const CSFOutputFile&) = delete;

    // Makes the temporary file beside target (mode 0666 less the umask unless
    // given). False, with errno set, when the name cannot be a file (EINVAL),
    // is longer than its folder takes (ENAMETOOLONG), its folder refuses, or
    // (kNew) a file holds the name already (EEXIST).
    bool Create(const std::string& target, Placement placement = Placement::kNew, mode_t mode = 0666);
    bool IsOpen() const { return m_fd >= 0; }
    // The temporary file's descriptor, for writers that write through it
    // (then tell Advance or Seek what they did).
    int Fd() const { return m_fd; }
    const std::string& Target() const { return m_target; }

    // Writes all n bytes at the current position; false (errno set) when a
    // write fails or stops short (a full disk, a file-size limit).
    bool Write(const void* data, size_t n);
    // n bytes were written at the current position through Fd() (a
    // copy_file_range that moved the file's position).
    void Advance(uint64_t n);
    // Moves the position (lseek's whence); the new position or -1.
    int64_t Seek(int64_t offset, int whence);

    // Everything written so far on the medium: the write-back started while
    // writing is waited for, then the data are flushed. False when the
    // medium refused them; the output must then not be reported done.
    bool Flush();
    // Flush (unless nothing was written since the last one), close, move into
    // place, flush the folder. True: the file is whole under the target name
    // on the medium. False (errno set): nothing of this output is left, under
    // either name, and a file the target name held before holds it again. The
    // one exception is a folder that took the new name, refused its flush and
    // then refused to give the earlier file its name back: both files are
    // kept, the earlier one under a temporary name, rather than lose either.
    bool Commit();
    // Closes and removes the temporary file; nothing goes into place.
    void Abort();

private:
    void StartWriteBack();
    bool FreshName(const std::string& stem, mode_t mode, int* fd, std::string* name) const;
    bool MoveIntoPlace(std::string* earlier);
    void PutBack(const std::string& earlier);
    void Release();

    int m_fd = -1;
    int m_dirFd = -1;
    Placement m_placement = Placement::kNew;
    std::string m_target;
    std::string m_tempName;  // in the folder of m_dirFd
    std::string m_baseName;
    std::string m_stem;        // the start of m_baseName its temporary names carry
    uint64_t m_position = 0;
    uint64_t m_end = 0;        // highest offset written
    uint64_t m_sent = 0;       // bytes below this offset were handed to write-back
    uint64_t m_waited = 0;     // bytes below this offset reached the medium
    bool m_writeBack = true;   // the file system takes sync_file_range
    int m_error = 0;           // the error write-back or a flush reported; 0 while none
    bool m_flushed = false;    // nothing written since the last Flush
};

// The calls that put an output on the medium: the write-back while it is
// written (sync_file_range), the file's data (fdatasync), its close, and the
// folder holding its new name (fsync). Replaceable for the whole process so
// that tests can see when they run or make them fail; a null member stands
// for the system's call. A replaced close closes the descriptor whatever it
// returns, as close does.
struct OutputSyncCalls {
    int (*dataSync)(int fd) = nullptr;
    int (*folderSync)(int fd) = nullptr;
    int (*writeBack)(int fd, int64_t offset, int64_t bytes, unsigned int flags) = nullptr;
    int (*close)(int fd) = nullptr;
};
void SetOutputSyncCalls(const OutputSyncCalls& calls);

}  // namespace SF_SOFT_BASE
