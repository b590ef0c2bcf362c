#include "convertengine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>

#include "davparams.h"
#include "marlok/davcrypto.h"
#include "outputclock.h"
#include "picturerefs.h"
#include "preadfull.h"
#include "recordwalker.h"
#include "reencoder.h"
#include "remuxwriter.h"

namespace MARLOK {
namespace {

// Reads small enough that a chunk is still in the processor's cache when it
// is parsed, checked and copied into packets.
constexpr size_t kChunk = 256u << 10;
constexpr size_t kReorderWindow = 16;  // video packets held to derive decode times
constexpr int64_t kReorderDepth = 3;   // frames a decode time stays before its picture
// Packets held after damage at most (a group longer than that is judged by
// the pictures held so far).
constexpr size_t kHeldPackets = 2048;

// Reads n bytes at offset (fewer only at the end of the file) through the
// page-passing read every reader of recordings takes (preadfull.h): a page a
// failing card cannot read is passed; any other error (a card pulled)
// fails, errno telling it.
bool ReadAt(int fd, uint64_t offset, uint8_t* buf, size_t n, size_t* got) {
  uint64_t unreadable = 0;
  const ssize_t r = n == 0 ? 0 : PreadPassing(fd, buf, n, offset, CZeroRunLook::kPage, &unreadable);
  *got = r > 0 ? static_cast<size_t>(r) : 0;
  return r >= 0;
}

struct FileHandle {
  FileHandle() = default;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd = -1;
  ~FileHandle() {
    if (fd >= 0) ::close(fd);
  }
};

struct Range {
  uint64_t begin;
  uint64_t end;
};

// A record of a file of the own format as the index pass finds it: by its
// header alone (which carries its own check). The payload is read and checked
// only for the few records a cut's bounds or the stream description depend on;
// the copy pass checks every record it copies.
struct IndexRecord {
  uint64_t at = 0;
  DavRecordHeader header;
  int sound = -1;  // payload checked: 1 sound, 0 damaged, -1 not yet
  uint32_t run = 0;  // the run of records it belongs to (recordwalker.h)
  bool afterDamage = false;  // the walk read over damage right before it
};

struct SourceInfo {
  std::string path;
  bool dav = false;
  uint64_t size = 0;
  bool haveDesc = false;
  DavStreamDesc desc;
  bool encrypted = false;
  DavEncryption enc;
  std::vector<Range> ranges;
  std::vector<IndexRecord> records;
  // Where the zeros after the records begin (size when the records run to
  // the end): what is converted of a recorder file ends there.
  uint64_t recordsEnd = 0;
  uint8_t key[kDavKeySize] = {};
  bool keyFits = false;
  ~SourceInfo() { OPENSSL_cleanse(key, sizeof(key)); }
};

// The records of a whole file of the own format by their headers, through
// the walk every reader of the format shares (recordwalker.h): over damage,
// zeros as padding, and up to the zeros after the records, told by the look
// past long runs of zeros. Given ranges (the records a cut from a play window
// takes, each from a record on), only the records within them are walked,
// each range as the file's end, its records a run of their own: the rest of
// the file is not read. A stop or a read error ends it (false).
bool IndexDav(int fd, SourceInfo* s, const std::atomic<bool>* stop, const std::vector<Range>& only = {}) {
  const auto stopping = [stop] { return stop && stop->load(std::memory_order_relaxed); };
  s->records.clear();
  if (only.empty()) {
    // Every record header of the file is looked at: read in order, a block
    // at a time, not a read per record.
    CRecordWalker walker(fd, s->size, stopping, CRecordWalker::kOrderBlock);
    std::vector<CRecordWalker::Record> found;
    if (!walker.All(&found)) return false;
    s->records.reserve(found.size());
    for (const CRecordWalker::Record& r : found)
      s->records.push_back(IndexRecord{r.at, r.header, -1, r.run, r.afterDamage});
    s->recordsEnd = walker.RecordsEnd();
    return true;
  }
  uint32_t run = 0;
  for (const Range& rg : only) {
    // The records of a range are read whole by the copy: the walk reads them
    // in order, a block at a time.
    CRecordWalker walker(fd, std::min(rg.end, s->size), stopping, CRecordWalker::kOrderBlock);
    walker.MoveTo(rg.begin);
    std::vector<CRecordWalker::Record> found;
    if (!walker.All(&found)) return false;
    uint32_t last = 0;
    for (const CRecordWalker::Record& r : found) {
      s->records.push_back(IndexRecord{r.at, r.header, -1, run + r.run, r.afterDamage});
      last = r.run;
    }
    run += last + 1;
  }
  // In file order, as the copy looks them up (ranges may come in any order).
  std::stable_sort(s->records.begin(), s->records.end(),
                   [](const IndexRecord& a, const IndexRecord& b) { return a.at < b.at; });
  s->records.erase(std::unique(s->records.begin(), s->records.end(),
                               [](const IndexRecord& a, const IndexRecord& b) { return a.at == b.at; }),
                   s->records.end());
  return true;
}

// Reads a record whole and checks it, once; bytes (when given) gets the
// record's stored bytes.
bool RecordSound(int fd, IndexRecord* r, std::vector<uint8_t>* bytes = nullptr) {
  if (r->sound == 0) return false;
  if (r->sound == 1 && !bytes) return true;
  std::vector<uint8_t> local;
  std::vector<uint8_t>& buf = bytes ? *bytes : local;
  buf.resize(static_cast<size_t>(r->header.headerLength) + r->header.payloadLength);
  size_t got = 0;
  DavRecordView view;
  r->sound = ReadAt(fd, r->at, buf.data(), buf.size(), &got) && got == buf.size() &&
                     ParseDavRecord(buf.data(), buf.size(), &view) == DavParse::Ok
                 ? 1
                 : 0;
  return r->sound == 1;
}

// The index pass of a file of the own format: its records and the first
// sound stream description; false when stopped.
bool ScanDav(int fd, SourceInfo* s, const std::atomic<bool>* stop, const std::vector<Range>& only = {}) {
  if (!IndexDav(fd, s, stop, only)) return false;
  std::vector<uint8_t> bytes;
  for (IndexRecord& r : s->records) {
    if (r.header.type != kDavStreamDesc || !RecordSound(fd, &r, &bytes)) continue;
    if (ParseDavStreamDesc(bytes.data() + r.header.headerLength, r.header.payloadLength, &s->desc)) {
      s->haveDesc = true;
      bool bad = false;
      s->encrypted = FindDavEncryption(s->desc, &s->enc, &bad) || bad;
      break;
    }
  }
  return s->haveDesc;
}

// A source of the own format read in blocks of kBlock, each read once and
// the last few kept: the walk of its records, the checks of the records it
// finds and the copy of them share every read, as a card is best read (a
// read call costs as much as some 40-200 KB of its bytes). A page that
// cannot be read is passed as every reader passes it (PreadPassing). While
// the blocks are used the next kAhead are read on a thread of its own, so
// that the card's time and the conversion's overlap, a slow stretch of
// either taken up by the other: a block is read once whether the
// conversion comes to it or not.
//
// Threading: one user thread calls every method. The read-ahead thread
// reads m_fd, m_size and m_head (unchanged while it runs); the rest of what
// it shares is guarded by m_lock.
class CBlockReader {
 public:
  static constexpr size_t kBlock = CRecordWalker::kOrderBlock;
  static constexpr uint64_t kAhead = 4;  // blocks read ahead at most

  CBlockReader(int fd, uint64_t size) : m_fd(fd), m_size(size), m_blockCount((size + kBlock - 1) / kBlock) {}
  ~CBlockReader() {
    {
      std::lock_guard<std::mutex> lk(m_lock);
      m_quit = true;
    }
    m_wake.notify_all();
    if (m_ahead.joinable()) m_ahead.join();
  }
  CBlockReader(const CBlockReader&) = delete;
  CBlockReader& operator=(const CBlockReader&) = delete;

  // The file's first n bytes, read already (the open's look at its head):
  // the first block reads on after them.
  void Seed(const uint8_t* head, size_t n) { m_head.assign(head, head + n); }

  // Up to n bytes at `at` into to: the count (short only at the end of the
  // file), or -1 with errno on an error.
  ssize_t Read(uint8_t* to, size_t n, uint64_t at) {
    size_t got = 0;
    while (got < n && at + got < m_size) {
      const Block* b = Load((at + got) / kBlock);
      if (!b) return -1;
      const size_t off = static_cast<size_t>(at + got - b->at);
      if (off >= b->bytes.size()) break;  // the file is shorter than it was
      const size_t take = std::min(n - got, b->bytes.size() - off);
      std::memcpy(to + got, b->bytes.data() + off, take);
      got += take;
      if (b->bytes.size() < kBlock && off + take == b->bytes.size()) break;
    }
    return static_cast<ssize_t>(got);
  }

