#include "recordwalker.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "preadfull.h"

namespace MARLOK {

namespace {

// Where damage at data[0] ends: at the next magic, or at the first run of
// DavStep::kDamageZeros zeros before it, or one that reaches the end of the
// bytes (the next step judges the zeros, with more bytes where it takes).
size_t DamageLength(const uint8_t* data, size_t size) {
  const size_t magic = FindDavMagic(data, size, 1);
  const uint8_t* end = data + magic;
  for (const uint8_t* p = data + 1; p < end;) {
    p = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
    if (!p) break;
    const uint8_t* q = p;
    const uint8_t* limit = data + size;
    while (q < limit && *q == 0 && static_cast<size_t>(q - p) < DavStep::kDamageZeros) ++q;
    if (static_cast<size_t>(q - p) >= DavStep::kDamageZeros || q == limit) return static_cast<size_t>(p - data);
    p = q;
  }
  return magic;
}

}  // namespace

DavStep DavStepAt(const uint8_t* data, size_t size) {
  DavStep step;
  if (size == 0) return step;
  if (data[0] == 0) {
    step.kind = DavStep::Zeros;
    step.length = static_cast<uint64_t>(std::find_if(data, data + size, [](uint8_t b) { return b != 0; }) - data);
    return step;
  }
  const size_t head = std::min<size_t>(size, 4);
  if (std::memcmp(data, "MRLK", head) == 0 && size < kDavHeaderSize) return step;  // More
  if (head == 4 && ParseDavRecordHeader(data, size, &step.header)) {
    step.kind = DavStep::Record;
    step.length = uint64_t{step.header.headerLength} + step.header.payloadLength;
    return step;
  }
  step.kind = DavStep::Damage;
  step.length = DamageLength(data, size);
  return step;
}

uint64_t ZerosAtEndEstimate(int fd, uint64_t from, uint64_t fileSize,
                            const std::function<bool(uint8_t*, size_t, uint64_t)>& read) {
  constexpr uint64_t kPage = CZeroRunLook::kPage;
  from = std::min(from, fileSize);
  const uint64_t size = CZeroRunLook::MappedDataEnd(fd, from, fileSize);
  if (size <= from) return fileSize;
  std::vector<uint8_t> page(kPage);
  // The offset past the last byte that is not zero in the page at `at`
  // (at when there is none), or UINT64_MAX on a read error.
  const auto dataEnd = [&](uint64_t at) -> uint64_t {
    const size_t want = static_cast<size_t>(std::min(kPage, size - at));
    if (!read(page.data(), want, at)) return UINT64_MAX;
    size_t end = want;
    while (end > 0 && page[end - 1] == 0) --end;
    return at + end;
  };
  // A page with data (below) and one of zeros (above) at doubling
  // distances from the end.
  uint64_t below = from, above = size;
  for (uint64_t d = kPage;; d *= 2) {
    const uint64_t at = size > d ? size - d : 0;
    if (at <= below) break;
    const uint64_t end = dataEnd(at);
    if (end == UINT64_MAX) return fileSize;
    if (end > at) {
      below = at;
      break;
    }
    above = at;
  }
  // Halved down to neighbouring pages.
  while (above - below > kPage) {
    const uint64_t mid = below + std::max<uint64_t>(1, (above - below) / kPage / 2) * kPage;
    const uint64_t end = dataEnd(mid);
    if (end == UINT64_MAX) return fileSize;
    (end > mid ? below : above) = mid;
  }
  const uint64_t runStart = dataEnd(below);
  if (runStart == UINT64_MAX || runStart >= fileSize) return fileSize;
  return runStart;
}

bool OwnFormatHead(const uint8_t* head, size_t size) {
  if (size == 0) return false;
  return DavHeadFound(head, size, size) || std::all_of(head, head + size, [](uint8_t b) { return b == 0; });
}

// A window on a file of fixed size, read a few pages at a time: headers,
// and a record whole where the walk checks it.
class CRecordWalker::CFileWindow : public CRecordSource {
 public:
  CFileWindow(int fd, uint64_t size, std::function<bool()> stop, size_t window)
      : m_fd(fd), m_size(size), m_stop(std::move(stop)), m_window(std::max<size_t>(window, kDavHeaderSize)) {}

