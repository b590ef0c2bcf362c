#include "demuxer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>

#include <openssl/crypto.h>

#include "avlogbudget.h"
#include "davparams.h"
#include "marlok/marlok.h"
#include "picturerefs.h"
#include "preadfull.h"
#include "presentationorder.h"
#include "recordruns.h"
#include "recordwalker.h"
#include "timeline.h"
#include "zerorunlook.h"

namespace MARLOK {

void FreePacket(DemuxPacket* p) {
  if (p->pkt) av_packet_free(&p->pkt);
}

void SendVideoPacket(AVCodecContext* ctx, DemuxPacket* p, int64_t firstWantedMs) {
  if (p->Undecodable()) return;
  p->pkt->pts = p->timeMs;
  p->pkt->dts = AV_NOPTS_VALUE;
  // A picture shown before the first one wanted that no other picture refers
  // to is not decoded at all.
  ctx->skip_frame = p->timeMs < firstWantedMs ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
  avcodec_send_packet(ctx, p->pkt);  // a damaged packet is skipped by the decoder
}

void CWantedRun::Send(AVCodecContext* ctx, DemuxPacket* p) {
  if (p->Undecodable()) return;  // no picture comes of it
  const bool wanted = p->timeMs >= m_lo && p->timeMs <= m_hi;
  SendVideoPacket(ctx, p, wanted ? m_lo : INT64_MAX);
  // Pictures an edit list leaves out are not in the index.
  if (wanted && (p->pkt->flags & AV_PKT_FLAG_DISCARD) == 0) m_sent.insert(p->timeMs);
}

namespace {

constexpr int kMaxDimension = 16384;
// A recorder file's records are followed by the zeros it allocated ahead,
// often gigabytes of them. A run of zeros this long where a record should
// begin ends the records when the look past it (CZeroRunLook) finds nothing
// but zeros after it: the reader does not scan the rest of the file for
// more. Shorter runs, and runs with something after them, are damage inside
// the recording, read over like any.
constexpr size_t kZeroTailBytes = CZeroRunLook::kRunBytes;
// A hole inside an MPEG-TS, a program stream or an AVI this long is passed,
// not read (CLavfDemuxer): no packet of theirs holds so many zeros.
constexpr uint64_t kPassedHoleBytes = uint64_t{16} << 20;

// The stop check of the opens made on this thread (COpenStop), or null.
thread_local const std::function<bool()>* g_openStop = nullptr;

// Gives a reader being opened the stop check of its thread's opens.
void TakeOpenStop(CDemuxer* d) {
  if (g_openStop) d->SetStopCheck(*g_openStop);
}

// How far past the first stream description the open looks for the first
// two key-frame groups.
constexpr uint64_t kGroupSearchBytes = 8ull << 20;
// Key frames further apart than this are not one group from the next.
constexpr int64_t kMaxGroupMs = 10 * 60 * 1000;
// Pictures of a group whose times GroupPlaceFree looks at.
constexpr size_t kMaxGroupPictures = 4096;

// Moves the bytes of data[0, size) but for its runs of kProbeZeroRun zeros
// or more, and those at its end, to its start: the count kept.
size_t LeaveOutZeroRuns(uint8_t* data, size_t size) {
  constexpr size_t kProbeZeroRun = 4096;
  size_t kept = 0;
  for (size_t i = 0; i < size;) {
    size_t run = 0;
    while (i + run < size && data[i + run] == 0) ++run;
    if (run > 0 && (run >= kProbeZeroRun || i + run == size)) {
      i += run;
      continue;
    }
    const size_t end = std::min(size, i + std::max<size_t>(run, 1));
    while (i < end) data[kept++] = data[i++];
  }
  return kept;
}

// The size of the open file fd now (0 when it cannot be told): a file that
// grew since the zeros at its end were seen has more to read.
uint64_t SizeNow(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The bytes read to tell the own format from other containers.
constexpr size_t kHeadBytes = 64 * 1024;
// The file's first bytes, read once per open in one read: the probes of the
// format and every pass of the open over the first records take them from
// memory, and so do the further readers of the file the open's reader makes.
constexpr size_t kHeadCacheBytes = 1 << 20;
// How far past the first data of a file whose head is zeros the first
// intact record is looked for.
constexpr uint64_t kHeadSearchBytes = 16ull << 20;

// Bytes of a file read once, from `at` on.
struct FileBytes {
  uint64_t at = 0;
  std::vector<uint8_t> bytes;
  uint64_t unreadable = 0;  // pages that could not be read, passed as damage
};
using SharedBytes = std::shared_ptr<const FileBytes>;

// Reads size bytes of fd at `at`, those the held bytes hold from them: the
// count read (short only at the end of the file), or -1 on an error.
ssize_t ReadThroughHead(int fd, const FileBytes& held, uint8_t* to, size_t size, uint64_t at) {
  size_t got = 0;
  if (at >= held.at && at - held.at < held.bytes.size()) {
    const uint64_t in = at - held.at;
    got = static_cast<size_t>(std::min<uint64_t>(size, held.bytes.size() - in));
    std::memcpy(to, held.bytes.data() + in, got);
  }
  if (got == size) return static_cast<ssize_t>(got);
  const ssize_t n = PreadFull(fd, to + got, size - got, at + got);
  // The rest failing is an error even when the held bytes gave a part: a
  // short count would be taken for the end of the file, and a failing
  // card's page right after the held bytes would end the records there.
  if (n < 0) return -1;
  return static_cast<ssize_t>(got + static_cast<size_t>(n));
}

// The first byte that is not zero of the file fd (head: its first bytes),
// or size when there is none. Past the head, holes are passed by the data
// map; stored zeros by pages at doubling distances up to one with data and
// halving back to the first such page (the bytes of a recording hold no page
// of zeros), a few dozen reads whatever their length. When no page at those
// distances holds data (a short stretch of records far behind), the look
// past a run of zeros finds it, at the cost of its pages.
uint64_t FirstData(int fd, const std::vector<uint8_t>& head, uint64_t size) {
  const auto nonZero = [](uint8_t b) { return b != 0; };
  const auto hit = std::find_if(head.begin(), head.end(), nonZero);
  if (hit != head.end()) return static_cast<uint64_t>(hit - head.begin());
  if (head.size() >= size) return size;
  constexpr uint64_t kPage = CZeroRunLook::kPage;
  std::vector<uint8_t> page(kPage);
  // The first byte that is not zero in the page at `at`; UINT64_MAX when
  // there is none or it cannot be read.
  const auto firstIn = [&](uint64_t at) -> uint64_t {
    const ssize_t n = PreadFull(fd, page.data(), static_cast<size_t>(std::min(kPage, size - at)), at);
    if (n <= 0) return UINT64_MAX;
    const auto it = std::find_if(page.begin(), page.begin() + n, nonZero);
    return it == page.begin() + n ? UINT64_MAX : at + static_cast<uint64_t>(it - page.begin());
  };
  const uint64_t mapped = CZeroRunLook::MappedDataFrom(fd, head.size());
  if (mapped >= size) return size;
  uint64_t lo = mapped / kPage * kPage;  // a page of zeros, or the first with data
  if (const uint64_t first = firstIn(lo); first != UINT64_MAX) return first;
  uint64_t hi = UINT64_MAX;
  const uint64_t lastPage = (size - 1) / kPage * kPage;
  for (uint64_t d = kPage; lo < lastPage; d *= 2) {
    const uint64_t at = std::min(lo + d, lastPage);
    if (firstIn(at) != UINT64_MAX) {
      hi = at;
      break;
    }
    lo = at;
  }
  uint64_t dataAt = UINT64_MAX;
  if (hi == UINT64_MAX) {
    CZeroRunLook look;
    look.SetFine(false);  // the quick look: an open costs a bounded count of reads
    if (look.Look(fd, 0, head.size(), nullptr, &dataAt) != CZeroRunLook::Result::Data) return size;
    if (dataAt < CZeroRunLook::kDenseBytes) return dataAt;  // read whole up to there
    hi = dataAt / kPage * kPage;
    const uint64_t stride = hi / CZeroRunLook::kStrideRatio + 2 * kPage;
    lo = std::max<uint64_t>(head.size() / kPage * kPage, hi > stride ? (hi - stride) / kPage * kPage : 0);
    if (const uint64_t first = firstIn(lo); first != UINT64_MAX) return first;
  }
  while (hi - lo > kPage) {
    const uint64_t mid = lo + (hi - lo) / kPage / 2 * kPage;
    (firstIn(mid) == UINT64_MAX ? lo : hi) = mid;
  }
  return std::min(dataAt, firstIn(hi));
}

// Whether a complete valid record of the own format starts between from and
// kHeadSearchBytes past it.
bool DavRecordAhead(int fd, const FileBytes& head, uint64_t from, uint64_t fileSize) {
  const uint64_t end = std::min(fileSize, from + kHeadSearchBytes);
  std::vector<uint8_t> block(kHeadBytes + 3);
  std::vector<uint8_t> record;
  for (uint64_t at = from; at < end; at += kHeadBytes) {
    // Three bytes more than a block: a magic may straddle two blocks.
    const ssize_t read =
        ReadThroughHead(fd, head, block.data(), static_cast<size_t>(std::min<uint64_t>(block.size(), end - at)), at);
    if (read < 4) return false;
    const size_t got = static_cast<size_t>(read);
    for (size_t m = FindDavMagic(block.data(), got, 0); m < got; m = FindDavMagic(block.data(), got, m + 1)) {
      DavRecordHeader h;
      record.resize(kDavHeaderSize);
      if (ReadThroughHead(fd, head, record.data(), kDavHeaderSize, at + m) != static_cast<ssize_t>(kDavHeaderSize) ||
          !ParseDavRecordHeader(record.data(), kDavHeaderSize, &h))
        continue;
      const size_t total = static_cast<size_t>(h.headerLength) + h.payloadLength;
      record.resize(total);
      DavRecordView rec;
      if (ReadThroughHead(fd, head, record.data(), total, at + m) == static_cast<ssize_t>(total) &&
          ParseDavRecord(record.data(), total, &rec) == DavParse::Ok)
        return true;
    }
  }
  return false;
}

// Sequential reader of the own record format with resynchronisation.
class CDavDemuxer : public CDemuxer, private CRecordSource {
 public:
  CDavDemuxer() {
    m_zeroLook.SetOnLongLook([this] { LongLookStarts(); });
    m_innerLook.SetOnLongLook([this] { LongLookStarts(); });
  }
  ~CDavDemuxer() override {
    OPENSSL_cleanse(m_key, sizeof(m_key));
    if (m_fd >= 0) ::close(m_fd);
    avcodec_parameters_free(&m_video);
    avcodec_parameters_free(&m_audio);
  }

  // fd: the file the open read the head from (taken over: its identity is
  // the head's); head: the file's first bytes as the open read them;
  // dataFrom: where the first byte that is not zero lies (0 but for a file
  // whose head is zeros).
  int OpenFile(int fd, SharedBytes firstBytes, uint64_t dataFrom) {
    m_fd = fd;
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) return kErrFileOpen;
    m_stat = st;
    m_head = std::move(firstBytes);
    // The zeros before the first data hold no record: no pass reads them.
    m_dataFrom = dataFrom / CZeroRunLook::kPage * CZeroRunLook::kPage;
    m_info.fileSize = static_cast<uint64_t>(st.st_size);
    m_info.fileType = kFileTypeDav;
    m_info.absoluteTime = true;
    // The first stream description sets up the decoders; the open reads up
    // to it and the first picture, however far in, then the first two
    // key-frame groups at most (their length, and the start of a recording
    // whose first bytes are lost), and no further (but for the tail): the
    // index is built in the background.
    DavRecordView rec;
    uint64_t off = 0;
    bool found = false;
    bool first = true;
    ResetTo(0);
    uint64_t firstOffset = 0;
    uint32_t firstSequence = 0;
    while (NextRecord(&rec, &off)) {
      if (first) {
        // A recorder's file starts with the stream description of its first
        // key frame; anything else first was lost.
        first = false;
        firstOffset = off;
        firstSequence = rec.header.sequence;
        m_headLost = off != 0 || rec.header.type != kDavStreamDesc;
      }
      if (rec.header.type == kDavStreamDesc) {
        if (!ParseDavStreamDesc(rec.payload, rec.header.payloadLength, &m_desc)) continue;
        found = true;
        break;
      }
    }
    if (!found) return kErrDamaged;
    const uint64_t firstDesc = off;
    m_encrypted = FindDavEncryption(m_desc, &m_enc, &m_encBad);
    int err = BuildParams();
    if (err != kErrNone) return err;
    if (m_desc.frameRateMilli > 0 && m_desc.frameRateMilli <= 1000000) m_info.fps = m_desc.frameRateMilli / 1000.0;
    m_info.tzOffsetMinutes = m_desc.tzOffsetMinutes;
    // First time from the first video record, last from the file's tail.
    // The first video record's time, as Read gives it (a damaged one is
    // taken from the records after it). A first record that is lost but for
    // its header still starts the recording: its frame comes first. When the
    // key frame a stream description announces is lost with its header, the
    // recording starts one frame before the earliest picture of its group,
    // where the index places that key frame. A recording whose first bytes
    // are lost starts where HeadLostStart reckons.
    const int64_t frameMs = std::max<int64_t>(1, static_cast<int64_t>(1000.0 / m_info.fps));
    m_map.SetFrameMs(frameMs);
    const HeadGroups head = ReadHeadGroups(firstDesc);
    if (head.pairs == 2 && head.keyMs[1] > head.keyMs[0] && head.keyMs[1] - head.keyMs[0] <= kMaxGroupMs)
      m_groupMs0 = head.keyMs[1] - head.keyMs[0];
    ResetTo(0);
    bool haveFirst = false;
    bool described = false;  // a stream description came before the first video record
    const uint8_t videoType = DavVideoRecordType(m_desc);
    while (NextRecord(&rec, &off, true)) {
      if (rec.header.type == kDavStreamDesc) described = true;
      if (rec.header.type == videoType && rec.header.payloadLength > 0) {
        m_info.firstMs = rec.header.timeMs;
        if (m_map.NeedsLookAhead(m_info.firstMs)) m_map.LoneOutlier(rec.header.timeMs, PeekVideoTimes(), &m_info.firstMs);
        haveFirst = PlausibleRecordTime(m_info.firstMs);
        if (haveFirst && described && rec.payload && (rec.header.flags & kDavFlagKey) == 0) {
          int64_t earliest = m_info.firstMs;
          for (int64_t t : PeekVideoTimes())
            if (t < earliest && t >= SatSub(m_info.firstMs, kReorderFrames * frameMs)) earliest = t;
          m_info.firstMs = SatSub(earliest, frameMs);
          haveFirst = PlausibleRecordTime(m_info.firstMs);
        }
        if (haveFirst) break;
      }
    }
    if (m_headLost) haveFirst = HeadLostStart(head, firstOffset, firstSequence, &m_info.firstMs) || haveFirst;
    if (!haveFirst) return kErrDamaged;
    // The latest time of the tail's last stretch without a clock step: an
    // estimate until the index gives the length on the play timeline. A
    // last record that steps alone is a damaged time.
    // The tail is the last 2 MiB before the zeros the file ends in.
    const uint64_t zerosFrom = ZerosAtEnd(firstDesc);
    ResetTo(std::max(m_dataFrom, zerosFrom - std::min<uint64_t>(zerosFrom, 2ull << 20)));
    m_readLimit = zerosFrom + 1;
    std::vector<int64_t> times;
    uint64_t tailRecordsEnd = 0;
    while (NextRecord(&rec, &off)) {
      tailRecordsEnd = off + rec.totalSize;
      if (rec.header.type == videoType && rec.header.payloadLength > 0 && PlausibleRecordTime(rec.header.timeMs))
        times.push_back(rec.header.timeMs);
    }
    auto steps = [&](size_t i) {
      const int64_t d = times[i] - times[i - 1];
      return d > kGapFrames * frameMs || d < -kReorderFrames * frameMs;
    };
    if (times.size() >= 2 && steps(times.size() - 1)) times.pop_back();
    int64_t segMax = m_info.firstMs;
    for (size_t i = 0; i < times.size(); ++i) segMax = i == 0 || steps(i) ? times[i] : std::max(segMax, times[i]);
    m_readLimit = UINT64_MAX;
    m_info.lastMs = std::max(m_info.firstMs, segMax);
    m_info.timesKnown = true;
    // Zeros before the first stream description, or before records in the
    // tail, lie before records: a hole inside the recording.
    m_recordsUntil = std::max(firstDesc, tailRecordsEnd);
    ResetTo(0);
    return kErrNone;
  }

  const StreamInfo& Info() const override { return m_info; }
  const AVCodecParameters* VideoParams() const override { return m_video; }
  const AVCodecParameters* AudioParams() const override { return m_audio; }
  AVRational VideoTimeBase() const override { return AVRational{1, 1000}; }

  int Read(DemuxPacket* out) override {
    m_stopped = false;
    DavRecordView rec;
    uint64_t off = 0;
    while (NextRecord(&rec, &off, true)) {
      NoteRun(rec.header, off);
      const uint8_t t = rec.header.type;
      if (!rec.payload) {
        if (ReadLost(rec, off, out)) return 1;
        continue;
      }
      if (t == kDavStreamDesc) {
        m_descOffset = off;
        m_descValid = true;
        m_keyDue = true;
        m_refs.NoteDescription();
        continue;
      }
      const bool video = IsDavVideoType(t);
      const bool audio = IsDavAudioType(t);
      const bool side = t == kDavGps || t == kDavIvs;
      if (!video && !audio && !side) {
        m_descValid = false;
        continue;
      }
      if (video && t != DavVideoRecordType(m_desc)) continue;
      if (audio && (!m_audio || t != DavAudioRecordType(m_desc))) continue;
      // An empty media record carries nothing to decode: skipped, it takes
      // no room in the index and no part in the timeline. An empty picture
      // is a picture lost: the judge hears of it, and the pictures after it
      // tell whether others referred to it.
      if (!side && rec.header.payloadLength == 0) {
        if (video) m_refs.Next(rec.payload, 0, (rec.header.flags & kDavFlagKey) != 0);
        continue;
      }
      // Every video record moves the timeline, delivered or not, so that
      // all readers of the file see the same times.
      const bool key = video && (rec.header.flags & kDavFlagKey) != 0;
      int64_t rawMs = rec.header.timeMs;
      if (video && m_map.NeedsLookAhead(rawMs)) {
        // A clock step, or a lone damaged time: the records after it tell.
        const uint64_t at = off;
        const std::vector<int64_t> ahead = PeekVideoTimes();
        // The look-ahead may have moved the buffer: the record is read again
        // (by the next Read when this one is stopped: the records ahead were
        // not all seen).
        Reposition(at);
        if (m_stopped) return kReadStopped;
        m_map.LoneOutlier(rawMs, ahead, &rawMs);
        if (!NextRecord(&rec, &off) || off != at) return m_stopped ? kReadStopped : m_ioError ? -1 : 0;
      }
      // A time outside any real recording that its neighbours do not place.
      if (!PlausibleRecordTime(rawMs)) continue;
      // Records lost whole before a picture past the key frame due: the
      // pictures after it tell whether its group's key frame was among them.
      bool freePlace = false, pictureLost = false;
      if (video && !key && !m_keyDue && m_missing >= 1) {
        const uint64_t at = off;
        if (m_missing >= 2 && m_groupMs > 0 && m_lastKeyMs != INT64_MIN) freePlace = FreePlaceBefore(rawMs);
        // Or a picture of the group was among them (as an export tells).
        pictureLost = !m_keyLost && !m_pictureLost && GroupPlaceFree(rawMs);
        Reposition(at);
        if (m_stopped) return kReadStopped;
        if (!NextRecord(&rec, &off) || off != at) return m_stopped ? kReadStopped : m_ioError ? -1 : 0;
      }
      const int64_t timelineMs = video ? m_map.MapVideo(rawMs, key) : m_map.MapOther(rawMs);
      if (video) {
        // The key frame a stream description announces is the next video
        // record; when another comes instead, the key frame was lost. So it
        // was when records lost whole took the stream description with it.
        if (key) {
          m_keyLost = false;
          m_pictureLost = false;
          m_lossPending = false;
          m_groupRaw.clear();
          NoteKeyFrame(timelineMs);
        } else if (m_keyDue) {
          m_keyLost = true;
        } else if (m_runPending && m_runAfterBreak) {
          // Another recording's records begin inside one of its groups (a
          // reused file, written over up to the record cut off before
          // them): their key frame is not in the file, and the pictures up
          // to the next key frame would be decoded against the recording
          // before. (A clock set back within a recording breaks no record:
          // its pictures decode.)
          m_keyLost = true;
        } else if (freePlace && KeyFrameLostBefore(timelineMs)) {
          m_keyLost = true;
          NoteKeyFrameLost();
        } else if (pictureLost) {
          m_lossPending = true;  // the picture tells whether it was one others refer to
        }
        m_keyDue = false;
        NotePicture(rawMs);
        if (m_groupRaw.size() < kMaxGroupPictures) m_groupRaw.push_back(rawMs);
      }
      const bool encrypted = (rec.header.flags & kDavFlagEncrypted) != 0;
      bool decrypt = false;
      if (encrypted) {
        // Protected payloads need the key; the index scan reads video records
        // as they are, for their positions only.
        if (m_encrypted && m_hasKey) decrypt = true;
        else if (!(m_passEncrypted && video)) continue;
      }
      out->kind = video ? PacketKind::Video : audio ? PacketKind::Audio : t == kDavGps ? PacketKind::Gps : PacketKind::Ivs;
      out->timeMs = timelineMs;
      out->rawTimeMs = rawMs;
      out->key = key;
      out->keyLost = video && m_keyLost;
      out->lost = false;
      out->recordsMissing = video ? TakeMissing() : 0;
      out->runStart = video && TakeRunStart();
      out->offset = (out->key && m_descValid) ? m_descOffset : off;
      out->endOffset = off + rec.totalSize;
      if (!side) m_descValid = false;
      out->pkt = av_packet_alloc();
      if (!out->pkt || av_new_packet(out->pkt, static_cast<int>(rec.header.payloadLength)) < 0) {
        FreePacket(out);
        return -1;
      }
      if (rec.header.payloadLength > 0) std::memcpy(out->pkt->data, rec.payload, rec.header.payloadLength);
      if (decrypt && !DavCryptPayload(m_key, m_enc.salt, rec.header.sequence, out->pkt->data,
                                      rec.header.payloadLength)) {
        m_runPending = m_runPending || out->runStart;  // told with the next picture
        FreePacket(out);
        continue;
      }
      if (video) {
        // A lost key frame takes every picture up to the next key frame; a
        // picture lost before it that others refer to takes it and the
        // pictures after it up to the next key frame; one that none refers
        // to, only itself. A payload still protected tells nothing.
        const bool readable = !encrypted || decrypt;
        const CPictureRefs::Verdict v =
            m_refs.Next(readable ? out->pkt->data : nullptr, readable ? rec.header.payloadLength : 0, key);
        if (CPictureRefs::Undecodable(v, m_lossPending)) m_pictureLost = true;
        m_lossPending = false;
      }
      out->afterLost = video && m_pictureLost;
      out->pkt->pts = out->pkt->dts = timelineMs;
      if (out->key) out->pkt->flags |= AV_PKT_FLAG_KEY;
      return 1;
    }
    return m_stopped ? kReadStopped : m_ioError ? -1 : 0;
  }

  bool SeekTo(uint64_t offset, int64_t timeMs, int64_t recorderMs) override {
    // A file still being written: anywhere in what it holds now.
    if (offset >= m_info.fileSize && offset >= SizeNow(m_fd)) return false;
    ResetTo(offset);
    m_map.Anchor(timeMs, recorderMs);
    return true;
  }

  DemuxerOpener Reopener(const std::string& path) const override {
    // What the open found (the stream, the start, the estimate of the end,
    // the file's head) holds for a further reader of the same file: it is
    // not found again, at the cost of the reads of another open.
    auto like = std::make_shared<CDavDemuxer>();
    like->CopyOpenState(*this);
    std::shared_ptr<const CDavDemuxer> state = std::move(like);
    return [path, state](int* error) -> std::unique_ptr<CDemuxer> {
      auto d = std::make_unique<CDavDemuxer>();
      if (d->OpenLike(path, *state)) return d;
      // Not the file the first reader saw (it grew, or was replaced).
      return Open(path, error);
    };
  }

  const DavEncryption* Encryption() const override { return m_encrypted ? &m_enc : nullptr; }
  bool EncryptionDamaged() const override { return m_encBad; }
  void SetKey(const uint8_t* key) override {
    if (!key) return;
    std::memcpy(m_key, key, sizeof(m_key));
    m_hasKey = true;
  }
  void SetPassEncrypted(bool on) override { m_passEncrypted = on; }
  void SetReportLost(bool on) override { m_reportLost = on; }
  const DavStreamDesc* StreamDesc() const override { return &m_desc; }
  bool ReadFailed() const override {
    return m_ioError || m_unreadable > 0 || m_head->unreadable > 0 || m_zeroLook.Unreadable() > 0 ||
           m_innerLook.Unreadable() > 0;
  }
  const struct stat* OpenedFile() const override { return &m_stat; }

 private:
  // The open's findings, without the file or the decoding parameters.
  void CopyOpenState(const CDavDemuxer& o) {
    m_stat = o.m_stat;
    m_head = o.m_head;
    m_dataFrom = o.m_dataFrom;
    m_info = o.m_info;
    m_desc = o.m_desc;
    m_enc = o.m_enc;
    m_encrypted = o.m_encrypted;
    m_encBad = o.m_encBad;
    m_headLost = o.m_headLost;
    m_groupMs0 = o.m_groupMs0;
    m_recordsUntil = o.m_recordsUntil;
  }

  // A reader of the file at path as state's open found it: false when the
  // file is not the one it found (its identity, size or time changed).
  bool OpenLike(const std::string& path, const CDavDemuxer& state) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const struct stat& was = state.m_stat;
    if (st.st_dev != was.st_dev || st.st_ino != was.st_ino || st.st_size != was.st_size ||
        st.st_mtim.tv_sec != was.st_mtim.tv_sec || st.st_mtim.tv_nsec != was.st_mtim.tv_nsec)
      return false;
    CopyOpenState(state);
    if (BuildParams() != kErrNone) return false;
    m_map.SetFrameMs(std::max<int64_t>(1, static_cast<int64_t>(1000.0 / m_info.fps)));
    ResetTo(0);
    return true;
  }

