// Running a helper program (ffmpeg, openssl, davwrite) from a benchmark's
// setup or as the anchor of a measurement, putting its output on the disk,
// and the size of what it wrote.
//
// Threading: any thread; BenchSpawn blocks until the program ends.
#pragma once

#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// Runs args[0] (looked up in PATH) with args; true when it exits with 0.
inline bool BenchSpawn(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
           ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a shell command of a benchmark's setup; true when it exits with 0.
// A failure is said on standard error: the setup goes on, and what needed
// the command's output skips or fails with its own message.
inline bool BenchShell(const char* command)
{
    const int status = std::system(command);
    if (status == 0)
        return true;
    std::fprintf(stderr, "setup command failed (status %d): %s\n", status, command);
    return false;
}

// Puts another program's output on the disk as our outputs are before they
// are reported done: `sync -d` of the file, then `sync` of its folder.
inline bool BenchSyncOutput(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return BenchSpawn({"sync", "-d", path}) &&
           BenchSpawn({"sync", slash == std::string::npos ? std::string(".") : path.substr(0, slash)});
}

// The file's size in bytes; -1 when it cannot be read.
inline int64_t BenchFileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}