  // The n bytes at `at`, valid until the next call; null when they cannot
  // all be read.
  const uint8_t* At(uint64_t at, size_t n) {
    const uint64_t first = at / kBlock;
    if (n == 0 || (at + n - 1) / kBlock == first) {
      const Block* b = Load(first);
      return b && at + n <= b->at + b->bytes.size() ? b->bytes.data() + (at - b->at) : nullptr;
    }
    m_joined.resize(n);
    const ssize_t got = Read(m_joined.data(), n, at);
    return got == static_cast<ssize_t>(n) ? m_joined.data() : nullptr;
  }

 private:
  struct Block {
    uint64_t at = UINT64_MAX;
    std::vector<uint8_t> bytes;
    uint64_t used = 0;
  };
  struct Read_ {
    uint64_t index = 0;
    std::vector<uint8_t> bytes;
    bool ok = false;
    int err = 0;
  };
  static constexpr size_t kKept = 4;  // the walk's window spans two; the copy lags behind it

  const Block* Load(uint64_t index) {
    const uint64_t at = index * kBlock;
    Block* oldest = &m_blocks[0];
    for (Block& b : m_blocks) {
      if (b.at == at) {
        b.used = ++m_clock;
        return &b;
      }
      if (b.used < oldest->used) oldest = &b;
    }
    oldest->at = UINT64_MAX;
    const int ahead = TakeAhead(index, &oldest->bytes);
    if (ahead < 0 || (ahead == 0 && !ReadBlock(index, &oldest->bytes, nullptr))) return nullptr;
    oldest->at = at;
    oldest->used = ++m_clock;
    // Going on through the file: the blocks after it are read meanwhile.
    // A walk that leaps over zeros (the look past them) starts afresh
    // where it lands, the blocks it leapt over unread.
    if (index >= m_furthest) {
      m_furthest = index;
      {
        std::lock_guard<std::mutex> lk(m_lock);
        if (!m_aheadStarted || index >= m_nextRead) {
          m_nextRead = m_taken = index + 1;
          m_done.clear();
          m_failed = false;
        }
        m_readTo = std::min(m_blockCount, index + 1 + kAhead);
      }
      if (!m_aheadStarted && index + 1 < m_blockCount) {
        m_aheadStarted = true;
        m_ahead = std::thread([this] { ReadAhead(); });
      } else {
        m_wake.notify_all();
      }
    }
    return oldest;
  }

  // Block index as the read-ahead read it, waited for while it is being
  // read: 1 taken into *bytes, 0 not read ahead (the caller reads it), -1
  // its read failed (errno telling it).
  int TakeAhead(uint64_t index, std::vector<uint8_t>* bytes) {
    std::unique_lock<std::mutex> lk(m_lock);
    if (!m_aheadStarted || index >= m_readTo || index < m_taken) return 0;
    // The blocks before it are passed over: the read-ahead goes on.
    while (!m_done.empty() && m_done.front().index < index) m_done.pop_front();
    m_taken = index;
    m_wake.notify_all();
    m_wake.wait(lk, [&] { return m_nextRead > index || m_failed; });
    if (m_done.empty() || m_done.front().index != index) return 0;
    Read_ r = std::move(m_done.front());
    m_done.pop_front();
    m_taken = index + 1;
    lk.unlock();
    m_wake.notify_all();
    if (!r.ok) {
      errno = r.err;
      return -1;
    }
    bytes->swap(r.bytes);
    return 1;
  }

  void ReadAhead() {
    std::unique_lock<std::mutex> lk(m_lock);
    for (;;) {
      m_wake.wait(lk, [&] { return m_quit || (!m_failed && m_nextRead < m_readTo && m_done.size() < kAhead); });
      if (m_quit) return;
      Read_ r;
      r.index = m_nextRead;
      lk.unlock();
      r.ok = ReadBlock(r.index, &r.bytes, &r.err);
      lk.lock();
      if (r.index != m_nextRead) continue;  // the user leapt elsewhere meanwhile
      m_failed = !r.ok;
      m_done.push_back(std::move(r));
      ++m_nextRead;
      m_wake.notify_all();
    }
  }

  // Block index into bytes (fewer bytes at the end of the file); false on
  // an error, errno (or *err when given) telling it.
  bool ReadBlock(uint64_t index, std::vector<uint8_t>* bytes, int* err) const {
    const uint64_t at = index * kBlock;
    bytes->resize(static_cast<size_t>(std::min<uint64_t>(kBlock, m_size - std::min(at, m_size))));
    const size_t seeded = at == 0 ? std::min(m_head.size(), bytes->size()) : 0;
    if (seeded > 0) std::memcpy(bytes->data(), m_head.data(), seeded);
    uint64_t unreadable = 0;
    const ssize_t got = seeded == bytes->size() ? 0
                                                : PreadPassing(m_fd, bytes->data() + seeded, bytes->size() - seeded,
                                                               at + seeded, CZeroRunLook::kPage, &unreadable);
    if (got < 0) {
      if (err) *err = errno;
      return false;
    }
    bytes->resize(seeded + static_cast<size_t>(got));
    return true;
  }

  const int m_fd;
  const uint64_t m_size;
  const uint64_t m_blockCount;
  Block m_blocks[kKept];
  uint64_t m_clock = 0;
  uint64_t m_furthest = 0;  // the furthest block loaded
  std::vector<uint8_t> m_head;    // Seed
  std::vector<uint8_t> m_joined;  // At's bytes over more than one block
  bool m_aheadStarted = false;
  std::thread m_ahead;
  std::mutex m_lock;
  std::condition_variable m_wake;
  uint64_t m_nextRead = 0;   // the block the read-ahead reads next; guarded by m_lock
  uint64_t m_readTo = 0;     // it reads the blocks before it; guarded by m_lock
  uint64_t m_taken = 0;      // the blocks before it were taken or passed over; guarded by m_lock
  bool m_failed = false;     // a read failed: the read-ahead reads no further; guarded by m_lock
  bool m_quit = false;       // guarded by m_lock
  std::deque<Read_> m_done;  // the blocks read ahead, in file order; guarded by m_lock
};

// A whole conversion of a file of the own format reads it once: its records
// are walked (IndexDav's walk, in blocks) only as far as the copy has come,
// and the copy takes their bytes from the blocks the walk read.
//
// The ranges are found as the walk goes: each run of one recording's records
// (recordwalker.h) from its first sound key frame (with the stream
// description right before it) to the run's end, open (kOpen) while the walk
// is still in that run. The pictures before a run's first key frame refer to
// pictures that are not there (or to another recording's) and are left out,
// as is a run without a key frame; but a run that goes on from the one before
// it with nothing read over between (a clock set back amid a group) decodes
// from that run's key frame, as play shows it, and goes on in its range.
class CDavWalkIndex {
 public:
  static constexpr uint64_t kOpen = UINT64_MAX - 1;  // the range ends where its run does, not yet known

  // makeRanges: the ranges of a whole conversion are found too (not for a
  // copy of the file's bytes).
  CDavWalkIndex(int fd, SourceInfo* s, const std::atomic<bool>* stop, bool makeRanges)
      : m_s(s),
        m_makeRanges(makeRanges),
        m_blocks(fd, s->size),
        m_walker(fd, s->size, [stop] { return stop && stop->load(std::memory_order_relaxed); },
                 CRecordWalker::kOrderBlock) {
    m_walker.ReadThrough([this](uint8_t* to, size_t n, uint64_t at) { return m_blocks.Read(to, n, at); });
    s->records.clear();
    if (makeRanges) s->ranges.clear();
  }

  CBlockReader& Blocks() { return m_blocks; }

  // Walks on until record n is found or the records end; false on a stop
  // or a read error.
  bool WalkTo(size_t n) {
    while (!m_ended && m_s->records.size() <= n)
      if (!Step()) return false;
    return true;
  }
  // Walks on until the ranges say of record n whether it belongs to the
  // range it lies in (the run it begins has made or extended its range, or
  // shown it has none): false on a stop or a read error.
  bool SettleRecord(size_t n) {
    while (!m_ended && (m_s->records.size() <= n || (!m_runDecided && n >= m_runFirst)))
      if (!Step()) return false;
    return true;
  }
  // Walks on until range n is found or the records end.
  bool SettleRange(size_t n) {
    while (!m_ended && m_s->ranges.size() <= n)
      if (!Step()) return false;
    return true;
  }

  // Reads the record whole and checks it, once (RecordSound); bytes (when
  // given) gets its stored bytes.
  bool Sound(size_t index, std::vector<uint8_t>* bytes = nullptr) {
    IndexRecord& r = m_s->records[index];
    if (r.sound == 0) return false;
    if (r.sound == 1 && !bytes) return true;
    const size_t n = static_cast<size_t>(r.header.headerLength) + r.header.payloadLength;
    const uint8_t* p = m_blocks.At(r.at, n);
    DavRecordView view;
    r.sound = p && ParseDavRecord(p, n, &view) == DavParse::Ok ? 1 : 0;
    if (bytes && p) bytes->assign(p, p + n);
    return r.sound == 1;
  }

