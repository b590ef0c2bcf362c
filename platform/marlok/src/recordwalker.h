// The walk over the records of a file of the own format: the one loop over
// a recording's records. Every reader that goes through them is its client:
// play's reader (which reads every payload, for the pictures), the cut range
// of record downloads and of the export of a playing recording, the
// conversion engine, which reads each record the walk found at its offset
// (its ranges, runs and damage are the walk's), and the stream converter and
// watermark check, which take the records of the bytes pushed to them
// (CDavStreamWalk).
//
// The walk takes its bytes from a source (CRecordSource): a small window on
// a file of fixed size for cuts and conversions, which seeks over payloads
// instead of reading them, or play's buffer on a file that may still grow.
// At every position where a record should begin, DavStepAt judges the bytes
// there:
//  - a record with a sound header is taken by its length. A walk that reads
//    every payload checks each one; a windowed walk checks a record only
//    where its length runs past the end of the file, or to bytes that are no
//    record or to a record not numbered next. A record whose payload fails
//    its check is lost: the walk goes on at the next magic in it (a
//    recording cut off mid-record and written over: the records written over
//    the rest of it are found), damage passed. One that runs past the end of
//    the data ends the walk for now (the record a recorder is writing, read
//    whole once the file has grown), unless records begin after its start;
//  - zero bytes where a record should begin are padding, but a run of
//    CZeroRunLook::kRunBytes zeros or more is looked past (the look shared
//    by every reader of the file): nothing but zeros after it ends the
//    records (a recorder file's pre-allocated tail, often gigabytes, not
//    read whole), else the walk goes on where the data begins;
//  - other damage is read over to the next magic with a sound header, or to
//    a run of zeros inside it (judged as zeros anywhere are);
//  - a page that cannot be read (a failing card's: EIO) is passed as
//    damage, never as zeros, and counted (Unreadable): a stretch of bad
//    pages of any length does not end the records; any other read error,
//    and a card that answers no read any more, ends the walk (Error).
//
// Runs: the records found are split into runs (CRecordRuns), each one
// recording's records in time order. CutSpans takes a cut's range from each
// run that holds part of it.
//
// Threading: not thread-safe; an instance belongs to one reader on one
// thread. The stop check is called on that thread. CutSpan is pure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
    Damage,  // no record: length bytes to the next magic, or to the first run of
             // kDamageZeros zeros or one that reaches the end of the bytes (all of
             // them when neither is there; a magic may straddle their end)
  };
  static constexpr size_t kDamageZeros = 4096;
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

// Where the zeros the file fd of size bytes ends in begin, past the records
// at `from`, as the open reckons it: an estimate from a few dozen pages,
// whatever the length of the zeros. The data map, where the file system
// keeps one, tells where the last data ends (a hole after it reads as
// nothing); below that, pages at doubling distances from there find one
// with data and one of zeros above it, and halving between them the last
// page of data. Zeros stored inside the recording that a page falls on may
// make the estimate short: the look past a run belongs to the readers that
// read the records in order (the index scan's gives the length when it
// ends). size when nothing but records is at its end, or when a page cannot
// be read. read(to, want, at) reads want bytes at `at` (false: it could not).
uint64_t ZerosAtEndEstimate(int fd, uint64_t from, uint64_t size,
                            const std::function<bool(uint8_t*, size_t, uint64_t)>& read);

