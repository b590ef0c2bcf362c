#include "picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "marlok/marlok.h"
#include "base/sfoutputfile.h"
#include "remuxwriter.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define PICTURE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define PICTURE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define PICTURE_POISON(p, n) ((void)(p), (void)(n))
#define PICTURE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace MARLOK {

namespace {

// Picture blocks are cut from slabs: mappings that hold blocks of one size,
// aligned to and advised for huge pages. Memory new to the process costs a
// fault and a zero fill per 4 KiB page; a read-ahead of 70 pictures at 720p
// faulted in that way took longer on a busy machine than decoding them, where
// a huge page costs one fault per 2 MiB.
//
// Blocks given back are kept for the next picture of their size, up to
// kPoolMaxBytes: past that, a slab none of whose blocks is in use is unmapped,
// or else the block's pages are handed back to the system (the block stays
// cut, "cold", and costs the faults again when taken). Small blocks are not
// worth a slab.
//
// Sizes are rounded up to a granule: a decoder's picture and the I420 copy of
// it differ by its padding only, and sharing one size they share one list
// (frames kept and the decoders' pictures change places between key-frame
// groups; two lists would each grow slabs for the other's peak).
//
// Decoders' pictures that are shown without a copy (see ToI420) come from
// slabs of a memory file instead, in lists of their own: their pages are
// mapped a second time to show them, which anonymous memory cannot be.
constexpr size_t kPooledMinBytes = 64 * 1024;
constexpr size_t kGranuleBytes = 64 * 1024;
constexpr size_t kPoolMaxBytes = 192u << 20;
constexpr size_t kHugePage = 2u << 20;
constexpr size_t kSlabBytes = 32u << 20;  // blocks per slab: as many as fit, at least one

struct Slab {
  uint8_t* base = nullptr;
  size_t mapped = 0;
  size_t blockBytes = 0;
  size_t blocks = 0;  // blocks the slab holds
  size_t cut = 0;     // blocks handed out at least once
  size_t inUse = 0;
  int fd = -1;        // the memory file of a slab whose blocks can be viewed, else -1
};

// A second, read-only mapping of a decoder's picture that shows it as
// contiguous I420: the luma rows of the picture, then its U plane, then its V
// plane, leaving out the rows the decoder pads below each plane. Every page
// but one maps the block's own pages; the page where U ends and V begins
// holds bytes of both and is a private page filled per picture.
struct PictureView {
  uint8_t* base = nullptr;  // mapped, length bytes; null: none yet
  size_t length = 0;
  size_t y = 0, u = 0, v = 0;  // plane offsets in the block it was made for
  int width = 0, height = 0;
  bool held = false;  // a frame shows it
};

struct SizeClass {
  std::vector<void*> idle;  // given back, pages kept
  std::vector<void*> cold;  // given back, pages returned to the system
  Slab* cutting = nullptr;  // the slab new blocks are cut from
};

struct BlockPool {
  std::mutex m;
  // All guarded by m.
  std::unordered_map<size_t, SizeClass> classes;  // by block bytes, plus 1 for blocks that can be viewed
  std::map<uintptr_t, Slab> slabs;                // by base address
  std::unordered_map<uintptr_t, PictureView> views;  // by block address
  size_t idleBytes = 0;                           // bytes of the idle lists
};

BlockPool& Pool() {
  static BlockPool* pool = new BlockPool;  // never destroyed: frames may outlive static destruction
  return *pool;
}

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

size_t PageBytes() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// A new slab for blocks of `bytes` whose pages can be mapped a second time
// (a memory file; the system keeps such pages in small pages), null when
// the system has no memory or file for it.
Slab* NewViewableSlab(BlockPool& pool, size_t bytes) {
  const size_t mapped = RoundUp(std::max(bytes, kSlabBytes / bytes * bytes), PageBytes());
  const int fd = memfd_create("pictures", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  void* base = ftruncate(fd, static_cast<off_t>(mapped)) == 0
                   ? mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                   : MAP_FAILED;
  if (base == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  Slab& slab = pool.slabs[reinterpret_cast<uintptr_t>(base)];
  slab.base = static_cast<uint8_t*>(base);
  slab.mapped = mapped;
  slab.blockBytes = bytes;
  slab.blocks = mapped / bytes;
  slab.fd = fd;
  return &slab;
}

// A new slab for blocks of `bytes`, null when the system has no memory for it.
Slab* NewSlab(BlockPool& pool, size_t bytes, bool viewable) {
  if (viewable) return NewViewableSlab(pool, bytes);
  const size_t mapped = RoundUp(std::max(bytes, kSlabBytes / bytes * bytes), kHugePage);
  // Mapped with a huge page to spare, then trimmed to a huge-page boundary.
  void* raw = mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t base = RoundUp(start, kHugePage);
  if (base > start) munmap(raw, base - start);
  if (base + mapped < start + mapped + kHugePage)
    munmap(reinterpret_cast<void*>(base + mapped), start + mapped + kHugePage - (base + mapped));
  madvise(reinterpret_cast<void*>(base), mapped, MADV_HUGEPAGE);  // a hint: without it, small pages
  Slab& slab = pool.slabs[base];
  slab.base = reinterpret_cast<uint8_t*>(base);
  slab.mapped = mapped;
  slab.blockBytes = bytes;
  slab.blocks = mapped / bytes;
  return &slab;
}

Slab* SlabOf(BlockPool& pool, const void* block) {
  const auto at = reinterpret_cast<uintptr_t>(block);
  auto it = pool.slabs.upper_bound(at);
  if (it == pool.slabs.begin()) return nullptr;
  --it;
  return at < it->first + it->second.mapped ? &it->second : nullptr;
}

size_t ClassKey(size_t bytes, bool viewable) { return bytes + (viewable ? 1 : 0); }

// Unmaps a slab none of whose blocks is in use, with its blocks off the lists
// and their views.
void DropSlab(BlockPool& pool, Slab* slab) {
  SizeClass& cls = pool.classes[ClassKey(slab->blockBytes, slab->fd >= 0)];
  auto inSlab = [slab](void* b) {
    return static_cast<uint8_t*>(b) >= slab->base && static_cast<uint8_t*>(b) < slab->base + slab->mapped;
  };
  const auto idleEnd = std::remove_if(cls.idle.begin(), cls.idle.end(), inSlab);
  pool.idleBytes -= static_cast<size_t>(cls.idle.end() - idleEnd) * slab->blockBytes;
  cls.idle.erase(idleEnd, cls.idle.end());
  cls.cold.erase(std::remove_if(cls.cold.begin(), cls.cold.end(), inSlab), cls.cold.end());
  if (cls.cutting == slab) cls.cutting = nullptr;
  if (slab->fd >= 0) {
    for (size_t i = 0; i < slab->cut; ++i) {
      auto view = pool.views.find(reinterpret_cast<uintptr_t>(slab->base + i * slab->blockBytes));
      if (view == pool.views.end()) continue;
      if (view->second.base) munmap(view->second.base, view->second.length);
      pool.views.erase(view);
    }
    close(slab->fd);
  }
  PICTURE_UNPOISON(slab->base, slab->mapped);
  munmap(slab->base, slab->mapped);
  pool.slabs.erase(reinterpret_cast<uintptr_t>(slab->base));
}

// Gives a block without pages (cut for the first time, or whose pages went
// back to the system) all its pages in one call. Left to the decoder's first
// writes, each 4 KiB page costs a fault of its own: 100 MB (a window of 72
// pictures at 720p) took 330-390 ms that way on a virtual machine and 25-50
// ms in one call, and the huge pages the slabs are advised for are not
// always to be had. Where the call is refused (kernels before 5.14), the
// pages come at the first writes as before.
void Prefault(void* block, size_t asked) {
  const auto at = reinterpret_cast<uintptr_t>(block);
  const size_t page = PageBytes();
  const uintptr_t from = at / page * page, to = RoundUp(at + asked, page);
  madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

// A block of the pool; null when no slab could be made (only blocks that can
// be viewed: the caller then takes an ordinary one).
void* TakeBlock(size_t asked, bool viewable) {
  const size_t bytes = RoundUp(asked, kGranuleBytes);
  BlockPool& pool = Pool();
  void* block = nullptr;
  {
    std::lock_guard<std::mutex> lk(pool.m);
    SizeClass& cls = pool.classes[ClassKey(bytes, viewable)];
    if (!cls.idle.empty()) {
      block = cls.idle.back();
      cls.idle.pop_back();
      pool.idleBytes -= bytes;
      PICTURE_UNPOISON(block, asked);  // the rest of the block stays a fault under the sanitizer
      ++SlabOf(pool, block)->inUse;
      return block;  // its pages are there
    }
    if (!cls.cold.empty()) {
      block = cls.cold.back();
      cls.cold.pop_back();
      PICTURE_UNPOISON(block, asked);
      ++SlabOf(pool, block)->inUse;
    } else {
      if (!cls.cutting || cls.cutting->cut == cls.cutting->blocks) cls.cutting = NewSlab(pool, bytes, viewable);
      if (!cls.cutting) {
        if (viewable) return nullptr;
        throw std::bad_alloc();
      }
      Slab& slab = *cls.cutting;
      ++slab.inUse;
      uint8_t* fresh = slab.base + slab.cut++ * bytes;
      PICTURE_POISON(fresh + asked, bytes - asked);
      block = fresh;
    }
  }
  // The block is the caller's now: its pages are asked for without the
  // pool's lock, which other decoders' threads take meanwhile.
  Prefault(block, asked);
  return block;
}

}  // namespace

void* TakePictureBlock(size_t asked) {
  if (asked < kPooledMinBytes) return ::operator new(asked);
  return TakeBlock(asked, false);
}

void GivePictureBlock(void* block, size_t asked) {
  if (asked < kPooledMinBytes) {
    ::operator delete(block);
    return;
  }
  const size_t bytes = RoundUp(asked, kGranuleBytes);
  BlockPool& pool = Pool();
  std::lock_guard<std::mutex> lk(pool.m);
  Slab* slab = SlabOf(pool, block);
  --slab->inUse;
  SizeClass& cls = pool.classes[ClassKey(bytes, slab->fd >= 0)];
  if (pool.idleBytes + bytes > kPoolMaxBytes) {
    // Over the bound: a slab wholly given back goes first, this one's if it is.
    Slab* drop = slab->inUse == 0 ? slab : nullptr;
    for (auto it = pool.slabs.begin(); !drop && it != pool.slabs.end(); ++it)
      if (it->second.inUse == 0) drop = &it->second;
    if (drop == slab) {
      DropSlab(pool, slab);
      return;
    }
    if (drop) DropSlab(pool, drop);
  }
  PICTURE_POISON(block, bytes);  // a use after it was given back stays a fault under the sanitizer
  if (pool.idleBytes + bytes <= kPoolMaxBytes) {
    cls.idle.push_back(block);
    pool.idleBytes += bytes;
    return;
  }
  // The whole pages inside the block go back to the system (a memory
  // file's pages only when taken out of the file).
  const auto at = reinterpret_cast<uintptr_t>(block);
  const size_t page = PageBytes();
  const uintptr_t from = RoundUp(at, page), to = (at + bytes) / page * page;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, slab->fd >= 0 ? MADV_REMOVE : MADV_DONTNEED);
  cls.cold.push_back(block);
}

PictureData& PictureData::operator=(const PictureData& other) {
  if (this != &other) {
    PictureBytes copy(other.data(), other.data() + other.size());
    m_own.swap(copy);
    m_shared.reset();
    m_sharedSize = 0;
  }
  return *this;
}

uint8_t* PictureData::Writable() {
  if (m_shared) {
    PictureBytes copy(m_shared.get(), m_shared.get() + m_sharedSize);
    m_own.swap(copy);
    m_shared.reset();
    m_sharedSize = 0;
  }
  return m_own.data();
}

void PictureData::resize(size_t n) {
  m_shared.reset();
  m_sharedSize = 0;
  m_own.resize(n);
}

void PictureData::assign(size_t n, uint8_t value) {
  m_shared.reset();
  m_sharedSize = 0;
  m_own.assign(n, value);
}

void PictureData::Take(PictureBytes bytes) {
  m_shared.reset();
  m_sharedSize = 0;
  m_own = std::move(bytes);
}

void PictureData::Share(std::shared_ptr<const uint8_t> bytes, size_t size) {
  PictureBytes none;
  m_own.swap(none);
  m_shared = std::move(bytes);
  m_sharedSize = m_shared ? size : 0;
}

namespace {

bool MapShared(uint8_t* at, size_t length, int fd, size_t offset) {
  return mmap(at, length, PROT_READ, MAP_SHARED | MAP_FIXED, fd, static_cast<off_t>(offset)) != MAP_FAILED;
}

// The view of a viewable block showing its w x h picture with planes at
// offsets y, u and v, made or remade as needed and filled for this picture;
// held until ReleaseView. Null when the block cannot be viewed that way, its
// view is held already or the system refuses the mappings.
const uint8_t* HoldView(const uint8_t* block, size_t blockBytes, size_t y, size_t u, size_t v, int w, int h) {
  const size_t page = PageBytes();
  const size_t ySize = static_cast<size_t>(w) * static_cast<size_t>(h), cSize = I420ChromaSize(w, h);
  const size_t uShown = y + ySize;                      // where U starts in the view
  const size_t vShown = uShown + cSize;                 // and V
  const size_t mixedAt = uShown + cSize / page * page;  // the page holding both, when V starts inside one
  const size_t inPage = cSize % page;
  const size_t vFrom = inPage != 0 ? mixedAt + page : mixedAt;  // the V pages mapped
  const size_t length = RoundUp(vShown + cSize, page);
  const size_t vMapped = v + (vFrom - vShown);  // the block's offset of the first V page mapped
  if (y >= page || uShown % page != 0 || u % page != 0 || v % page != inPage || u < uShown || v < u + cSize ||
      vMapped + (length > vFrom ? length - vFrom : 0) > blockBytes)
    return nullptr;
  BlockPool& pool = Pool();
  std::lock_guard<std::mutex> lk(pool.m);
  const Slab* slab = SlabOf(pool, block);
  if (!slab || slab->fd < 0 || static_cast<size_t>(block - slab->base) % slab->blockBytes != 0) return nullptr;
  const size_t at = static_cast<size_t>(block - slab->base);
  PictureView& view = pool.views[reinterpret_cast<uintptr_t>(block)];
  if (view.held) return nullptr;
  if (!view.base || view.y != y || view.u != u || view.v != v || view.width != w || view.height != h) {
    if (view.base) munmap(view.base, view.length);
    view = PictureView{};
    void* reserved = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return nullptr;
    auto* base = static_cast<uint8_t*>(reserved);
    const bool mapped =
        MapShared(base, uShown, slab->fd, at) &&
        (mixedAt == uShown || MapShared(base + uShown, mixedAt - uShown, slab->fd, at + u)) &&
        (inPage == 0 || mmap(base + mixedAt, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                             -1, 0) != MAP_FAILED) &&
        (length <= vFrom || MapShared(base + vFrom, length - vFrom, slab->fd, at + vMapped));
    if (!mapped) {
      munmap(base, length);
      return nullptr;
    }
    view = PictureView{base, length, y, u, v, w, h, false};
  }
  if (inPage != 0) {
    std::memcpy(view.base + mixedAt, block + u + (mixedAt - uShown), inPage);
    std::memcpy(view.base + vShown, block + v, std::min(page - inPage, cSize));
  }
  view.held = true;
  return view.base + y;
}

void ReleaseView(const uint8_t* block) {
  BlockPool& pool = Pool();
  std::lock_guard<std::mutex> lk(pool.m);
  auto view = pool.views.find(reinterpret_cast<uintptr_t>(block));
  if (view != pool.views.end()) view->second.held = false;
}

// Shows a decoded limited-range I420 picture through the view of its block;
// false when it cannot be shown that way.
bool ShowDecoded(const AVFrame* frame, I420Frame* out) {
  const AVBufferRef* buf = frame->buf[0];
  const int w = frame->width, h = frame->height, cw = I420ChromaWidth(w);
  if (!buf || frame->buf[1] || frame->linesize[0] != w || frame->linesize[1] != cw || frame->linesize[2] != cw)
    return false;
  const uint8_t* block = buf->data;
  size_t at[3];
  for (int p = 0; p < 3; ++p) {
    if (frame->data[p] < block || frame->data[p] >= block + buf->size) return false;
    at[p] = static_cast<size_t>(frame->data[p] - block);
  }
  const uint8_t* shown = HoldView(block, buf->size, at[0], at[1], at[2], w, h);
  if (!shown) return false;
  AVBufferRef* ref = av_buffer_ref(buf);
  if (!ref) {
    ReleaseView(block);
    return false;
  }
  // The decoder's picture stays in use, and its view held, while the frame is.
  out->data.Share(std::shared_ptr<const uint8_t>(shown,
                                                 [ref, block](const uint8_t*) mutable {
                                                   ReleaseView(block);
                                                   av_buffer_unref(&ref);
                                                 }),
                  I420Size(w, h));
  return true;
}

}  // namespace

namespace {

void GiveBufferBack(void* bytes, uint8_t* block) { GivePictureBlock(block, reinterpret_cast<uintptr_t>(bytes)); }

// Where the planes of a viewable w x h picture sit in its block: the luma
// plane ends its w*h bytes of picture on a page boundary, the U plane starts
// on one, and the V plane starts at the same place in its page as the V plane
// of the contiguous picture, so that a view maps whole pages of each plane.
// `sizes`: the bytes the decoder uses of each plane (padded rows included).
struct ViewLayout {
  size_t y = 0, u = 0, v = 0, total = 0;
};

ViewLayout ViewableLayout(int w, int h, const size_t sizes[3]) {
  constexpr size_t kMargin = 16 + 64;  // the decoders' reads past a plane's end, kept out of the next plane
  const size_t page = PageBytes();
  const size_t ySize = static_cast<size_t>(w) * static_cast<size_t>(h), cSize = I420ChromaSize(w, h);
  const size_t vInPage = cSize % page;  // where V starts in its page in a view
  ViewLayout l;
  l.y = (page - ySize % page) % page;
  l.u = RoundUp(l.y + sizes[0] + kMargin, page);
  const size_t vFrom = l.u + sizes[1] + kMargin;
  l.v = RoundUp(vFrom, page) + vInPage;
  if (l.v >= page && l.v - page >= vFrom) l.v -= page;
  // The view's last page maps the block's too.
  l.total = RoundUp(l.v + std::max(sizes[2] + kMargin, RoundUp(vInPage + cSize, page) - vInPage), page);
  return l;
}

// A viewable layout when the decoder's rows of each plane are exactly as wide
// as the picture's (so a view needs no row copied); false otherwise.
bool FitsView(const AVCodecContext* ctx, AVPixelFormat fmt, const int linesize[4], int alignedHeight) {
  return fmt == AV_PIX_FMT_YUV420P && ctx->width > 0 && ctx->height > 0 && ctx->height <= alignedHeight &&
         linesize[0] == ctx->width && linesize[1] == I420ChromaWidth(ctx->width) && linesize[2] == linesize[1];
}

int GetPooledVideoBuffer(AVCodecContext* ctx, AVFrame* frame, int flags) {
  const auto fmt = static_cast<AVPixelFormat>(frame->format);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(fmt);
  if (!(ctx->codec->capabilities & AV_CODEC_CAP_DR1) || !desc ||
      (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM)) != 0 ||
      frame->width <= 0 || frame->height <= 0)
    return avcodec_default_get_buffer2(ctx, frame, flags);
  // The decoder's own sizes and alignment, as its default buffers have them.
  int w = frame->width, h = frame->height;
  int align[AV_NUM_DATA_POINTERS];
  avcodec_align_dimensions2(ctx, &w, &h, align);
  int linesize[4] = {};
  for (;;) {
    if (av_image_fill_linesizes(linesize, fmt, w) < 0) return avcodec_default_get_buffer2(ctx, frame, flags);
    bool aligned = true;
    for (int i = 0; i < 4; ++i) aligned = aligned && linesize[i] % align[i] == 0;
    if (aligned) break;
    w += w & ~(w - 1);  // the lowest bit set: the next wider alignment
  }
  size_t sizes[4] = {};
  const ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
  if (av_image_fill_plane_sizes(sizes, fmt, h, strides) < 0) return avcodec_default_get_buffer2(ctx, frame, flags);
  // Planes 64-byte aligned with the decoders' margin for reads past the end.
  constexpr size_t kAlign = 64;
  size_t offsets[4] = {}, total = 0;
  for (int i = 0; i < 4; ++i) {
    offsets[i] = total;
    if (sizes[i] != 0) total += RoundUp(sizes[i] + 16 + kAlign - 1, kAlign);
  }
  // Small pictures are not cut from slabs and would lack the alignment.
  if (total < kPooledMinBytes) return avcodec_default_get_buffer2(ctx, frame, flags);
  uint8_t* block = nullptr;
  if (FitsView(ctx, fmt, linesize, h)) {
    const ViewLayout l = ViewableLayout(ctx->width, ctx->height, sizes);
    block = static_cast<uint8_t*>(TakeBlock(l.total, true));
    if (block) {
      offsets[0] = l.y;
      offsets[1] = l.u;
      offsets[2] = l.v;
      total = l.total;
    }
  }
  try {
    if (!block) block = static_cast<uint8_t*>(TakePictureBlock(total));
  } catch (const std::bad_alloc&) {
    return AVERROR(ENOMEM);
  }
  frame->buf[0] = av_buffer_create(block, total, GiveBufferBack, reinterpret_cast<void*>(total), 0);
  if (!frame->buf[0]) {
    GivePictureBlock(block, total);
    return AVERROR(ENOMEM);
  }
  for (int i = 0; i < 4; ++i) {
    frame->data[i] = sizes[i] != 0 ? block + offsets[i] : nullptr;
    frame->linesize[i] = sizes[i] != 0 ? linesize[i] : 0;
  }
  frame->extended_data = frame->data;
  return 0;
}

}  // namespace

void UsePooledVideoBuffers(AVCodecContext* ctx) {
  ctx->get_buffer2 = GetPooledVideoBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
  // Frame threads call it at once instead of queueing every picture through
  // the decoder's own thread (later versions take this for granted).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ctx->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

namespace {

// Full-range formats the decoders name apart, with their limited-range twin.
AVPixelFormat LimitedTwin(AVPixelFormat f) {
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return f;
  }
}

// A converter into limited-range I420 of w x h; the range is fixed when the
// converter is made (a converter made for equal ranges only copies).
bool ConverterFor(SwsContext** sws, int srcW, int srcH, AVPixelFormat srcFmt, bool fullRange, int w, int h) {
  auto is = [&](const char* name, int64_t want) {
    int64_t v = 0;
    return av_opt_get_int(*sws, name, 0, &v) >= 0 && v == want;
  };
  if (*sws && is("srcw", srcW) && is("srch", srcH) && is("src_format", srcFmt) && is("src_range", fullRange ? 1 : 0) &&
      is("dstw", w) && is("dsth", h))
    return true;
  sws_freeContext(*sws);
  *sws = sws_alloc_context();
  if (!*sws) return false;
  SwsContext* c = *sws;
  if (av_opt_set_int(c, "srcw", srcW, 0) < 0 || av_opt_set_int(c, "srch", srcH, 0) < 0 ||
      av_opt_set_int(c, "src_format", srcFmt, 0) < 0 || av_opt_set_int(c, "src_range", fullRange ? 1 : 0, 0) < 0 ||
      av_opt_set_int(c, "dstw", w, 0) < 0 || av_opt_set_int(c, "dsth", h, 0) < 0 ||
      av_opt_set_int(c, "dst_format", AV_PIX_FMT_YUV420P, 0) < 0 || av_opt_set_int(c, "dst_range", 0, 0) < 0 ||
      av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0) < 0 || sws_init_context(c, nullptr, nullptr) < 0) {
    sws_freeContext(*sws);
    *sws = nullptr;
    return false;
  }
  return true;
}

}  // namespace

