// The runs the record walk finds in a recording of the own format, for the
// tests that hold play's index against them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "recordwalker.h"

namespace marloktest {

// The run of every record the walk finds in the file at path (by its
// offset); the number of runs, 0 (and a test failure) when the file cannot
// be walked.
inline uint32_t WalkedRuns(const std::string& path, uint64_t size, std::map<uint64_t, uint32_t>* runOf)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return 0;
    }
    MARLOK::CRecordWalker walker(fd, size);
    std::vector<MARLOK::CRecordWalker::Record> records;
    const bool walked = walker.All(&records);
    ::close(fd);
    if (!walked) {
        ADD_FAILURE() << "the walk of " << path << " ended with errno " << walker.Errno();
        return 0;
    }
    uint32_t runs = 0;
    for (const MARLOK::CRecordWalker::Record& r : records) {
        (*runOf)[r.at] = r.run;
        runs = std::max(runs, r.run + 1);
    }
    return runs;
}

}  // namespace marloktest