// Where a walk's bytes come from, and what it does past zeros: the walk
// reads nothing itself.
class CRecordSource {
 public:
  struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool atEnd = false;  // the data ends where these bytes do (for now)
    int err = 0;         // why none could be had (0: the file shrank)
  };
  virtual ~CRecordSource() = default;
  // The bytes from pos on: at least need of them, or all there are (atEnd).
  // False when they cannot be had: *stopped (the stop check asked), else a
  // read error (out->err). The bytes stay valid until the next call.
  virtual bool At(uint64_t pos, size_t need, Bytes* out, bool* stopped) = 0;
  // Asked before every step of the walk.
  virtual bool Stopping() { return false; }
  // At pos a run of zeros begins where a record should: the walk goes on at
  // *next (past a hole the file system maps there; pos itself to read them)
  // unless the records end there (true: a tail of zeros known already).
  // A source that finds records written over the run since drops the bytes
  // it held from pos on: the walk looks at them again.
  virtual bool ZerosEnd(uint64_t pos, uint64_t* next) {
    *next = pos;
    return false;
  }
  // The look past a run of zeros from runStart, read up to `to`
  // (CZeroRunLook::Look's results), or ReadOn: the zeros are read through.
  // Data at runStart itself: records were written over the run since it was
  // read, and the source dropped the bytes it held from there.
  enum class Past { Data, None, ReadOn, Stopped, Error };
  virtual Past LookPast(uint64_t runStart, uint64_t to, uint64_t* dataAt) = 0;
};

class CRecordWalker {
 public:
  static constexpr int64_t kBackSlackMs = CRecordRuns::kBackSlackMs;

  struct Record {
    uint64_t at = 0;  // offset of the header in the file
    // Its header; the payload's length is that of the bytes written of it
    // when it is lost (declared: the length it declares).
    DavRecordHeader header;
    uint32_t run = 0;       // 0 for the first run of the file, +1 for each new one
    uint64_t declared = 0;  // header and payload bytes as its header declares
    // Its payload failed its check (a walk that reads every payload, or a
    // record the windowed walk checked): a recording cut off mid-record, or
    // damage.
    bool lost = false;
    // Bytes other than zeros were read over as damage, or a record was lost,
    // since the record before (the file's start for the first): a record
    // may have been lost.
    bool afterDamage = false;
    // A run of CZeroRunLook::kRunBytes zeros or more lay before it.
    bool afterZeros = false;
    // The record as read and checked, its payload valid until the next
    // call (a walk that reads every payload; not when lost).
    DavRecordView view;
    uint64_t End() const { return at + header.headerLength + header.payloadLength; }
  };

  enum class Step {
    Record,   // *out is the next record
    End,      // the records have ended (RecordsEnd says where), or the data for now
    Stopped,  // the stop check asked to stop: the next call goes on from there
    Error,    // the file could not be read (Errno says why; 0: it shrank)
  };

  // The window a walk that seeks over payloads reads at a record's header,
  // and the block of one that reads its records in order, each byte once:
  // a read call per block instead of one per record (a card's call costs
  // as much as some 40-200 KB of its bytes).
  static constexpr size_t kSeekWindow = 2048;
  static constexpr size_t kOrderBlock = size_t{1} << 20;

  // A windowed walk over the file fd (owned by the caller) of size bytes,
  // reading window bytes at least at a time. stop (may be empty) is asked
  // before every read of the look past zeros and between records.
  CRecordWalker(int fd, uint64_t size, std::function<bool()> stop = {}, size_t window = kSeekWindow);
  // A walk that reads every payload from source (kept by the caller, who
  // outlives the walk), from its start on.
  explicit CRecordWalker(CRecordSource& source);
  ~CRecordWalker();
  CRecordWalker(const CRecordWalker&) = delete;
  CRecordWalker& operator=(const CRecordWalker&) = delete;

  Step Next(Record* out);

  // Walks to the end and returns every record found; false on a stop or a
  // read error (Errno).
  bool All(std::vector<Record>* out);

  // The walk goes on from pos (a reader's seek, or its return after it read
  // ahead), as it would have found a record there: nothing passed before it
  // counts; the runs go on.
  void MoveTo(uint64_t pos);
  // Where the walk stands and what it passed since its last record: a
  // reader that reads ahead goes Back to it, and the record after is found
  // as if it had not.
  struct Mark {
    uint64_t pos = 0, runStart = UINT64_MAX;
    bool readOn = false, ended = false, damaged = false, zerosPassed = false;
    CRecordRuns runs;
    bool frameKnown = false;
  };
  Mark Here() const;
  void Back(const Mark& mark);