bool ToI420(const AVFrame* frame, SwsContext** sws, I420Frame* out) {
  const int w = frame->width;
  const int h = frame->height;
  if (w <= 0 || h <= 0) return false;
  const int cw = I420ChromaWidth(w), ch = I420ChromaHeight(h);
  out->width = w;
  out->height = h;
  const auto fmt = static_cast<AVPixelFormat>(frame->format);
  const AVPixelFormat srcFmt = LimitedTwin(fmt);
  // The renderer expects limited range: full-range pictures (every MJPEG
  // camera, many H.264 ones) are converted with their own matrix.
  const bool fullRange = srcFmt != fmt || frame->color_range == AVCOL_RANGE_JPEG;
  if (fmt == AV_PIX_FMT_YUV420P && !fullRange && ShowDecoded(frame, out)) return true;
  out->data.resize(I420Size(w, h));
  uint8_t* to = out->data.Writable();
  uint8_t* dst[4] = {to, to + static_cast<size_t>(w) * h, to + static_cast<size_t>(w) * h + I420ChromaSize(w, h),
                     nullptr};
  int dstStride[4] = {w, cw, cw, 0};
  if (fmt == AV_PIX_FMT_YUV420P && !fullRange) {
    for (int p = 0; p < 3; ++p) {
      const int rows = p == 0 ? h : ch;
      const int cols = p == 0 ? w : cw;
      if (frame->linesize[p] == cols) {  // rows without padding: the plane at once
        std::memcpy(dst[p], frame->data[p], static_cast<size_t>(rows) * static_cast<size_t>(cols));
        continue;
      }
      for (int y = 0; y < rows; ++y)
        std::memcpy(dst[p] + static_cast<size_t>(y) * dstStride[p],
                    frame->data[p] + static_cast<ptrdiff_t>(y) * frame->linesize[p], static_cast<size_t>(cols));
    }
    return true;
  }
  if (fmt == AV_PIX_FMT_YUV420P10LE && !fullRange) {
    // Ten bits to eight by rounding: the common high-bit-depth case, kept
    // as fast as a copy (the scaler's dithered path is not).
    for (int p = 0; p < 3; ++p) {
      const int rows = p == 0 ? h : ch;
      const int cols = p == 0 ? w : cw;
      for (int y = 0; y < rows; ++y) {
        const auto* in = reinterpret_cast<const uint16_t*>(frame->data[p] + static_cast<ptrdiff_t>(y) * frame->linesize[p]);
        uint8_t* o = dst[p] + static_cast<size_t>(y) * dstStride[p];
        for (int x = 0; x < cols; ++x) {
          const unsigned v = (static_cast<unsigned>(in[x] & 0x3FF) + 2u) >> 2;
          o[x] = static_cast<uint8_t>(v > 255u ? 255u : v);
        }
      }
    }
    return true;
  }
  if (!ConverterFor(sws, frame->width, frame->height, srcFmt, fullRange, w, h)) return false;
  const int* matrix = sws_getCoefficients(frame->colorspace);
  sws_setColorspaceDetails(*sws, matrix, fullRange ? 1 : 0, matrix, 0, 0, 1 << 16, 1 << 16);
  return sws_scale(*sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride) > 0;
}

