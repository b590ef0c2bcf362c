// Packet sources of the playback layer: the own record format and libavformat.
// Threading: a CDemuxer is used by one thread at a time; its stop check is
// called on that thread.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "marlok/davcrypto.h"
#include "marlok/davformat.h"

namespace MARLOK {

enum class PacketKind { Video, Audio, Gps, Ivs, Other };

struct DemuxPacket {
  PacketKind kind = PacketKind::Other;
  int64_t timeMs = 0;      // presentation time on the file timeline
  int64_t rawTimeMs = 0;   // the recorder's own time (own format; else timeMs)
  bool key = false;
  uint64_t offset = 0;     // where a reader restarts to reach this packet
  uint64_t endOffset = 0;  // first byte after the packet's records (own format)
  AVPacket* pkt = nullptr; // owned; data of the packet
  // A picture of a group whose key-frame record is lost (own format: a
  // stream description not followed by its key frame; records lost whole
  // past the key frame due, which took its stream description with them and
  // left its place on the frame grid free; the pictures before the first key
  // frame of a file whose first bytes are lost): it cannot be decoded
  // correctly, nor can the pictures after it up to the next key frame.
  bool keyLost = false;
  // A picture decoded after one lost in its group (own format: a video
  // record whose payload fails its check, or records lost whole that left a
  // place of the group on the frame grid free), up to the next key frame:
  // it may refer to the lost one, and an export leaves it out too.
  bool afterLost = false;
  // Whether no picture of it is shown.
  bool Undecodable() const { return keyLost || afterLost; }
  // A video record that is lost (own format, with SetReportLost only): its
  // payload fails its check but its header is sound, so it keeps its place
  // and time in the recording; no data (pkt is null), never decoded. key
  // tells whether it was the group's key frame.
  bool lost = false;
  // Records missing from the file's sequence numbers (own format: lost whole
  // or cut out, of any type) since the video packet before, told with a
  // video packet; 0 for other packets and containers.
  uint32_t recordsMissing = 0;
  // Own format, a video packet (lost ones too): another run of records
  // (CRecordRuns: the time ran back, or a recording numbered afresh after a
  // long run of zeros) starts at it or at a record since the video packet
  // before. Told by a reader that read from the file's start.
  bool runStart = false;
};

struct StreamInfo {
  int fileType = 0;
  bool absoluteTime = false;  // own format: times are ms since 1970 UTC
  // First and last video time on the file timeline. Own format: the first
  // is where the recording starts, also when its first bytes are lost.
  int64_t firstMs = 0;
  int64_t lastMs = 0;
  bool timesKnown = false;
  double fps = 25.0;
  uint64_t fileSize = 0;
  int16_t tzOffsetMinutes = 0;
};

// Read's result when the stop check asked it to end.
constexpr int kReadStopped = -2;

class CDemuxer;
// Opens a reader; returns nullptr and sets *error (a MarlokError) on failure.
using DemuxerOpener = std::function<std::unique_ptr<CDemuxer>(int* error)>;

class CDemuxer {
 public:
  virtual ~CDemuxer() = default;
  // Opens by content; returns nullptr and sets *error (a MarlokError) on failure.
  static std::unique_ptr<CDemuxer> Open(const std::string& path, int* error);

  virtual const StreamInfo& Info() const = 0;
  virtual const AVCodecParameters* VideoParams() const = 0;
  virtual const AVCodecParameters* AudioParams() const = 0;  // may be null
  virtual AVRational VideoTimeBase() const = 0;             // time base of packet pts
  // 1 packet, 0 end of data, kReadStopped when the stop check said so,
  // other <0 error. Caller frees with av_packet_free. A video packet carries
  // its picture's presentation time, also where the container gives decode
  // times only (reordered H.264 pictures in an AVI: CPresentationOrder).
  virtual int Read(DemuxPacket* out) = 0;
  // A check made before every block of the file that Read (or a seek of a
  // container that scans) reads: a damaged recording may hold gigabytes of
  // zeros between its records, and scanning them must end at once on a close
  // or a stop. Once it returns true the current Read ends with kReadStopped.
  // The own format's next Read goes on where that one stopped; a reader of
  // another container is repositioned (SeekTo) before it reads on.
  void SetStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }
  // A further check that only the look past a long run of zeros asks (while
  // it reads the zeros, or while it waits for another reader's look at the
  // same run): a request that needs no read past the run (a step, a change
  // of direction, speed or pause) ends the wait, as the stop check does, and
  // the Read ends with kReadStopped. The look goes on where it was at the
  // next Read.
  void SetLookStopCheck(std::function<bool()> stop) { m_lookStop = std::move(stop); }
  // Called on the reading thread, inside Read, when the reader is about to
  // look past a long run of zeros that no reader of the file looked past
  // before (CZeroRunLook), inside the recording or past the records the open
  // found: over a card that may take minutes, and the packets Read gave so
  // far are all the records up to there. A reader of the whole file (the
  // index scan) hands out what it found here. The open's own reads do not
  // tell it.
  void SetLongLookNotice(std::function<void()> notice) { m_longLook = std::move(notice); }
  // Repositions so that the next video packet read is the key frame at
  // (offset, timeMs) found earlier by Read, with recorder time recorderMs
  // (its rawTimeMs then): the records after it take the times a reader from
  // the start gives them, also when the key frame's own time is damaged.
  virtual bool SeekTo(uint64_t offset, int64_t timeMs, int64_t recorderMs) = 0;
  // Opens further readers of the same file for other threads: their packets
  // carry the times this reader gives them. Where the container's header
  // describes every stream, the stream analysis of this reader's open (it
  // decodes pictures) is not made again. The opener holds copies only: it
  // may be called while this reader is in use, and outlive it.
  virtual DemuxerOpener Reopener(const std::string& path) const;

