#pragma once
// The 32-bit RGB buffer of a cell's Qt painting path: sized for a picture,
// kept while later pictures fit it, so that steady playback allocates
// nothing per frame.
//
// Threading: not thread-safe; owned by its cell on the GUI thread.

#include <cstdint>
#include <memory>

class CRgbFrameBuffer
{
public:
    // Largest picture side accepted.
    static constexpr int kMaxSide = 8192;

    CRgbFrameBuffer();
    ~CRgbFrameBuffer();
    CRgbFrameBuffer(const CRgbFrameBuffer&) = delete;
    CRgbFrameBuffer& operator=(const CRgbFrameBuffer&) = delete;

    // A buffer of width*height*4 bytes. The current one is kept when its size
    // s satisfies n <= s <= 2n for a request of n bytes; otherwise it is
    // replaced by a zero-filled block of n bytes. Null (and no buffer) when
    // the allocation fails or a side is outside 1..kMaxSide; a request of
    // zero or fewer bytes returns null and leaves the buffer alone.
    uint8_t* Alloc(int width, int height);
    void Free();

    uint8_t* Data() const { return m_data.get(); }
    int64_t Size() const { return m_size; }

    // Converts a contiguous I420 picture (U at width*height, V at
    // width*height*5/4) into the buffer, rows of width pixels. Returns the
    // buffer, or null when it cannot be had.
    uint8_t* ConvertI420(const uint8_t* i420, int width, int height);

private:
    std::unique_ptr<uint8_t[]> m_data;
    int64_t m_size = 0;
};