namespace {

void RotatePlane(const uint8_t* src, int w, int h, uint8_t* dst, int turns) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t v = src[static_cast<size_t>(y) * w + x];
      if (turns == 1) dst[static_cast<size_t>(x) * h + (h - 1 - y)] = v;
      else if (turns == 2) dst[static_cast<size_t>(h - 1 - y) * w + (w - 1 - x)] = v;
      else dst[static_cast<size_t>(w - 1 - x) * h + y] = v;
    }
  }
}

}  // namespace

void RotateI420(I420Frame* f, int turns) {
  turns = ((turns % 4) + 4) % 4;
  if (turns == 0) return;
  const int w = f->width, h = f->height;
  const int cw = I420ChromaWidth(w), ch = I420ChromaHeight(h);
  PictureBytes out(f->data.size());
  const size_t ySize = static_cast<size_t>(w) * h, cSize = I420ChromaSize(w, h);
  RotatePlane(f->data.data(), w, h, out.data(), turns);
  RotatePlane(f->data.data() + ySize, cw, ch, out.data() + ySize, turns);
  RotatePlane(f->data.data() + ySize + cSize, cw, ch, out.data() + ySize + cSize, turns);
  f->data.Take(std::move(out));
  if (turns != 2) std::swap(f->width, f->height);
}