  // A video record whose payload fails its check (NextRecord with lost
  // records): every reader counts it, so that they all take the pictures
  // after a lost key frame as undecodable; returned only when reported.
  // It goes with the segment of the record before and keeps its place
  // there: a segment after it starts after that place. True with *out
  // filled when it is returned.
  bool ReadLost(const DavRecordView& rec, uint64_t off, DemuxPacket* out) {
    if (rec.header.type != DavVideoRecordType(m_desc)) return false;
    const bool key = (rec.header.flags & kDavFlagKey) != 0;
    const int64_t rawMs = rec.header.timeMs;
    // The key frame a stream description announces is lost with its record,
    // and so it is when the record that follows the description is lost, or
    // when records lost whole before it took the description with them.
    const bool placed = PlausibleRecordTime(rawMs) && !m_map.Jumps(rawMs);
    if (key) {
      if (placed) NoteKeyFrame(m_map.MapOther(rawMs));
      m_keyLost = true;
      m_pictureLost = false;
      m_lossPending = false;
      m_groupRaw.clear();
      m_refs.NoteKeyFrameLost();
    } else if (m_keyDue) {
      m_keyLost = true;
    } else if (placed && KeyFrameLostBefore(m_map.MapOther(rawMs)) && FreePlaceBefore(rawMs)) {
      m_keyLost = true;
      NoteKeyFrameLost();
    } else if (!m_pictureLost) {
      m_lossPending = true;  // the pictures after it tell whether they refer to it
    }
    m_keyDue = false;
    if (placed) {
      NotePicture(rawMs);
      m_map.Occupy(m_map.MapOther(rawMs));
    }
    m_descValid = false;
    if (!m_reportLost || !placed) return false;
    out->kind = PacketKind::Video;
    out->timeMs = m_map.MapOther(rawMs);
    out->rawTimeMs = rawMs;
    out->key = key;
    out->keyLost = m_keyLost;
    out->afterLost = m_pictureLost;
    out->lost = true;
    out->recordsMissing = TakeMissing();
    out->runStart = TakeRunStart();
    out->offset = off;
    out->endOffset = off + rec.totalSize;
    out->pkt = nullptr;
    return true;
  }

