// CScreenshotLibrary: the screenshot library (libzorbin_screenshot.so),
// loaded by absolute path, with its two entry points. Each user of a disk
// reader makes its own (CreateReader) and releases it when done; a reader
// keeps the library loaded.
//
// Threading: Load, CreateReader and InitDisk may be called from any loop; a
// reader is used by one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "zorbin_screenshot/recorderdiskfile.h"

class CScreenshotLibrary : public std::enable_shared_from_this<CScreenshotLibrary> {
public:
    struct ReaderRelease {
        std::shared_ptr<CScreenshotLibrary> library;  // keeps the code loaded
        void operator()(IRecorderDiskFile* reader) const
        {
            if (reader)
                reader->Release();
        }
    };
    using Reader = std::unique_ptr<IRecorderDiskFile, ReaderRelease>;

    // The library in the program's library folder: beside the program, or in
    // lib/orvane/ of an installed prefix (GetLibraryDir).
    static std::string DefaultPath();
    // Loads an absolute path; null when the path is relative, the file is
    // missing or an entry point is absent.
    static std::shared_ptr<CScreenshotLibrary> Load(const std::string& path);

    ~CScreenshotLibrary();
    CScreenshotLibrary(const CScreenshotLibrary&) = delete;
    CScreenshotLibrary& operator=(const CScreenshotLibrary&) = delete;

    // A new reader instance; null when the library gives none.
    Reader CreateReader();
    // Rescans the recorder disks; their number.
    int InitDisk();

private:
    CScreenshotLibrary() = default;
    void* m_handle = nullptr;
    PLAY_CreateInstanceFn m_create = nullptr;
    PLAY_InitDiskFn m_initDisk = nullptr;
};