  // ScanDav's stream description: the first sound one, walked to.
  bool FindDescription() {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; WalkTo(i) && i < m_s->records.size(); ++i) {
      const IndexRecord& r = m_s->records[i];
      if (r.header.type != kDavStreamDesc || !Sound(i, &bytes)) continue;
      if (ParseDavStreamDesc(bytes.data() + r.header.headerLength, r.header.payloadLength, &m_s->desc)) {
        m_s->haveDesc = true;
        bool bad = false;
        m_s->encrypted = FindDavEncryption(m_s->desc, &m_s->enc, &bad) || bad;
        break;
      }
    }
    return m_s->haveDesc;
  }

 private:
  bool Step() {
    CRecordWalker::Record r;
    switch (m_walker.Next(&r)) {
      case CRecordWalker::Step::Record:
        m_s->records.push_back(IndexRecord{r.at, r.header, -1, r.run, r.afterDamage});
        Found(m_s->records.size() - 1);
        return true;
      case CRecordWalker::Step::End:
        m_s->recordsEnd = m_walker.RecordsEnd();
        if (m_open) m_s->ranges.back().end = m_s->recordsEnd;  // the last run ends where the zeros after it begin
        m_open = false;
        m_ended = true;
        return true;
      case CRecordWalker::Step::Stopped:
      case CRecordWalker::Step::Error:
        break;
    }
    errno = m_walker.Errno();
    return false;
  }

  // Record i found: a run that begins with it closes the range before; the
  // records of a run not yet decided are looked at in turn.
  void Found(size_t i) {
    if (!m_makeRanges) return;
    std::vector<IndexRecord>& recs = m_s->records;
    std::vector<Range>& ranges = m_s->ranges;
    if (i == 0 || recs[i].run != recs[i - 1].run) {
      if (m_open) ranges.back().end = recs[i - 1].at + recs[i - 1].header.headerLength + recs[i - 1].header.payloadLength;
      m_open = false;
      m_runFirst = i;
      m_runDecided = false;
      m_goesOn = !ranges.empty() && ranges.back().end == recs[i].at && !recs[i].afterDamage;
    }
    if (m_runDecided) return;
    const DavRecordHeader& h = recs[i].header;
    if (!IsDavVideoType(h.type)) return;
    const bool key = (h.flags & kDavFlagKey) != 0;
    if (m_goesOn && !key && Sound(i)) {
      ranges.back().end = kOpen;
    } else if (key && Sound(i)) {
      ranges.push_back(Range{std::max(KeyBegin(i), recs[m_runFirst].at), kOpen});
    } else {
      return;
    }
    m_open = true;
    m_runDecided = true;
  }

  // Job::KeyBegin: a key frame's group starts at the stream description
  // right before it.
  uint64_t KeyBegin(size_t key) {
    const std::vector<IndexRecord>& recs = m_s->records;
    for (size_t k = key; k-- > 0 && recs[k].run == recs[key].run;) {
      if (!Sound(k)) continue;
      return recs[k].header.type == kDavStreamDesc ? recs[k].at : recs[key].at;
    }
    return recs[key].at;
  }

  SourceInfo* const m_s;
  const bool m_makeRanges;
  CBlockReader m_blocks;
  CRecordWalker m_walker;
  bool m_ended = false;
  size_t m_runFirst = 0;     // the first record of the run walked last
  bool m_runDecided = true;  // its range made or extended
  bool m_goesOn = false;     // it follows on from the range before it
  bool m_open = false;       // the last range ends with the run walked last
};

// One packet of a source, times in milliseconds.
struct SourcePacket {
  bool video = false;
  bool key = false;
  size_t part = 0;          // the byte range of its source it came from (0 for others)
  bool afterLoss = false;   // a picture may have been lost with damage read over before it
  // A picture others refer to is missing before it (CPictureRefs: not
  // Intact), of a picture read after damage.
  bool refMissing = false;
  // Its group's key frame is lost (CPictureRefs): not taken, whatever the
  // frame grid tells.
  bool keyMissing = false;
  AVPacket* pkt = nullptr;  // owned
};

class PacketSource {
 public:
  virtual ~PacketSource() = default;
  // 1 a packet, 0 the end, -1 an error.
  virtual int Next(SourcePacket* out) = 0;
  virtual uint64_t Done() const = 0;
};

AVPacket* MakePacket(const uint8_t* data, size_t size, int64_t ms, bool key) {
  AVPacket* p = av_packet_alloc();
  if (!p || av_new_packet(p, static_cast<int>(size)) < 0) {
    av_packet_free(&p);
    return nullptr;
  }
  std::memcpy(p->data, data, size);
  p->pts = p->dts = ms;
  if (key) p->flags |= AV_PKT_FLAG_KEY;
  return p;
}

// H.264 stored with start codes, turned into the form MP4 carries (each unit
// behind its length in four bytes, the parameter sets in an avcC record),
// split exactly where the MP4 muxer splits such input itself: the file comes
// out the same, and the units are found in one fast pass while the payload is
// copied anyway.

// The first start code (00 00 01) at or after from that ends at least one
// byte before the end, backed up over one zero before it; size when none.
size_t FindStartCode(const uint8_t* p, size_t from, size_t size) {
  size_t q = size;
  size_t i = from;
  if (size >= 4) {
    const size_t last = size - 4;  // the last place a start code counts
#if defined(__SSE2__)
    // Only two zeros in a row can begin one; they are rare in coded data.
    const __m128i zero = _mm_setzero_si128();
    while (i + 17 <= size && q == size) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      unsigned pairs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, b), zero)));
      while (pairs != 0) {
        const size_t at = i + static_cast<size_t>(__builtin_ctz(pairs));
        if (at > last) break;
        if (p[at + 2] == 1) {
          q = at;
          break;
        }
        pairs &= pairs - 1;
      }
      i += 16;
    }
#endif
    for (; q == size && i <= last; ++i)
      if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) q = i;
  }
  if (from < q && q < size && p[q - 1] == 0) --q;
  return q;
}

// The units of a payload with start codes: [begin, end) each.
void SplitUnits(const uint8_t* p, size_t size, std::vector<std::pair<size_t, size_t>>* units) {
  units->clear();
  size_t start = FindStartCode(p, 0, size);
  for (;;) {
    while (start < size && p[start++] == 0) {
    }
    if (start == size) break;
    const size_t end = FindStartCode(p, start, size);
    units->emplace_back(start, end);
    start = end;
  }
}

// Reads Exp-Golomb coded numbers from a unit's payload (emulation bytes taken out).
class BitReader {
 public:
  BitReader(const uint8_t* p, size_t size) {
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
      if (zeros >= 2 && p[i] == 3) {  // 00 00 03: the 03 is not data
        zeros = 0;
        continue;
      }
      zeros = p[i] == 0 ? zeros + 1 : 0;
      m_bytes.push_back(p[i]);
    }
  }
  bool Bits(int n, uint32_t* v) {
    *v = 0;
    for (int k = 0; k < n; ++k) {
      if (m_pos >= m_bytes.size() * 8) return false;
      *v = (*v << 1) | ((m_bytes[m_pos / 8] >> (7 - m_pos % 8)) & 1u);
      ++m_pos;
    }
    return true;
  }
  bool Ue(uint32_t* v) {
    int zeros = 0;
    uint32_t bit = 0;
    while (Bits(1, &bit) && bit == 0)
      if (++zeros > 31) return false;
    if (bit != 1) return false;
    uint32_t rest = 0;
    if (!Bits(zeros, &rest)) return false;
    *v = (1u << zeros) - 1 + rest;
    return true;
  }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
};

