// Pictures of the playback layer: contiguous I420 frames, their conversion
// from decoded frames, the picture adjustments and the picture files.
// Threading: free functions over caller-owned data; thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct SwsContext;

namespace MARLOK {

// Chroma planes of an I420 picture are ((w+1)/2) x ((h+1)/2): odd sizes keep
// their last row and column.
inline int I420ChromaWidth(int w) { return (w + 1) / 2; }
inline int I420ChromaHeight(int h) { return (h + 1) / 2; }
inline size_t I420ChromaSize(int w, int h) {
  return static_cast<size_t>(I420ChromaWidth(w)) * static_cast<size_t>(I420ChromaHeight(h));
}
inline size_t I420Size(int w, int h) { return static_cast<size_t>(w) * static_cast<size_t>(h) + 2 * I420ChromaSize(w, h); }

// Bytes of decoded pictures. Blocks of picture size come from a pool and go
// back to it (decoding a stream allocates the same sizes over and over: fresh
// blocks would be mapped, faulted in and zeroed for every frame), and growing
// the vector leaves the new bytes unset: every writer fills whole planes.
void* TakePictureBlock(size_t bytes);
void GivePictureBlock(void* block, size_t bytes);

// Before the decoder is opened: its pictures are decoded into blocks of the
// same pool (one block per picture, planes aligned as the decoder's own
// buffers are; small pictures and special formats keep the default buffers).
// Pictures whose rows already have the width of the picture are laid out so
// that ToI420 can show them as contiguous I420 without copying them (see
// there). The buffer callback is thread-safe, as frame threads call it.
void UsePooledVideoBuffers(AVCodecContext* ctx);

template <class T>
struct PictureAllocator {
  using value_type = T;
  PictureAllocator() = default;
  template <class U>
  PictureAllocator(const PictureAllocator<U>&) {}  // NOLINT: rebinding is implicit
  T* allocate(size_t n) { return static_cast<T*>(TakePictureBlock(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { GivePictureBlock(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;  // default-initialised: no zero fill
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
  template <class U>
  bool operator==(const PictureAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const PictureAllocator<U>&) const { return false; }
};
using PictureBytes = std::vector<uint8_t, PictureAllocator<uint8_t>>;

// The bytes of a picture: its own, or a decoded picture's shared read-only
// with the decoder (which may still predict later pictures from it). A copy
// always has bytes of its own, and the writers ask for them (Writable), so
// nothing ever writes into a decoder's picture.
class PictureData {
 public:
  PictureData() = default;
  PictureData(const PictureData& other) : m_own(other.data(), other.data() + other.size()) {}
  PictureData& operator=(const PictureData& other);
  PictureData(PictureData&&) noexcept = default;
  PictureData& operator=(PictureData&&) noexcept = default;

  const uint8_t* data() const { return m_shared ? m_shared.get() : m_own.data(); }
  size_t size() const { return m_shared ? m_sharedSize : m_own.size(); }
  bool Shared() const { return m_shared != nullptr; }
  // Bytes of its own, copied from the shared ones first.
  uint8_t* Writable();
  // n bytes of its own; their contents are unset.
  void resize(size_t n);
  void assign(size_t n, uint8_t value);
  void Take(PictureBytes bytes);
  // Shows `bytes` (kept alive by the pointer) instead of bytes of its own.
  void Share(std::shared_ptr<const uint8_t> bytes, size_t size);

 private:
  PictureBytes m_own;
  std::shared_ptr<const uint8_t> m_shared;
  size_t m_sharedSize = 0;
};

struct I420Frame {
  int width = 0;
  int height = 0;
  int64_t timeMs = 0;   // file timeline
  int frameNumber = 0;
  bool key = false;
  PictureData data;  // Y w*h, then U and V, I420ChromaSize each
};
using I420Ptr = std::shared_ptr<I420Frame>;

// A decoded frame as contiguous limited-range I420 of its own size. A
// limited-range I420 picture decoded into a pooled block laid out for it is
// shown as it is (the frame shares the decoder's picture through a second,
// read-only mapping of its planes that leaves out the rows the decoder pads
// below the picture); others are copied or converted. *sws caches the
// converter for other pixel formats and full-range pictures.
bool ToI420(const AVFrame* frame, SwsContext** sws, I420Frame* out);

void RotateI420(I420Frame* f, int quarterTurns);  // clockwise
// The top-left w x h of a picture (w, h at most its size).
void CropI420(const I420Frame& in, int w, int h, I420Frame* out);
// 0..128 each, 64 neutral; all-neutral leaves the picture untouched.
void AdjustColour(I420Frame* f, int brightness, int contrast, int saturation, int hue);
void DenoiseI420(I420Frame* f, int level);  // level < 0: off

// Checks the I420 arguments and writes a picture file: type 0 BMP, else JPEG.
// Returns a MarlokError code.
int WritePicture(const std::string& path, const uint8_t* i420, size_t size, int width, int height, int type);

}  // namespace MARLOK