  // From now on (a windowed walk), a long run of zeros that begins where
  // the open's estimate puts the zeros the file ends in, or past it
  // (ZerosAtEndEstimate, reckoned once at the first such run), ends the
  // records without the look past them: a recorder's stored tail, often
  // gigabytes, is not read. Runs before it are looked past as ever. For a
  // walk that has what it needs and looks on only for more of it: the
  // estimate may be short where zeros stored inside the recording fool it.
  void EndAtStoredTail() { m_tailEnds = true; }

  // Where the zeros after the records begin (the file's size when the
  // records run to its end). Valid once Next returned End.
  uint64_t RecordsEnd() const { return m_recordsEnd; }
  int Errno() const { return m_errno; }
  // Pages of the file that could not be read so far (a failing card's),
  // passed, the look past zeros' included (a windowed walk).
  uint64_t Unreadable() const;

  // A windowed walk takes the bytes of its windows from read(to, size, at)
  // instead of reading the file: a reader that reads the file's blocks
  // once for the walk and for its own use of the records the walk finds.
  // read gives what PreadPassing gives (a page that cannot be read passed
  // as kUnreadableFill, its count the reader's: not in Unreadable), -1 with
  // errno on an error. The look past zeros reads the file itself.
  using ReadFn = std::function<ssize_t(uint8_t* to, size_t size, uint64_t at)>;
  void ReadThrough(ReadFn read);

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
  // empty; asked as the walker asks it) asked to stop. allRuns: the walk
  // goes on to the end of the records, for every run's part of the range
  // (a range of recorder times that a later run dated earlier holds part of
  // too), reading them in blocks of kOrderBlock; once the range has been
  // found, the zeros a recorder stored ahead end them where the open
  // reckons they begin (EndAtStoredTail), unread; else it ends at the key frame after the range in the run that
  // holds it first (enough to tell whether, and where, the range begins).
  struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;
  };
  enum class Cut { Found, Nothing, Error, Stopped };
  static Cut CutRange(int fd, uint64_t size, int64_t fromMs, int64_t toMs, bool keyAfter, bool allRuns,
                      std::vector<ByteRange>* ranges, int* err, std::function<bool()> stop = {});

 private:
  class CFileWindow;
  Step Failed(const CRecordSource::Bytes& b, bool stopped);
  // The bytes written of the record at m_pos, its header sound and length
  // bytes long (a windowed walk): length, unless it was cut off (a recording
  // that ended mid-record, written over by another or by the end of the
  // file: its length runs past the end of the file, or to bytes that are no
  // record or to a record not numbered next, and its payload fails its
  // check; *lost) and a magic follows its header within length; then up to
  // that magic.
  uint64_t WrittenLength(const DavRecordHeader& header, uint64_t length, bool* lost);
  // The pictures' interval for the runs, from the first sound stream
  // description (the record of `length` bytes at m_pos, or view when it was
  // read), as play's reader takes it: both walks by one rule, whatever the
  // description's length.
  void LearnFrameMs(const DavRecordView* view, uint64_t length);

  std::unique_ptr<CFileWindow> m_window;  // a windowed walk's source
  CRecordSource& m_src;
  const bool m_every;  // every payload is read and checked
  bool m_tailEnds = false;       // EndAtStoredTail
  uint64_t m_tailFrom = UINT64_MAX;  // its estimate, once reckoned
  uint64_t m_size;     // the file's size (a windowed walk)
  uint64_t m_pos = 0;
  uint64_t m_runStart = UINT64_MAX;  // zeros from there up to m_pos
  bool m_readOn = false;             // the source reads the run through
  uint64_t m_recordsEnd;
  bool m_ended = false;
  int m_errno = 0;
  bool m_damaged = false;      // damage read over since the last record
  bool m_zerosPassed = false;  // a long run of zeros, since the last record
  CRecordRuns m_runs;
  bool m_frameKnown = false;
};

}  // namespace MARLOK