// The avcC record the MP4 muxer makes of parameter sets with start codes;
// false (the muxer is left to it) for anything out of the ordinary.
bool AvccFromStartCodes(const uint8_t* p, size_t size, std::vector<uint8_t>* out) {
  if (size <= 6 || !(p[0] == 0 && p[1] == 0 && (p[2] == 1 || (p[2] == 0 && p[3] == 1)))) return false;
  std::vector<std::pair<size_t, size_t>> units;
  SplitUnits(p, size, &units);
  std::vector<uint8_t> sps, pps, ext;
  int nbSps = 0, nbPps = 0, nbExt = 0;
  for (const auto& u : units) {
    const size_t len = u.second - u.first;
    if (len == 0 || len > 0xffff) return false;
    const int type = p[u.first] & 0x1f;
    std::vector<uint8_t>* to = type == 7 ? &sps : type == 8 ? &pps : type == 13 ? &ext : nullptr;
    int* count = type == 7 ? &nbSps : type == 8 ? &nbPps : &nbExt;
    if (!to) continue;
    if (++*count >= (type == 7 ? 32 : 256)) return false;
    to->push_back(static_cast<uint8_t>(len >> 8));
    to->push_back(static_cast<uint8_t>(len));
    to->insert(to->end(), p + u.first, p + u.second);
  }
  if (sps.size() < 6 || pps.empty()) return false;
  *out = {1, sps[3], sps[4], sps[5], 0xff, static_cast<uint8_t>(0xe0 | nbSps)};
  out->insert(out->end(), sps.begin(), sps.end());
  out->push_back(static_cast<uint8_t>(nbPps));
  out->insert(out->end(), pps.begin(), pps.end());
  const uint8_t profile = sps[3];
  if (profile != 66 && profile != 77 && profile != 88) {
    uint32_t chroma = 1, depth = 0, depthChroma = 0, v = 0;
    BitReader br(sps.data() + 3, sps.size() - 3);
    if (!br.Bits(24, &v) || !br.Ue(&v) || v >= 32) return false;
    static const uint8_t kHigh[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135, 144};
    if (std::find(std::begin(kHigh), std::end(kHigh), profile) != std::end(kHigh)) {
      if (!br.Ue(&chroma) || chroma > 3 || (chroma == 3 && !br.Bits(1, &v)) || !br.Ue(&depth) || !br.Ue(&depthChroma) ||
          depth > 6 || depthChroma > 6)
        return false;
    }
    out->push_back(static_cast<uint8_t>(0xfc | chroma));
    out->push_back(static_cast<uint8_t>(0xf8 | depth));
    out->push_back(static_cast<uint8_t>(0xf8 | depthChroma));
    out->push_back(static_cast<uint8_t>(nbExt));
    out->insert(out->end(), ext.begin(), ext.end());
  }
  return true;
}

// A packet of the units of a payload with start codes, each behind its length.
AVPacket* MakeLengthPacket(const uint8_t* data, size_t size, int64_t ms, bool key,
                           std::vector<std::pair<size_t, size_t>>* units) {
  SplitUnits(data, size, units);
  size_t total = 0;
  for (const auto& u : *units) total += 4 + (u.second - u.first);
  AVPacket* p = av_packet_alloc();
  if (!p || total > INT32_MAX || av_new_packet(p, static_cast<int>(total)) < 0) {
    av_packet_free(&p);
    return nullptr;
  }
  uint8_t* w = p->data;
  for (const auto& u : *units) {
    const size_t len = u.second - u.first;
    w[0] = static_cast<uint8_t>(len >> 24);
    w[1] = static_cast<uint8_t>(len >> 16);
    w[2] = static_cast<uint8_t>(len >> 8);
    w[3] = static_cast<uint8_t>(len);
    if (len > 0) std::memcpy(w + 4, data + u.first, len);
    w += 4 + len;
  }
  p->pts = p->dts = ms;
  if (key) p->flags |= AV_PKT_FLAG_KEY;
  return p;
}

class DavPacketSource : public PacketSource {
 public:
  // stop (may be null) ends a Next that reads on for a record (-1). index
  // (may be null): a whole conversion's walk, taken on as far as the copy
  // comes, whose blocks the records are read from; else the walk was done.
  DavPacketSource(const SourceInfo& s, uint8_t videoType, uint8_t audioType, bool lengthPrefixed,
                  const std::atomic<bool>* stop, CDavWalkIndex* index = nullptr)
      : m_s(s),
        m_videoType(videoType),
        m_audioType(audioType),
        m_lengthPrefixed(lengthPrefixed),
        m_stop(stop),
        m_index(index) {}
  bool Open() {
    m_file.fd = ::open(m_s.path.c_str(), O_RDONLY | O_CLOEXEC);
    return m_file.fd >= 0;
  }
  uint64_t Done() const override { return m_done; }

  // The packets in file order. After damage read over, the packets up to
  // the next key frame are held until it tells whether a picture was lost
  // with the damage: a place on the frame grid of the group that no picture
  // takes (pictures reordered for B-frames come before or after the lost
  // one in file order, so only the whole group tells). When one was, the
  // first picture after the damage is marked afterLoss if the pictures lost
  // there were ones others refer to (CPictureRefs); a lost picture none
  // refers to costs only itself.
  int Next(SourcePacket* out) override {
    for (;;) {
      if (!m_ready.empty()) {
        *out = m_ready.front();
        m_ready.pop_front();
        return 1;
      }
      if (m_end != 1) return m_end;
      SourcePacket p;
      const int r = Read(&p);
      if (r < 0) return r;
      const bool groupEnds = r == 0 || (p.video && p.key) || p.part != m_groupPart || m_held.size() >= kHeldPackets;
      if (!m_held.empty() && groupEnds) {
        const bool lost =
            PictureLost(r == 1 && p.video && p.key && p.part == m_groupPart ? p.pkt->pts : INT64_MIN);
        for (SourcePacket& h : m_held) {
          if (h.video) h.afterLoss = h.keyMissing || (lost && h.afterLoss && h.refMissing);
          m_ready.push_back(h);
        }
        m_held.clear();
      }
      if (r == 0) {
        m_end = 0;
        continue;
      }
      if (p.part != m_groupPart) {
        m_groupPart = p.part;
        m_groupTimes.clear();
      }
      if (p.video) {
        if (p.key) m_groupTimes.clear();
        m_groupTimes.push_back(p.pkt->pts);
      }
      // A key frame refers to no picture before it: nothing to hold.
      if ((p.afterLoss && !p.key) || !m_held.empty()) {
        m_held.push_back(p);
        continue;
      }
      if (!m_ready.empty()) {
        m_ready.push_back(p);  // after the packets released before it
        continue;
      }
      *out = p;
      return 1;
    }
  }
  ~DavPacketSource() override {
    for (SourcePacket& p : m_ready) av_packet_free(&p.pkt);
    for (SourcePacket& p : m_held) av_packet_free(&p.pkt);
  }

 private:
  // Whether the group of pictures held (from its key frame, m_groupTimes)
  // leaves a place on the frame grid free before endMs (the next key
  // frame's time; INT64_MIN: through its latest picture).
  bool PictureLost(int64_t endMs) const {
    if (m_groupTimes.empty()) return true;
    const double frame = 1000.0 / (m_s.desc.frameRateMilli >= 1000 && m_s.desc.frameRateMilli <= 240000
                                       ? m_s.desc.frameRateMilli / 1000.0
                                       : 25.0);
    const int64_t first = m_groupTimes.front();
    const int64_t last =
        endMs != INT64_MIN ? endMs : *std::max_element(m_groupTimes.begin(), m_groupTimes.end()) + 1;
    for (double place = static_cast<double>(first); place < static_cast<double>(last) - frame / 2; place += frame) {
      const bool held = std::any_of(m_groupTimes.begin(), m_groupTimes.end(), [&](int64_t t) {
        return std::fabs(static_cast<double>(t) - place) <= frame / 4;
      });
      if (!held) return true;
    }
    return false;
  }

