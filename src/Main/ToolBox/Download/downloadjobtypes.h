// The playback layer's job types of the three jobs that run through the
// download queue: record downloads (the download-format choice), cuts (each
// entry carries its job type) and transcodes (the transcode window's format
// code). One table, so the numberings cannot drift apart.
//
// Threading: constants and pure functions (any thread).
#pragma once

namespace jobtypes {

// The layer's job types (MARLOK::CRecordDownload).
constexpr int kDav = 0;
constexpr int kAvi = 1;
constexpr int kAsf = 2;
constexpr int kMp4 = 5;
constexpr int kTs = 9;
constexpr int kPs = 10;
constexpr int kFlv = 15;

// Record download: format 1 AVI, 2 MP4, anything else DAV.
constexpr int DownloadJobType(int format) { return format == 1 ? kAvi : (format == 2 ? kMp4 : kDav); }
// The extension of a download's target (with the dot).
constexpr const wchar_t* DownloadExtension(int format)
{
    return format == 1 ? L".avi" : (format == 2 ? L".mp4" : L".dav");
}

// Transcode: the rows of the window's format list, the extension its target
// gets and the format code handed to the file list, which is the layer's job
// type.
struct TranscodeFormat {
    const wchar_t* extension;
    int code;
};
constexpr TranscodeFormat kTranscodeFormats[] = {
    {L"avi", kAvi}, {L"asf", kAsf}, {L"mp4", kMp4}, {L"ts", kTs}, {L"ps", kPs}, {L"flv", kFlv},
};
constexpr int kTranscodeFormatCount = static_cast<int>(sizeof(kTranscodeFormats) / sizeof(kTranscodeFormats[0]));

// The job type of a transcode format code; -1 for a code outside the table.
constexpr int TranscodeJobType(int code)
{
    for (const TranscodeFormat& f : kTranscodeFormats) {
        if (f.code == code)
            return f.code;
    }
    return -1;
}

}  // namespace jobtypes