  bool At(uint64_t pos, size_t need, Bytes* out, bool* stopped) override {
    *stopped = false;
    if (pos >= m_size) {
      out->data = m_win.data();
      out->size = 0;
      out->atEnd = true;
      return true;
    }
    if (pos < m_winAt || pos + need > m_winAt + m_winLen || pos >= m_winAt + m_winLen) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(std::max(m_window, need), m_size - pos));
      if (m_win.size() < want) m_win.resize(want);
      // A failing card's page that cannot be read is passed as damage (the
      // records in it are lost), as every reader passes it: the records
      // after it are found. Each such page is counted once, however
      // many windows fall on it. Any other error ends the walk.
      const ssize_t got = m_read ? m_read(m_win.data(), want, pos)
                                 : PreadPassing(m_fd, m_win.data(), want, pos, CZeroRunLook::kPage, &m_unreadable,
                                                &m_badPage);
      if (got <= 0) {
        out->err = got < 0 ? errno : 0;  // 0: the file is shorter than it was
        m_winLen = 0;
        return false;
      }
      m_winAt = pos;
      m_winLen = static_cast<size_t>(got);
    }
    out->data = m_win.data() + (pos - m_winAt);
    out->size = static_cast<size_t>(m_winAt + m_winLen - pos);
    out->atEnd = m_winAt + m_winLen >= m_size;
    return true;
  }

  bool Stopping() override { return m_stop && m_stop(); }

  Past LookPast(uint64_t runStart, uint64_t to, uint64_t* dataAt) override {
    switch (m_look.Look(m_fd, runStart, to, m_stop, dataAt)) {
      case CZeroRunLook::Result::Data:
        // Records written over the run since it was read: read afresh.
        if (*dataAt == runStart) m_winLen = 0;
        return Past::Data;
      case CZeroRunLook::Result::None:
        return Past::None;
      case CZeroRunLook::Result::Stopped:
        return Past::Stopped;
      case CZeroRunLook::Result::Error:
        break;
    }
    return Past::Error;
  }

  uint64_t Unreadable() const { return m_unreadable + m_look.Unreadable(); }

  void ReadThrough(ReadFn read) {
    m_read = std::move(read);
    m_winLen = 0;
  }

  // ZerosAtEndEstimate of the file past `from`; a page that cannot be read
  // (a failing card's included) leaves the file's size.
  uint64_t ZerosAtEnd(uint64_t from) {
    return ZerosAtEndEstimate(m_fd, from, m_size, [this](uint8_t* to, size_t want, uint64_t at) {
      uint64_t bad = 0;
      return PreadPassing(m_fd, to, want, at, CZeroRunLook::kPage, &bad) == static_cast<ssize_t>(want) && bad == 0;
    });
  }

 private:
  int m_fd;
  uint64_t m_size;
  std::function<bool()> m_stop;
  const size_t m_window;
  CZeroRunLook m_look;
  uint64_t m_unreadable = 0;
  uint64_t m_badPage = UINT64_MAX;  // the last page that could not be read
  ReadFn m_read;                    // CRecordWalker::ReadThrough (empty: the file itself)
  std::vector<uint8_t> m_win = std::vector<uint8_t>(m_window);
  uint64_t m_winAt = 0;
  size_t m_winLen = 0;
};

CRecordWalker::CRecordWalker(int fd, uint64_t size, std::function<bool()> stop, size_t window)
    : m_window(std::make_unique<CFileWindow>(fd, size, std::move(stop), window)),
      m_src(*m_window),
      m_every(false),
      m_size(size),
      m_recordsEnd(size) {}

CRecordWalker::CRecordWalker(CRecordSource& source)
    : m_src(source), m_every(true), m_size(UINT64_MAX), m_recordsEnd(UINT64_MAX) {}

CRecordWalker::~CRecordWalker() = default;

uint64_t CRecordWalker::Unreadable() const { return m_window ? m_window->Unreadable() : 0; }

void CRecordWalker::ReadThrough(ReadFn read) {
  if (m_window) m_window->ReadThrough(std::move(read));
}

void CRecordWalker::MoveTo(uint64_t pos) {
  m_pos = pos;
  m_runStart = UINT64_MAX;
  m_readOn = false;
  m_ended = false;
  m_damaged = false;
  m_zerosPassed = false;
}

CRecordWalker::Mark CRecordWalker::Here() const {
  Mark m;
  m.pos = m_pos;
  m.runStart = m_runStart;
  m.readOn = m_readOn;
  m.ended = m_ended;
  m.damaged = m_damaged;
  m.zerosPassed = m_zerosPassed;
  m.runs = m_runs;
  m.frameKnown = m_frameKnown;
  return m;
}

