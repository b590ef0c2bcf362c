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
std::atomic<int (*)(int, int64_t, int64_t, unsigned int)> g_writeBack{nullptr};
std::atomic<int (*)(int)> g_close{nullptr};

// Calls again while interrupted: an interrupted flush has not consumed the
// error it may yet report.
template <typename Call>
int Retried(Call call)
{
    int r;
    do
        r = call();
    while (r != 0 && errno == EINTR);
    return r;
}

int DataSync(int fd)
{
    int (*call)(int) = g_dataSync.load();
    return Retried([&] { return call ? call(fd) : ::fdatasync(fd); });
}

int FolderSync(int fd)
{
    int (*call)(int) = g_folderSync.load();
    return Retried([&] { return call ? call(fd) : ::fsync(fd); });
}

int WriteBack(int fd, uint64_t offset, uint64_t bytes, unsigned int flags)
{
    int (*call)(int, int64_t, int64_t, unsigned int) = g_writeBack.load();
    return Retried([&] {
        return call ? call(fd, static_cast<int64_t>(offset), static_cast<int64_t>(bytes), flags)
                    : ::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(bytes), flags);
    });
}

// Not retried: the descriptor is gone whatever close returned, and an
// interrupted close is a failure like any other.
int CloseFile(int fd)
{
    int (*call)(int) = g_close.load();
    return call ? call(fd) : ::close(fd);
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

// The first bytes of name, at most max of them, not cut inside a UTF-8
// character.
std::string NameStart(const std::string& name, size_t max)
{
    if (name.size() <= max)
        return name;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xc0u) == 0x80u)
        --n;
    return name.substr(0, n);
}

// ".<stem>.<12 hex digits>.part": the dot, the stem's dot and the suffix.
constexpr size_t kTempNameExtra = 1 + 1 + 12 + 5;

}  // namespace

void SetOutputSyncCalls(const OutputSyncCalls& calls)
{
    g_dataSync.store(calls.dataSync);
    g_folderSync.store(calls.folderSync);
    g_writeBack.store(calls.writeBack);
    g_close.store(calls.close);
}

CSFOutputFile::~CSFOutputFile() { Abort(); }

bool CSFOutputFile::Create(const std::string& target, Placement placement, mode_t mode)
{
    Abort();
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty() || base == "." || base == ".." || target.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    m_dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0)
        return false;
    // The folder's own limit, which the target's name must keep and the
    // temporary name keeps by taking less of it.
    const long nameMax = ::fpathconf(m_dirFd, _PC_NAME_MAX);
    if (nameMax > 0 && base.size() > static_cast<size_t>(nameMax)) {
        Release();
        errno = ENAMETOOLONG;
        return false;
    }
    size_t stemMax = kTempStemBytes;
    if (nameMax > 0)
        stemMax = std::min(stemMax, static_cast<size_t>(std::max<long>(0, nameMax - static_cast<long>(kTempNameExtra))));
    // Whatever the folder says of the name itself (too long for it, not
    // searchable) before anything is written.
    struct stat st {};
    int err = ::fstatat(m_dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST : errno;
    if (err == EEXIST && placement == Placement::kReplace && S_ISDIR(st.st_mode))
        err = EISDIR;  // only a file is replaced
    if (err != ENOENT && (placement == Placement::kNew || err != EEXIST)) {
        Release();
        errno = err;
        return false;
    }
    const std::string stem = NameStart(base, stemMax);
    int fd = -1;
    std::string name;
    if (!FreshName(stem, mode, &fd, &name)) {
        ErrnoKeeper keep;
        Release();
        return false;
    }
    m_fd = fd;
    m_tempName = name;
    m_stem = stem;
    m_baseName = base;
    m_target = target;
    m_placement = placement;
    return true;
}