  // Counts the records missing before a record of this sequence number: the
  // numbers go up by one per record, so a gap is records lost whole. A
  // number not above the last (the same record read again after a stop, or
  // a file joined from pieces) adds nothing.
  void NoteSequence(uint32_t sequence) {
    const uint32_t gap = sequence - m_lastSequence - 1;
    if (m_haveSequence && gap < 0x80000000u) {
      m_missing = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_missing} + gap, UINT32_MAX));
      m_map.NoteMissing(gap);
    }
    m_haveSequence = true;
    m_lastSequence = sequence;
  }
  uint32_t TakeMissing() {
    const uint32_t n = m_missing;
    m_missing = 0;
    return n;
  }

  // Feeds a record Read met to the runs (once: a record read again after a
  // stop or a look ahead is not fed again).
  void NoteRun(const DavRecordHeader& h, uint64_t off) {
    if (m_runsFed && off <= m_runsLastAt) return;
    m_runsFed = true;
    m_runsLastAt = off;
    if (m_recordAfterZeros) m_runs.ZerosPassed();
    if (m_recordAfterDamage) m_runs.DamagePassed();
    if (m_runs.Add(h)) {
      m_runPending = true;
      m_runAfterBreak = m_recordAfterZeros || m_recordAfterDamage;
    }
  }
  bool TakeRunStart() {
    const bool starts = m_runPending;
    m_runPending = false;
    return starts;
  }
  // Where the zeros the file ends in begin, past the records at `from`
  // (ZerosAtEndEstimate): an estimate until the index scan gives the length.
  uint64_t ZerosAtEnd(uint64_t from) {
    return ZerosAtEndEstimate(m_fd, from, m_info.fileSize, [this](uint8_t* to, size_t want, uint64_t at) {
      return ReadThroughHead(m_fd, *m_head, to, want, at) == static_cast<ssize_t>(want);
    });
  }

  // What the first records tell of the recording's key-frame groups: the
  // first two stream descriptions each followed by its key frame (their
  // sequence numbers and the key frames' times), and the pictures before
  // the first of them (a group whose key frame is lost, when the file's
  // first bytes are). Reads from the start up to the second such key frame,
  // or kGroupSearchBytes past the first stream description.
  struct HeadGroups {
    int pairs = 0;
    uint32_t descSequence[2] = {};
    uint64_t descOffset[2] = {};
    int64_t keyMs[2] = {};
    int64_t earliestBefore = INT64_MAX;  // earliest time of a picture before the first pair
    bool keyBefore = false;              // one of those pictures is a key frame
  };
  HeadGroups ReadHeadGroups(uint64_t firstDesc) {
    HeadGroups g;
    const uint8_t videoType = DavVideoRecordType(m_desc);
    DavRecordView rec;
    uint64_t off = 0;
    bool afterDesc = false;
    uint32_t descSequence = 0;
    uint64_t descOffset = 0;
    ResetTo(0);
    // Not a byte further: the records may be followed by gigabytes of zeros.
    m_readLimit = firstDesc + kGroupSearchBytes;
    while (g.pairs < 2 && NextRecord(&rec, &off)) {
      const bool picture =
          rec.header.type == videoType && rec.header.payloadLength > 0 && PlausibleRecordTime(rec.header.timeMs);
      const bool key = picture && (rec.header.flags & kDavFlagKey) != 0;
      if (afterDesc && key) {
        g.descSequence[g.pairs] = descSequence;
        g.descOffset[g.pairs] = descOffset;
        g.keyMs[g.pairs] = rec.header.timeMs;
        ++g.pairs;
      } else if (picture && g.pairs == 0) {
        g.earliestBefore = std::min(g.earliestBefore, rec.header.timeMs);
        g.keyBefore = g.keyBefore || key;
      }
      afterDesc = rec.header.type == kDavStreamDesc;
      descSequence = rec.header.sequence;
      descOffset = off;
    }
    m_readLimit = UINT64_MAX;
    return g;
  }

  // The start of a recording whose first bytes are lost (the first blocks a
  // recorder writes, lost in a power cut or on a failing card, or its first
  // records cut off), so that its pictures keep their numbers and times. A
  // recorder numbers a file's records from 0: the first stream description
  // that survives tells how many records came before it, and the records
  // the groups after it take per millisecond tell how long they lasted,
  // which gives the lost groups and so the pictures on the frame grid. The
  // numbers are taken when the bytes before the first record could have
  // held that many records, at the bytes the groups after it take per record;
  // when nothing is before it (records cut off, or a piece cut out of a
  // recording at a record), only when they tell no more than about two lost
  // groups: a piece cut further in starts with its own first record. A
  // stream cut out of another recording, which starts at a stream
  // description numbered on, is not taken for a loss, even when its first
  // bytes are lost too. The
  // pictures before the first stream description that survive start the
  // recording no later than one frame before the earliest of them (where
  // their group's key frame was), or at their key frame when it survives.
  // False when nothing tells the start.
  bool HeadLostStart(const HeadGroups& g, uint64_t firstOffset, uint32_t firstSequence, int64_t* startMs) const {
    const double frameMs = 1000.0 / m_info.fps;
    int64_t start = INT64_MAX;
    if (g.earliestBefore != INT64_MAX)
      start = g.keyBefore ? g.earliestBefore : SatSub(g.earliestBefore, static_cast<int64_t>(std::llround(frameMs)));
    bool numbersTold = firstOffset == 0 || firstOffset / kDavHeaderSize >= firstSequence;
    if (numbersTold && firstOffset > 0 && g.pairs == 2 && g.descSequence[1] > g.descSequence[0]) {
      // A key frame takes more bytes than the records around it: a head of
      // lost records up to four times larger than the average tells still
      // passes, a stream numbered on from another recording does not.
      const uint64_t groupBytes = g.descOffset[1] - g.descOffset[0];
      const double perRecord =
          static_cast<double>(groupBytes) / static_cast<double>(g.descSequence[1] - g.descSequence[0]);
      numbersTold = static_cast<double>(firstSequence) * perRecord <=
                    4.0 * static_cast<double>(firstOffset) + static_cast<double>(groupBytes);
    }
    if (g.pairs == 2 && numbersTold && g.descSequence[1] > g.descSequence[0] && g.keyMs[1] > g.keyMs[0] &&
        g.keyMs[1] - g.keyMs[0] <= kMaxGroupMs && static_cast<double>(g.keyMs[1] - g.keyMs[0]) >= frameMs) {
      const double lostMs = static_cast<double>(g.descSequence[0]) * static_cast<double>(g.keyMs[1] - g.keyMs[0]) /
                            static_cast<double>(g.descSequence[1] - g.descSequence[0]);
      // Recorders keep their key frames a fixed number of frames apart, while
      // the records of other kinds between them (sound) vary in number from
      // one group to the next: the first pair starts a group, so the frames
      // before it are whole groups.
      const double group = std::round(static_cast<double>(g.keyMs[1] - g.keyMs[0]) / frameMs);
      const double frames = std::round(lostMs / frameMs / group) * group;
      const bool cutAtRecord = firstOffset == 0;
      if (frames * frameMs < static_cast<double>(kPlausibleEndMs) && (!cutAtRecord || frames <= 2 * group))
        start = std::min(start, SatSub(g.keyMs[0], static_cast<int64_t>(std::llround(frames * frameMs))));
    }
    if (start == INT64_MAX && g.pairs > 0) start = g.keyMs[0];
    if (start == INT64_MAX || !PlausibleRecordTime(start)) return false;
    *startMs = start;
    return true;
  }

  // Whether the picture at timeMs, read after records lost whole, is past
  // the key frame due after the last one read: its group's key frame was
  // lost with the stream description before it, and the pictures up to the
  // next key frame cannot be decoded. The key frames' distance is the
  // recording's group length, as its first groups tell.
  bool KeyFrameLostBefore(int64_t timeMs) const {
    // At least the stream description and the key frame are missing.
    if (m_missing < 2 || m_groupMs <= 0 || m_lastKeyMs == INT64_MIN) return false;
    return timeMs >= SatAdd(m_lastKeyMs, m_groupMs) - static_cast<int64_t>(500.0 / m_info.fps);
  }

  // Whether records lost whole before the picture at rawMs (recorder time)
  // left a place on the frame grid free: one between the latest picture
  // before them and this one that none of the pictures after it in file
  // order (up to kLookAheadRecords) takes. A lost key frame leaves one: it
  // was the earliest picture of its group, later than every picture of the
  // group before. Lost sound or side records leave none, and nor do lost
  // pictures that come after a later one in file order (B-frames): the
  // place after them that is still empty is taken by the pictures after
  // this one. Reads ahead and moves the reader back (the buffer may move).
  bool FreePlaceBefore(int64_t rawMs) {
    if (m_latestRaw == INT64_MIN || rawMs <= m_latestRaw) return true;
    const double frame = 1000.0 / m_info.fps;
    const std::vector<int64_t> ahead = PeekVideoTimes();
    for (int64_t j = 1;; ++j) {
      const double place = static_cast<double>(m_latestRaw) + static_cast<double>(j) * frame;
      if (place > static_cast<double>(rawMs) - frame / 2) return false;
      const bool held = std::any_of(ahead.begin(), ahead.end(),
                                    [&](int64_t t) { return std::fabs(static_cast<double>(t) - place) <= frame / 4; });
      if (!held) return true;
    }
  }
  // Whether records lost whole before the picture at rawMs (recorder time)
  // took a picture of its group with them, as an export tells it: a place on
  // the frame grid from the group's key frame up to the latest of its
  // pictures read, this one and the pictures after it in file order (up to
  // kLookAheadRecords, but for the last few, whose places pictures further
  // on may take) that none of them takes. Lost sound or side records leave
  // none. Reads ahead and moves the reader back (the buffer may move).
  bool GroupPlaceFree(int64_t rawMs) {
    // A group longer than the times kept cannot tell.
    if (m_groupRaw.empty() || m_groupRaw.size() >= kMaxGroupPictures || !(m_info.fps > 0)) return false;
    const double frame = 1000.0 / m_info.fps;
    const int64_t first = m_groupRaw.front();
    std::vector<int64_t> taken = PeekVideoTimes();
    // Pictures reordered for B-frames lie up to three places from where
    // they are read; at the end of the data every picture is among them.
    const size_t settled = taken.size() < kLookAheadRecords ? taken.size() : taken.size() - 4;
    int64_t last = std::max(rawMs, *std::max_element(m_groupRaw.begin(), m_groupRaw.end()));
    for (size_t k = 0; k < settled; ++k) last = std::max(last, taken[k]);
    if (last <= first || last - first > kMaxGroupMs) return false;  // a clock step: not this
    taken.insert(taken.end(), m_groupRaw.begin(), m_groupRaw.end());
    taken.push_back(rawMs);
    for (double place = static_cast<double>(first) + frame; place < static_cast<double>(last) - frame / 2;
         place += frame) {
      const bool held = std::any_of(taken.begin(), taken.end(),
                                    [&](int64_t t) { return std::fabs(static_cast<double>(t) - place) <= frame / 4; });
      if (!held) return true;
    }
    return false;
  }
  // Follows the latest picture time (recorder time) read since the reader
  // was positioned; a step back further than pictures are reordered starts
  // again (the recorder's clock stepped).
  void NotePicture(int64_t rawMs) {
    const int64_t reorderMs = static_cast<int64_t>(kReorderFrames * 1000.0 / m_info.fps);
    if (m_latestRaw == INT64_MIN || rawMs > m_latestRaw || rawMs < SatSub(m_latestRaw, reorderMs)) m_latestRaw = rawMs;
  }

  // Follows the key frames read (time on the file timeline): a key frame
  // read, a lost one (header and all), or one found lost at its due time.
  void NoteKeyFrame(int64_t timeMs) {
    if (m_lastKeyMs != INT64_MIN && !m_lastKeyGuessed && timeMs > m_lastKeyMs && timeMs - m_lastKeyMs <= kMaxGroupMs)
      m_groupMs = timeMs - m_lastKeyMs;
    m_lastKeyMs = timeMs;
    m_lastKeyGuessed = false;
  }
  void NoteKeyFrameLost() {
    m_lastKeyMs = SatAdd(m_lastKeyMs, m_groupMs);
    m_lastKeyGuessed = true;
  }

  int BuildParams() {
    if (m_desc.videoCodec == kDavVNone) return kErrUnsupportedCodec;
    m_video = DavVideoParams(m_desc);
    if (!m_video) return kErrTooLarge;
    if (m_desc.audioCodec != kDavANone && m_desc.sampleRate > 0 && m_desc.audioChannels > 0) {
      m_audio = DavAudioParams(m_desc);
      if (!m_audio) return kErrTooLarge;
    }
    return kErrNone;
  }

  // Recorder times of the next video records that Read would map (up to
  // kLookAheadRecords), read ahead without moving the reader; records dated
  // outside any real recording are left out. Empty only at the end of the
  // data.
  std::vector<int64_t> PeekVideoTimes() {
    std::vector<int64_t> times;
    const CRecordWalker::Mark resume = m_walk.Here();
    const bool zerosPassed = m_zerosPassed, damagePassed = m_damagePassed, longZerosPassed = m_longZerosPassed;
    const uint8_t type = DavVideoRecordType(m_desc);
    DavRecordView rec;
    uint64_t off = 0;
    // Bounded in records of any kind, so that a file of clock steps between
    // long runs of other records is not read again for each step.
    for (size_t records = 0;
         times.size() < kLookAheadRecords && (records < 8 * kLookAheadRecords || times.empty()) && NextRecord(&rec, &off);
         ++records) {
      if (rec.header.type == type && rec.header.payloadLength > 0 && PlausibleRecordTime(rec.header.timeMs))
        times.push_back(rec.header.timeMs);
    }
    m_walk.Back(resume);
    m_zerosPassed = zerosPassed;
    m_damagePassed = damagePassed;
    m_longZerosPassed = longZerosPassed;
    return times;
  }

  // Moves the reader to a file offset, keeping the buffered bytes that hold it.
  void Reposition(uint64_t offset) { m_walk.MoveTo(offset); }

  void ResetTo(uint64_t offset) {
    m_map.Reset();
    m_buf.clear();
    // The zeros a file whose first bytes are lost starts with hold no record.
    m_bufStart = offset == 0 ? m_dataFrom : offset;
    m_pos = 0;
    m_eof = false;
    m_walk.MoveTo(m_bufStart);
    m_descValid = false;
    m_keyDue = false;
    // At the start of a file whose first bytes are lost, the first key
    // frame is lost.
    m_keyLost = offset == 0 && m_headLost;
    m_pictureLost = false;
    m_lossPending = false;
    m_refs.SetStream(m_desc.videoCodec, m_desc.videoSetup.data(), m_desc.videoSetup.size());
    m_refs.Reset();
    m_groupRaw.clear();
    m_groupMs = m_groupMs0;
    m_lastKeyMs = INT64_MIN;
    m_lastKeyGuessed = false;
    m_latestRaw = INT64_MIN;
    m_haveSequence = false;
    m_missing = 0;
    m_runs = CRecordRuns();
    // The interval of the first stream description, as the record walk takes it.
    if (m_video) m_runs.SetFrameMs(CRecordRuns::FrameMsOf(m_desc.frameRateMilli));
    m_runsFed = false;
    m_runPending = false;
    m_runAfterBreak = false;
    m_zerosPassed = false;
    m_longZerosPassed = false;
    m_recordAfterZeros = false;
    m_damagePassed = false;
    m_recordAfterDamage = false;
  }

  // Appends file bytes to the buffer; false at end of file, on error, or
  // when the stop check asks to stop (m_stopped; the buffer is untouched).
  // A file still being written has grown past an end of file met before:
  // its new bytes are read.
  bool Fill(size_t want) {
    if (m_bufStart + m_buf.size() >= m_readLimit) return false;
    if (m_eof) {
      if (m_ioError || SizeNow(m_fd) <= m_bufStart + m_buf.size()) return false;
      m_eof = false;
    }
    if (StopAsked()) {
      m_stopped = true;
      return false;
    }
    if (m_pos > 0 && m_pos >= m_buf.size() / 2) {
      m_buf.erase(m_buf.begin(), m_buf.begin() + static_cast<std::ptrdiff_t>(m_pos));
      m_bufStart += m_pos;
      m_pos = 0;
    }
    const size_t old = m_buf.size();
    const size_t chunk = std::max<size_t>(want, 256 * 1024);
    m_buf.resize(old + chunk);
    if (m_bufStart + old < m_head->at + m_head->bytes.size()) DropStaleHead();
    ssize_t n = ReadThroughHead(m_fd, *m_head, m_buf.data() + old, chunk, m_bufStart + old);
    // A failing card's page that cannot be read is passed as damage (the
    // records in it are lost), never as zeros: the records after it are read.
    if (n < 0) n = PreadPassing(m_fd, m_buf.data() + old, chunk, m_bufStart + old, CZeroRunLook::kPage, &m_unreadable);
    if (n < 0) m_ioError = true;
    const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
    m_buf.resize(old + got);
    if (got < chunk) m_eof = true;
    return got > 0;
  }

  // The walk's bytes (CRecordSource): the buffer, filled from the file as
  // far as they are asked for.
  bool At(uint64_t pos, size_t need, Bytes* out, bool* stopped) override {
    *stopped = false;
    if (pos < m_bufStart || pos > m_bufStart + m_buf.size()) {
      m_buf.clear();
      m_bufStart = pos;
      m_eof = false;
    }
    m_pos = static_cast<size_t>(pos - m_bufStart);
    while (m_buf.size() - m_pos < need) {
      if (Fill(need - (m_buf.size() - m_pos))) continue;
      if (m_stopped) {
        *stopped = true;
        return false;
      }
      if (m_ioError) {
        out->err = EIO;
        return false;
      }
      out->atEnd = true;
      break;
    }
    out->data = m_buf.data() + m_pos;
    out->size = m_buf.size() - m_pos;
    return true;
  }

  // At zeros where a record should begin: inside the recording (before
  // records the open found), a hole the file system's data map tells is
  // passed (a sparse file's, gigabytes maybe: zeros it never stored hold no
  // record and are not read). Past the last record known, zeros from where
  // the look past them found nothing but zeros end the records, at every
  // later read too while the file keeps its size.
  bool ZerosEnd(uint64_t at, uint64_t* next) override {
    *next = at;
    if (at < m_recordsUntil) {
      const uint64_t data = CZeroRunLook::MappedDataFrom(m_fd, at);
      *next = data == UINT64_MAX ? std::max(at, SizeNow(m_fd)) : data;
      return false;
    }
    if (at < m_zerosFrom || SizeNow(m_fd) != m_zerosSize) return false;
    // A recorder writes its records over the zeros it allocated ahead, the
    // file keeping its size (and, on a card, maybe its time): the verdict
    // holds while the run's first page is still zeros.
    if (!RunWrittenSince(at)) return true;
    m_zerosFrom = UINT64_MAX;
    return false;
  }

  // The file's first bytes held since the open hold the zeros a recorder
  // allocated ahead as they were then. Once it has written since (the
  // file's time tells), those from the first page of zeros among them on
  // are read afresh from the file: records it wrote over them are read, not
  // taken for a run of zeros to look past.
  void DropStaleHead() {
    if (m_headFresh || m_head->bytes.empty()) return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 ||
        (st.st_mtim.tv_sec == m_stat.st_mtim.tv_sec && st.st_mtim.tv_nsec == m_stat.st_mtim.tv_nsec))
      return;
    m_headFresh = true;
    static const uint8_t kZeros[CZeroRunLook::kPage] = {};
    const std::vector<uint8_t>& b = m_head->bytes;
    const size_t page = static_cast<size_t>(CZeroRunLook::kPage);
    size_t p = static_cast<size_t>((page - m_head->at % page) % page);
    while (p + page <= b.size() && std::memcmp(b.data() + p, kZeros, page) != 0) p += page;
    if (p + page > b.size()) return;
    // Back to the first of the zeros before the page (read afresh too).
    while (p > 0 && b[p - 1] == 0) --p;
    auto held = std::make_shared<FileBytes>(*m_head);
    held->bytes.resize(p);
    m_head = std::move(held);
  }

  // Whether the page at a run's start holds more than zeros when read again
  // from the file: records were written over the run since it was read (or
  // judged). The bytes held from there on are dropped, so that the walk
  // reads them afresh.
  bool RunWrittenSince(uint64_t at) {
    uint8_t page[CZeroRunLook::kPage];
    const ssize_t n = PreadFull(m_fd, page, sizeof page, at);
    if (n <= 0 || std::all_of(page, page + n, [](uint8_t b) { return b == 0; })) return false;
    if (at >= m_bufStart && at - m_bufStart < m_buf.size()) {
      m_buf.resize(static_cast<size_t>(at - m_bufStart));
      m_eof = false;
    }
    // The file's first bytes held since the open are as old.
    if (at >= m_head->at && at - m_head->at < m_head->bytes.size()) {
      auto held = std::make_shared<FileBytes>(*m_head);
      held->bytes.resize(static_cast<size_t>(at - m_head->at));
      m_head = std::move(held);
    }
    return true;
  }

  // The look past a run of zeros: kZeroTailBytes of zeros past the last
  // record known, with nothing but zeros after them as far as the look past
  // them tells, are the zeros after the last record. A run before records
  // the open found (inside the recording) is passed by the look past it
  // that every reader of the file shares (one reads them, the others go on
  // where it found the records); while the open looks for the records (it
  // knows none further yet), the zeros are read through.
  Past LookPast(uint64_t runStart, uint64_t to, uint64_t* dataAt) override {
    const bool inner = runStart < m_recordsUntil;
    if (inner && m_recordsUntil == UINT64_MAX) return Past::ReadOn;
    CZeroRunLook& look = inner ? m_innerLook : m_zeroLook;
    switch (look.Look(
        m_fd, runStart, to, [this] { return LookStopAsked(); }, dataAt)) {
      case CZeroRunLook::Result::Data:
        // Records written over the run since the look began: the zeros held
        // from its start are dropped and read afresh.
        if (*dataAt == runStart) RunWrittenSince(runStart);
        m_recordsUntil = std::max(m_recordsUntil, *dataAt);
        return Past::Data;
      case CZeroRunLook::Result::None:
        // Nothing after a run inside: the file changed since the open; read
        // on as it is.
        if (inner) return Past::ReadOn;
        // A verdict made before records were written over the run is not
        // trusted: the walk goes back to the run's start.
        if (RunWrittenSince(runStart)) {
          *dataAt = runStart;
          return Past::Data;
        }
        m_zerosFrom = runStart;
        m_zerosSize = SizeNow(m_fd);
        return Past::None;
      case CZeroRunLook::Result::Stopped:
        m_stopped = true;
        return Past::Stopped;
      case CZeroRunLook::Result::Error:
        break;
    }
    m_ioError = true;
    return Past::Error;
  }

  // A record NextRecord returns: whether a long run of zeros, or damage,
  // lay before it (since the last record it returned).
  void RecordFound(const CRecordWalker::Record& r) {
    m_recordAfterZeros = m_zerosPassed || r.afterZeros || r.afterDamage;
    m_recordAfterDamage = m_damagePassed || r.afterDamage;
    // The records missing before a long run of zeros tell nothing of the
    // time it stands for.
    if (m_longZerosPassed || r.afterZeros) m_map.ForgetMissing();
    m_zerosPassed = false;
    m_damagePassed = false;
    m_longZerosPassed = false;
  }

  // Next record the walk finds; false at the end of the data, or when
  // stopped (m_stopped): the walk then goes on from where it was at the next
  // call. With withLost, a video record whose header is sound but whose
  // payload fails its check is returned too, with a null payload; and the
  // sequence numbers of the records it passes are counted for the records
  // missing between. Records passed over (lost, or a side record dated
  // outside any real recording) leave what lay before them to the next.
  bool NextRecord(DavRecordView* rec, uint64_t* offset, bool withLost = false) {
    for (CRecordWalker::Record r;;) {
      switch (m_walk.Next(&r)) {
        case CRecordWalker::Step::Record:
          break;
        case CRecordWalker::Step::End:
          return false;
        case CRecordWalker::Step::Stopped:
          m_stopped = true;
          return false;
        case CRecordWalker::Step::Error:
          m_ioError = true;
          return false;
      }
      if (r.lost) {
        if (!withLost || !IsDavVideoType(r.header.type) || r.declared == r.header.headerLength) {
          m_zerosPassed = m_zerosPassed || r.afterZeros || r.afterDamage;
          m_damagePassed = m_damagePassed || r.afterDamage;
          m_longZerosPassed = m_longZerosPassed || r.afterZeros;
          continue;
        }
        // Lost, but for its header.
        rec->header = r.header;
        rec->header.payloadLength = static_cast<uint32_t>(r.declared - r.header.headerLength);
        rec->payload = nullptr;
        rec->totalSize = static_cast<size_t>(r.declared);
        NoteSequence(rec->header.sequence);
        *offset = r.at;
        RecordFound(r);
        return true;
      }
      *rec = r.view;
      *offset = r.at;
      if (withLost) NoteSequence(rec->header.sequence);
      // A record dated outside any real recording is damaged; the time of
      // a picture may still be placed by its neighbours (Read).
      if (!IsDavVideoType(rec->header.type) && rec->header.type != kDavStreamDesc &&
          !PlausibleRecordTime(rec->header.timeMs)) {
        m_zerosPassed = m_zerosPassed || r.afterZeros || r.afterDamage;
        m_damagePassed = m_damagePassed || r.afterDamage;
        m_longZerosPassed = m_longZerosPassed || r.afterZeros;
        continue;
      }
      RecordFound(r);
      return true;
    }
  }

  int m_fd = -1;
  struct stat m_stat {};  // the file as the open found it
  // The file's first bytes (OpenFile), read once for all passes over them.
  SharedBytes m_head = std::make_shared<const FileBytes>();
  bool m_headFresh = false;  // DropStaleHead made its check
  uint64_t m_dataFrom = 0;  // the page of the first byte that is not zero
  StreamInfo m_info;
  DavStreamDesc m_desc;
  AVCodecParameters* m_video = nullptr;
  AVCodecParameters* m_audio = nullptr;
  std::vector<uint8_t> m_buf;
  uint64_t m_bufStart = 0;
  size_t m_pos = 0;
  bool m_eof = false;
  uint64_t m_readLimit = UINT64_MAX;  // Fill reads nothing from here on
  bool m_ioError = false;
  uint64_t m_unreadable = 0;  // pages that could not be read, passed as damage
  bool m_stopped = false;     // the stop check ended the current Read
  // Offset up to which records may follow a run of zeros: the first stream
  // description or the end of the last record in the file's tail, whichever
  // is later, or the data the look past a run found after it (no zero run
  // ends the records while the open looks for them).
  uint64_t m_recordsUntil = UINT64_MAX;
  // Offset from which the file holds nothing but zeros, as the look past a
  // run of them found: the records end there, at every later read too while
  // the file keeps its size then.
  uint64_t m_zerosFrom = UINT64_MAX;
  uint64_t m_zerosSize = 0;
  CZeroRunLook m_zeroLook;
  CZeroRunLook m_innerLook;  // past runs before records the open found
  uint64_t m_descOffset = 0;
  bool m_descValid = false;
  bool m_keyDue = false;   // a stream description was read, no video record since
  bool m_keyLost = false;  // the video records read since the last key frame follow a lost one
  // The video records read since the last key frame follow a lost picture of
  // their group (afterLost).
  bool m_pictureLost = false;
  // A picture of the group was lost since the last video record read: the
  // next one tells (m_refs) whether it was one that others refer to.
  bool m_lossPending = false;
  CPictureRefs m_refs;
  // Recorder times of the pictures read since the last key frame, it first
  // (at most kMaxGroupPictures).
  std::vector<int64_t> m_groupRaw;
  // The file's first bytes are lost (OpenFile): the pictures before its
  // first key frame follow a lost one.
  bool m_headLost = false;
  // Distance of the first two key frames (OpenFile; 0 unknown), and of the
  // last two that the reader read since it was positioned.
  int64_t m_groupMs0 = 0;
  int64_t m_groupMs = 0;
  int64_t m_lastKeyMs = INT64_MIN;  // time of the last key frame read
  bool m_lastKeyGuessed = false;    // it was lost with its stream description: its due time
  int64_t m_latestRaw = INT64_MIN;  // latest picture time read (NotePicture)
  DavEncryption m_enc;
  bool m_encrypted = false;
  bool m_encBad = false;
  bool m_hasKey = false;
  bool m_passEncrypted = false;
  bool m_reportLost = false;
  // Sequence numbers of the records NextRecord passed with lost records
  // (Read): the last, and the records missing since the last video packet.
  bool m_haveSequence = false;
  uint32_t m_lastSequence = 0;
  uint32_t m_missing = 0;
  // The runs of the records Read met since the reader was positioned, fed
  // once each (up to the record at m_runsLastAt); a run started since the
  // last video packet (told with the next).
  CRecordRuns m_runs;
  bool m_runsFed = false;
  uint64_t m_runsLastAt = 0;
  bool m_runPending = false;
  // The pending run starts after a long run of zeros or damage.
  bool m_runAfterBreak = false;
  // What lay before records NextRecord passed over since the last record
  // it returned (a long run of zeros, or damage: a break that asks the
  // time to go on too), and before the record it returned last.
  bool m_zerosPassed = false;
  bool m_longZerosPassed = false;  // a run of CZeroRunLook::kRunBytes zeros or more, of them
  bool m_recordAfterZeros = false;
  bool m_damagePassed = false;
  bool m_recordAfterDamage = false;
  uint8_t m_key[kDavKeySize] = {};
  CTimelineMapper m_map;
  // The one loop over the records, on the buffer.
  CRecordWalker m_walk{*static_cast<CRecordSource*>(this)};
};

