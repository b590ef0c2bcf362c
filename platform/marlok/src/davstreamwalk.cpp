#include "marlok/davstreamwalk.h"

#include <algorithm>

#include "recordwalker.h"

namespace MARLOK {

// The walk's source: the bytes pushed so far, from the end of the last event
// on. Until the input ends, bytes the walk asks for that have not arrived
// hold it where it stands (a stop: it goes on from there with more).
class CDavStreamWalk::CImpl : public CRecordSource {
 public:
  CImpl() : m_walk(std::make_unique<CRecordWalker>(*this)) {}

  bool At(uint64_t pos, size_t need, Bytes* out, bool* stopped) override {
    *stopped = false;
    const uint64_t end = m_base + m_buf.size();
    if (pos < m_base) return false;  // behind the events given: never asked
    const size_t have = pos < end ? static_cast<size_t>(end - pos) : 0;
    // A record's bytes that have not all come hold the walk, unless a sound
    // record head has come after its start: the walk then judges it as
    // play's reader judges a record that runs past the end of the file with
    // records after it (damage: it goes on at the next head).
    if (have < need && !m_finished && (need <= kDavHeaderSize || !HeadAfterStart(pos, have))) {
      *stopped = true;
      return false;
    }
    out->data = m_buf.data() + (m_buf.size() - have);
    out->size = have;
    out->atEnd = m_finished;
    return true;
  }

  // Zeros in a stream are read through: there is no file to look past them in.
  Past LookPast(uint64_t, uint64_t, uint64_t*) override { return Past::ReadOn; }

  void Append(const uint8_t* data, size_t size) {
    Compact();
    m_buf.insert(m_buf.end(), data, data + size);
  }

  void Adopt(std::vector<uint8_t>* data) {
    Compact();
    if (m_buf.empty()) {
      m_buf.swap(*data);
    } else {
      m_buf.insert(m_buf.end(), data->begin(), data->end());
    }
    data->clear();
  }

  bool Next(DavStreamEvent* ev) {
    if (m_havePending) {
      m_havePending = false;
      RecordEvent(m_pending, ev);
      return true;
    }
    if (m_walkEnded) return false;
    CRecordWalker::Record r;
    const CRecordWalker::Step step = m_walk->Next(&r);
    if (step == CRecordWalker::Step::Record) {
      if (r.at > m_done) {
        // What the walk read over before it comes first.
        m_pending = r;
        m_pendingPayload = r.view.payload ? static_cast<size_t>(r.view.payload - Ptr(r.at)) : 0;
        m_havePending = true;
        GapEvent(r.at, ev);
        return true;
      }
      m_pendingPayload = r.view.payload ? static_cast<size_t>(r.view.payload - Ptr(r.at)) : 0;
      RecordEvent(r, ev);
      return true;
    }
    // More bytes are needed (or, once the input has ended, the records have):
    // the bytes the walk has passed are padding or damage.
    if (step != CRecordWalker::Step::Stopped) m_walkEnded = m_finished;
    const uint64_t at = m_walk->Here().pos;
    if (at > m_done && at <= m_base + m_buf.size()) {
      GapEvent(at, ev);
      return true;
    }
    return false;
  }

  bool Finish(DavStreamEvent* ev) {
    m_finished = true;
    if (Next(ev)) return true;
    const uint64_t end = m_base + m_buf.size();
    if (m_done >= end) return false;
    *ev = DavStreamEvent{};
    ev->kind = DavStreamEvent::Truncated;
    ev->bytes = Ptr(m_done);
    ev->size = static_cast<size_t>(end - m_done);
    ev->headerSound = ParseDavRecordHeader(ev->bytes, ev->size, &ev->header);
    if (std::all_of(ev->bytes, ev->bytes + ev->size, [](uint8_t b) { return b == 0; }))
      ev->kind = DavStreamEvent::Padding;
    m_done = end;
    return true;
  }

  size_t Held() const { return static_cast<size_t>(m_base + m_buf.size() - m_done); }

  void Reset() {
    m_buf.clear();
    m_base = m_done = 0;
    m_finished = m_walkEnded = m_havePending = false;
    m_headLookAt = UINT64_MAX;
    m_headLooked = 1;
    m_walk = std::make_unique<CRecordWalker>(*this);
  }

