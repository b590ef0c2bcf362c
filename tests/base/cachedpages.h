// How much of a file the page cache holds, for tests of outputs that leave
// the cache behind them as they are written.
//
// Threading: any thread.
#pragma once

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// Pages of [from, to) of the file at path in the page cache; -1 when the
// file cannot be mapped. from is rounded down to a page.
inline long CachedPages(const std::string& path, uint64_t from, uint64_t to)
{
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    from -= from % page;
    if (to <= from)
        return 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const size_t length = static_cast<size_t>(to - from);
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(from));
    ::close(fd);
    if (map == MAP_FAILED)
        return -1;
    std::vector<unsigned char> in((length + page - 1) / page);
    long cached = -1;
    if (::mincore(map, length, in.data()) == 0) {
        cached = 0;
        for (unsigned char c : in)
            cached += c & 1;
    }
    ::munmap(map, length);
    return cached;
}

// True when the folder is on tmpfs, whose pages are the file itself and
// never leave the cache.
inline bool OnTmpfs(const std::string& folder)
{
    struct statfs fs {};
    return ::statfs(folder.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}