void CRecordWalker::Back(const Mark& m) {
  m_pos = m.pos;
  m_runStart = m.runStart;
  m_readOn = m.readOn;
  m_ended = m.ended;
  m_damaged = m.damaged;
  m_zerosPassed = m.zerosPassed;
  m_runs = m.runs;
  m_frameKnown = m.frameKnown;
}

CRecordWalker::Step CRecordWalker::Failed(const CRecordSource::Bytes& b, bool stopped) {
  if (stopped) return Step::Stopped;
  m_errno = b.err;
  return Step::Error;
}

CRecordWalker::Step CRecordWalker::Next(Record* out) {
  if (m_ended) return Step::End;
  // A windowed walk ends where fewer bytes than a header are left.
  while (m_every || m_size - m_pos >= kDavHeaderSize) {
    if (m_src.Stopping()) return Step::Stopped;
    CRecordSource::Bytes b;
    bool stopped = false;
    if (!m_src.At(m_pos, kDavHeaderSize, &b, &stopped)) return Failed(b, stopped);
    if (b.size == 0) break;
    const DavStep step = DavStepAt(b.data, b.size);
    if (step.kind == DavStep::Zeros) {
      if (m_runStart == UINT64_MAX) {
        m_runStart = m_pos;
        m_readOn = false;
        uint64_t next = m_pos;
        if (m_src.ZerosEnd(m_pos, &next)) {
          m_recordsEnd = m_runStart;
          m_ended = true;
          return Step::End;
        }
        if (next > m_pos) {
          m_pos = next;  // past a hole: its zeros are not read
          if (m_pos - m_runStart >= CZeroRunLook::kRunBytes) m_zerosPassed = true;
          continue;
        }
        // The source may have read the run's start again (records written
        // over it since): the bytes there are looked at afresh.
        if (!m_src.At(m_pos, kDavHeaderSize, &b, &stopped)) return Failed(b, stopped);
        if (b.size == 0) break;
        if (DavStepAt(b.data, b.size).kind != DavStep::Zeros) {
          m_runStart = UINT64_MAX;
          continue;
        }
      }
      m_pos += step.length;
      if (m_pos - m_runStart >= CZeroRunLook::kRunBytes && !m_readOn) {
        if (m_tailEnds && m_window) {
          if (m_tailFrom == UINT64_MAX) m_tailFrom = m_window->ZerosAtEnd(m_runStart);
          if (m_runStart >= m_tailFrom) {
            m_recordsEnd = m_runStart;
            m_ended = true;
            return Step::End;
          }
        }
        uint64_t dataAt = UINT64_MAX;
        switch (m_src.LookPast(m_runStart, m_pos, &dataAt)) {
          case CRecordSource::Past::Data:
            // Records may follow; or begin at the run's start, written over
            // it since it was read.
            m_pos = dataAt == m_runStart ? dataAt : std::max(m_pos, dataAt);
            m_runStart = UINT64_MAX;
            m_zerosPassed = true;
            m_runs.ZerosPassed();
            break;
          case CRecordSource::Past::None:
            m_recordsEnd = m_runStart;
            m_ended = true;
            return Step::End;
          case CRecordSource::Past::ReadOn:
            m_readOn = true;
            m_zerosPassed = true;
            m_runs.ZerosPassed();
            break;
          case CRecordSource::Past::Stopped:
            return Step::Stopped;
          case CRecordSource::Past::Error:
            m_errno = errno;
            return Step::Error;
        }
      }
      continue;
    }
    // A header cut off by the end of the data, for now.
    if (step.kind == DavStep::More) return Step::End;
    m_runStart = UINT64_MAX;
    size_t damage = step.kind == DavStep::Damage ? static_cast<size_t>(step.length) : 0;
    if (step.kind == DavStep::Record) {
      DavRecordHeader header = step.header;
      const uint64_t length = step.length;
      uint64_t written = length;
      bool lost = false;
      DavRecordView view;
      if (m_every) {
        if (!m_src.At(m_pos, static_cast<size_t>(length), &b, &stopped)) return Failed(b, stopped);
        if (b.size < length) {
          // It runs past the end of the data: the record being written,
          // read whole once the file has grown, unless records begin after
          // its start (bytes written over it: damage).
          if (FindDavMagic(b.data, b.size, 1) >= b.size) return Step::End;
          damage = DamageLength(b.data, b.size);
        } else if (ParseDavRecord(b.data, static_cast<size_t>(length), &view) != DavParse::Ok) {
          lost = true;
          const size_t magic = FindDavMagic(b.data, static_cast<size_t>(length), header.headerLength);
          written = magic < length ? magic : length;
        }
      } else {
        written = WrittenLength(header, length, &lost);
        if (written > m_size - m_pos) break;  // cut off by the end of the file
      }
      if (damage == 0) {
        // Only the bytes written of a record cut off are its own: the walk
        // goes on at the next magic in it.
        if (written < length) header.payloadLength = static_cast<uint32_t>(written - header.headerLength);
        if (header.type == kDavStreamDesc && !m_frameKnown && !lost) LearnFrameMs(m_every ? &view : nullptr, length);
        m_runs.Add(header);
        out->at = m_pos;
        out->header = header;
        out->declared = length;
        out->run = m_runs.Run();
        out->lost = lost;
        out->afterDamage = m_damaged;
        out->afterZeros = m_zerosPassed;
        out->view = lost ? DavRecordView() : view;
        m_damaged = lost;
        m_zerosPassed = false;
        if (lost) m_runs.DamagePassed();
        m_pos += written;
        return Step::Record;
      }
    }
    // Damaged: on to the next magic, or zeros (a magic may straddle the
    // bytes' end).
    m_runs.DamagePassed();
    m_damaged = true;
    m_pos += damage < b.size || b.atEnd ? damage : std::max<size_t>(1, b.size - 3);
  }
  if (m_runStart != UINT64_MAX) {
    m_recordsEnd = m_runStart;  // zeros up to the end
    m_ended = true;
  }
  return Step::End;
}

