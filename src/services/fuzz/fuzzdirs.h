// A private folder for a fuzz target's files, made once with mkdtemp and set
// as both the program folder and the data folder.
//
// Threading: call from the fuzzer's thread only.
#pragma once

#include <QString>
#include <cstdlib>
#include <string>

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
    return dir;
}
