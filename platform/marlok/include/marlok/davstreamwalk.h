// The records of a pushed byte stream of the own recording format
// (davformat.h): bytes are appended as they arrive and come out as events,
// found by the one walk over a recording's records (the walk that reads every
// payload, as play's reader reads a file; recordwalker.h), so that the stream
// converter and the watermark check take the records play takes:
//  - Record: a record whose payload passes its check;
//  - Damaged with a sound header: a record whose payload fails its check (a
//    recording cut off mid-record and written over): its bytes up to the next
//    record mark inside it, where the walk goes on;
//  - Damaged without one: bytes read over as damage;
//  - Padding: zero bytes between records;
//  - Truncated (at the end of input only): bytes no record was found in, a
//    record the input cut short among them.
// A record whose bytes have not all arrived waits for more.
//
// Threading: not thread-safe; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "marlok/davformat.h"

namespace MARLOK {

struct DavStreamEvent {
  enum Kind { Record, Padding, Damaged, Truncated } kind = Record;
  DavRecordView record;            // Record: valid until the next call that changes the walk
  const uint8_t* bytes = nullptr;  // the event's stored bytes (Record: header + payload)
  size_t size = 0;                 // bytes consumed by the event
  bool headerSound = false;        // Damaged, Truncated: header holds a sound header
  DavRecordHeader header;
};

class CDavStreamWalk {
 public:
  CDavStreamWalk();
  ~CDavStreamWalk();
  CDavStreamWalk(const CDavStreamWalk&) = delete;
  CDavStreamWalk& operator=(const CDavStreamWalk&) = delete;

  void Append(const uint8_t* data, size_t size);
  // As Append, taking the bytes over where no bytes are held; *data comes
  // back empty (with storage the caller may fill again).
  void Adopt(std::vector<uint8_t>* data);
  // The next event; false when more bytes are needed.
  bool Next(DavStreamEvent* ev);
  // End of input: the events left, one a call (the walk's to the end of the
  // bytes, then a Truncated one for bytes left over); false when none.
  bool Finish(DavStreamEvent* ev);
  // Bytes held that no event has consumed yet (an incomplete record).
  size_t Held() const;
  void Reset();

 private:
  class CImpl;
  std::unique_ptr<CImpl> m_impl;
};

}  // namespace MARLOK
