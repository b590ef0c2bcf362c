// What the cut tests check of a cut file: the times of a ".dav"'s video
// records and key frames, and ffprobe's answers about an AVI or MP4.
// Threading: test thread only.
#pragma once

#include "marlok/davformat.h"

#include <gtest/gtest.h>

#include "../support/boundedtool.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace cutcover {

// Times (ms) of a ".dav"'s video records, and of its key frames.
struct DavTimes {
    std::vector<int64_t> video, keys;
};

inline DavTimes ReadDavTimes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> dav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DavTimes t;
    for (size_t off = 0; off < dav.size();) {
        MARLOK::DavRecordView rec;
        if (MARLOK::ParseDavRecord(dav.data() + off, dav.size() - off, &rec) != MARLOK::DavParse::Ok)
            break;
        if (MARLOK::IsDavVideoType(rec.header.type)) {
            t.video.push_back(rec.header.timeMs);
            if (rec.header.flags & MARLOK::kDavFlagKey)
                t.keys.push_back(rec.header.timeMs);
        }
        off += rec.totalSize;
    }
    return t;
}

// ffprobe's output for the arguments; "" when it fails.
inline std::string Probe(const std::string& args, const std::string& path)
{
    const QStringList options = QString::fromStdString(args).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const progtest::ToolRun run = progtest::RunBounded(
        QStringLiteral("ffprobe"),
        QStringList{QStringLiteral("-v"), QStringLiteral("error")} << options << QString::fromStdString(path));
    if (run.hung)
        ADD_FAILURE() << run.failure;
    return run.ok ? run.output.toStdString() : std::string();
}

// The key frame at or before t and the first one after t (ms; -1 when none).
inline int64_t KeyAtOrBefore(const std::vector<int64_t>& keys, int64_t t)
{
    int64_t k = -1;
    for (int64_t key : keys)
        if (key <= t * 1000)
            k = key;
    return k;
}

inline int64_t KeyAfter(const std::vector<int64_t>& keys, int64_t t)
{
    for (int64_t key : keys)
        if (key > t * 1000)
            return key;
    return -1;
}

}  // namespace cutcover