 private:
  const uint8_t* Ptr(uint64_t at) const { return m_buf.data() + (at - m_base); }

  // Whether the have bytes from pos on hold a sound record header after
  // their first byte (a head whose bytes have not all come counts once they
  // have). Each wait looks only at the bytes come since the last.
  bool HeadAfterStart(uint64_t pos, size_t have) {
    if (m_headLookAt != pos) {
      m_headLookAt = pos;
      m_headLooked = 1;
    }
    const uint8_t* data = Ptr(pos);
    for (size_t i = FindDavMagic(data, have, m_headLooked); i < have; i = FindDavMagic(data, have, i + 1)) {
      DavRecordHeader header;
      if (have - i < kDavHeaderSize) {
        m_headLooked = i;  // looked at again with more bytes
        return false;
      }
      if (ParseDavRecordHeader(data + i, have - i, &header)) return true;
    }
    m_headLooked = have < 3 ? 1 : std::max<size_t>(1, have - 3);  // a magic may straddle the end
    return false;
  }

  // The bytes before the end of the last event are no longer needed.
  void Compact() {
    const size_t drop = static_cast<size_t>(m_done - m_base);
    if (drop == 0) return;
    m_buf.erase(m_buf.begin(), m_buf.begin() + static_cast<std::ptrdiff_t>(drop));
    m_base = m_done;
  }

  // A record of the walk (its payload m_pendingPayload bytes after its start).
  void RecordEvent(const CRecordWalker::Record& r, DavStreamEvent* ev) {
    *ev = DavStreamEvent{};
    ev->bytes = Ptr(r.at);
    ev->size = static_cast<size_t>(r.End() - r.at);
    if (r.lost) {
      // Its header as it declares its length; only the bytes written of it
      // are its own.
      ev->kind = DavStreamEvent::Damaged;
      ev->headerSound = true;
      ev->header = r.header;
      ev->header.payloadLength = static_cast<uint32_t>(r.declared - r.header.headerLength);
    } else {
      ev->kind = DavStreamEvent::Record;
      ev->record = r.view;
      ev->record.payload = ev->bytes + m_pendingPayload;
    }
    m_done = r.End();
  }

  // The bytes from the end of the last event up to `to`, which the walk read
  // over: padding when all are zeros, else damage.
  void GapEvent(uint64_t to, DavStreamEvent* ev) {
    *ev = DavStreamEvent{};
    ev->bytes = Ptr(m_done);
    ev->size = static_cast<size_t>(to - m_done);
    const bool zeros = std::all_of(ev->bytes, ev->bytes + ev->size, [](uint8_t b) { return b == 0; });
    ev->kind = zeros ? DavStreamEvent::Padding : DavStreamEvent::Damaged;
    if (!zeros) ev->headerSound = ParseDavRecordHeader(ev->bytes, ev->size, &ev->header);
    m_done = to;
  }

  std::vector<uint8_t> m_buf;
  uint64_t m_headLookAt = UINT64_MAX;  // the record start HeadAfterStart looked after
  size_t m_headLooked = 1;             // and from where it looks on
  uint64_t m_base = 0;  // stream offset of m_buf's first byte
  uint64_t m_done = 0;  // stream offset up to which events were given
  bool m_finished = false;
  bool m_walkEnded = false;
  // A record found after bytes read over, given after their event.
  bool m_havePending = false;
  CRecordWalker::Record m_pending;
  size_t m_pendingPayload = 0;
  std::unique_ptr<CRecordWalker> m_walk;
};

CDavStreamWalk::CDavStreamWalk() : m_impl(std::make_unique<CImpl>()) {}
CDavStreamWalk::~CDavStreamWalk() = default;
void CDavStreamWalk::Append(const uint8_t* data, size_t size) { m_impl->Append(data, size); }
void CDavStreamWalk::Adopt(std::vector<uint8_t>* data) { m_impl->Adopt(data); }
bool CDavStreamWalk::Next(DavStreamEvent* ev) { return m_impl->Next(ev); }
bool CDavStreamWalk::Finish(DavStreamEvent* ev) { return m_impl->Finish(ev); }
size_t CDavStreamWalk::Held() const { return m_impl->Held(); }
void CDavStreamWalk::Reset() { m_impl->Reset(); }

}  // namespace MARLOK
