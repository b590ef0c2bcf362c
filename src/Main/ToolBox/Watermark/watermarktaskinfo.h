// CWatermarkTaskInfo: one file of a watermark check, shared by the check
// logic (ML_WATERMARK) and its UI logic (ML_MAIN) through shared pointers.
//
// Threading: the check logic changes the record on ML_WATERMARK and posts a
// reply afterwards; the UI logic reads it when the reply runs. The fields the
// UI logic may read while the logic works on the file (the stream handle that
// names the file in reports, the byte counters, the percent) are atomics; the
// rest belongs to ML_WATERMARK. m_strPath and m_nIndex never change.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Watermark/watermarkfiledisk.h"
#include "base/sffile.h"

namespace MARLOK {
class CPlaySdkWrapper;
}

class CWatermarkTaskInfo {
public:
    static constexpr uint32_t kReadBufferSize = 131072;

    CWatermarkTaskInfo(std::wstring path, int index) : m_strPath(std::move(path)), m_nIndex(index) {}
    ~CWatermarkTaskInfo();
    CWatermarkTaskInfo(const CWatermarkTaskInfo&) = delete;
    CWatermarkTaskInfo& operator=(const CWatermarkTaskInfo&) = delete;

    // ML_WATERMARK.
    std::shared_ptr<MARLOK::CPlaySdkWrapper> m_pWrapper;  // the check stream
    std::unique_ptr<unsigned char[]> m_pReadBuffer;       // kReadBufferSize bytes while reading
    CWatermarkFileDisk m_diskFile;
    SF_SOFT_BASE::CSFFile m_localFile;
    bool m_bDiskFile = false;   // the reader chosen when the file was opened
    int m_nReads = 0;           // blocks read (the percent of a file of size 0)

    // Shared.
    std::atomic<void*> m_hStream{nullptr};  // address of the check stream; names the file in reports
    std::atomic<uint64_t> m_nReadBytes{0};
    std::atomic<uint64_t> m_nFileSize{0};
    std::atomic<int> m_nPercent{0};         // 0..100; negative: a failure code
    std::atomic<int> m_bPercentChanged{1};
    const std::wstring m_strPath;
    const int m_nIndex;

    void MakeReadBuffer();
    void ReleaseReadBuffer() { m_pReadBuffer.reset(); }
    // Closes whichever reader the file was opened with.
    void CloseFile();
    // Stops and closes the stream (when there is one); the record keeps the
    // stream object so that late reports still name the file.
    void CloseStream();
};
