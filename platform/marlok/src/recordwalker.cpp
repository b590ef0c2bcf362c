#include "recordwalker.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "preadfull.h"

namespace MARLOK {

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
  step.length = FindDavMagic(data, size, 1);
  return step;
}

bool OwnFormatHead(const uint8_t* head, size_t size) {
  if (size == 0) return false;
  return DavHeadFound(head, size, size) || std::all_of(head, head + size, [](uint8_t b) { return b == 0; });
}

CRecordWalker::CRecordWalker(int fd, uint64_t size, std::function<bool()> stop)
    : m_fd(fd), m_size(size), m_stop(std::move(stop)), m_recordsEnd(size) {}

const uint8_t* CRecordWalker::At(uint64_t pos, size_t need, size_t* avail) {
  if (pos < m_winAt || pos + need > m_winAt + m_winLen || pos >= m_winAt + m_winLen) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof(m_win), m_size - pos));
    // A failing card's page that cannot be read is passed as zeros (the
    // records in it are damage like any), as play's reader passes it: the
    // records after it are found. Each such page is counted once, however
    // many windows fall on it. Any other error ends the walk.
    const ssize_t got =
        PreadPassing(m_fd, m_win, want, pos, CZeroRunLook::kPage, &m_unreadable, &m_badPage, true);
    if (got < 0) {
      m_errno = errno;
      return nullptr;
    }
    if (got == 0) {
      m_errno = 0;  // the file is shorter than it was
      return nullptr;
    }
    m_winAt = pos;
    m_winLen = static_cast<size_t>(got);
  }
  *avail = static_cast<size_t>(m_winAt + m_winLen - pos);
  return m_win + (pos - m_winAt);
}

CRecordWalker::Step CRecordWalker::Next(Record* out) {
  if (m_ended) return Step::End;
  while (m_size - m_pos >= kDavHeaderSize) {
    if (Stopping()) return Step::Stopped;
    size_t avail = 0;
    const uint8_t* p = At(m_pos, kDavHeaderSize, &avail);
    if (!p) return Step::Error;
    const DavStep step = DavStepAt(p, avail);
    if (step.kind == DavStep::Zeros) {
      if (m_runStart == UINT64_MAX) m_runStart = m_pos;
      m_pos += step.length;
      if (m_pos - m_runStart >= CZeroRunLook::kRunBytes) {
        uint64_t dataAt = m_size;
        switch (m_look.Look(m_fd, m_runStart, m_pos, m_stop, &dataAt)) {
          case CZeroRunLook::Result::Data:
            m_pos = dataAt;  // records may follow
            m_runStart = UINT64_MAX;
            m_runs.ZerosPassed();
            break;
          case CZeroRunLook::Result::None:
            m_recordsEnd = m_runStart;
            m_ended = true;
            return Step::End;
          case CZeroRunLook::Result::Stopped:
            return Step::Stopped;
          case CZeroRunLook::Result::Error:
            m_errno = errno;
            return Step::Error;
        }
      }
      continue;
    }
    m_runStart = UINT64_MAX;
    if (step.kind == DavStep::Record) {
      DavRecordHeader header = step.header;
      const uint64_t length = WrittenLength(header, step.length);
      if (length > m_size - m_pos) break;  // cut off by the end of the file
      const bool cutOff = length < step.length;
      // Only the bytes written of a record cut off are its own: the walk
      // goes on at the next magic in it, as play's reader does.
      if (cutOff) header.payloadLength = static_cast<uint32_t>(length - header.headerLength);
      if (header.type == kDavStreamDesc && !m_frameKnown && !cutOff) LearnFrameMs(length);
      m_runs.Add(header);
      out->at = m_pos;
      out->header = header;
      out->run = m_runs.Run();
      out->afterDamage = m_damaged;
      m_damaged = cutOff;
      if (cutOff) m_runs.DamagePassed();
      m_pos += length;
      return Step::Record;
    }
    // Damaged: on to the next magic (one may straddle the window's end).
    m_runs.DamagePassed();
    m_damaged = true;
    const size_t next = step.kind == DavStep::Damage ? static_cast<size_t>(step.length) : FindDavMagic(p, avail, 1);
    m_pos += next < avail || m_pos + avail >= m_size ? next : std::max<size_t>(1, avail - 3);
  }
  if (m_runStart != UINT64_MAX) m_recordsEnd = m_runStart;  // zeros up to the end
  m_ended = true;
  return Step::End;
}

uint64_t CRecordWalker::WrittenLength(const DavRecordHeader& header, uint64_t length) {
  if (length <= m_size - m_pos) {
    const uint64_t end = m_pos + length;
    if (m_size - end < kDavHeaderSize) return length;
    size_t avail = 0;
    const uint8_t* next = At(end, kDavHeaderSize, &avail);
    if (!next) return length;  // a read error shows at the next step
    // Zeros, or the record numbered next: the recording went on after it.
    // A record of another numbering may be one written over the rest of
    // this one, which its length happens to end at.
    const DavStep after = DavStepAt(next, avail);
    if (after.kind == DavStep::Zeros || after.kind == DavStep::More ||
        (after.kind == DavStep::Record && after.header.sequence == header.sequence + 1))
      return length;
  }
  // Only then is the record read whole and checked.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(length, m_size - m_pos)));
  const ssize_t got =
      PreadPassing(m_fd, bytes.data(), bytes.size(), m_pos, CZeroRunLook::kPage, &m_unreadable, &m_badPage, true);
  if (got < 0) return length;
  DavRecordView view;
  if (static_cast<uint64_t>(got) == length &&
      ParseDavRecord(bytes.data(), static_cast<size_t>(length), &view) == DavParse::Ok)
    return length;
  const size_t next = FindDavMagic(bytes.data(), static_cast<size_t>(got), header.headerLength);
  return next < static_cast<size_t>(got) ? next : length;
}

void CRecordWalker::LearnFrameMs(uint64_t length) {
  if (length > sizeof(m_win)) return;
  size_t avail = 0;
  const uint8_t* p = At(m_pos, static_cast<size_t>(length), &avail);
  DavRecordView rec;
  DavStreamDesc desc;
  if (!p || avail < length || ParseDavRecord(p, static_cast<size_t>(length), &rec) != DavParse::Ok ||
      !ParseDavStreamDesc(rec.payload, rec.header.payloadLength, &desc))
    return;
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
                                           std::vector<ByteRange>* ranges, int* err, std::function<bool()> stop) {
  ranges->clear();
  *err = 0;
  CRecordWalker walker(fd, size, std::move(stop));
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
    settled = r.run == inRangeRun && (h.flags & kDavFlagKey) != 0 && h.timeMs > toMs;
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