class CLavfDemuxer : public CDemuxer {
 public:
  ~CLavfDemuxer() override {
    DropQueue();
    if (m_fmt) avformat_close_input(&m_fmt);
    if (m_io) av_freep(&m_io->buffer);
    avio_context_free(&m_io);
    if (m_fd >= 0) ::close(m_fd);
  }

  // fd: the file the open read the head from (taken over); head: the
  // file's first bytes as the open read them.
  int OpenFile(int fd, const std::string& path, uint64_t size, SharedBytes head) {
    m_fd = fd;
    m_head = std::move(head);
    // The container is recognised by content only, never by the file name.
    // A container starts at the file's start (held bytes from further on
    // follow a head of zeros, which no container's start is).
    const AVInputFormat* format = ProbeByContent(m_head->at == 0 ? m_head->bytes : std::vector<uint8_t>());
    if (!format) return kErrUnknownFormat;
    const int opened = OpenInput(path, format);
    if (opened != kErrNone) return opened;
    if (avformat_find_stream_info(m_fmt, nullptr) < 0) return kErrDamaged;
    m_vi = av_find_best_stream(m_fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_vi < 0) return kErrUnsupportedCodec;
    AVStream* vs = m_fmt->streams[m_vi];
    if (!avcodec_find_decoder(vs->codecpar->codec_id)) return kErrUnsupportedCodec;
    if (vs->codecpar->width <= 0 || vs->codecpar->height <= 0) return kErrDamaged;
    if (vs->codecpar->width > kMaxDimension || vs->codecpar->height > kMaxDimension) return kErrTooLarge;
    m_order = std::make_unique<CPresentationOrder>(vs->codecpar);
    m_ai = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, m_vi, nullptr, 0);
    if (m_ai >= 0 && !avcodec_find_decoder(m_fmt->streams[m_ai]->codecpar->codec_id)) m_ai = -1;
    m_info.fileSize = size;
    m_info.fileType = TypeOf();
    m_start = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
    if (m_ai >= 0 && m_fmt->streams[m_ai]->start_time != AV_NOPTS_VALUE)
      m_audioStart = m_fmt->streams[m_ai]->start_time;
    AVRational fr = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
    if (fr.num > 0 && fr.den > 0) m_info.fps = av_q2d(fr);
    if (m_info.fps <= 0 || m_info.fps > 1000) m_info.fps = 25;
    int64_t durMs = 0;
    if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0)
      durMs = av_rescale_q(vs->duration, vs->time_base, AVRational{1, 1000});
    else if (m_fmt->duration != AV_NOPTS_VALUE && m_fmt->duration > 0)
      durMs = m_fmt->duration / 1000;
    durMs = std::min(durMs, kPlausibleEndMs);
    m_info.firstMs = 0;
    m_info.lastMs = std::max<int64_t>(0, durMs - static_cast<int64_t>(1000.0 / m_info.fps));
    m_info.timesKnown = durMs > 0;
    return kErrNone;
  }

  // The container of a file by its first bytes (up to 1 MiB).
  static const AVInputFormat* ProbeByContent(const std::vector<uint8_t>& first) {
    std::vector<uint8_t> head(std::min<size_t>(first.size(), 1 << 20) + AVPROBE_PADDING_SIZE, 0);
    size_t got = head.size() - AVPROBE_PADDING_SIZE;
    std::memcpy(head.data(), first.data(), got);
    AVProbeData pd{};
    pd.filename = "";
    // Zeros at the end of the head are a recorder's space allocated ahead,
    // and runs of them inside it blocks left unwritten: not content. A
    // container's probe that weighs how much of the head it recognises would
    // take a short recording followed by them, or an MPEG-TS with a run of
    // them between its packets, for something else. Runs of a block or more
    // are left out of what it weighs.
    got = LeaveOutZeroRuns(head.data(), got);
    std::fill(head.begin() + static_cast<std::ptrdiff_t>(got), head.end(), 0);  // the padding the probe needs
    pd.buf = head.data();
    pd.buf_size = static_cast<int>(got);
    int score = 0;
    const AVInputFormat* f = av_probe_input_format3(&pd, 1, &score);
    return (f && score >= AVPROBE_SCORE_MAX / 4) ? f : nullptr;
  }

  const StreamInfo& Info() const override { return m_info; }
  const AVCodecParameters* VideoParams() const override { return m_fmt->streams[m_vi]->codecpar; }
  const AVCodecParameters* AudioParams() const override {
    return m_ai >= 0 ? m_fmt->streams[m_ai]->codecpar : nullptr;
  }
  AVRational VideoTimeBase() const override { return m_fmt->streams[m_vi]->time_base; }

  // Packets in file order; a video packet without presentation time whose
  // pictures are reordered waits until CPresentationOrder tells its time.
  int Read(DemuxPacket* out) override {
    if (!m_order || !m_order->Active()) return ReadPacket(out);
    for (;;) {
      if (!m_queue.empty() && (m_queue.front().second == UINT64_MAX || m_order->Known(m_queue.front().second))) {
        *out = m_queue.front().first;
        if (m_queue.front().second != UINT64_MAX) {
          out->pkt->pts = m_order->Take(m_queue.front().second);
          out->timeMs = TimeMsOf(out->pkt->pts, m_start, m_fmt->streams[m_vi]);
          out->rawTimeMs = out->timeMs;
        }
        m_queue.pop_front();
        return 1;
      }
      DemuxPacket p;
      const int r = ReadPacket(&p);
      if (r == 0 && !m_queue.empty()) {
        m_order->End();
        continue;
      }
      if (r <= 0) return r;
      const bool ordered = p.kind == PacketKind::Video && p.pkt->pts == AV_NOPTS_VALUE && p.pkt->dts != AV_NOPTS_VALUE;
      m_queue.emplace_back(p, ordered ? m_order->Add(p.pkt->data, p.pkt->size, p.key, p.pkt->dts) : UINT64_MAX);
    }
  }

  int ReadPacket(DemuxPacket* out) {
    AVPacket* p = av_packet_alloc();
    if (!p) return -1;
    int64_t tried = -1;
    for (;;) {
      const int r = av_read_frame(m_fmt, p);
      // A search for the next packet that gave up for now (an MPEG-TS that
      // lost its sync bytes): the packets after it, or its last one held
      // back, come with the next try, as long as the tries read on.
      if (r == AVERROR(EAGAIN) && !StopAsked() && avio_tell(m_fmt->pb) != tried) {
        tried = avio_tell(m_fmt->pb);
        continue;
      }
      if (r < 0) {
        av_packet_free(&p);
        // A stopped read fails as an end or an error, as the demuxer sees it.
        if (StopAsked() || m_lookStopped) {
          m_lookStopped = false;
          return kReadStopped;
        }
        return r == AVERROR_EOF ? 0 : (m_fmt->pb && m_fmt->pb->eof_reached ? 0 : -1);
      }
      if (p->stream_index != m_vi && p->stream_index != m_ai) {
        av_packet_unref(p);
        continue;
      }
      AVStream* s = m_fmt->streams[p->stream_index];
      const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
      const int64_t start = p->stream_index == m_vi ? m_start : m_audioStart;
      out->kind = p->stream_index == m_vi ? PacketKind::Video : PacketKind::Audio;
      const int64_t frameMs = static_cast<int64_t>(1000.0 / m_info.fps);
      if (ts != AV_NOPTS_VALUE) {
        out->timeMs = TimeMsOf(ts, start, s);
      } else {
        // No time stamp: one frame after the previous video packet.
        out->timeMs = out->kind == PacketKind::Video ? m_lastVideoMs + frameMs : m_lastVideoMs;
      }
      out->rawTimeMs = out->timeMs;
      if (out->kind == PacketKind::Video) m_lastVideoMs = out->timeMs;
      out->key = out->kind == PacketKind::Video && (p->flags & AV_PKT_FLAG_KEY) != 0;
      out->keyLost = false;
      out->offset = p->pos >= 0 ? FileAt(static_cast<uint64_t>(p->pos)) : 0;
      out->endOffset = p->pos >= 0 ? FileAt(static_cast<uint64_t>(p->pos + std::max(p->size, 1) - 1)) + 1 : 0;
      out->pkt = p;
      return 1;
    }
  }

  DemuxerOpener Reopener(const std::string& path) const override {
    // The MP4 family's header holds every stream's parameters and sample
    // times: a further reader needs only this reader's choice of streams and
    // their starts (which the analysis may have set).
    if (std::strcmp(m_fmt->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") != 0) return CDemuxer::Reopener(path);
    Layout like;
    like.head = m_head;
    like.format = m_fmt->iformat;
    like.streams = m_fmt->nb_streams;
    like.vi = m_vi;
    like.ai = m_ai;
    like.videoCodec = m_fmt->streams[m_vi]->codecpar->codec_id;
    like.audioCodec = m_ai >= 0 ? m_fmt->streams[m_ai]->codecpar->codec_id : AV_CODEC_ID_NONE;
    like.start = m_start;
    like.audioStart = m_audioStart;
    like.info = m_info;
    return [path, like](int* error) -> std::unique_ptr<CDemuxer> {
      auto l = std::make_unique<CLavfDemuxer>();
      TakeOpenStop(l.get());
      if (l->OpenLike(path, like)) return l;
      // Not the file the first reader saw: a reader of its own.
      return Open(path, error);
    };
  }

  bool SeekTo(uint64_t offset, int64_t timeMs, int64_t) override {
    DropQueue();
    AVStream* vs = m_fmt->streams[m_vi];
    m_lastVideoMs = timeMs - static_cast<int64_t>(1000.0 / m_info.fps);
    // Program streams resynchronise at any byte: go straight to the key frame.
    if (m_info.fileType == kFileTypeMpegTs || m_info.fileType == kFileTypeMpegPs) {
      if (avformat_seek_file(m_fmt, -1, INT64_MIN, static_cast<int64_t>(SeenAt(offset)), INT64_MAX,
                             AVSEEK_FLAG_BYTE) >= 0)
        return true;
    }
    // timeMs was rounded to the nearest ms from the packet's own stamp: the
    // largest stamp that rounds to it is the one sought, so that a backward
    // seek lands on the key frame itself and not on the one before.
    const int64_t ts = m_start + av_rescale_q_rnd(SatAdd(SatAdd(timeMs, timeMs), 1), AVRational{1, 2000}, vs->time_base,
                                                  AV_ROUND_UP) - 1;
    return av_seek_frame(m_fmt, m_vi, ts, AVSEEK_FLAG_BACKWARD) >= 0 ||
           av_seek_frame(m_fmt, m_vi, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0;
  }

 private:
  // A packet time in ms on the file timeline. Damaged time stamps may lie
  // anywhere in the 64-bit range: kept within a century either way, so that
  // no time sum overflows.
  static int64_t TimeMsOf(int64_t ts, int64_t start, const AVStream* s) {
    return std::clamp<int64_t>(av_rescale_q(SatSub(ts, start), s->time_base, AVRational{1, 1000}), -kPlausibleEndMs,
                               kPlausibleEndMs);
  }

  void DropQueue() {
    for (auto& q : m_queue) FreePacket(&q.first);
    m_queue.clear();
    if (m_order) m_order->Reset();
  }

  struct Layout {
    SharedBytes head;
    const AVInputFormat* format = nullptr;
    unsigned streams = 0;
    int vi = -1;
    int ai = -1;
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    int64_t start = 0;
    int64_t audioStart = 0;
    StreamInfo info;
  };

  bool OpenLike(const std::string& path, const Layout& like) {
    m_head = like.head;
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (OpenInput(path, like.format) != kErrNone) return false;
    if (m_fmt->nb_streams != like.streams || m_size != like.info.fileSize ||
        m_fmt->streams[like.vi]->codecpar->codec_id != like.videoCodec ||
        (like.ai >= 0 && m_fmt->streams[like.ai]->codecpar->codec_id != like.audioCodec))
      return false;
    m_vi = like.vi;
    m_order = std::make_unique<CPresentationOrder>(m_fmt->streams[m_vi]->codecpar);
    m_ai = like.ai;
    m_start = like.start;
    m_audioStart = like.audioStart;
    m_info = like.info;
    return true;
  }

  // Opens the container on the file through ReadBlock, so that the stop
  // check is asked before every read of the file (libavformat's own
  // resynchronisation scans included); m_fd is the file, opened by the
  // caller (-1: it could not be). A MarlokError.
  int OpenInput(const std::string& path, const AVInputFormat* format) {
    struct stat st {};
    if (m_fd < 0 || fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) return kErrFileOpen;
    m_size = static_cast<uint64_t>(st.st_size);
    // Containers that hold no long run of zeros as content (packets of a
    // program stream, each with its sync bytes; an AVI's chunks of
    // compressed pictures) are read without the holes the file system's data
    // map tells inside them: zeros it never stored (gigabytes between two
    // parts of a recording) would be read whole, or searched byte by byte
    // for the next packet, by every reader. The container sees the file as
    // if they were not there, which is the file its writer wrote where they
    // were added later; its packets keep their offsets in the file.
    const std::string name = format->name;
    if (name == "mpegts" || name == "mpeg" || name == "avi")
      m_holes = CZeroRunLook::MappedInnerHoles(m_fd, m_size, kPassedHoleBytes);
    // The zeros after the last packet end the data only where the file
    // ends in zeros: a run of them inside the container is content.
    std::vector<uint8_t> tail(static_cast<size_t>(std::min<uint64_t>(m_size, 64 * 1024)));
    m_zerosEnd = PreadFull(m_fd, tail.data(), tail.size(), m_size - tail.size()) == static_cast<ssize_t>(tail.size()) &&
                 std::all_of(tail.begin(), tail.end(), [](uint8_t b) { return b == 0; });
    constexpr int kIoBuffer = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (buffer) m_io = avio_alloc_context(buffer, kIoBuffer, 0, this, &CLavfDemuxer::ReadBlock, nullptr,
                                          &CLavfDemuxer::SeekBlock);
    if (!m_io) {
      av_free(buffer);
      return kErrTooLarge;
    }
    m_fmt = avformat_alloc_context();
    if (!m_fmt) return kErrTooLarge;
    m_fmt->pb = m_io;
    m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_fmt->interrupt_callback.callback = [](void* self) {
      return static_cast<CLavfDemuxer*>(self)->StopAsked() ? 1 : 0;
    };
    m_fmt->interrupt_callback.opaque = this;
    if (avformat_open_input(&m_fmt, path.c_str(), format, nullptr) < 0) {
      m_fmt = nullptr;  // freed by the failed open
      return kErrUnknownFormat;
    }
    return kErrNone;
  }

  // The container's reads. A file that ends in zeros ends, for the
  // container, after kZeroTailBytes of zeros in a row with nothing but zeros
  // after them (CZeroRunLook): a demuxer that searches for its next packet
  // (an AVI's or a program stream's) would otherwise read through all of a
  // recorder's space allocated ahead. A run with data after it is read.
  static int ReadBlock(void* opaque, uint8_t* to, int size) {
    auto* self = static_cast<CLavfDemuxer*>(opaque);
    if (self->StopAsked()) return AVERROR_EXIT;
    // Data follows a hole passed: no run of zeros goes on past it.
    const uint64_t from = self->FileAt(self->SeenAt(self->m_ioPos));
    if (from != self->m_ioPos) {
      self->m_zeroRun = 0;
      self->m_ioPos = from;
    }
    if (self->m_ioPos >= self->m_zerosFrom && SizeNow(self->m_fd) == self->m_zerosSize) return AVERROR_EOF;
    if (self->m_zeroRun >= kZeroTailBytes && self->m_ioPos >= self->m_readOnUntil) {
      const uint64_t runStart = self->m_ioPos - self->m_zeroRun;
      uint64_t dataAt = 0;
      switch (self->m_zeroLook.Look(
          self->m_fd, runStart, self->m_ioPos, [self] { return self->LookStopAsked(); }, &dataAt)) {
        case CZeroRunLook::Result::Data:
          self->m_readOnUntil = dataAt;
          break;
        case CZeroRunLook::Result::None:
          self->m_zerosFrom = runStart;
          self->m_zerosSize = SizeNow(self->m_fd);
          return AVERROR_EOF;
        case CZeroRunLook::Result::Stopped:
          self->m_lookStopped = true;
          return AVERROR_EXIT;
        case CZeroRunLook::Result::Error:
          self->m_readFailed = true;
          return AVERROR(EIO);
      }
    }
    size = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(size), self->BeforeHole(self->m_ioPos)));
    // A read that fails ends the data, as the end of the file does.
    const ssize_t read = ReadThroughHead(self->m_fd, *self->m_head, to, static_cast<size_t>(size), self->m_ioPos);
    if (read < 0) self->m_readFailed = true;
    if (read <= 0) return AVERROR_EOF;
    const size_t n = static_cast<size_t>(read);
    self->m_ioPos += n;
    if (self->m_zerosEnd) {
      size_t lastData = n;
      while (lastData > 0 && to[lastData - 1] == 0) --lastData;
      self->m_zeroRun = lastData == 0 ? self->m_zeroRun + n : n - lastData;
    }
    return static_cast<int>(n);
  }

  static int64_t SeekBlock(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<CLavfDemuxer*>(opaque);
    // Offsets as the container sees the file (without the holes passed).
    const int64_t size = static_cast<int64_t>(self->SeenAt(self->m_size));
    if (whence & AVSEEK_SIZE) return size;
    int64_t to;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: to = offset; break;
      case SEEK_CUR: to = SatAdd(static_cast<int64_t>(self->SeenAt(self->m_ioPos)), offset); break;
      case SEEK_END: to = SatAdd(size, offset); break;
      default: return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    self->m_ioPos = self->FileAt(static_cast<uint64_t>(to));
    self->m_zeroRun = 0;
    return to;
  }

  // The file offset of the byte the container sees at `seen`: past the
  // holes before it (a byte where one begins is the first after it).
  uint64_t FileAt(uint64_t seen) const {
    uint64_t at = seen;
    for (const auto& h : m_holes) {
      if (h.first > at) break;
      at += h.second;
    }
    return at;
  }
  // Where the container sees the byte at file offset `at` (a byte in a hole:
  // where the data after it is seen).
  uint64_t SeenAt(uint64_t at) const {
    uint64_t less = 0;
    for (const auto& h : m_holes) {
      if (h.first >= at) break;
      less += std::min(h.second, at - h.first);
    }
    return at - less;
  }
  // The bytes from file offset `at` to the next hole passed (UINT64_MAX: none).
  uint64_t BeforeHole(uint64_t at) const {
    for (const auto& h : m_holes)
      if (h.first >= at) return h.first - at;
    return UINT64_MAX;
  }

  bool ReadFailed() const override { return m_readFailed || m_head->unreadable > 0 || m_zeroLook.Unreadable() > 0; }

  int TypeOf() const {
    const std::string name = m_fmt->iformat->name;
    if (name == "avi") return kFileTypeAvi;
    if (name == "asf") return kFileTypeAsf;
    if (name == "flv") return kFileTypeFlv;
    if (name == "mpegts") return kFileTypeMpegTs;
    if (name == "mpeg") return kFileTypeMpegPs;
    if (name.rfind("matroska", 0) == 0) return kFileTypeMkv;
    if (name.find("mp4") != std::string::npos) {
      const AVDictionaryEntry* brand = av_dict_get(m_fmt->metadata, "major_brand", nullptr, 0);
      if (brand && std::strncmp(brand->value, "qt", 2) == 0) return kFileTypeMov;
      return kFileTypeMp4;
    }
    return kFileTypeOther;
  }

  AVFormatContext* m_fmt = nullptr;
  AVIOContext* m_io = nullptr;  // owned; the container reads the file through it
  int m_fd = -1;
  // The file's first bytes as the open read them: not read again.
  SharedBytes m_head = std::make_shared<const FileBytes>();
  uint64_t m_size = 0;
  uint64_t m_ioPos = 0;       // file offset of the next ReadBlock
  // Holes of the file the container does not see, in order: (offset, length).
  std::vector<std::pair<uint64_t, uint64_t>> m_holes;
  bool m_zerosEnd = false;    // the file ends in zeros
  bool m_readFailed = false;  // a read of the file failed
  size_t m_zeroRun = 0;       // zeros read in a row up to m_ioPos
  // Zero runs are read before this offset: the look past one found data there.
  uint64_t m_readOnUntil = 0;
  // The file holds nothing but zeros from this offset, as the look found,
  // while it keeps this size.
  uint64_t m_zerosFrom = UINT64_MAX;
  uint64_t m_zerosSize = 0;
  CZeroRunLook m_zeroLook;
  // The look check (LookStopAsked) ended a look: the read ends as stopped,
  // and the container is repositioned before it reads on.
  bool m_lookStopped = false;
  int m_vi = -1;
  int m_ai = -1;
  int64_t m_start = 0;
  int64_t m_audioStart = 0;
  int64_t m_lastVideoMs = -40;
  StreamInfo m_info;
  // Presentation times of reordered pictures given without them, and the
  // packets read that wait for theirs (with their picture's id; UINT64_MAX:
  // a packet with its time).
  std::unique_ptr<CPresentationOrder> m_order;
  std::deque<std::pair<DemuxPacket, uint64_t>> m_queue;
};

}  // namespace

