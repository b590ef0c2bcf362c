/*
 * Cuts a byte stream that arrives in pieces into events: records, runs of zeros, damage and a
 * truncated end. Append and Adopt take bytes in, Next is called until it returns false, and Finish
 * gives what is left once the input has ended. Unread bytes start at m_pos in m_buf and go on at
 * m_nextPos in m_next, which holds an adopted buffer not yet joined. The bytes of an event point
 * into m_buf, so they must be used before the next call that changes the parser.
 */
#include "marlok/davstreamparser.h"

#include <algorithm>

namespace MARLOK {

void CDavStreamParser::Append(const uint8_t* data, size_t size) {
  MergeNext();
  Compact();
  m_buf.insert(m_buf.end(), data, data + size);
}

// Takes the contents over and leaves the caller's vector empty on every path.
void CDavStreamParser::Adopt(std::vector<uint8_t>* data) {
  MergeNext();
  Compact();
  if (m_buf.empty()) {
    m_buf.swap(*data);
    data->clear();
    return;
  }
  // An incomplete record with a sound header: only its missing bytes are
  // copied; the rest is read where it lies.
  DavRecordHeader h;
  if (m_buf[0] != 0 && ParseDavRecordHeader(m_buf.data(), m_buf.size(), &h)) {
    const size_t total = static_cast<size_t>(h.headerLength) + h.payloadLength;
    if (total > m_buf.size()) {
      // With 60 bytes held of a 100-byte record and 500 arriving, 40 are copied and m_next keeps
      // the 500 with m_nextPos at 40.
      const size_t need = std::min(total - m_buf.size(), data->size());
      m_buf.insert(m_buf.end(), data->begin(), data->begin() + static_cast<std::ptrdiff_t>(need));
      if (need < data->size()) {
        m_next.swap(*data);
        m_nextPos = need;
      }
      data->clear();
      return;
    }
  }
  m_buf.insert(m_buf.end(), data->begin(), data->end());
  data->clear();
}

void CDavStreamParser::MergeNext() {
  if (m_next.empty()) return;
  m_buf.insert(m_buf.end(), m_next.begin() + static_cast<std::ptrdiff_t>(m_nextPos), m_next.end());
  m_next.clear();
  m_nextPos = 0;
}

// Drops the bytes already given out, which moves the rest to the front of the buffer.
void CDavStreamParser::Compact() {
  if (m_pos == 0) return;
  if (m_pos >= m_buf.size()) {
    m_buf.clear();
  } else {
    m_buf.erase(m_buf.begin(), m_buf.begin() + static_cast<std::ptrdiff_t>(m_pos));
  }
  m_pos = 0;
}

void CDavStreamParser::Reset() {
  m_buf.clear();
  m_pos = 0;
  m_next.clear();
  m_nextPos = 0;
}

size_t CDavStreamParser::Held() const { return m_buf.size() - m_pos + (m_next.size() - m_nextPos); }

bool CDavStreamParser::Next(DavStreamEvent* ev) {
  for (;;) {
    if (m_pos >= m_buf.size() && !m_next.empty()) {
      // The straddling record is done: on in the adopted bytes.
      m_buf.swap(m_next);
      m_pos = m_nextPos;
      m_next.clear();
      m_nextPos = 0;
    }
    if (NextIn(ev)) return true;
    if (m_next.empty()) return false;
    // More bytes are needed than the first buffer holds: join the two.
    Compact();
    // m_next is empty after this, so the next pass either gives an event or returns false.
    MergeNext();
  }
}

// False means that more bytes are needed and m_pos has not moved; the event may have been
// overwritten all the same.
bool CDavStreamParser::NextIn(DavStreamEvent* ev) {
  const size_t avail = m_buf.size() - m_pos;
  if (avail == 0) return false;
  const uint8_t* p = m_buf.data() + m_pos;
  *ev = DavStreamEvent{};
  ev->bytes = p;
  if (p[0] == 0) {
    // The run ends with the bytes held, so a long stretch of zeros may come as several padding
    // events.
    size_t n = 1;
    while (n < avail && p[n] == 0) ++n;
    ev->kind = DavStreamEvent::Padding;
    ev->size = n;
    m_pos += n;
    return true;
  }
  const DavParse r = ParseDavRecord(p, avail, &ev->record);
  if (r == DavParse::Ok) {
    ev->kind = DavStreamEvent::Record;
    ev->size = ev->record.totalSize;
    m_pos += ev->size;
    return true;
  }
  if (r == DavParse::NeedMore) return false;
  ev->kind = DavStreamEvent::Damaged;
  if (ParseDavRecordHeader(p, avail, &ev->header)) {
    // The header is sound (it has its own check): skip the record by its length.
    const size_t total = static_cast<size_t>(ev->header.headerLength) + ev->header.payloadLength;
    // Waits for the whole damaged record, so that its payload is not searched for a magic.
    if (avail < total) return false;
    ev->headerSound = true;
    ev->size = total;
    m_pos += total;
    return true;
  }
  // The search starts at 1 so that it always gets past the bad start. With 10 bytes and no magic
  // among them, 7 are given as damage and 3 are kept.
  size_t next = FindDavMagic(p, avail, 1);
  if (next == avail) {
    // Keep the last three bytes: a magic may straddle the end.
    if (avail <= 3) return false;
    next = avail - 3;
  }
  ev->size = next;
  m_pos += next;
  return true;
}

// Gives all remaining bytes as one event, so Next should have been drained first. A second call
// returns false.
bool CDavStreamParser::Finish(DavStreamEvent* ev) {
  MergeNext();
  const size_t avail = m_buf.size() - m_pos;
  if (avail == 0) return false;
  *ev = DavStreamEvent{};
  ev->kind = DavStreamEvent::Truncated;
  ev->bytes = m_buf.data() + m_pos;
  ev->size = avail;
  ev->headerSound = ParseDavRecordHeader(ev->bytes, avail, &ev->header);
  bool allZero = true;
  for (size_t i = 0; i < avail && allZero; ++i) allZero = ev->bytes[i] == 0;
  if (allZero) ev->kind = DavStreamEvent::Padding;
  m_pos = m_buf.size();
  return true;
}

}  // namespace MARLOK
