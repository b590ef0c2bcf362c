/*
 * Offers Windows-style file calls on top of POSIX descriptors. An object holds at most one
 * descriptor, with -1 for none; Open fills it, the transfer and seek methods use it, and Close or
 * the destructor gives it up. The calls that take a path work without an open file. Folder removal
 * walks the tree through descriptors instead of rebuilt paths, and the free-space search climbs
 * from a path to a parent that answers.
 */
#include "base/sffile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace SF_SOFT_BASE {

CSFFile::~CSFFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int CSFFile::Open(const char* name, uint32_t access, uint32_t /*shareMode*/, uint32_t creation, uint32_t /*flags*/)
{
    // An object that already holds a file refuses a second Open, which would otherwise lose the
    // first descriptor.
    if (m_fd >= 0 || !name || !*name)
        return 0;
    const bool rd = access & GENERIC_READ;
    const bool wr = access & GENERIC_WRITE;
    int oflags = O_CLOEXEC | O_LARGEFILE;
    // With neither access bit set the file is opened for reading.
    oflags |= rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
    switch (creation) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
        // POSIX leaves O_TRUNC on a read-only open undefined, so write access is required first.
        if (!wr)
            return 0;
        oflags |= O_TRUNC;
        break;
    default: return 0;
    }
    int fd;
    do {
        // The process umask still takes bits away from 0666.
        fd = ::open(name, oflags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return 0;
    m_fd = fd;
    return 1;
}

uint32_t CSFFile::Read(void* buffer, uint32_t count)
{
    if (m_fd < 0 || !buffer)
        return 0;
    auto* p = static_cast<char*>(buffer);
    uint32_t done = 0;
    // One read may deliver less than asked: for 10 bytes, reads of 4 and 6 both land in place
    // because the pointer and the remainder move with done.
    while (done < count) {
        const ssize_t n = ::read(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes already read still count, so an error gives the same kind of short result as
            // the end of the file.
            return done;
        }
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

uint32_t CSFFile::Write(const void* buffer, uint32_t count)
{
    if (m_fd < 0 || !buffer)
        return 0;
    const auto* p = static_cast<const char*>(buffer);
    uint32_t done = 0;
    // Continues after partial writes; a result below count tells the caller that the rest was not
    // written.
    while (done < count) {
        const ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done;
        }
        if (n == 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

int CSFFile::Seek(int64_t offset, uint32_t moveMethod)
{
    if (m_fd < 0)
        return 0;
    int whence;
    switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END:
        if (offset == INT64_MIN)
            return 0;  // no position lies that far back, and the negation would overflow
        whence = SEEK_END;
        // Here the distance counts backwards from the end: 100 in a file of 1000 bytes leads to
        // position 900, and a negative distance leads past the end.
        offset = -offset;
        break;
    default: return 0;
    }
    return ::lseek64(m_fd, offset, whence) < 0 ? 0 : 1;
}

int CSFFile::GetPosition(int64_t* position)
{
    if (m_fd < 0 || !position)
        return 0;
    const off64_t pos = ::lseek64(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        return 0;
    *position = pos;
    return 1;
}

int CSFFile::SeekToEnd(uint32_t* high, uint32_t* low)
{
    if (m_fd < 0)
        return 0;
    const off64_t end = ::lseek64(m_fd, 0, SEEK_END);
    if (end < 0)
        return 0;
    // Splits the 64-bit size into halves, either of which may be declined with null: 5 GiB,
    // 5368709120 bytes, gives high 1 and low 1073741824. The file position stays at the end.
    if (high)
        *high = static_cast<uint32_t>(static_cast<uint64_t>(end) >> 32);
    if (low)
        *low = static_cast<uint32_t>(static_cast<uint64_t>(end) & 0xffffffffu);
    return 1;
}

int CSFFile::Close()
{
    if (m_fd < 0)
        return -1;
    const int rc = ::close(m_fd);
    // Forgotten even when close fails: Linux has released the number by then, and a second close
    // could hit a file opened since. The results are 1 for success, 0 for a failed close and -1
    // when nothing was open.
    m_fd = -1;
    return rc == 0 ? 1 : 0;
}

int CSFFile::DeleteFile(const char* name)
{
    if (!name || !*name)
        return 0;
    return ::unlink(name) == 0 ? 1 : 0;
}

namespace {

// Empties the folder open as dirFd (which this function takes over) and
// removes its entries; never follows a symbolic link. Iterative, so the depth
// of nesting is bounded only by memory.
void EmptyFolder(int dirFd)
{
    struct Level {
        DIR* dir;
        std::string name;  // this folder's name in the folder of the level below
    };
    // Folders from the outermost to the one being read; each entry owns its open DIR until it is
    // finished and popped.
    std::vector<Level> stack;
    DIR* top = ::fdopendir(dirFd);
    if (!top) {
        ::close(dirFd);
        return;
    }
    stack.push_back({top, {}});
    while (!stack.empty()) {
        Level& level = stack.back();
        errno = 0;
        struct dirent* entry = ::readdir(level.dir);
        if (!entry) {
            ::closedir(level.dir);
            // Taken out before the pop destroys the entry, because the folder is removed by this
            // name through its parent, which is then on top. The outermost folder has no parent
            // here and is left to the caller.
            std::string name = std::move(level.name);
            stack.pop_back();
            if (!stack.empty())
                ::unlinkat(::dirfd(stack.back().dir), name.c_str(), AT_REMOVEDIR);
            continue;
        }
        const char* name = entry->d_name;
        if ((name[0] == '.' && name[1] == '\0') || (name[0] == '.' && name[1] == '.' && name[2] == '\0'))
            continue;
        const int parentFd = ::dirfd(level.dir);
        bool isDir = entry->d_type == DT_DIR;
        // Some file systems do not fill in the type, so the entry itself is asked, without
        // following a link.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (!isDir) {
            ::unlinkat(parentFd, name, 0);
            continue;
        }
        const int childFd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0)
            continue;  // replaced by a link meanwhile, or unreadable: left in place
        DIR* child = ::fdopendir(childFd);
        if (!child) {
            ::close(childFd);
            continue;
        }
        // The push may move the stack's storage, so level must not be used after it; the next pass
        // fetches it again. The name is copied because readdir's buffer does not last.
        stack.push_back({child, std::string(name)});
    }
}

}  // namespace

int CSFFile::DeleteDirectory(const char* folder)
{
    if (!folder || !*folder)
        return 0;
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    // Takes over fd, so there is no close here. The folder must be emptied first, since rmdir
    // refuses one with entries; the result 1 means that it could be opened, not that it is gone.
    EmptyFolder(fd);
    ::rmdir(folder);
    return 1;
}

int CSFFile::GetDiskFreeSpace(const char* folder, uint64_t* freeBytes)
{
    // Cleared before the checks, so a failed call leaves 0 behind.
    if (freeBytes)
        *freeBytes = 0;
    if (!folder || !*folder || !freeBytes)
        return 0;
    // The answer is the blocks open to unprivileged users times the fragment size: 1000 blocks of
    // 4096 bytes give 4096000.
    struct statvfs vfs {};
    if (::statvfs(folder, &vfs) != 0)
        return 0;
    *freeBytes = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
    return 1;
}

int CSFFile::Stat(const char* path, struct stat* out)
{
    if (!path || !out)
        return -1;
    return ::stat(path, out) == 0 ? 0 : -1;
}

uint64_t GetDriveFreeSpace(const char* path)
{
    if (!path || !*path)
        return 0;
    // A path yet to be created gets the answer of its nearest parent: /data/a/b tries /data/a,
    // then /data, then the root. A relative path ends at the current folder. Both end points
    // return 0 when they fail too, which ends the loop.
    std::string p(path);
    while (true) {
        uint64_t freeBytes = 0;
        if (CSFFile::GetDiskFreeSpace(p.c_str(), &freeBytes))
            return freeBytes;
        // Walk up to the nearest existing parent.
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        const size_t slash = p.find_last_of('/');
        if (slash == std::string::npos) {
            if (p == ".")
                return 0;
            p = ".";
        } else if (slash == 0) {
            if (p == "/")
                return 0;
            p = "/";
        } else {
            p.resize(slash);
        }
    }
}

}  // namespace SF_SOFT_BASE