// Makes a new file of a temporary name in the folder, only where no file is
// and never through a link.
bool CSFOutputFile::FreshName(const std::string& stem, mode_t mode, int* fd, std::string* name) const
{
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof(suffix), "%08x%04x", static_cast<unsigned>(random()),
                      static_cast<unsigned>(random()) & 0xffffu);
        *name = "." + stem + "." + suffix + ".part";
        *fd = ::openat(m_dirFd, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (*fd >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    name->clear();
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
// An error either call reports is the output's: the wait hands a write-back
// error to this file once, and the final flush would not report it again.
// The part that reached the medium then leaves the page cache, except the
// first part: containers patch their headers there when they finish, and a
// dropped page would have to be read back from the medium for the patch.
void CSFOutputFile::StartWriteBack()
{
    const uint64_t from = m_sent;
    if (WriteBack(m_fd, from, m_end - from, SYNC_FILE_RANGE_WRITE) != 0) {
        if (errno == ENOSYS || errno == ESPIPE || errno == EINVAL)
            m_writeBack = false;  // not for this file: the final flush does it all
        else if (m_error == 0)
            m_error = errno;
        return;
    }
    if (from > m_waited) {
        if (WriteBack(m_fd, m_waited, from - m_waited,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
            if (m_error == 0)
                m_error = errno;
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
    if (m_error != 0) {
        errno = m_error;
        return false;
    }
    if (DataSync(m_fd) != 0) {
        m_error = errno;  // a later flush may say nothing about the lost pages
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
    std::string earlier;  // where the file the target name held is now
    if (CloseFile(fd) != 0 || !MoveIntoPlace(&earlier)) {
        ErrnoKeeper keep;
        Abort();
        return false;
    }
    m_tempName.clear();
    // The new name itself on the medium; without it the file may be gone
    // after a power cut, so a folder that cannot be flushed is a failure.
    if (FolderSync(m_dirFd) != 0) {
        ErrnoKeeper keep;
        if (earlier.empty())
            ::unlinkat(m_dirFd, m_baseName.c_str(), 0);
        else
            PutBack(earlier);
        Release();
        return false;
    }
    if (!earlier.empty())
        ::unlinkat(m_dirFd, earlier.c_str(), 0);
    Release();
    return true;
}

// Gives the temporary file the target's name. A file that held it goes to
// a temporary name, returned in earlier (empty when there was none).
bool CSFOutputFile::MoveIntoPlace(std::string* earlier)
{
    const char* temp = m_tempName.c_str();
    const char* base = m_baseName.c_str();
    if (m_placement == Placement::kNew) {
        if (::renameat2(m_dirFd, temp, m_dirFd, base, RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the no-replace rename: a new link never
        // replaces; then the temporary name goes.
        if (::linkat(m_dirFd, temp, m_dirFd, base, 0) != 0)
            return false;
        ::unlinkat(m_dirFd, temp, 0);
        return true;
    }
    // A folder under the name is not swapped away: it stays, and the output fails.
    struct stat st {};
    if (::fstatat(m_dirFd, base, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // The two names swap at once: the target name never misses a file.
    if (::renameat2(m_dirFd, temp, m_dirFd, base, RENAME_EXCHANGE) == 0) {
        *earlier = m_tempName;
        m_tempName.clear();  // it names the earlier file now
        return true;
    }
    if (errno == ENOENT)
        return ::renameat(m_dirFd, temp, m_dirFd, base) == 0;  // nothing to keep
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot swap: the earlier file steps aside onto a
    // temporary name of its own, then the new one takes the name.
    int fd = -1;
    std::string aside;
    if (!FreshName(m_stem, 0600, &fd, &aside))
        return false;
    ::close(fd);
    if (::renameat(m_dirFd, base, m_dirFd, aside.c_str()) != 0) {
        const int err = errno;
        ::unlinkat(m_dirFd, aside.c_str(), 0);
        if (err == ENOENT)
            return ::renameat(m_dirFd, temp, m_dirFd, base) == 0;
        errno = err;
        return false;
    }
    if (::renameat(m_dirFd, temp, m_dirFd, base) != 0) {
        ErrnoKeeper keep;
        ::renameat(m_dirFd, aside.c_str(), m_dirFd, base);
        return false;
    }
    *earlier = aside;
    return true;
}

// The earlier file takes the target's name again; the new file under it goes.
// When the folder refuses, both files stay.
void CSFOutputFile::PutBack(const std::string& earlier)
{
    if (::renameat2(m_dirFd, earlier.c_str(), m_dirFd, m_baseName.c_str(), RENAME_EXCHANGE) == 0)
        ::unlinkat(m_dirFd, earlier.c_str(), 0);
    else
        ::renameat(m_dirFd, earlier.c_str(), m_dirFd, m_baseName.c_str());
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
    m_stem.clear();
    m_target.clear();
    m_position = m_end = m_sent = m_waited = 0;
    m_writeBack = true;
    m_error = 0;
    m_flushed = false;
}

}  // namespace SF_SOFT_BASE