void CropI420(const I420Frame& in, int w, int h, I420Frame* out) {
  *out = I420Frame{};
  out->width = w;
  out->height = h;
  out->timeMs = in.timeMs;
  out->frameNumber = in.frameNumber;
  out->key = in.key;
  out->data.resize(I420Size(w, h));
  const uint8_t* src = in.data.data();
  uint8_t* dst = out->data.Writable();
  for (int p = 0; p < 3; ++p) {
    const int sw = p == 0 ? in.width : I420ChromaWidth(in.width);
    const int dw = p == 0 ? w : I420ChromaWidth(w);
    const int rows = p == 0 ? h : I420ChromaHeight(h);
    for (int y = 0; y < rows; ++y)
      std::memcpy(dst + static_cast<size_t>(y) * dw, src + static_cast<size_t>(y) * sw, static_cast<size_t>(dw));
    src += p == 0 ? static_cast<size_t>(in.width) * in.height : I420ChromaSize(in.width, in.height);
    dst += p == 0 ? static_cast<size_t>(w) * h : I420ChromaSize(w, h);
  }
}

void AdjustColour(I420Frame* f, int brightness, int contrast, int saturation, int hue) {
  if (brightness == 64 && contrast == 64 && saturation == 64 && hue == 64) return;
  const size_t ySize = static_cast<size_t>(f->width) * f->height;
  uint8_t lut[256];
  const double c = std::max(0, contrast) / 64.0;
  const double b = (brightness - 64) * 2.0;
  for (int i = 0; i < 256; ++i)
    lut[i] = static_cast<uint8_t>(std::clamp((i - 128) * c + 128 + b, 0.0, 255.0));
  uint8_t* bytes = f->data.Writable();
  for (size_t i = 0; i < ySize; ++i) bytes[i] = lut[bytes[i]];
  const double s = std::max(0, saturation) / 64.0;
  const double angle = (hue - 64) / 64.0 * M_PI;
  const double cs = std::cos(angle) * s, sn = std::sin(angle) * s;
  const size_t cSize = I420ChromaSize(f->width, f->height);
  uint8_t* u = bytes + ySize;
  uint8_t* v = u + cSize;
  for (size_t i = 0; i < cSize; ++i) {
    const double du = u[i] - 128.0, dv = v[i] - 128.0;
    u[i] = static_cast<uint8_t>(std::clamp(du * cs - dv * sn + 128, 0.0, 255.0));
    v[i] = static_cast<uint8_t>(std::clamp(du * sn + dv * cs + 128, 0.0, 255.0));
  }
}

