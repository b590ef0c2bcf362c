// What the cut tests check of a cut file: the times of a ".dav"'s video
// records and key frames, and ffprobe's answers about an AVI or MP4.
// Threading: test thread only.
#pragma once

#include "marlok/davformat.h"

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
    const std::string cmd = "ffprobe -v error " + args + " '" + path + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return std::string();
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof(buf), p))
        out += buf;
    return ::pclose(p) == 0 ? out : std::string();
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
