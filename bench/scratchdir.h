// The benchmark's own scratch folder: made once with mkdtemp under TMPDIR (or
// /tmp), so no other user or run can own or predict it, and removed with its
// contents when the program ends.
//
// Threading: the first call makes the folder (thread-safe static); the name
// never changes after.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

inline const std::string& BenchScratchDir(const char* name)
{
    static const std::string dir = [name] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed for " + pattern);
        std::string made(buffer.data());
        static struct Remover {
            std::string path;
            ~Remover()
            {
                std::error_code ec;
                std::filesystem::remove_all(path, ec);
            }
        } remover{made};
        return made;
    }();
    return dir;
}