void DenoiseI420(I420Frame* f, int level) {
  if (level < 0) return;
  // A 3x3 smoothing of the luma plane, blended by level (0..5).
  const int strength = std::clamp(level, 0, 5);
  if (strength == 0) return;
  const int w = f->width, h = f->height;
  uint8_t* bytes = f->data.Writable();
  std::vector<uint8_t> src(bytes, bytes + static_cast<ptrdiff_t>(w) * h);
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += src[static_cast<size_t>(y + dy) * w + x + dx];
      const int orig = src[static_cast<size_t>(y) * w + x];
      bytes[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((orig * (5 - strength) + (sum / 9) * strength) / 5);
    }
  }
}

namespace {

// Writes a whole file next to its final name and moves it there once it is
// on the medium: a failed write leaves any earlier file of that name
// untouched, and a written one is whole when the caller hears of it.
int WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  // A temporary file of its own, made only where no file is: never one that
  // someone placed at a foreseeable name.
  SF_SOFT_BASE::CSFOutputFile out;
  if (!out.Create(path, SF_SOFT_BASE::CSFOutputFile::Placement::kReplace) || !out.Write(data, size) || !out.Commit())
    return kErrWriteFailed;
  return kErrNone;
}

int WriteBmp(const std::string& path, const uint8_t* yuv, int w, int h) {
  const int rowBytes = (w * 3 + 3) & ~3;
  const uint32_t imageSize = static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(h);
  std::vector<uint8_t> file(54 + imageSize, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));  // bottom-up rows
  file[26] = 1;
  file[28] = 24;
  put32(34, imageSize);
  const int cw = I420ChromaWidth(w);
  const uint8_t* Y = yuv;
  const uint8_t* U = yuv + static_cast<size_t>(w) * h;
  const uint8_t* V = U + I420ChromaSize(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = file.data() + 54 + static_cast<size_t>(h - 1 - y) * rowBytes;
    for (int x = 0; x < w; ++x) {
      const double yy = 1.164 * (Y[static_cast<size_t>(y) * w + x] - 16);
      const double uu = U[static_cast<size_t>(y / 2) * cw + x / 2] - 128.0;
      const double vv = V[static_cast<size_t>(y / 2) * cw + x / 2] - 128.0;
      row[x * 3 + 0] = static_cast<uint8_t>(std::clamp(yy + 2.018 * uu, 0.0, 255.0));
      row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(yy - 0.391 * uu - 0.813 * vv, 0.0, 255.0));
      row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(yy + 1.596 * vv, 0.0, 255.0));
    }
  }
  return WriteWholeFile(path, file.data(), file.size());
}

