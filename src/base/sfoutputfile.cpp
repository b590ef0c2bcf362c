#include "base/sfoutputfile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

namespace SF_SOFT_BASE {
namespace {

std::atomic<int (*)(int)> g_dataSync{nullptr};
std::atomic<int (*)(int)> g_folderSync{nullptr};

int DataSync(int fd)
{
    int (*call)(int) = g_dataSync.load();
    return call ? call(fd) : ::fdatasync(fd);
}

int FolderSync(int fd)
{
    int (*call)(int) = g_folderSync.load();
    return call ? call(fd) : ::fsync(fd);
}

// Drops the pages of [from, to), already on the medium and clean, from the
// page cache. Kept, a long output fills the cache with pages nobody reads
// again, and each further write copies into a page the kernel has to find
// and that is cold in every cache: that copy, not the medium, set the pace of
// large outputs, and it varied from run to run with what the cache held.
// Dropped, the same few pages serve the next writes. Partial pages at either
// end stay, and so does a page written again meanwhile (it is dirty): nothing
// written is lost.
void LeaveCache(int fd, uint64_t from, uint64_t to)
{
    ::posix_fadvise(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), POSIX_FADV_DONTNEED);
}

// Keeps errno across clean-up calls that may change it.
class ErrnoKeeper {
public:
    ErrnoKeeper() : m_saved(errno) {}
    ~ErrnoKeeper() { errno = m_saved; }

private:
    int m_saved;
};

}  // namespace

void SetOutputSyncCalls(const OutputSyncCalls& calls)
{
    g_dataSync.store(calls.dataSync);
    g_folderSync.store(calls.folderSync);
}

CSFOutputFile::~CSFOutputFile() { Abort(); }

bool CSFOutputFile::Create(const std::string& target, Placement placement, mode_t mode)
{
    Abort();
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Room for the temporary name's dot and suffix within NAME_MAX.
    if (base.empty() || base == "." || base == ".." || base.size() > 200 || target.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    m_dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        return false;
    struct stat st {};
    if (placement == Placement::kNew) {
        const int err = ::fstatat(m_dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST : errno;
        if (err != ENOENT) {
            Release();
            errno = err;
            return false;
        }
    }
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof(suffix), "%08x%04x", static_cast<unsigned>(random()),
                      static_cast<unsigned>(random()) & 0xffffu);
        const std::string name = "." + base + "." + suffix + ".part";
        m_fd = ::openat(m_dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (m_fd >= 0) {
            m_tempName = name;
            m_baseName = base;
            m_target = target;
            m_placement = placement;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    ErrnoKeeper keep;
    Release();
    return false;
}

bool CSFOutputFile::Write(const void* data, size_t n)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    size_t put = 0;
    while (put < n) {
        const ssize_t w = ::write(m_fd, static_cast<const char*>(data) + put, n - put);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            Advance(put);
            return false;
        }
        put += static_cast<size_t>(w);
    }
    Advance(put);
    return true;
}

void CSFOutputFile::Advance(uint64_t n)
{
    if (n == 0)
        return;
    m_flushed = false;
    m_position += n;
    if (m_position > m_end)
        m_end = m_position;
    if (m_writeBack && m_end - m_sent >= kWriteBackStep)
        StartWriteBack();
}

int64_t CSFOutputFile::Seek(int64_t offset, int whence)
{
    if (m_fd < 0)
        return -1;
    const off_t at = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (at < 0)
        return -1;
    m_position = static_cast<uint64_t>(at);
    return at;
}

// Sends the bytes written since the last part to the medium without waiting,
// then waits for the part before it: at most two parts are ever unwritten,
// and the writer runs at the medium's pace instead of filling the page cache.
// The part that reached the medium then leaves the page cache, except the
// first part: containers patch their headers there when they finish, and a
// dropped page would have to be read back from the medium for the patch.
void CSFOutputFile::StartWriteBack()
{
    const uint64_t from = m_sent;
    if (::sync_file_range(m_fd, static_cast<off64_t>(from), static_cast<off64_t>(m_end - from),
                          SYNC_FILE_RANGE_WRITE) != 0) {
        if (errno == EIO || errno == ENOSPC)
            m_failed = true;
        else
            m_writeBack = false;  // not for this file system; the final flush does it all
        return;
    }
    if (from > m_waited) {
        if (::sync_file_range(m_fd, static_cast<off64_t>(m_waited), static_cast<off64_t>(from - m_waited),
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
            if (errno == EIO || errno == ENOSPC)
                m_failed = true;
        } else if (from > kWriteBackStep) {
            LeaveCache(m_fd, std::max(m_waited, kWriteBackStep), from);
        }
    }
    m_waited = from;
    m_sent = m_end;
}

bool CSFOutputFile::Flush()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (m_failed) {
        errno = EIO;
        return false;
    }
    int r;
    do
        r = DataSync(m_fd);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        m_failed = true;  // a later flush may say nothing about the lost pages
        return false;
    }
    m_sent = m_waited = m_end;
    m_flushed = true;
    return true;
}

bool CSFOutputFile::Commit()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    if (!m_flushed && !Flush()) {
        ErrnoKeeper keep;
        Abort();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        ErrnoKeeper keep;
        Abort();
        return false;
    }
    bool moved;
    if (m_placement == Placement::kReplace) {
        moved = ::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_baseName.c_str()) == 0;
    } else {
        moved = ::renameat2(m_dirFd, m_tempName.c_str(), m_dirFd, m_baseName.c_str(), RENAME_NOREPLACE) == 0;
        if (!moved && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a new link never
            // replaces; then the temporary name goes.
            moved = ::linkat(m_dirFd, m_tempName.c_str(), m_dirFd, m_baseName.c_str(), 0) == 0;
            if (moved)
                ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
        }
    }
    if (!moved) {
        ErrnoKeeper keep;
        Abort();
        return false;
    }
    m_tempName.clear();
    // The new name itself on the medium; without it the file may be gone
    // after a power cut, so a folder that cannot be flushed is a failure.
    int r;
    do
        r = FolderSync(m_dirFd);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        ErrnoKeeper keep;
        ::unlinkat(m_dirFd, m_baseName.c_str(), 0);
        Release();
        return false;
    }
    Release();
    return true;
}

void CSFOutputFile::Abort()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempName.empty() && m_dirFd >= 0)
        ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    Release();
}

void CSFOutputFile::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    m_dirFd = -1;
    m_tempName.clear();
    m_baseName.clear();
    m_target.clear();
    m_position = m_end = m_sent = m_waited = 0;
    m_writeBack = true;
    m_failed = false;
    m_flushed = false;
}

}  // namespace SF_SOFT_BASE
