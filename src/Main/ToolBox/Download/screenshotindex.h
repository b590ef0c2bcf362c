// CScreenshotIndex: the pictures in the picture containers ("ZKII") of a
// recorder disk. The index load reads each container's header once, through
// the layer's ZKII parser, and keeps its table; rows (numbered from 0 across
// the containers in record order) are then named from the kept tables without
// touching the disk. Copies read a picture 64 KiB at a time into a target
// created exclusively; a copy that does not complete leaves no file.
//
// The index owns one disk reader, made at each load (the old one released);
// the load and the copies use it under m_readerLock, one at a time. The kept
// tables are guarded by m_tableLock, which is never held while reading the
// disk. Lock order: m_readerLock before m_tableLock.
//
// Threading: Load on ML_PLAY, Copy on ML_HELPER, the getters on any loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ToolBox/Download/screenshotlibrary.h"
#include "marlok/fileinfo.h"
#include "zorbin_screenshot/zkii.h"

// One picture of a container.
struct _JPGFILE_INFO {
    std::wstring strDiskFile;   // the container's program path
    std::wstring strShowName;   // the picture's own path as shown
    std::wstring strLocalName;  // local file name
    uint32_t nOffset = 0;
    uint32_t nLength = 0;
    uint32_t nTime = 0;  // packed recorder time
    std::wstring strState;
};

class CScreenshotIndex {
public:
    enum CopyResult { kCopyDone = 0, kCopyFailed = 1, kCopyCancelled = 2, kCopyNoReader = 3, kCopyTargetTaken = 4 };
    static constexpr size_t kCopyChunk = 64 * 1024;

    // The program path of a container: the mount form for the first layout,
    // the local form otherwise; empty when it cannot be built.
    static std::string ContainerPath(const _FILE_INFO& record);
    // The camera number of a picture container's channel (channel - 63; a
    // channel below 63 counts from 1 like video records).
    static int PictureChannel(int32_t channel);

    // Replaces the index by the containers of a search. Without a library
    // the index is empty. Returns the number of pictures.
    int Load(const std::vector<_FILE_INFO>& records, std::shared_ptr<CScreenshotLibrary> library);
    int Count() const;
    bool HasReader() const;
    // The picture of a global row; false when there is no such row.
    bool Row(int row, _JPGFILE_INFO* out) const;

    // Copies a picture into target (a new file). progress gets each whole
    // percent once. The cancel flag is read before every read.
    CopyResult Copy(const _JPGFILE_INFO& info, const std::string& target, const std::atomic<bool>& cancel,
                    const std::function<void(int percent)>& progress);

private:
    struct Container {
        _FILE_INFO record;
        std::string path;
        std::vector<zkii::Picture> pictures;
    };

    mutable std::mutex m_readerLock;
    CScreenshotLibrary::Reader m_reader{nullptr, CScreenshotLibrary::ReaderRelease{nullptr}};  // guarded by m_readerLock

    mutable std::mutex m_tableLock;
    std::vector<Container> m_containers;  // guarded by m_tableLock
    std::vector<uint64_t> m_firstRow;     // guarded by m_tableLock: first global row of each container
    uint64_t m_count = 0;                 // guarded by m_tableLock
};
