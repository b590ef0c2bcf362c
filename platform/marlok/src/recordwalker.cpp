#include "recordwalker.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace MARLOK {

CRecordWalker::CRecordWalker(int fd, uint64_t size, std::function<bool()> stop)
    : m_fd(fd), m_size(size), m_stop(std::move(stop)), m_recordsEnd(size) {}

const uint8_t* CRecordWalker::At(uint64_t pos, size_t need, size_t* avail) {
  if (pos < m_winAt || pos + need > m_winAt + m_winLen || pos >= m_winAt + m_winLen) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof(m_win), m_size - pos));
    size_t got = 0;
    while (got < want) {
      const ssize_t r = ::pread(m_fd, m_win + got, want - got, static_cast<off_t>(pos + got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        m_errno = errno;
        return nullptr;
      }
      if (r == 0) break;
      got += static_cast<size_t>(r);
    }
    if (got == 0) {
      m_errno = 0;  // the file is shorter than it was
      return nullptr;
    }
    m_winAt = pos;
    m_winLen = got;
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
    if (p[0] == 0) {
      size_t n = 1;
      while (n < avail && p[n] == 0) ++n;
      if (m_runStart == UINT64_MAX) m_runStart = m_pos;
      m_pos += n;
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
    DavRecordHeader h;
    if (ParseDavRecordHeader(p, avail, &h)) {
      const uint64_t total = static_cast<uint64_t>(h.headerLength) + h.payloadLength;
      if (total > m_size - m_pos) break;  // cut off by the end of the file
      m_runs.Add(h);
      out->at = m_pos;
      out->header = h;
      out->run = m_runs.Run();
      m_pos += total;
      return Step::Record;
    }
    // Damaged: on to the next magic (one may straddle the window's end).
    const size_t next = FindDavMagic(p, avail, 1);
    m_pos += next < avail || m_pos + avail >= m_size ? next : std::max<size_t>(1, avail - 3);
  }
  if (m_runStart != UINT64_MAX) m_recordsEnd = m_runStart;  // zeros up to the end
  m_ended = true;
  return Step::End;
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

bool CRecordWalker::CutSpan(const std::vector<Record>& records, int64_t fromMs, int64_t toMs,
                            const std::function<bool(size_t)>& key, Span* out) {
  const auto isKey = [&](size_t i) {
    const DavRecordHeader& h = records[i].header;
    return IsDavVideoType(h.type) && (h.flags & kDavFlagKey) && key(i);
  };
  // The first picture inside the range, and the run that holds it.
  size_t inRange = records.size();
  for (size_t i = 0; i < records.size(); ++i) {
    const DavRecordHeader& h = records[i].header;
    if (IsDavVideoType(h.type) && h.timeMs >= fromMs && h.timeMs <= toMs) {
      inRange = i;
      break;
    }
  }
  if (inRange == records.size()) return false;
  const uint32_t run = records[inRange].run;
  size_t runBegin = inRange, runEnd = inRange + 1;
  while (runBegin > 0 && records[runBegin - 1].run == run) --runBegin;
  while (runEnd < records.size() && records[runEnd].run == run) ++runEnd;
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

}  // namespace MARLOK
