// A folder on another file system than a given path's, for copies that cross
// devices (the kernel does not copy between them, and a rename fails): a
// fresh folder under /dev/shm when that is a tmpfs on another device, removed
// when the test program exits.
//
// Threading: the test thread.
#pragma once

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace otherdevice {

namespace detail {

inline pid_t g_owner = 0;  // the process that made the folder

inline std::string RunFolder(pid_t pid) { return "/dev/shm/orvane-test-" + std::to_string(pid); }

// At exit of the process that made it (not of a child forked by a death test).
inline void RemoveRunFolder()
{
    if (::getpid() != g_owner)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(RunFolder(g_owner), ignored);
}

}  // namespace detail

// A fresh, empty folder `name` on a file system whose device differs from
// near's; empty, with the reason in *why, when there is none.
inline std::string Folder(const std::string& near, const std::string& name, std::string* why)
{
    struct stat nearStat {};
    struct stat shmStat {};
    struct statfs shmFs {};
    if (::stat(near.c_str(), &nearStat) != 0) {
        *why = "cannot stat " + near;
        return std::string();
    }
    if (::stat("/dev/shm", &shmStat) != 0 || ::statfs("/dev/shm", &shmFs) != 0 || shmFs.f_type != TMPFS_MAGIC ||
        shmStat.st_dev == nearStat.st_dev) {
        *why = "no second file system is available (/dev/shm is no tmpfs on another device than " + near + ")";
        return std::string();
    }
    if (detail::g_owner == 0) {
        detail::g_owner = ::getpid();
        std::atexit(detail::RemoveRunFolder);
    }
    const std::string dir = detail::RunFolder(detail::g_owner) + "/" + name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!std::filesystem::create_directories(dir, ec)) {
        *why = "cannot make " + dir + ": " + ec.message();
        return std::string();
    }
    struct stat made {};
    if (::stat(dir.c_str(), &made) != 0 || made.st_dev == nearStat.st_dev) {
        *why = dir + " lies on " + near + "'s device";
        return std::string();
    }
    return dir;
}

}  // namespace otherdevice
