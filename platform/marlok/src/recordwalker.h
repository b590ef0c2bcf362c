// The walk over the records of a file of the own format, shared by every
// reader that decides where a recording's records run: the cut range of
// record downloads and of the export of a playing recording, and the
// conversion engine, which reads each record the walk found at its offset
// (its ranges, runs and damage are the walk's); play's reader takes its
// steps (DavStepAt) and its runs (CRecordRuns) alike.
//
// The walk reads record headers through a small window, so it seeks over
// payloads instead of reading them:
//  - a record with a sound header is stepped over by its length; one that
//    runs past the end of the file ends the walk. One cut off (its length
//    runs past the end of the file, or to bytes that are no record or to a
//    record not numbered next, and its payload fails its check) ends at the
//    next magic in it, damage passed: the records written over the rest of
//    it are found, as play finds them;
//  - zero bytes where a record should begin are padding, but a run of
//    CZeroRunLook::kRunBytes zeros or more is looked past (the look shared
//    with play's reader): nothing but zeros after it ends the records (a
//    recorder file's pre-allocated tail, often gigabytes, not read whole),
//    else the walk goes on where the data begins;
//  - other damage is read over to the next magic with a sound header;
//  - a page that cannot be read (a failing card's: EIO) is passed as zeros
//    and counted (Unreadable): one bad page does not end the records; any
//    other read error ends the walk (Error).
//
// Every step of the walk, and of play's reader, is decided by DavStepAt on
// the bytes at hand where a record should begin: the two readers differ only
// in how they get the bytes (the walk's window, play's buffer) and in what
// play's reader checks more (the payload, which it reads).
//
// Runs: the records found are split into runs (CRecordRuns, the rule play's
// reader follows too), each one recording's records in time order.
// CutSpans takes a cut's range from each run that holds part of it.
//
// Threading: not thread-safe; an instance belongs to one reader on one
// thread. The stop check is called on that thread. CutSpan is pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "marlok/davformat.h"
#include "recordruns.h"
#include "zerorunlook.h"

namespace MARLOK {

// What begins where a record of the own format should, judged on the bytes
// at hand there.
struct DavStep {
  enum Kind {
    Record,  // a sound record header (its header and payload take length bytes)
    More,    // the bytes end before the start can be judged (none, or a magic so far)
    Zeros,   // length zero bytes: padding, or the start of a run to look past
    Damage,  // no record: length bytes to the next magic (all of them when none is there;
             // a magic may straddle their end)
  };
  Kind kind = More;
  DavRecordHeader header;  // Record
  uint64_t length = 0;
};
// Pure and thread-safe.
DavStep DavStepAt(const uint8_t* data, size_t size);

// Whether a file's first bytes (up to kOwnHeadBytes of them) are those of
// the own format: a record, an intact record after damage (the first bytes
// lost), or zeros only (the first blocks a recorder writes, lost; the walk
// finds the records after them). Pure and thread-safe.
constexpr size_t kOwnHeadBytes = 64 * 1024;
bool OwnFormatHead(const uint8_t* head, size_t size);

class CRecordWalker {
 public:
  static constexpr int64_t kBackSlackMs = CRecordRuns::kBackSlackMs;

  struct Record {
    uint64_t at = 0;  // offset of the header in the file
    DavRecordHeader header;
    uint32_t run = 0;  // 0 for the first run of the file, +1 for each new one
    // Bytes other than zeros were read over as damage since the record
    // before (the file's start for the first): a record may have been lost.
    bool afterDamage = false;
    uint64_t End() const { return at + header.headerLength + header.payloadLength; }
  };

  enum class Step {
    Record,   // *out is the next record
    End,      // the records have ended (RecordsEnd says where)
    Stopped,  // the stop check asked to stop
    Error,    // the file could not be read (Errno says why; 0: it shrank)
  };

  // fd stays owned by the caller; size is the file's size. stop (may be
  // empty) is asked before every read of the look past zeros and between
  // records.
  CRecordWalker(int fd, uint64_t size, std::function<bool()> stop = {});

  Step Next(Record* out);

  // Walks to the end and returns every record found; false on a stop or a
  // read error (Errno).
  bool All(std::vector<Record>* out);