  // The next packet as read: 1 a packet, 0 the end, -1 an error. The
  // records are those the index pass's walk found (recordwalker.h), each
  // read at its offset and checked whole: what a record is, where damage
  // lies and what zeros are is the walk's verdict, not a second parse of
  // the bytes. A range starts afresh at its first record.
  int Read(SourcePacket* out) {
    const std::vector<IndexRecord>& recs = m_s.records;
    for (;;) {
      if (m_index && !m_index->SettleRange(m_range)) return -1;
      if (m_range >= m_s.ranges.size()) return 0;
      if (!m_inRange) {
        m_rec = static_cast<size_t>(std::lower_bound(recs.begin(), recs.end(), m_s.ranges[m_range].begin,
                                                     [](const IndexRecord& r, uint64_t at) { return r.at < at; }) -
                                    recs.begin());
        m_inRange = true;
        m_rangeFirst = true;
        m_damaged = false;
      }
      // Walked on (a whole conversion's) until the range's end tells
      // whether the record is in it.
      if (m_index && !m_index->SettleRecord(m_rec)) return -1;
      const Range rg = m_s.ranges[m_range];
      const uint64_t end = m_rec < recs.size() ? RecordEnd(recs[m_rec]) : UINT64_MAX;
      if (end > rg.end) {  // the range's records are done (one cut off by its end is none)
        m_doneBefore += rg.end - rg.begin;
        m_done = m_doneBefore;
        m_inRange = false;
        ++m_range;
        continue;
      }
      const IndexRecord& r = recs[m_rec++];
      m_done = m_doneBefore + (end - rg.begin);
      if (m_refsRange != m_range) {  // a range starts afresh
        m_refsRange = m_range;
        m_refs.SetStream(m_s.desc.videoCodec, m_s.desc.videoSetup.data(), m_s.desc.videoSetup.size());
        m_refs.Reset();
      }
      // Damage read over may have taken a picture with it: bytes the walk
      // read over before the record, or a picture whose payload fails its
      // check.
      if (r.afterDamage && !m_rangeFirst) m_damaged = true;
      m_rangeFirst = false;
      // So may records lost whole (zeroed or cut out of the file): their
      // numbers are missing.
      if (m_numbered && m_numberedRange == m_range && r.header.sequence != m_lastSequence + 1) m_damaged = true;
      m_numbered = true;
      m_numberedRange = m_range;
      m_lastSequence = r.header.sequence;
      const uint8_t t = r.header.type;
      const bool video = t == m_videoType;
      const bool audio = m_audioType != 0 && t == m_audioType;
      if (t == kDavStreamDesc) m_refs.NoteDescription();  // the key frame it announces comes next
      if (!video && !audio) continue;  // descriptions, GPS, intelligent video, seals, other codecs
      if (m_stop && m_stop->load(std::memory_order_relaxed)) return -1;
      const size_t size = static_cast<size_t>(end - r.at);
      const uint8_t* bytes = m_index ? m_index->Blocks().At(r.at, size) : Bytes(r.at, size, rg.end);
      if (!bytes) return -1;
      DavRecordView view;
      if (ParseDavRecord(bytes, size, &view) != DavParse::Ok) {
        if (video) m_damaged = true;
        if (video && (r.header.flags & kDavFlagKey)) m_refs.NoteKeyFrameLost();
        continue;
      }
      out->afterLoss = video && m_damaged;
      if (video) m_damaged = false;
      const uint8_t* payload = view.payload;
      std::vector<uint8_t> clear;
      if (view.header.flags & kDavFlagEncrypted) {
        if (!m_s.keyFits) return -1;
        clear.assign(view.payload, view.payload + view.header.payloadLength);
        if (!DavCryptPayload(m_s.key, m_s.enc.salt, view.header.sequence, clear.data(), clear.size())) return -1;
        payload = clear.data();
      }
      out->video = video;
      out->key = video && (view.header.flags & kDavFlagKey);
      if (video) {
        const CPictureRefs::Verdict v = m_refs.Next(payload, view.header.payloadLength, out->key);
        // Whether it is lost with a picture lost before it, where the frame
        // grid shows one was (held until the group ends); whether it is
        // lost whatever the grid shows.
        out->refMissing = CPictureRefs::Undecodable(v, true);
        out->keyMissing = CPictureRefs::Undecodable(v, false);
        out->afterLoss = out->afterLoss || out->keyMissing;
      }
      out->part = m_range;
      out->pkt = video && m_lengthPrefixed
                     ? MakeLengthPacket(payload, view.header.payloadLength, view.header.timeMs, out->key, &m_units)
                     : MakePacket(payload, view.header.payloadLength, view.header.timeMs, out->key || audio);
      return out->pkt ? 1 : -1;
    }
  }

  static uint64_t RecordEnd(const IndexRecord& r) { return r.at + r.header.headerLength + r.header.payloadLength; }

  // The size bytes at `at` (a record the walk found, within a range that
  // ends at rangeEnd), read a chunk at a time: null when they cannot be
  // read (a card pulled, the file shrunk). The part of the chunk from `at`
  // on that was read already is kept, and the read goes on from its end:
  // each byte of the file is read once.
  const uint8_t* Bytes(uint64_t at, size_t size, uint64_t rangeEnd) {
    if (at >= m_bufAt && at + size <= m_bufAt + m_buf.size()) return m_buf.data() + (at - m_bufAt);
    size_t kept = 0;
    if (at >= m_bufAt && at < m_bufAt + m_buf.size()) {
      kept = static_cast<size_t>(m_bufAt + m_buf.size() - at);
      std::memmove(m_buf.data(), m_buf.data() + (at - m_bufAt), kept);
    }
    m_buf.resize(static_cast<size_t>(std::max<uint64_t>({size, kept, std::min<uint64_t>(kChunk, rangeEnd - at)})));
    size_t got = 0;
    if (!ReadAt(m_file.fd, at + kept, m_buf.data() + kept, m_buf.size() - kept, &got) || kept + got < size) {
      m_buf.clear();
      return nullptr;
    }
    m_buf.resize(kept + got);
    m_bufAt = at;
    return m_buf.data();
  }

 private:
  const SourceInfo& m_s;
  uint8_t m_videoType, m_audioType;
  bool m_lengthPrefixed;
  const std::atomic<bool>* m_stop;
  CDavWalkIndex* const m_index;
  // Damage read over since the last picture read.
  bool m_damaged = false;
  // The reference pictures read of range m_refsRange.
  CPictureRefs m_refs;
  size_t m_refsRange = SIZE_MAX;
  bool m_numbered = false;      // m_lastSequence holds the number of the last record of m_numberedRange
  size_t m_numberedRange = 0;
  uint32_t m_lastSequence = 0;
  // The times of the pictures read since the last key frame, of range
  // m_groupPart; the packets held after damage, and those released.
  std::vector<int64_t> m_groupTimes;
  size_t m_groupPart = 0;
  std::deque<SourcePacket> m_held, m_ready;
  int m_end = 1;  // 0 once Read has ended
  std::vector<std::pair<size_t, size_t>> m_units;
  FileHandle m_file;
  // The bytes of the file from m_bufAt on, as last read.
  std::vector<uint8_t> m_buf;
  uint64_t m_bufAt = 0;
  // The range being read and its next record; the bytes of the ranges
  // before it.
  size_t m_range = 0;
  bool m_inRange = false;
  bool m_rangeFirst = true;
  size_t m_rec = 0;
  uint64_t m_doneBefore = 0;
  uint64_t m_done = 0;
};

class LavfPacketSource : public PacketSource {
 public:
  // stop (may be null) is asked before every read of the file: a read that
  // scans on for a packet ends with an error.
  explicit LavfPacketSource(const std::atomic<bool>* stop) : m_stop(stop) {}
  ~LavfPacketSource() override {
    av_bsf_free(&m_bsf);
    if (m_fmt) avformat_close_input(&m_fmt);
  }
  // H.264 and HEVC stored as in MP4 (length-prefixed, parameter sets in the
  // extradata) are turned into start-code form for containers that carry
  // only that (AVI, MPEG-TS, MPEG-PS). False when the filter cannot be made.
  bool UseStartCodes() {
    const AVCodecParameters* par = Video()->codecpar;
    const char* name = par->codec_id == AV_CODEC_ID_H264   ? "h264_mp4toannexb"
                       : par->codec_id == AV_CODEC_ID_HEVC ? "hevc_mp4toannexb"
                                                           : nullptr;
    if (!name || par->extradata_size < 1 || par->extradata[0] != 1) return true;  // already in that form
    const AVBitStreamFilter* f = av_bsf_get_by_name(name);
    if (!f || av_bsf_alloc(f, &m_bsf) < 0) return false;
    if (avcodec_parameters_copy(m_bsf->par_in, par) < 0) return false;
    m_bsf->time_base_in = Video()->time_base;
    return av_bsf_init(m_bsf) >= 0;
  }
  // The video's parameters as the packets come out.
  const AVCodecParameters* VideoParams() const { return m_bsf ? m_bsf->par_out : Video()->codecpar; }
  bool Open(const std::string& path) {
    m_fmt = avformat_alloc_context();
    if (!m_fmt) return false;
    m_fmt->interrupt_callback.callback = [](void* stop) {
      return stop && static_cast<const std::atomic<bool>*>(stop)->load(std::memory_order_relaxed) ? 1 : 0;
    };
    m_fmt->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(m_stop);
    if (avformat_open_input(&m_fmt, path.c_str(), nullptr, nullptr) < 0) {
      m_fmt = nullptr;
      return false;
    }
    if (avformat_find_stream_info(m_fmt, nullptr) < 0) return false;
    m_vi = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_ai = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, m_vi, nullptr, 0);
    return m_vi >= 0;
  }
  const AVStream* Video() const { return m_fmt->streams[m_vi]; }
  const AVStream* Audio() const { return m_ai >= 0 ? m_fmt->streams[m_ai] : nullptr; }
  uint64_t Done() const override {
    const int64_t t = m_fmt && m_fmt->pb ? avio_tell(m_fmt->pb) : 0;
    return t > 0 ? static_cast<uint64_t>(t) : 0;
  }
  int Next(SourcePacket* out) override {
    AVPacket* p = av_packet_alloc();
    if (!p) return -1;
    for (;;) {
      const int r = av_read_frame(m_fmt, p);
      if (r == AVERROR_EOF) {
        av_packet_free(&p);
        return 0;
      }
      if (r < 0) {
        av_packet_free(&p);
        return -1;
      }
      if (p->stream_index != m_vi && p->stream_index != m_ai) {
        av_packet_unref(p);
        continue;
      }
      if (m_bsf && p->stream_index == m_vi) {
        const int index = p->stream_index;
        if (av_bsf_send_packet(m_bsf, p) < 0) {
          av_packet_free(&p);
          return -1;
        }
        const int got = av_bsf_receive_packet(m_bsf, p);
        if (got == AVERROR(EAGAIN)) continue;
        if (got < 0) {
          av_packet_free(&p);
          return -1;
        }
        p->stream_index = index;
      }
      const AVStream* st = m_fmt->streams[p->stream_index];
      int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
      if (ts == AV_NOPTS_VALUE) {
        av_packet_unref(p);
        continue;
      }
      if (st->start_time != AV_NOPTS_VALUE) ts -= st->start_time;
      p->pts = p->dts = av_rescale_q(ts, st->time_base, AVRational{1, 1000});
      // The duration goes to the same unit: the writer rescales it with the
      // times, and a muxer that pads to a stream's end (AVI) reads it.
      p->duration = p->duration > 0 ? av_rescale_q(p->duration, st->time_base, AVRational{1, 1000}) : 0;
      out->video = p->stream_index == m_vi;
      out->key = out->video && (p->flags & AV_PKT_FLAG_KEY);
      out->pkt = p;
      return 1;
    }
  }

 private:
  const std::atomic<bool>* m_stop;
  AVFormatContext* m_fmt = nullptr;
  AVBSFContext* m_bsf = nullptr;
  int m_vi = -1, m_ai = -1;
};