COpenStop::COpenStop(std::function<bool()> stop) : m_stop(std::move(stop)), m_outer(g_openStop) {
  g_openStop = &m_stop;
}

COpenStop::~COpenStop() { g_openStop = m_outer; }

DemuxerOpener CDemuxer::Reopener(const std::string& path) const {
  return [path](int* error) { return Open(path, error); };
}

std::unique_ptr<CDemuxer> CDemuxer::Open(const std::string& path, int* error) {
  InstallAvLogBudget();
  // Without O_NONBLOCK the open of a FIFO waits for a writer for ever; only
  // regular files are read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = MediumGone(errno) ? kErrUnreadable : kErrFileOpen;
    return nullptr;
  }
  struct stat st {};
  auto headBytes = std::make_shared<FileBytes>();
  std::vector<uint8_t>& head = headBytes->bytes;
  head.resize(kHeadCacheBytes);
  ssize_t n = -1;
  // A page of the head that a failing card cannot read is passed as damage.
  // An open asks the card again whether the file reads at all.
  if (fstat(fd, &st) == 0) ForgetFileGone(st.st_dev, st.st_ino);
  if (S_ISREG(st.st_mode))
    n = PreadPassing(fd, head.data(), head.size(), 0, CZeroRunLook::kPage, &headBytes->unreadable);
  if (n < 0) {
    *error = MediumGone(errno) ? kErrUnreadable : kErrFileOpen;
    ::close(fd);
    return nullptr;
  }
  if (n == 0) {
    ::close(fd);
    *error = kErrDamaged;
    return nullptr;
  }
  // The own format starts with a record; when the first bytes are damaged, a
  // complete valid record further into the head still identifies it. A head
  // of zeros only is no container's start: the first blocks a recorder
  // writes, lost in a power cut or on a failing card. The first intact
  // record further into the file then identifies the recording.
  head.resize(static_cast<size_t>(n));
  const size_t probe = std::min(head.size(), kHeadBytes);
  bool dav = DavHeadFound(head.data(), head.size(), probe);
  uint64_t dataFrom = 0;
  if (!dav && probe == kHeadBytes &&
      std::all_of(head.begin(), head.begin() + kHeadBytes, [](uint8_t b) { return b == 0; })) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    dataFrom = FirstData(fd, head, size);
    if (dataFrom >= head.size() && dataFrom < size) {
      // The bytes held are those from the first data on: the first records.
      headBytes->at = dataFrom / CZeroRunLook::kPage * CZeroRunLook::kPage;
      head.resize(kHeadCacheBytes);
      const ssize_t got =
          PreadPassing(fd, head.data(), head.size(), headBytes->at, CZeroRunLook::kPage, &headBytes->unreadable);
      head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    dav = dataFrom < size && DavRecordAhead(fd, *headBytes, std::max<uint64_t>(dataFrom, kHeadBytes), size);
  }
  // The reader goes on with this descriptor: the head and the file's
  // identity come from the same file, even when the path is replaced now.
  if (dav) {
    auto d = std::make_unique<CDavDemuxer>();
    *error = d->OpenFile(fd, std::move(headBytes), dataFrom);
    if (*error != kErrNone) return nullptr;
    return d;
  }
  auto l = std::make_unique<CLavfDemuxer>();
  TakeOpenStop(l.get());
  *error = l->OpenFile(fd, path, static_cast<uint64_t>(st.st_size), std::move(headBytes));
  if (*error != kErrNone) return nullptr;
  return l;
}

}  // namespace MARLOK
