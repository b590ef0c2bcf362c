// CWatermarkFileDisk: a recorder-disk file read through a reader instance of
// the screenshot library (IRecorderDiskFile). Each object makes its own
// reader instance at its first Open, so two files are read independently,
// and releases it (closing an open file) in its destructor.
//
// Reader instances come from the factory that the screenshot download sets
// after it has loaded the library and searched the disks; before that, Open
// fails. The size is not asked of the reader: the file list's virtual paths
// carry the record's length in KiB as their eighth part (GetSize).
//
// Whether the watermark check reads a file through this class or as a local
// file follows the recorder-disk mode, which the file list sets while it
// shows a recorder disk (SetRecorderDiskMode); the check decides it once per
// file, when it opens it.
//
// Threading: an instance belongs to one thread at a time. The static factory
// and the mode may be set and read from any thread (guarded by a lock private
// to the .cpp, and an atomic).
#pragma once

#include <functional>
#include <string>

#include "Watermark/iwatermarkfile.h"

class IRecorderDiskFile;

class CWatermarkFileDisk : public IWatermarkFile {
public:
    // Makes a new reader instance, or returns null.
    using ReaderFactory = std::function<IRecorderDiskFile*()>;

    CWatermarkFileDisk() = default;
    ~CWatermarkFileDisk() override;
    CWatermarkFileDisk(const CWatermarkFileDisk&) = delete;
    CWatermarkFileDisk& operator=(const CWatermarkFileDisk&) = delete;

    static void SetReaderFactory(ReaderFactory factory);
    static void SetRecorderDiskMode(bool on);
    static bool IsRecorderDiskMode();
    // The size written in a virtual path: the eighth non-empty '/'-separated
    // part as a decimal number of KiB; 0 with fewer parts or no number.
    static uint64_t SizeFromPath(const std::wstring& path);

    // 0 without a reader factory (no disk search yet) or for an empty path,
    // and the object stays as it was. A reader that does not open the path
    // is closed again (0).
    int Open(const std::wstring& path) override;
    int Read(void* buffer, int length) override;
    uint64_t GetSize() override { return SizeFromPath(m_strPath); }
    // Always 1.
    int Seek(uint32_t offsetLow, int32_t offsetHigh, int origin) override;
    void Close() override;

    bool IsOpened() const { return m_bOpened; }
    const std::wstring& GetPath() const { return m_strPath; }

private:
    std::wstring m_strPath;
    IRecorderDiskFile* m_pReader = nullptr;  // owned; released by the destructor
    bool m_bOpened = false;
};
