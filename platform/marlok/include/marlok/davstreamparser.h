// Incremental reader of a pushed byte stream of the own recording format
// (davformat.h): bytes are appended as they arrive and come out as records,
// padding (zero bytes between records) and damaged runs.
//
// A damaged record whose header is sound is skipped by its stated length and
// reported with that header; other damage is skipped up to the next magic.
// A record that is still incomplete waits for more bytes; Finish reports it.
//
// Threading: not thread-safe; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "marlok/davformat.h"

namespace MARLOK {

struct DavStreamEvent {
  enum Kind { Record, Padding, Damaged, Truncated } kind = Record;
  DavRecordView record;        // Record: valid until the next call that changes the parser
  const uint8_t* bytes = nullptr;  // the event's stored bytes (Record: header + payload)
  size_t size = 0;             // bytes consumed by the event
  bool headerSound = false;    // Damaged, Truncated: header holds a sound header
  DavRecordHeader header;
};

class CDavStreamParser {
 public:
  void Append(const uint8_t* data, size_t size);
  // As Append, taking the bytes over instead of copying them; *data comes
  // back empty (with storage the caller may fill again).
  void Adopt(std::vector<uint8_t>* data);
  // The next event; false when more bytes are needed.
  bool Next(DavStreamEvent* ev);
  // End of input: a Truncated event for bytes left over; false when none.
  bool Finish(DavStreamEvent* ev);
  // Bytes held that no event has consumed yet (an incomplete record).
  size_t Held() const;
  void Reset();

 private:
  bool NextIn(DavStreamEvent* ev);
  void Compact();
  void MergeNext();
  std::vector<uint8_t> m_buf;
  size_t m_pos = 0;
  // Adopted bytes after a record that straddled into them (read from
  // m_nextPos once m_buf is used up).
  std::vector<uint8_t> m_next;
  size_t m_nextPos = 0;
};

}  // namespace MARLOK