bool NeedsStartCodes(int type) { return type == kConvertAvi || type == kConvertTs || type == kConvertPs; }

// One output stream: copied (with times made fit for the container) or re-encoded.
struct OutStream {
  int index = -1;
  bool video = false;
  bool avi = false;
  AVCodecID codec = AV_CODEC_ID_NONE;
  std::unique_ptr<CReencoder> reencoder;
  int64_t frameMs = 40;
  uint32_t rateMilli = 25000;
  int64_t lastDts = INT64_MIN;
  std::deque<AVPacket*> window;  // copied video awaiting its decode time
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> pts;
  ~OutStream() {
    for (AVPacket* p : window) av_packet_free(&p);
  }
};

class Job {
 public:
  Job(ConvertRequest* req, const std::function<void(int)>& progress, const std::atomic<bool>* stop, ConvertReport* rep)
      : m_req(req), m_progress(progress), m_stop(stop), m_report(rep) {}

  int Run() {
    const int code = Work();
    for (std::string& p : m_req->passwords) OPENSSL_cleanse(&p[0], p.size());
    m_req->passwords.clear();
    if (code != kConvertDone) m_writer.Abort();
    if (m_progress) m_progress(code);
    return code;
  }

 private:
  int Fail(const char* why) {
    if (m_report && m_report->error.empty()) m_report->error = why;
    return kConvertFailed;
  }
  bool Stopped() const { return m_stop && m_stop->load(); }
  void Progress(uint64_t done) {
    if (!m_progress || m_total == 0) return;
    const int p = static_cast<int>(std::min<uint64_t>(99, done * 100 / m_total));
    if (p > m_lastPercent) {
      m_lastPercent = p;
      m_progress(p);
    }
  }