uint64_t CRecordWalker::WrittenLength(const DavRecordHeader& header, uint64_t length, bool* lost) {
  *lost = false;
  CRecordSource::Bytes b;
  bool stopped = false;
  if (length <= m_size - m_pos) {
    const uint64_t end = m_pos + length;
    if (m_size - end < kDavHeaderSize) return length;
    if (!m_src.At(end, kDavHeaderSize, &b, &stopped)) return length;  // a read error shows at the next step
    // Zeros, or the record numbered next: the recording went on after it.
    // A record of another numbering may be one written over the rest of
    // this one, which its length happens to end at.
    const DavStep after = DavStepAt(b.data, b.size);
    if (after.kind == DavStep::Zeros || after.kind == DavStep::More ||
        (after.kind == DavStep::Record && after.header.sequence == header.sequence + 1))
      return length;
  }
  // Only then is the record read whole and checked (with the header after
  // it, which the next step reads).
  const uint64_t want = std::min<uint64_t>(length + kDavHeaderSize, m_size - m_pos);
  if (!m_src.At(m_pos, static_cast<size_t>(want), &b, &stopped)) return length;
  DavRecordView view;
  if (b.size >= length && ParseDavRecord(b.data, static_cast<size_t>(length), &view) == DavParse::Ok) return length;
  *lost = true;
  const size_t got = static_cast<size_t>(std::min<uint64_t>(b.size, length));
  const size_t next = FindDavMagic(b.data, got, header.headerLength);
  return next < got ? next : length;
}

void CRecordWalker::LearnFrameMs(const DavRecordView* view, uint64_t length) {
  DavRecordView rec;
  if (view) {
    rec = *view;
  } else {
    // Read whole, however long its decoder set-up bytes and descriptors
    // make it (a window reads more where a record asks for it).
    CRecordSource::Bytes b;
    bool stopped = false;
    if (!m_src.At(m_pos, static_cast<size_t>(length), &b, &stopped) || b.size < length ||
        ParseDavRecord(b.data, static_cast<size_t>(length), &rec) != DavParse::Ok)
      return;
  }
  DavStreamDesc desc;
  if (!ParseDavStreamDesc(rec.payload, rec.header.payloadLength, &desc)) return;
  m_runs.SetFrameMs(CRecordRuns::FrameMsOf(desc.frameRateMilli));
  m_frameKnown = true;
}

bool CRecordWalker::All(std::vector<Record>* out) {
  for (Record r;;) {
    switch (Next(&r)) {
      case Step::Record:
        out->push_back(r);
        break;
      case Step::End:
        return true;
      case Step::Stopped:
      case Step::Error:
        return false;
    }
  }
}

