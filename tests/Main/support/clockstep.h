// Recorder files whose clock was set while they recorded, for the program
// tests: the records of a ".dav" file from a key frame's group on dated
// another way, numbered as they stand (as a recorder that re-syncs its
// clock writes them).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "marlok/davformat.h"

namespace progtest {

// Rewrites the recorder file at path: every record from the stream
// description before the key frame dated atMs on is dated shiftMs off (or,
// amidGroup, from the video record dated atMs on, whatever its kind).
// Zeros after the last record stay. False when the file cannot be read or
// written or has no such picture.
inline bool StepClock(const QString& path, int64_t atMs, int64_t shiftMs, bool amidGroup = false)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    in.close();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = static_cast<size_t>(bytes.size());
    std::vector<uint8_t> out;
    size_t desc = SIZE_MAX, from = SIZE_MAX, end = size;
    for (size_t off = 0; off < size;) {
        MARLOK::DavRecordView rec;
        if (MARLOK::ParseDavRecord(data + off, size - off, &rec) != MARLOK::DavParse::Ok) {
            // A recorder disk's file ends in zeros up to a whole KiB: they stay.
            if (std::any_of(data + off, data + size, [](uint8_t b) { return b != 0; }))
                return false;
            end = off;
            break;
        }
        const MARLOK::DavRecordHeader& h = rec.header;
        if (h.type == MARLOK::kDavStreamDesc)
            desc = off;
        if (from == SIZE_MAX && MARLOK::IsDavVideoType(h.type) && h.timeMs == atMs) {
            if (amidGroup)
                from = off;
            else if (h.flags & MARLOK::kDavFlagKey)
                from = desc == SIZE_MAX ? off : desc;
        }
        off += rec.totalSize;
    }
    if (from == SIZE_MAX)
        return false;
    out.assign(data, data + from);
    for (size_t off = from; off < end;) {
        MARLOK::DavRecordView rec;
        MARLOK::ParseDavRecord(data + off, size - off, &rec);
        const MARLOK::DavRecordHeader& h = rec.header;
        MARLOK::AppendDavRecord(&out, h.type, h.flags, h.sequence, h.timeMs + shiftMs, rec.payload, h.payloadLength);
        off += rec.totalSize;
    }
    out.insert(out.end(), data + end, data + bytes.size());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size())) ==
               static_cast<qint64>(out.size());
}

}  // namespace progtest