  // Protected recordings (own format only). Encryption() is null for plain
  // files. SetKey hands the payload key (32 bytes, copied, wiped with the
  // demuxer); without it encrypted records are skipped, or, with
  // SetPassEncrypted, video records are returned undecrypted (for indexing).
  virtual const DavEncryption* Encryption() const { return nullptr; }
  virtual bool EncryptionDamaged() const { return false; }
  virtual void SetKey(const uint8_t* key) { (void)key; }
  virtual void SetPassEncrypted(bool on) { (void)on; }
  // Read also returns the video records that are lost (DemuxPacket::lost),
  // for indexing: their frames keep their numbers.
  virtual void SetReportLost(bool on) { (void)on; }
  // The first stream description (own format only), for its descriptors.
  virtual const DavStreamDesc* StreamDesc() const { return nullptr; }
  // Whether a read of the file failed so far: pages that could not be read
  // were passed (a failing card's), or the reads ended on the error. What
  // such a reader found is not what the file holds: not to be kept.
  virtual bool ReadFailed() const { return false; }
  // The file as the open found it (its identity, size and time; own format
  // only, else null).
  virtual const struct stat* OpenedFile() const { return nullptr; }

 protected:
  bool StopAsked() const { return m_stop && m_stop(); }
  bool LookStopAsked() const { return StopAsked() || (m_lookStop && m_lookStop()); }
  void LongLookStarts() const {
    if (m_longLook) m_longLook();
  }

 private:
  std::function<bool()> m_stop;
  std::function<bool()> m_lookStop;
  std::function<void()> m_longLook;
};

// While it lives, the opens of readers of containers other than the own
// format made on this thread (CDemuxer::Open, a Reopener's) ask stop before
// every block they read, as Read does with SetStopCheck: a container's open
// may search far (an AVI's for its index, over zeros a recorder left), and a
// close must not wait for it. A stopped open fails. The reader it opens
// keeps the check until SetStopCheck. (The own format's open reads a few
// dozen blocks whatever the file.)
class COpenStop {
 public:
  explicit COpenStop(std::function<bool()> stop);
  ~COpenStop();
  COpenStop(const COpenStop&) = delete;
  COpenStop& operator=(const COpenStop&) = delete;

 private:
  std::function<bool()> m_stop;
  const std::function<bool()>* m_outer;
};

void FreePacket(DemuxPacket* p);
// Hands a video packet to the decoder, stamped with its file time; pictures
// before firstWantedMs are needed only as references (INT64_MIN: all wanted).
// A picture whose key frame is lost is not decoded: decoded from the
// references before the loss it would show a wrong picture, at a wrong place
// in the decoder's output order.
void SendVideoPacket(AVCodecContext* ctx, DemuxPacket* p, int64_t firstWantedMs);

// Decoding a run of pictures, those shown in [loMs, hiMs] (count of them in
// the index): once each of them has been given to the decoder, the records
// after them in decode order hold only later pictures, so reading stops
// there and the decoder is drained at once, instead of decoding pictures of
// the next group while the last wanted ones come out. Pictures after hiMs
// that no other picture refers to are not decoded.
class CWantedRun {
 public:
  CWantedRun(int64_t loMs, int64_t hiMs, size_t count) : m_lo(loMs), m_hi(hiMs), m_count(count) {}
  void Send(AVCodecContext* ctx, DemuxPacket* p);
  bool AllSent() const { return m_sent.size() >= m_count; }

 private:
  const int64_t m_lo, m_hi;
  const size_t m_count;
  std::set<int64_t> m_sent;  // times of the wanted pictures given (a time named twice counts once)
};

}  // namespace MARLOK
