// IWatermarkFile: a file that the watermark check reads block by block:
// open by path, read, size, seek and close.
//
// Threading: an instance belongs to one thread at a time (the watermark loop).
#pragma once

#include <cstdint>
#include <string>

class IWatermarkFile {
public:
    virtual ~IWatermarkFile() = default;
    // 1 when the file is open, 0 otherwise.
    virtual int Open(const std::wstring& path) = 0;
    // Bytes read into buffer (at most length); 0 at the end, for a null
    // buffer or on failure.
    virtual int Read(void* buffer, int length) = 0;
    virtual uint64_t GetSize() = 0;
    // origin: 1 from the current position, 2 from the end, else the start.
    virtual int Seek(uint32_t offsetLow, int32_t offsetHigh, int origin) = 0;
    virtual void Close() = 0;
};