  int Work() {
    if (m_progress) m_progress(0);
    const ConvertRequest& r = *m_req;
    if (r.sources.empty()) return Fail("no source");
    if (r.type != kConvertDav && !ConvertContainer(r.type)) return Fail("unknown job type");
    if (r.cutStart > r.cutEnd) return Fail("cut ends before it starts");
    if (!r.records.empty() && (r.sources.size() != 1 || r.cutStart != 0 || r.cutEnd != 0))
      return Fail("records are taken of one source, without a cut range");
    for (const auto& rec : r.records)
      if (rec.first >= rec.second) return Fail("cut ends before it starts");
    for (const std::string& s : r.sources)
      if (s == r.target) return Fail("the target is a source");
    if (!OutputTargetUsable(r.target)) return Fail("the target exists or its folder is not writable");
    const bool cut = r.cutStart != 0 || r.cutEnd != 0 || !r.records.empty();
    m_sources.resize(r.sources.size());
    m_files = std::make_unique<FileHandle[]>(r.sources.size());
    m_walks.resize(r.sources.size());
    for (size_t i = 0; i < r.sources.size(); ++i) {
      SourceInfo& s = m_sources[i];
      s.path = r.sources[i];
      FileHandle& f = m_files[i];
      f.fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO never blocks the check
      struct stat st {};
      if (f.fd < 0 || fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail("a source cannot be read");
      // A job asks the card again whether the file reads at all, as an open does.
      ForgetFileGone(st.st_dev, st.st_ino);
      s.size = static_cast<uint64_t>(st.st_size);
      s.recordsEnd = s.size;
      // A recording whose first bytes are lost is one as play opens it.
      std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(s.size, kOwnHeadBytes)));
      size_t got = 0;
      if (!ReadAt(f.fd, 0, head.data(), head.size(), &got)) return Fail("a source cannot be read");
      s.dav = OwnFormatHead(head.data(), got);
      if (s.dav) {
        // A cut from a play window reads the records it takes, and the file
        // only when they hold no stream description.
        // A whole conversion or copy walks the file only as far as its
        // stream description here; the conversion walks on as it copies.
        std::vector<Range> only;
        for (const auto& rec : r.records) only.push_back(Range{rec.first, std::min(rec.second, s.size)});
        if (!cut) {
          m_walks[i] = std::make_unique<CDavWalkIndex>(f.fd, &s, m_stop, r.type != kConvertDav);
          m_walks[i]->Blocks().Seed(head.data(), got);
          if (!m_walks[i]->FindDescription()) return Fail(Stopped() ? "stopped" : "a source holds no stream description");
        } else if (!ScanDav(f.fd, &s, m_stop, only) && (only.empty() || Stopped() || !ScanDav(f.fd, &s, m_stop))) {
          return Fail(Stopped() ? "stopped" : "a source holds no stream description");
        }
        const std::string pw = i < r.passwords.size() ? r.passwords[i] : std::string();
        if (s.encrypted && !pw.empty()) {
          DavPasswordKey(reinterpret_cast<const uint8_t*>(pw.data()), pw.size(), s.key);
          s.keyFits = DavKeyFits(s.enc, s.key);
        }
        if (s.encrypted && !s.keyFits && r.type != kConvertDav) return kConvertProtected;
      } else if (cut || r.type == kConvertDav) {
        return Fail("only recordings of the own format are cut or copied");
      }
      if (Stopped()) return Fail("stopped");
    }
    // The byte ranges of each source.
    if (!cut) {
      // A copy is the whole file. A conversion of a recording of the own
      // format takes each run of its records (recordwalker.h) as a range of
      // its own, from the run's first key frame to its end: a recorder file
      // written over an older recording, a clock set back or two recordings
      // in one file give every recording's pictures, none decoded against
      // another run's pictures, and the parser starts afresh at each one.
      // The runs are found as the conversion's walk goes on
      // (CDavWalkIndex). Anything else is read whole by
      // libavformat.
      for (size_t i = 0; i < m_sources.size(); ++i) {
        SourceInfo& s = m_sources[i];
        if (r.type == kConvertDav || !s.dav) s.ranges.push_back(Range{0, r.type == kConvertDav ? s.size : s.recordsEnd});
      }
    } else if (!r.records.empty()) {
      // The records a play window's cut takes, as they stand in the file.
      SourceInfo& s = m_sources.front();
      for (const auto& rec : r.records) {
        if (rec.second > s.size) return Fail("the records lie past the source's end");
        s.ranges.push_back(Range{rec.first, rec.second});
      }
    } else {
      // The end second is whole: a range to TO ends at TO.999, as every cut does.
      const std::vector<std::pair<int64_t, int64_t>> cuts{
          {int64_t{r.cutStart} * 1000, int64_t{r.cutEnd} * 1000 + 999}};
      // In each source, every run of records that holds part of the range
      // (recordwalker.h), one after the other as a whole conversion takes
      // them: from the last key frame at or before the start (else the
      // run's first one) through the first key frame after the end, else to
      // the end of the run. A source without a picture in the range gives
      // nothing; a cut of sources that all hold nothing fails.
      bool any = false;
      for (size_t i = 0; i < m_sources.size(); ++i) {
        SourceInfo& s = m_sources[i];
        std::vector<CRecordWalker::Record> recs;
        recs.reserve(s.records.size());
        for (const IndexRecord& x : s.records) {
          CRecordWalker::Record walked;
          walked.at = x.at;
          walked.header = x.header;
          walked.run = x.run;
          recs.push_back(walked);
        }
        for (const auto& cutMs : cuts) {
          for (const CRecordWalker::Span& span :
               CRecordWalker::CutSpans(recs, cutMs.first, cutMs.second, [&](size_t k) { return Sound(i, k); })) {
            const uint64_t b = KeyBegin(RecordRef{i, span.first});
            const uint64_t e = span.after != SIZE_MAX ? KeyEnd(RecordRef{i, span.after}) : RunEnd(i, span.runEnd);
            const bool taken = std::any_of(s.ranges.begin(), s.ranges.end(),
                                           [&](const Range& rg) { return rg.begin == b && rg.end == e; });
            if (e > b && !taken) {
              s.ranges.push_back(Range{b, e});
              any = true;
            }
          }
        }
      }
      if (!any) return Fail("the range holds no pictures");
    }
    m_planned.resize(m_sources.size());
    for (size_t i = 0; i < m_sources.size(); ++i) {
      const SourceInfo& s = m_sources[i];
      if (s.dav && !cut && r.type != kConvertDav) {
        // Its runs are not known before it is read: where the zeros a
        // recorder stored after the records begin, as the open reckons it.
        const int fd = m_files[i].fd;
        m_planned[i] = ZerosAtEndEstimate(fd, 0, s.size, [fd](uint8_t* to, size_t want, uint64_t at) {
          size_t got = 0;
          return ReadAt(fd, at, to, want, &got) && got == want;
        });
      } else {
        for (const Range& rg : s.ranges) m_planned[i] += rg.end - rg.begin;
      }
      m_total += m_planned[i];
    }
    return r.type == kConvertDav ? CopyBytes() : Remux();
  }

  struct RecordRef {
    size_t source;
    size_t index;
  };
  bool Sound(size_t source, size_t index) {
    return RecordSound(m_files[source].fd, &m_sources[source].records[index]);
  }
  // A key frame's group starts at the stream description right before it.
  uint64_t KeyBegin(RecordRef key) {
    const std::vector<IndexRecord>& recs = m_sources[key.source].records;
    for (size_t k = key.index; k-- > 0 && recs[k].run == recs[key.index].run;) {
      if (!Sound(key.source, k)) continue;
      return recs[k].header.type == kDavStreamDesc ? recs[k].at : recs[key.index].at;
    }
    return recs[key.index].at;
  }
  // A key frame's span ends at the next picture or stream description.
  uint64_t KeyEnd(RecordRef key) {
    const SourceInfo& s = m_sources[key.source];
    for (size_t k = key.index + 1; k < s.records.size() && s.records[k].run == s.records[key.index].run; ++k) {
      const uint8_t t = s.records[k].header.type;
      if ((t == kDavStreamDesc || IsDavVideoType(t)) && Sound(key.source, k)) return s.records[k].at;
    }
    return RunEnd(key.source, s.records.size());
  }
  // The end of the run whose records end before index end: the end of its
  // last record, or where the zeros after the records begin for the file's
  // last run.
  uint64_t RunEnd(size_t source, size_t end) const {
    const SourceInfo& s = m_sources[source];
    if (end >= s.records.size()) return s.recordsEnd;
    const IndexRecord& last = s.records[end - 1];
    return last.at + last.header.headerLength + last.header.payloadLength;
  }

  int CopyBytes() {
    SF_SOFT_BASE::CSFOutputFile out;
    if (!out.Create(m_req->target)) return Fail("the output cannot be made");
    std::vector<uint8_t> buf(kChunk);
    uint64_t done = 0;
    bool ok = true;
    for (size_t i = 0; i < m_sources.size(); ++i) {
      const SourceInfo& s = m_sources[i];
      // A whole file goes on from the blocks its walk to the stream
      // description read.
      CBlockReader* blocks = m_walks[i] ? &m_walks[i]->Blocks() : nullptr;
      FileHandle in;
      in.fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
      ok = in.fd >= 0;
      for (const Range& rg : s.ranges) {
        for (uint64_t pos = rg.begin; ok && pos < rg.end;) {
          size_t got = 0;
          const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), rg.end - pos));
          if (blocks) {
            const ssize_t n = blocks->Read(buf.data(), want, pos);
            got = n > 0 ? static_cast<size_t>(n) : 0;
            ok = n >= 0;
          } else {
            ok = ReadAt(in.fd, pos, buf.data(), want, &got);
          }
          ok = ok && got > 0 && out.Write(buf.data(), got);
          pos += got;
          done += got;
          Progress(done);
          if (Stopped()) ok = false;
        }
      }
      if (!ok) break;
    }
    // Done only once the file is whole on the medium under its name.
    if (!ok || !out.Commit()) {
      out.Abort();
      return Fail(Stopped() ? "stopped" : "the output could not be written");
    }
    return kConvertDone;
  }

  bool AddStream(OutStream* os, const AVCodecParameters* par, AVRational frameRate) {
    const AVOutputFormat* fmt = m_writer.Format();
    os->video = par->codec_type == AVMEDIA_TYPE_VIDEO;
    os->codec = par->codec_id;
    os->avi = std::strcmp(fmt->name, "avi") == 0;
    if (os->video && frameRate.num > 0 && frameRate.den > 0) {
      os->rateMilli = static_cast<uint32_t>(av_rescale(frameRate.num, 1000, frameRate.den));
      if (os->rateMilli < 1000 || os->rateMilli > 240000) os->rateMilli = 25000;
    }
    os->frameMs = std::max<int64_t>(1, 1000000 / os->rateMilli);
    if (ContainerTakes(fmt, par->codec_id)) {
      const AVRational base = os->video && os->avi ? AVRational{1000, static_cast<int>(os->rateMilli)} : AVRational{1, 1000};
      os->index = m_writer.AddStream(par, base);
      return os->index >= 0;
    }
    const AVCodecID enc = PickEncoder(fmt, par->codec_type);
    os->reencoder = std::make_unique<CReencoder>();
    if (enc == AV_CODEC_ID_NONE ||
        !os->reencoder->Open(par, AVRational{1, 1000}, enc, fmt, AVRational{static_cast<int>(os->rateMilli), 1000}))
      return false;
    if (m_report)
      m_report->reencoded.push_back(std::string(os->video ? "video " : "audio ") + avcodec_get_name(par->codec_id) +
                                    " -> " + os->reencoder->EncoderName());
    av_log(nullptr, AV_LOG_INFO, "conversion: %s %s re-encoded as %s for %s\n", os->video ? "video" : "audio",
           avcodec_get_name(par->codec_id), os->reencoder->EncoderName(), fmt->name);
    os->index = m_writer.AddStream(os->reencoder->OutParams(), os->reencoder->OutTimeBase());
    return os->index >= 0;
  }

  bool WriteOut(OutStream* os, AVPacket* p) {
    p->stream_index = os->index;
    return m_writer.Write(p);
  }

  // Hands the oldest held video packet on with a decode time that never
  // passes its presentation time.
  bool EmitVideo(OutStream* os) {
    AVPacket* p = os->window.front();
    os->window.pop_front();
    int64_t dts = os->pts.top() - kReorderDepth * os->frameMs;
    os->pts.pop();
    if (dts > p->pts) dts = p->pts;
    if (dts <= os->lastDts) dts = os->lastDts + 1;
    if (p->pts < dts) p->pts = dts;
    os->lastDts = dts;
    p->dts = dts;
    const bool ok = WriteOut(os, p);
    av_packet_free(&p);
    return ok;
  }

  // pkt times: ms from the job's first picture. Takes the packet.
  bool Put(OutStream* os, AVPacket* pkt) {
    if (os->reencoder) {
      const bool ok = os->reencoder->Push(pkt, [&](AVPacket* out) { return WriteOut(os, out); });
      av_packet_free(&pkt);
      return ok;
    }
    if (os->video && os->avi) {
      // AVI keeps no presentation times: decode order, one tick per frame, gaps kept.
      const int64_t tick = static_cast<int64_t>(std::llround(static_cast<double>(pkt->pts) * os->rateMilli / 1e6));
      const int64_t dts = std::max(os->lastDts == INT64_MIN ? 0 : os->lastDts + 1, tick - kReorderDepth);
      os->lastDts = dts;
      pkt->pts = pkt->dts = dts;
      pkt->duration = 1;  // one tick, in the stream's frame time base
      const bool ok = WriteOut(os, pkt);
      av_packet_free(&pkt);
      return ok;
    }
    if (os->video) {
      // A picture lasts until the next one. Without that said, a container
      // that keeps times (an MP4's edit list) ends its last picture where it
      // begins, and players never show it.
      if (pkt->duration <= 0) pkt->duration = os->frameMs;
      os->window.push_back(pkt);
      os->pts.push(pkt->pts);
      return os->window.size() <= kReorderWindow || EmitVideo(os);
    }
    if (pkt->pts <= os->lastDts) pkt->pts = os->lastDts + 1;
    pkt->dts = pkt->pts;
    os->lastDts = pkt->pts;
    const bool ok = WriteOut(os, pkt);
    av_packet_free(&pkt);
    return ok;
  }

  bool Flush(OutStream* os) {
    if (os->index < 0) return true;
    if (os->reencoder) return os->reencoder->Push(nullptr, [&](AVPacket* out) { return WriteOut(os, out); });
    while (!os->window.empty())
      if (!EmitVideo(os)) return false;
    return true;
  }

  int Remux() {
    // Streams from the first source.
    const SourceInfo& first = m_sources.front();
    AVCodecParameters* vpar = nullptr;
    AVCodecParameters* apar = nullptr;
    AVRational rate{25, 1};
    uint8_t vtype = 0, atype = 0;
    if (first.dav) {
      vpar = DavVideoParams(first.desc);
      apar = DavAudioParams(first.desc);
      vtype = DavVideoRecordType(first.desc);
      atype = apar ? DavAudioRecordType(first.desc) : 0;
      if (first.desc.frameRateMilli >= 1000) rate = AVRational{static_cast<int>(first.desc.frameRateMilli), 1000};
    } else {
      LavfPacketSource probe(m_stop);
      if (!probe.Open(first.path)) return Fail(Stopped() ? "stopped" : "the source cannot be read");
      if (NeedsStartCodes(m_req->type) && !probe.UseStartCodes()) return Fail("the video cannot be carried over");
      vpar = avcodec_parameters_alloc();
      if (vpar) avcodec_parameters_copy(vpar, probe.VideoParams());
      if (probe.Audio()) {
        apar = avcodec_parameters_alloc();
        if (apar) avcodec_parameters_copy(apar, probe.Audio()->codecpar);
      }
      const AVRational fr = probe.Video()->avg_frame_rate.num > 0 ? probe.Video()->avg_frame_rate
                                                                   : probe.Video()->r_frame_rate;
      if (fr.num > 0 && fr.den > 0) rate = fr;
    }
    struct ParFree {
      AVCodecParameters** p;
      ~ParFree() { avcodec_parameters_free(p); }
    } fv{&vpar}, fa{&apar};
    if (!vpar) return Fail("no video stream");
    // H.264 from recordings of the own format goes into MP4 with lengths in
    // place of start codes, converted here rather than by the muxer.
    bool lengthPrefixed = false;
    if (m_req->type == kConvertMp4 && vpar->codec_id == AV_CODEC_ID_H264 &&
        std::all_of(m_sources.begin(), m_sources.end(), [](const SourceInfo& s) { return s.dav; })) {
      std::vector<uint8_t> avcc;
      if (AvccFromStartCodes(vpar->extradata, static_cast<size_t>(vpar->extradata_size), &avcc)) {
        uint8_t* e = static_cast<uint8_t*>(av_mallocz(avcc.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!e) return Fail("out of memory");
        std::memcpy(e, avcc.data(), avcc.size());
        av_free(vpar->extradata);
        vpar->extradata = e;
        vpar->extradata_size = static_cast<int>(avcc.size());
        lengthPrefixed = true;
      }
    }
    if (!m_writer.Open(m_req->target, ConvertContainer(m_req->type))) return Fail("the output cannot be made");
    OutStream video, audio;
    if (!AddStream(&video, vpar, rate)) return Fail("no encoder fits the container");
    if (apar && !AddStream(&audio, apar, rate)) {
      audio.index = -1;  // no audio encoder fits: the video is kept
      audio.reencoder.reset();
      if (m_report) m_report->reencoded.push_back("audio dropped");
    }
    if (!m_writer.WriteHeader()) return Fail("the container refused the streams");

    bool haveFirst = false;
    int64_t firstMs = 0;
    // Sources and runs that do not follow on in time, and clock steps within
    // them, go on one frame after the latest picture so far.
    COutputClock clock(video.frameMs, video.avi);
    uint64_t before = 0;
    for (size_t i = 0; i < m_sources.size(); ++i) {
      SourceInfo& s = m_sources[i];
      std::unique_ptr<PacketSource> src;
      if (s.dav) {
        auto d = std::make_unique<DavPacketSource>(s, DavVideoRecordType(s.desc) == vtype ? vtype : 0,
                                                   DavAudioRecordType(s.desc) == atype ? atype : 0, lengthPrefixed,
                                                   m_stop, m_walks[i].get());
        if (!d->Open()) return Fail("a source cannot be read");
        src = std::move(d);
      } else {
        auto l = std::make_unique<LavfPacketSource>(m_stop);
        if (!l->Open(s.path) || l->Video()->codecpar->codec_id != vpar->codec_id)
          return Fail(Stopped() ? "stopped" : "a source cannot be read");
        if (NeedsStartCodes(m_req->type) && !l->UseStartCodes()) return Fail("the video cannot be carried over");
        src = std::move(l);
      }
      bool sourceStarted = false;
      bool needKey = true;
      size_t part = 0;
      // Packets read ahead of the one being placed: the clock looks at the
      // pictures after it (outputclock.h).
      struct Ahead {
        std::deque<SourcePacket> packets;
        ~Ahead() {
          for (SourcePacket& q : packets) av_packet_free(&q.pkt);
        }
      } ahead;
      SourcePacket p;
      int r = 1;
      for (;;) {
        size_t pictures = 0;
        for (const SourcePacket& q : ahead.packets) pictures += q.video;
        while (r == 1 && pictures <= COutputClock::kLookAhead) {
          SourcePacket q;
          if ((r = src->Next(&q)) != 1) break;
          pictures += q.video;
          ahead.packets.push_back(q);
        }
        if (ahead.packets.empty()) break;
        p = ahead.packets.front();
        ahead.packets.pop_front();
        if (p.part != part) {
          // Another run of records of the source: it starts at a key frame
          // and goes on in time like another source.
          part = p.part;
          sourceStarted = false;
          needKey = true;
        }
        // A picture after one lost with damage refers to a picture that is
        // not there: none is taken up to the next key frame.
        if (p.video && p.afterLoss) needKey = true;
        if (p.video && needKey && !p.key) {
          av_packet_free(&p.pkt);
          continue;
        }
        if (p.video) needKey = false;
        if (!haveFirst) {
          if (!p.video) {
            av_packet_free(&p.pkt);
            continue;
          }
          haveFirst = true;
          firstMs = p.pkt->pts;
        }
        if (p.video) sourceStarted = true;
        if (!sourceStarted) {  // sound before a run's first picture
          av_packet_free(&p.pkt);
          continue;
        }
        const int64_t raw = p.pkt->pts - firstMs;
        std::vector<int64_t> next;  // the pictures after it in its group, as they will be taken
        for (const SourcePacket& q : ahead.packets) {
          if (!p.video) break;
          if (!q.video) continue;
          if (q.part != p.part || q.key || q.afterLoss) break;
          next.push_back(q.pkt->pts - firstMs);
        }
        const int64_t rel = p.video ? clock.Picture(raw, p.key, next) : clock.Other(raw);
        if (rel < 0) {
          av_packet_free(&p.pkt);
          continue;
        }
        p.pkt->pts = p.pkt->dts = rel;
        OutStream* os = p.video ? &video : &audio;
        if (os->index < 0) {
          av_packet_free(&p.pkt);
          continue;
        }
        if (!Put(os, p.pkt)) return Fail("the output could not be written");
        Progress(before + std::min(src->Done(), m_planned[i]));
        if (Stopped()) return Fail("stopped");
      }
      if (r < 0 && Stopped()) return Fail("stopped");
      if (r < 0) return Fail(s.encrypted && !s.keyFits ? "protected records" : "a source cannot be read");
      before += m_planned[i];
    }
    if (!haveFirst) return Fail("no picture in the range");
    if (!Flush(&video) || !Flush(&audio)) return Fail("the output could not be written");
    if (!m_writer.Finish()) return Fail("the output could not be written");
    return kConvertDone;
  }

  ConvertRequest* m_req;
  const std::function<void(int)>& m_progress;
  const std::atomic<bool>* m_stop;
  ConvertReport* m_report;
  std::vector<SourceInfo> m_sources;
  std::unique_ptr<FileHandle[]> m_files;  // the sources as the index pass read them
  // A whole conversion's or copy's walk of each source of the own format.
  std::vector<std::unique_ptr<CDavWalkIndex>> m_walks;
  std::vector<uint64_t> m_planned;  // the bytes of each source the progress counts
  uint64_t m_total = 0;
  int m_lastPercent = 0;
  CRemuxWriter m_writer;
};

}  // namespace

const char* ConvertContainer(int type) {
  switch (type) {
    case kConvertAvi: return "avi";
    case kConvertAsf: return "asf";
    case kConvertMp4: return "mp4";
    case kConvertTs: return "mpegts";
    case kConvertPs: return "vob";
    case kConvertFlv: return "flv";
    default: return nullptr;
  }
}

int RunConvertJob(ConvertRequest* request, const std::function<void(int)>& progress, const std::atomic<bool>* stop,
                  ConvertReport* report) {
  if (!request) return kConvertFailed;
  Job job(request, progress, stop, report);
  return job.Run();
}

}  // namespace MARLOK
