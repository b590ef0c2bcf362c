// ExportTarget: one job of the export engine, made zero-filled by the export
// UI logic, held by shared pointer and only read by the engine.
//
// Threading: a plain value; filled on ML_MAIN before it is posted, read on
// ML_EXPORT (and by the converter's callbacks) afterwards, never changed then.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Export modes of a job.
enum ExportMode : int32_t {
    kExportAvi = 0,   // conversion to AVI
    kExportRaw = 1,   // raw byte copy into a ".dav"
    kExportJpeg = 2,  // JPEG pictures at an interval
    kExportBmp = 3,   // BMP pictures at an interval
};

// A key frame a picture job skips to between pictures far apart: the
// offset of its group in the source and, for a recording of the own format,
// its time on the play timeline (ms since 1970; 0: the pictures' own times
// go on), from which the pictures after it are timed.
struct PictureSkip {
    int64_t offset = 0;
    int64_t timelineMs = 0;
    bool operator==(const PictureSkip& o) const { return offset == o.offset && timelineMs == o.timelineMs; }
};

struct ExportTarget {
    static constexpr size_t kPathSize = 512;

    char sourcePath[kPathSize] = {};  // UTF-8, zero-terminated: the recording to read
    char targetPath[kPathSize] = {};  // modes 0, 1: the output file; 2, 3: the pictures' folder
    uint32_t startTime = 0;           // local time value of the range's start (picture modes)
    uint32_t endTime = 0;             // local time value of the range's end
    int64_t startOffset = 0;          // first byte of the range in the source
    int64_t endOffset = 0;            // byte after the range's last byte
    int32_t mode = 0;                 // ExportMode; any other value fails the job
    int32_t pictureInterval = 0;      // seconds between two pictures (modes 2, 3)
    std::vector<PictureSkip> keyFrameOffsets;  // key frames to skip to between pictures (interval >= 60), front first
    int32_t oneAviFile = 0;           // 1: the AVI output stays one file
    // Byte ranges [begin, end) read after the first one, in order: the part of
    // the range of each further recording in the source (a range over two
    // recordings of one file, or both sides of a clock step).
    std::vector<std::pair<int64_t, int64_t>> moreRanges;
    // Picture modes: the play timeline's time (ms since 1970) of the first
    // picture the ranges hold (the key frame the first begins at), which
    // the pictures' times and names go by (PictureTimeline; after a skip,
    // the skip's time); 0: the pictures' own times.
    int64_t firstPictureMs = 0;
    // Picture modes: the play timeline's time of the key frame each range of
    // moreRanges begins at, in their order (0 or missing: not known). The
    // pictures of such a range are timed from it: the decoder is drained
    // before it, as before a skip.
    std::vector<int64_t> moreRangesMs;

    // The bytes of every range.
    int64_t Size() const
    {
        int64_t size = endOffset - startOffset;
        for (const auto& r : moreRanges)
            size += r.second - r.first;
        return size;
    }

    // Copies a path in whole; false (and the field left empty) when it does
    // not fit: a cut path would name another file.
    static bool SetPath(char (&field)[kPathSize], const std::string& path)
    {
        field[0] = '\0';
        if (path.size() >= kPathSize || path.find('\0') != std::string::npos) return false;
        std::memcpy(field, path.c_str(), path.size() + 1);
        return true;
    }
};