namespace {

// The span of one run [runBegin, runEnd) whose first picture in the range
// is records[inRange] (CRecordWalker::CutSpans).
bool SpanOfRun(const std::vector<CRecordWalker::Record>& records, size_t runBegin, size_t runEnd, size_t inRange,
               int64_t fromMs, int64_t toMs, const std::function<bool(size_t)>& isKey, CRecordWalker::Span* out) {
  // Its first key frame: at or before the start and before the range's own
  // pictures, else the run's first one while it lies in the range.
  size_t first = SIZE_MAX;
  for (size_t k = inRange + 1; k-- > runBegin;) {
    if (records[k].header.timeMs <= fromMs && isKey(k)) {
      first = k;
      break;
    }
  }
  if (first == SIZE_MAX) {
    for (size_t k = runBegin; k < runEnd && first == SIZE_MAX; ++k)
      if (isKey(k)) first = k;
    if (first == SIZE_MAX || records[first].header.timeMs > toMs) return false;
  }
  size_t after = SIZE_MAX;
  for (size_t k = first + 1; k < runEnd; ++k) {
    if (records[k].header.timeMs > toMs && isKey(k)) {
      after = k;
      break;
    }
  }
  out->first = first;
  out->after = after;
  out->runEnd = runEnd;
  return true;
}

}  // namespace

std::vector<CRecordWalker::Span> CRecordWalker::CutSpans(const std::vector<Record>& records, int64_t fromMs,
                                                         int64_t toMs, const std::function<bool(size_t)>& key) {
  const auto isKey = [&](size_t i) {
    const DavRecordHeader& h = records[i].header;
    return IsDavVideoType(h.type) && (h.flags & kDavFlagKey) && key(i);
  };
  std::vector<Span> spans;
  for (size_t runBegin = 0; runBegin < records.size();) {
    size_t runEnd = runBegin + 1;
    while (runEnd < records.size() && records[runEnd].run == records[runBegin].run) ++runEnd;
    // The run's first picture inside the range.
    for (size_t i = runBegin; i < runEnd; ++i) {
      const DavRecordHeader& h = records[i].header;
      if (IsDavVideoType(h.type) && h.timeMs >= fromMs && h.timeMs <= toMs) {
        Span span;
        if (SpanOfRun(records, runBegin, runEnd, i, fromMs, toMs, isKey, &span)) spans.push_back(span);
        break;
      }
    }
    runBegin = runEnd;
  }
  return spans;
}

CRecordWalker::Cut CRecordWalker::CutRange(int fd, uint64_t size, int64_t fromMs, int64_t toMs, bool keyAfter,
                                           bool allRuns, std::vector<ByteRange>* ranges, int* err, std::function<bool()> stop) {
  ranges->clear();
  *err = 0;
  // The walk over every run reads the records in order, in large blocks.
  CRecordWalker walker(fd, size, std::move(stop), allRuns ? kOrderBlock : kSeekWindow);
  std::vector<Record> records;
  // The walk goes only as far as the spans need: once a run holding part of
  // the range has a key frame after the range, nothing later in that run
  // changes its span, and the recording has gone on past the range. A run
  // that ends inside the range leaves the walk going, for the rest of the
  // range in the runs after it (a second recording behind zeros, a clock
  // set forward).
  uint32_t inRangeRun = UINT32_MAX;
  for (bool settled = false; !settled;) {
    Record r;
    const Step step = walker.Next(&r);
    if (step == Step::End) break;
    if (step == Step::Stopped) return Cut::Stopped;
    if (step == Step::Error) {
      *err = walker.Errno();
      return Cut::Error;
    }
    records.push_back(r);
    const DavRecordHeader& h = r.header;
    if (!IsDavVideoType(h.type)) continue;
    if (h.timeMs >= fromMs && h.timeMs <= toMs) inRangeRun = r.run;
    const bool passed = r.run == inRangeRun && (h.flags & kDavFlagKey) != 0 && h.timeMs > toMs;
    settled = !allRuns && passed;
    // Every run goes on to the end of the records, which the zeros a
    // recorder stored ahead end: not read, once the range has been found.
    if (passed) walker.EndAtStoredTail();
  }
  const auto groupAt = [&](size_t key) {
    return key > 0 && records[key - 1].header.type == kDavStreamDesc && records[key - 1].run == records[key].run
               ? records[key - 1].at
               : records[key].at;
  };
  for (const Span& span : CutSpans(records, fromMs, toMs, [](size_t) { return true; })) {
    ByteRange r;
    r.begin = groupAt(span.first);
    if (span.after == SIZE_MAX)
      r.end = records[span.runEnd - 1].End();
    else
      r.end = keyAfter ? records[span.after].End() : groupAt(span.after);
    if (r.end > r.begin) ranges->push_back(r);
  }
  return ranges->empty() ? Cut::Nothing : Cut::Found;
}

}  // namespace MARLOK