int WriteJpeg(const std::string& path, const uint8_t* limited, int w, int h) {
  // Pictures are limited range; a JPEG file holds full range.
  std::vector<uint8_t> full(limited, limited + I420Size(w, h));
  uint8_t lumaLut[256], chromaLut[256];
  for (int i = 0; i < 256; ++i) {
    lumaLut[i] = static_cast<uint8_t>(std::clamp(std::lround((i - 16) * 255.0 / 219.0), 0L, 255L));
    chromaLut[i] = static_cast<uint8_t>(std::clamp(std::lround((i - 128) * 255.0 / 224.0 + 128), 0L, 255L));
  }
  const size_t ySize = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < full.size(); ++i) full[i] = i < ySize ? lumaLut[full[i]] : chromaLut[full[i]];
  const uint8_t* yuv = full.data();
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec) return kErrUnsupportedCodec;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  int result = kErrWriteFailed;
  if (ctx && frame && pkt) {
    ctx->width = w;
    ctx->height = h;
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->time_base = AVRational{1, 25};
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * 3;
    frame->format = AV_PIX_FMT_YUVJ420P;
    frame->width = w;
    frame->height = h;
    frame->quality = ctx->global_quality;
    frame->data[0] = const_cast<uint8_t*>(yuv);
    frame->data[1] = const_cast<uint8_t*>(yuv + static_cast<size_t>(w) * h);
    frame->data[2] = const_cast<uint8_t*>(yuv + static_cast<size_t>(w) * h + I420ChromaSize(w, h));
    frame->linesize[0] = w;
    frame->linesize[1] = frame->linesize[2] = I420ChromaWidth(w);
    if (avcodec_open2(ctx, codec, nullptr) == 0 && avcodec_send_frame(ctx, frame) == 0 &&
        avcodec_send_frame(ctx, nullptr) == 0 && avcodec_receive_packet(ctx, pkt) == 0) {
      result = WriteWholeFile(path, pkt->data, static_cast<size_t>(pkt->size));
    }
  }
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
  return result;
}

}  // namespace

int WritePicture(const std::string& path, const uint8_t* i420, size_t size, int width, int height, int type) {
  if (!i420 || path.empty() || width <= 0 || height <= 0 || width > 16384 || height > 16384) return kErrBadArgument;
  if (size < I420Size(width, height)) return kErrBadArgument;
  return type == PM_IMAGE_BMP ? WriteBmp(path, i420, width, height) : WriteJpeg(path, i420, width, height);
}

}  // namespace MARLOK
