// A private folder for a fuzz target's files, made once with mkdtemp, set
// as both the program folder and the data folder, and removed with what it
// holds when the fuzzer exits.
//
// Threading: call from the fuzzer's thread only.
#pragma once

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "services/appdirs.h"

inline const std::string& FuzzFolder()
{
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        SetProgramDirOverride(QString::fromStdString(pattern));
        SetDataDirOverride(QString::fromStdString(pattern));
        return pattern;
    }();
    static const struct Remover {
        std::string path;
        ~Remover()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } remover{dir};
    return dir;
}