  // Where the zeros after the records begin (the file's size when the
  // records run to its end). Valid once Next returned End.
  uint64_t RecordsEnd() const { return m_recordsEnd; }
  int Errno() const { return m_errno; }
  // Pages of the file that could not be read so far (a failing card's),
  // passed as zeros, the look past zeros' included.
  uint64_t Unreadable() const { return m_unreadable + m_look.Unreadable(); }

  // The records of a cut of [fromMs, toMs] within one file's records (in
  // file order, as All gives them). key(i) is asked of key-frame records
  // only: whether records[i] may begin or end a span (the engine checks its
  // payload there).
  // The cut takes every run with a picture inside the range, one span each,
  // in file order (a range over two recordings of one file, or both sides
  // of a clock step, holds each one's part); in a run:
  //  - first: the last key frame at or before fromMs that comes before the
  //    range's first picture of the run in the file, else the run's first
  //    key frame if that lies within the range; the span never begins
  //    behind the range's own pictures;
  //  - after: the first key frame after toMs that follows first (none when
  //    the run ends before one);
  //  - runEnd: one past the run's last record.
  // A run whose pictures in the range have no key frame to begin at gives
  // no span. Empty: the range holds nothing that can be cut.
  struct Span {
    size_t first = 0;
    size_t after = SIZE_MAX;  // SIZE_MAX: none
    size_t runEnd = 0;
  };
  static std::vector<Span> CutSpans(const std::vector<Record>& records, int64_t fromMs, int64_t toMs,
                                    const std::function<bool(size_t)>& key);

  // The bytes of a cut of [fromMs, toMs] in a file of the own format: walks
  // the file's records and takes CutSpans' spans, each from the stream
  // description of its first key frame (a key frame's group begins there) up
  // to that of the key frame after it, or through that key frame when
  // keyAfter is set (a stream converter decodes the last pictures up to it);
  // else to the end of its run. The ranges go in file order. Walks no further
  // than the key frame after the range in a run that holds part of it.
  // Nothing: the range holds no picture that can be cut. Error: the file
  // could not be read (*err: errno; 0 it shrank). Stopped: stop (may be
  // empty; asked as the walker asks it) asked to stop.
  struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;
  };
  enum class Cut { Found, Nothing, Error, Stopped };
  static Cut CutRange(int fd, uint64_t size, int64_t fromMs, int64_t toMs, bool keyAfter,
                      std::vector<ByteRange>* ranges, int* err, std::function<bool()> stop = {});

 private:
  // The bytes from pos on (at least min(need, bytes left)); null on a read
  // error or a file that ended early.
  const uint8_t* At(uint64_t pos, size_t need, size_t* avail);
  bool Stopping() const { return m_stop && m_stop(); }
  // The bytes written of the record at m_pos, its header sound and length
  // bytes long: length, unless it was cut off (a recording that ended
  // mid-record, written over by another or by the end of the file: its
  // length runs past the end of the file, or to bytes that are no record or
  // to a record not numbered next, and its payload fails its check) and a
  // magic follows its header within length; then up to that magic.
  uint64_t WrittenLength(const DavRecordHeader& header, uint64_t length);
  // The pictures' interval for the runs, from the first sound stream
  // description (the record of `length` bytes at m_pos), as play's reader
  // takes it.
  void LearnFrameMs(uint64_t length);

  int m_fd;
  uint64_t m_size;
  std::function<bool()> m_stop;
  CZeroRunLook m_look;
  uint64_t m_pos = 0;
  uint64_t m_runStart = UINT64_MAX;  // zeros from there up to m_pos
  uint64_t m_recordsEnd;
  bool m_ended = false;
  int m_errno = 0;
  uint64_t m_unreadable = 0;
  uint64_t m_badPage = UINT64_MAX;  // the last page that could not be read
  bool m_damaged = false;           // damage read over since the last record
  CRecordRuns m_runs;
  bool m_frameKnown = false;
  // The window.
  uint64_t m_winAt = 0;
  size_t m_winLen = 0;
  uint8_t m_win[2048];
};

}  // namespace MARLOK
