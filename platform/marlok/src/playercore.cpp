#include "playercore.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

#include <openssl/crypto.h>

#include "marlok/ivsblock.h"

#include "audioout.h"
#include "demuxer.h"
#include "groupprefetch.h"
#include "indexbuilder.h"
#include "layerthread.h"
#include "preadfull.h"
#include "readmeter.h"
#include "recordwalker.h"
#include "zerorunlook.h"

namespace MARLOK {

extern std::atomic<int> g_renderType;

namespace {
constexpr size_t kCacheBytes = 96u << 20;
// A whole key-frame group is kept when it fits in this, so that backward play
// decodes each group once, a whole group ahead (groups of 60 at 1080p).
constexpr size_t kGroupCacheBytes = 192u << 20;
constexpr int64_t kLateMs = 120;        // later than this is skipped...
constexpr int64_t kMaxSkipRunMs = 250;  // ...unless nothing was shown for this long
// Frames indexed at most (two days at 25 fps, about 100 MB of index): later
// frames still play forward but are not reached by seeks.
constexpr size_t kMaxIndexEntries = size_t{1} << 22;
// How often the file of an open recording is looked at for records written
// since (a recording still being written).
constexpr int kGrowthLookMs = 1000;
// How often play, standing at the end of what a recording still being
// written holds, reads again.
constexpr int kGrowthReadMs = 100;
// The length taken for a key-frame group still being written when no group
// before it tells the recording's (a recorder's are 1 to 4 s).
constexpr double kOpenGroupMs = 2000.0;
// The longest group play waits for at the end of a recording still being
// written: a recorder's are 1 to 4 s.
constexpr double kLongestGroupMs = 10000.0;

// Records at the end of a recorder file among which pictures held back for
// reordering (B pictures) may still be missing: a recorder that stopped, or
// is still writing, inside a group.
constexpr size_t kReorderRecords = 4;

// The index of a recorder file ends before the first picture missing among
// its last records: where the file ends inside a group, the pictures decoded
// before the B pictures that were not written (yet) come after a gap of
// frame intervals. Numbered by their rank they would take the missing ones'
// numbers; past the index's end they are numbered by their time
// (PictureNumberOf), and a file that grows fills the gap in its next index.
void EndBeforeMissingPictures(FrameIndex* idx, int64_t frameMs) {
  std::vector<IndexEntry>& e = idx->entries;
  const size_t n = e.size();
  if (n < 2 || frameMs <= 0) return;
  std::vector<size_t> byRank(n, n);
  for (size_t i = 0; i < n; ++i) {
    if (e[i].frameNumber >= n) return;
    byRank[e[i].frameNumber] = i;
  }
  // Only the pictures of the last records, in the order they show.
  uint32_t from = UINT32_MAX;
  for (size_t i = n - std::min(n, kReorderRecords); i < n; ++i) from = std::min(from, e[i].frameNumber);
  if (from == 0) from = 1;
  for (uint32_t r = from; r < n; ++r) {
    const IndexEntry& before = e[byRank[r - 1]];
    const IndexEntry& at = e[byRank[r]];
    const int64_t gap = at.timeMs - before.timeMs;
    if (before.noPicture() || at.noPicture() || byRank[r] + kReorderRecords < n) continue;
    if (gap * 2 < frameMs * 3 || gap > frameMs * static_cast<int64_t>(kReorderRecords + 1) + frameMs / 2) continue;
    std::vector<IndexEntry> kept;
    kept.reserve(r);
    for (const IndexEntry& x : e)
      if (x.frameNumber < r) kept.push_back(x);
    e = std::move(kept);
    return;
  }
}

// Whether the open's first and last picture times may not give the length
// that plays: the last at or before the first (a clock set back; the open
// takes the first then), or a span longer than the file's bytes fill at the
// lowest bit rate a recorder records at (an older recording whose clock ran
// ahead, behind a reused file's end). Only then are a card's record headers
// walked: on a card every read waits.
bool LengthInDoubt(const StreamInfo& info) {
  if (info.lastMs <= info.firstMs) return true;
  constexpr uint64_t kLowestBytesPerSecond = 4 * 1024;  // 32 kbit/s
  const uint64_t spanS = static_cast<uint64_t>(info.lastMs - info.firstMs) / 1000;
  return spanS > 60 && info.fileSize / spanS < kLowestBytesPerSecond;
}

// The latest time on the play timeline of the recording of the own format
// in the local file at path: its pictures' record times laid out as the
// index scan lays them, from the record headers alone. False when the file
// is not a local one or its walk stopped or failed.
bool WalkedTimelineEnd(const std::string& path, int64_t frameMs, const std::function<bool()>& stop,
                       int64_t* lastMs) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    CRecordWalker walker(fd, static_cast<uint64_t>(st.st_size), stop);
    CTimelineMapper map;
    map.SetFrameMs(frameMs);
    CRecordWalker::Record r;
    CRecordWalker::Step step;
    bool any = false;
    while ((step = walker.Next(&r)) == CRecordWalker::Step::Record) {
      const DavRecordHeader& h = r.header;
      if (!IsDavVideoType(h.type) || h.payloadLength == 0 || !PlausibleRecordTime(h.timeMs)) continue;
      const int64_t t = map.MapVideo(h.timeMs, (h.flags & kDavFlagKey) != 0);
      *lastMs = any ? std::max(*lastMs, t) : t;
      any = true;
    }
    ok = step == CRecordWalker::Step::End && any;
  }
  ::close(fd);
  return ok;
}
// Video records given to the decoder without any picture coming out
// (pictures skipped by a seek count as pictures): past this the data is
// taken as damaged. Far above the decoder delay between two pictures. Records
// not given to it (sound, side data, the pictures key-frame-only play skips,
// pictures whose key frame is lost) do not count: however many lie between
// two key frames, reading them costs no decoding, and the end of the data
// ends them.
constexpr size_t kMaxRecordsPerPicture = 4096;
// Decoding runs at twice the frame rate or more on a quiet machine: frames
// shown before the next decoded ones are needed give time enough when they
// number at least half the frames to decode (the start of backward play,
// HoldBackwardStart).
constexpr size_t kPrefetchLeadShare = 2;
// Frames decoded going forward that stay decoded for a step back or backward
// play after a pause (at most a window): few, since every window playing
// holds them.
constexpr size_t kForwardKeptFrames = 8;
// Pictures decoded fully just before the one a seek shows: the first steps
// back at a user's pace (some 300 ms). The pictures before them that nothing
// refers to are skipped on the way, and the rest of the window is decoded on
// the read-ahead, so that the seek costs little more than decoding up to its
// picture.
constexpr size_t kNearFrames = 8;
// Backward play waits at most this long at its start for the group before.
constexpr int64_t kMaxBackwardHoldMs = 2000;
}  // namespace

// Decoders and the backward cache; used by the decoding thread only.
struct PlayerCore::Decoder {
  AVCodecContext* v = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
  AVCodecContext* a = nullptr;
  AVFrame* aframe = nullptr;
  bool sentNull = false;
  bool gavePicture = false;  // a picture came out since the decoder was positioned
  bool synced = true;  // the next decoded frame follows the current one
  // The last DecodeForward ended because its read was stopped (a request
  // came), not at the end of the data.
  bool readStopped = false;
  // The last DecodeForward met the end of what the file holds and kept the
  // pictures the decoder holds back for reordering (heldAtEnd): the file
  // may grow. drainAtEnd: the next end gives them out (play ends there).
  // metEnd: an end was met, and no record read since; retried: it was read
  // again once since it was met.
  bool heldAtEnd = false;
  bool drainAtEnd = false;
  bool metEnd = false;
  bool retried = false;
  // No picture was left out since the decoder was last flushed (key-frame
  // play leaves them out), and the last picture it gave going forward:
  // a seek to a later frame of the group decoded goes on from there.
  bool contiguous = true;
  int64_t decodedMs = INT64_MIN;
  int64_t skipBefore = INT64_MIN;
  int64_t keepFrom = INT64_MAX;  // frames skipped by a seek from this time on go to the cache
  std::map<int64_t, I420Ptr> cache;  // decoded key-frame group, by time
  size_t cacheCap = 8;   // frames kept...
  size_t cacheMax = 8;   // ...or a whole key-frame group of at most this many
  std::unique_ptr<CGroupPrefetch> prefetch;  // the group before, decoded ahead (plain recordings)
  // During backward play over whole groups, the group before that one, on a
  // reader of its own (made at its first use), so that decoding goes on
  // while a decoded group waits to be shown.
  std::unique_ptr<CGroupPrefetch> prefetchNext;
  std::function<std::unique_ptr<CGroupPrefetch>()> makePrefetch;

  ~Decoder() {
    prefetch.reset();
    prefetchNext.reset();
    avcodec_free_context(&v);
    avcodec_free_context(&a);
    av_frame_free(&frame);
    av_frame_free(&aframe);
    sws_freeContext(sws);
  }
};

KeyMaterial::~KeyMaterial() { OPENSSL_cleanse(key, sizeof(key)); }

PlayerCore::PlayerCore(CMarlok* s, IMarlokListener* l)
    : self(s),
      listener(l),
      m_reads(std::make_unique<CReadMeter>(
          s,
          [this] {
            std::lock_guard<std::mutex> lk(m);
            if (SimulatedGroup()) return group->ClockMs() * 1000;
            if (pacing == PacingMode::Virtual) return virtualNowMs * 1000;
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
          },
          [this] {
            std::lock_guard<std::mutex> lk(m);
            return group;
          })) {}

PlayerCore::~PlayerCore() {
  avcodec_parameters_free(&videoParams);
  avcodec_parameters_free(&audioParams);
}

int PlayerCore::Open(const std::string& p, std::vector<uint8_t> blob, bool thumbnailsOnly, const KeyMaterial* keys) {
  path = p;
  m_thumbOnly = thumbnailsOnly;
  int err = kErrNone;
  m_demux = CDemuxer::Open(path, &err);
  if (!m_demux) return err;
  m_reopen = m_demux->Reopener(path);
  // Reading over zeros inside a recording ends on a close, a stop or a seek
  // (a stop is a seek too), block by block.
  m_demux->SetStopCheck([this] { return StopPending(); });
  // A look past a long run of zeros (minutes over a card) also ends for
  // every other request of the user's: it is carried out at once, and play
  // waits for the look again where it stood.
  m_demux->SetLookStopCheck([this] { return LookStopPending(); });
  if (m_demux->EncryptionDamaged()) return kErrDamaged;
  if (const DavEncryption* enc = m_demux->Encryption()) {
    encryption = *enc;
    const bool given = keys && keys->present;
    // A key identifier given with the key must name the recording's key.
    const bool idFits = !given || keys->keyId.empty() || enc->keyId.empty() || keys->keyId == enc->keyId;
    if (given && !keys->unusable && idFits && DavKeyFits(*enc, keys->key)) {
      m_demux->SetKey(keys->key);
    } else {
      lock = (given || enc->mode == kDavEncPassword) ? Lock::WrongKey : Lock::NeedKey;
    }
  }
  info = std::make_unique<StreamInfo>(m_demux->Info());
  if (const struct stat* st = m_demux->OpenedFile()) file = std::make_unique<const struct stat>(*st);
  videoParams = avcodec_parameters_alloc();
  if (!videoParams || avcodec_parameters_copy(videoParams, m_demux->VideoParams()) < 0) return kErrTooLarge;
  if (m_demux->AudioParams()) {
    audioParams = avcodec_parameters_alloc();
    if (!audioParams || avcodec_parameters_copy(audioParams, m_demux->AudioParams()) < 0) return kErrTooLarge;
  }
  if (const DavStreamDesc* desc = m_demux->StreamDesc()) {
    for (const DavDescriptor& dd : desc->descriptors) {
      FisheyeLens lens;
      if (dd.tag != kDavTagFisheye || !ParseFisheyeDescriptor(dd.value.data(), dd.value.size(), &lens)) continue;
      const int feMode = IsFisheyeMode(lens.defaultMode) ? lens.defaultMode : 1;
      fisheye = MakeFisheyeState(lens, videoParams->width & ~1, videoParams->height & ~1, lens.mount, feMode, 0, 0,
                                 &feState);
      break;
    }
  }
  m_dec = std::make_unique<Decoder>();
  const AVCodec* codec = avcodec_find_decoder(videoParams->codec_id);
  if (!codec) return kErrUnsupportedCodec;
  m_dec->v = avcodec_alloc_context3(codec);
  m_dec->frame = av_frame_alloc();
  m_dec->aframe = av_frame_alloc();
  if (!m_dec->v || !m_dec->frame || !m_dec->aframe) return kErrTooLarge;
  if (avcodec_parameters_to_context(m_dec->v, videoParams) < 0) return kErrUnsupportedCodec;
  m_dec->v->pkt_timebase = AVRational{1, 1000};
  m_dec->v->thread_count = decoderThreads;
  UsePooledVideoBuffers(m_dec->v);
  if (avcodec_open2(m_dec->v, codec, nullptr) < 0) return kErrUnsupportedCodec;
  const size_t frameBytes = static_cast<size_t>(videoParams->width) * videoParams->height * 3 / 2 + 64;
  m_dec->cacheCap = std::max<size_t>(8, kCacheBytes / frameBytes);
  m_dec->cacheMax = std::max(m_dec->cacheCap, kGroupCacheBytes / frameBytes);
  // Backward play and steps decode the group before ahead, on a reader of
  // their own (not for protected recordings: that reader has no key).
  if (!thumbnailsOnly && !m_demux->Encryption()) {
    m_dec->makePrefetch = [this] {
      return std::make_unique<CGroupPrefetch>(
          m_reopen, videoParams, decoderThreads,
          [this] {
            // Set under m so that a wait on cv cannot miss the wake-up.
            {
              std::lock_guard<std::mutex> lk(m);
              aheadDone = true;
            }
            cv.notify_all();
          },
          m_reads.get());
    };
    m_dec->prefetch = m_dec->makePrefetch();
  }
  if (audioParams) {
    const AVCodec* ac = avcodec_find_decoder(audioParams->codec_id);
    if (ac) {
      m_dec->a = avcodec_alloc_context3(ac);
      if (m_dec->a && (avcodec_parameters_to_context(m_dec->a, audioParams) < 0 ||
                       avcodec_open2(m_dec->a, ac, nullptr) < 0))
        avcodec_free_context(&m_dec->a);
    }
  }
  handedBlob = std::move(blob);
  m_audio = std::make_unique<CAudioOut>();
  if (audioOn && !m_thumbOnly) {
    m_audio->Start();
    m_audio->SetVolume(volume);
  }
  auto me = shared_from_this();
  m_started = true;
  m_worker = StartLayerThread(m_thumbOnly ? kThreadThumb : kThreadDecode, [me] { me->WorkerMain(); });
  if (!m_thumbOnly) m_scanner = StartLayerThread(kThreadScan, [me] { me->ScannerMain(); });
  if (!m_thumbOnly) m_standIn = StartLayerThread(kThreadStandIn, [me] { me->StandInMain(); });
  return kErrNone;
}

void PlayerCore::Close() {
  if (!m_started) return;
  m_started = false;
  bool stuck = false;
  std::shared_ptr<GroupClock> leaving;
  {
    std::unique_lock<std::mutex> lk(m);
    closing = true;
    m_stopScan = true;
    cv.notify_all();
    const bool onOwnThread = std::this_thread::get_id() == m_worker.get_id() ||
                             std::this_thread::get_id() == m_scanner.get_id() ||
                             std::this_thread::get_id() == m_standIn.get_id();
    if (!onOwnThread) cv.wait_for(lk, std::chrono::milliseconds(1500), [&] { return inCallback == 0; });
    stuck = inCallback > 0;
    leaving = group;
  }
  // A closed member holds no group's clock.
  if (leaving) leaving->Leave(this);
  if (m_audio) m_audio->Close();
  for (std::thread* t : {&m_worker, &m_scanner, &m_standIn}) {
    if (!t->joinable()) continue;
    if (stuck || t->get_id() == std::this_thread::get_id()) t->detach();  // abandoned: holds its own reference
    else t->join();
  }
  // The decoding thread is gone (or abandoned, then it keeps its decoders).
  if (!stuck && m_dec && !m_worker.joinable()) {
    m_dec->prefetch.reset();
    m_dec->prefetchNext.reset();
  }
}

int64_t PlayerCore::NowMs() {
  if (SimulatedGroup()) return group->ClockMs();
  if (pacing == PacingMode::Virtual) return virtualNowMs;
  return GroupClock::WallMs();
}

bool PlayerCore::SimulatedGroup() const { return pacing == PacingMode::Virtual && group && group->Simulated(); }

void PlayerCore::MarkBusy() {
  if (group) group->SetBusy(this);
}

void PlayerCore::AdvanceVirtualClock(int64_t ms) {
  std::shared_ptr<GroupClock> g;
  bool standInWaits = false;
  {
    std::lock_guard<std::mutex> lk(m);
    if (SimulatedGroup())
      g = group;
    else
      virtualNowMs += std::max<int64_t>(0, ms);
    standInWaits = standIn && awaySinceMs != INT64_MIN;
  }
  if (!g) {
    // A read of the decoding thread's may stall for it (StandInMain); no
    // other waiter is woken, as none was before.
    if (standInWaits) cv.notify_all();
    return;
  }
  if (std::this_thread::get_id() != m_worker.get_id()) {
    g->SleepSimulated(ms);
    return;
  }
  // The decoding thread waits, as for a picture's time, until the group's
  // time has moved on by ms.
  std::unique_lock<std::mutex> lk(m);
  const int64_t until = SatAdd(g->ClockMs(), std::max<int64_t>(0, ms));
  WaitInGroup(lk, g, false, until, [&] { return closing || group != g || g->ClockMs() >= until; });
  if (group == g) g->SetBusy(this);
}

void PlayerCore::WaitInGroup(std::unique_lock<std::mutex>& lk, const std::shared_ptr<GroupClock>& g, bool idle,
                             int64_t dueMs, const std::function<bool()>& done) {
  while (!done()) {
    if (idle)
      g->SetIdle(this);
    else
      g->SetWaiting(this, dueMs);
    lk.unlock();
    g->Advance();
    lk.lock();
    cv.wait(lk, [&] { return done() || g->Busy(this); });
  }
}

int PlayerCore::FrameNumberOf(int64_t t) {
  if (!sortedTimes.empty()) {
    auto it = std::lower_bound(sortedTimes.begin(), sortedTimes.end(), t);
    if (it == sortedTimes.end()) return static_cast<int>(sortedTimes.size()) - 1;
    if (it != sortedTimes.begin() && (t - *(it - 1)) < (*it - t)) --it;
    return static_cast<int>(it - sortedTimes.begin());
  }
  return static_cast<int>(std::llround((t - info->firstMs) * info->fps / 1000.0));
}

int PlayerCore::PictureNumberOf(int64_t t) {
  if (sortedTimes.empty() || t <= sortedTimes.back()) return FrameNumberOf(t);
  const double past = std::round(static_cast<double>(t - sortedTimes.back()) * info->fps / 1000.0);
  const double n = static_cast<double>(sortedTimes.size() - 1) + std::max(0.0, past);
  return n < static_cast<double>(INT32_MAX) ? static_cast<int>(n) : INT32_MAX;
}

int PlayerCore::ShownAtOrBefore(int n) const {
  n = std::min(n, static_cast<int>(pictureless.size()) - 1);
  while (n >= 0 && pictureless[static_cast<size_t>(n)]) --n;
  return n;
}

int PlayerCore::ShownAtOrAfter(int n) const {
  const int count = static_cast<int>(pictureless.size());
  n = std::max(n, 0);
  while (n < count && pictureless[static_cast<size_t>(n)]) ++n;
  return n;
}

int PlayerCore::ShownFrom(int64_t timeMs) const {
  return ShownAtOrAfter(
      static_cast<int>(std::lower_bound(sortedTimes.begin(), sortedTimes.end(), timeMs) - sortedTimes.begin()));
}

size_t PlayerCore::ShownIn(int lo, int hi) const {
  size_t shown = 0;
  for (int n = std::max(lo, 0); n <= hi && static_cast<size_t>(n) < pictureless.size(); ++n)
    if (!pictureless[static_cast<size_t>(n)]) ++shown;
  return shown;
}

size_t PlayerCore::WindowFrames() const {
  return longestGroup <= m_dec->cacheMax ? std::max(m_dec->cacheCap, longestGroup) : m_dec->cacheCap;
}

int64_t PlayerCore::FirstMs() {
  std::lock_guard<std::mutex> lk(m);
  return sortedTimes.empty() ? info->firstMs : sortedTimes.front();
}

int64_t PlayerCore::LastMs() {
  std::lock_guard<std::mutex> lk(m);
  return LastMsLocked();
}

int64_t PlayerCore::LastMsLocked() const {
  if (sortedTimes.empty()) return info->lastMs;
  // A part of the index ends where the look past a run of zeros inside the
  // recording began: the records the open found after it still count.
  return indexComplete || !info->timesKnown ? sortedTimes.back() : std::max(sortedTimes.back(), info->lastMs);
}

int64_t PlayerCore::ToAbsMs(int64_t t) {
  std::lock_guard<std::mutex> lk(m);
  if (info->absoluteTime) return TimelineToRecorder(segments, t);
  return userTimes ? SatAdd(userStartMs, t) : t;
}

int64_t PlayerCore::RecorderMs(int64_t t) const {
  return info->absoluteTime ? TimelineToRecorder(segments, t) : t;
}

int64_t PlayerCore::FromAbsMs(int64_t a) {
  std::lock_guard<std::mutex> lk(m);
  if (info->absoluteTime) return RecorderToTimeline(segments, a, LastMsLocked());
  return userTimes ? SatSub(a, userStartMs) : a;
}

int64_t PlayerCore::FrameMs() const { return std::max<int64_t>(1, static_cast<int64_t>(1000.0 / info->fps)); }

void PlayerCore::FileTimes(int64_t lastMs, uint32_t* startS, uint32_t* endS) const {
  const int64_t frameMs = FrameMs();
  auto seconds = [](int64_t ms) { return static_cast<uint32_t>(std::clamp<int64_t>(ms / 1000, 0, UINT32_MAX)); };
  if (info->absoluteTime) {
    *startS = seconds(info->firstMs);
    *endS = seconds(SatAdd(lastMs, frameMs));
  } else {
    *startS = 0;
    *endS = seconds(SatAdd(SatAdd(SatSub(lastMs, info->firstMs), frameMs), 500));
  }
}

void PlayerCore::SetMode(Mode md) {
  {
    std::unique_lock<std::mutex> lk(m);
    if (md == Mode::Playing && mode != Mode::Playing) {
      rebase = true;
      rebaseFromLastShown = false;
    }
    if (md == Mode::Idle) {
      atEnd = false;
      ++generation;
    }
    // A pause is often followed by steps back or backward play: the frames
    // before the one shown are decoded meanwhile.
    if (md == Mode::Paused && mode == Mode::Playing) pauseAheadReq = true;
    mode = md;
    ++requests;
    MarkBusy();
    cv.notify_all();
    // A stop or a pause returns once a frame of play already on its way is
    // handed over; later ones see the new generation or mode and are
    // dropped, so that the picture shown then is the one that stays.
    if (md != Mode::Playing && std::this_thread::get_id() != m_worker.get_id() &&
        std::this_thread::get_id() != m_standIn.get_id())
      cv.wait_for(lk, std::chrono::milliseconds(1500), [&] { return inPlayDelivery == 0 || closing; });
  }
  cv.notify_all();
}

void PlayerCore::SetDirection(int dir) {
  {
    std::lock_guard<std::mutex> lk(m);
    if (dir != direction) {
      direction = dir;
      ++generation;
      ++requests;
      rebase = true;
      atEnd = false;
      MarkBusy();
    }
  }
  cv.notify_all();
}

void PlayerCore::SetSpeed(double s) {
  {
    std::lock_guard<std::mutex> lk(m);
    if ((s >= 8) != (speed >= 8)) ++generation;  // a pending frame may be a skipped one
    speed = s;
    rebase = true;
    rebaseFromLastShown = true;
    ++requests;
    MarkBusy();
  }
  cv.notify_all();
}

void PlayerCore::RequestSeekMs(int64_t t, bool silent) {
  const int64_t lo = FirstMs(), hi = LastMs();
  {
    std::lock_guard<std::mutex> lk(m);
    seekReq = true;
    seekSilent = silent;
    seekTargetMs = std::clamp(t, lo, std::max(lo, hi));
    ++generation;
    atEnd = false;
    rebase = true;
    MarkBusy();
  }
  cv.notify_all();
}

void PlayerCore::RequestRefresh() {
  refreshReq = true;
  cv.notify_all();
}

void PlayerCore::SetGroup(std::shared_ptr<GroupClock> clock) {
  std::shared_ptr<GroupClock> old;
  {
    std::lock_guard<std::mutex> lk(m);
    if (clock == group) return;
    old = std::move(group);
    group = std::move(clock);
    rebase = true;
    if (group) {
      std::weak_ptr<PlayerCore> weak = weak_from_this();
      group->Join(this, [weak] {
        if (std::shared_ptr<PlayerCore> core = weak.lock()) {
          { std::lock_guard<std::mutex> g(core->m); }
          core->cv.notify_all();
        }
      });
    }
  }
  if (old) old->Leave(this);
  cv.notify_all();
}

int PlayerCore::Step(int dir, int* error) {
  if (lock != Lock::None) {
    *error = kErrBadState;
    return 0;
  }
  std::unique_lock<std::mutex> lk(m);
  if (cardGone) {
    *error = kErrUnreadable;
    return 0;
  }
  if (dir < 0 && (!presented || (indexReady && curFrame <= 0))) {
    *error = kErrFirstFrame;
    return 0;
  }
  mode = Mode::Paused;
  damaged = false;
  stepReq = dir;
  ++requests;
  MarkBusy();
  const uint64_t seq = ++stepSeq;
  ++generation;
  atEnd = false;
  cv.notify_all();
  cv.wait_for(lk, std::chrono::seconds(10), [&] { return stepDoneSeq >= seq || closing || cardGone; });
  if (stepDoneSeq < seq || !stepOk) {
    *error = cardGone              ? kErrUnreadable
             : stepDoneSeq < seq ? kErrBadState
             : damaged           ? kErrDamaged
                                 : (dir < 0 ? kErrFirstFrame : kErrLastFrame);
    return 0;
  }
  return 1;
}

// The picture as shown: dewarped for fisheye recordings (with the source as
// inset where the layout has one), composed for an inner split, else as is.
I420Ptr PlayerCore::Compose(const I420Ptr& d, I420Ptr* inset) {
  if (fisheye) {
    FisheyeState st;
    uint64_t version;
    {
      std::lock_guard<std::mutex> lk(m);
      st = feState;
      version = feVersion;
    }
    I420Ptr src = d;
    const bool evenOrOneMore = (d->width == st.srcW || d->width == st.srcW + 1) &&
                               (d->height == st.srcH || d->height == st.srcH + 1);
    if (evenOrOneMore && (d->width != st.srcW || d->height != st.srcH)) {
      // The lens geometry is made for even sizes: an odd last row or column
      // is left out of the dewarped views.
      auto even = std::make_shared<I420Frame>();
      CropI420(*d, st.srcW, st.srcH, even.get());
      src = even;
    }
    if (src->width != st.srcW || src->height != st.srcH) return d;  // a turned picture is shown as is
    auto out = std::make_shared<I420Frame>(*src);
    out->width = st.outW;
    out->height = st.outH;
    out->data.assign(static_cast<size_t>(st.outW) * st.outH * 3 / 2, 0);
    m_feRenderer.Render(st, version, src->data.data(), out->data.Writable());
    if (st.inset != 0) *inset = d;
    m_insetPlacement = st.inset;
    if (version != m_feReported && listener) {
      m_feReported = version;
      std::vector<FISHEYE_SUBWIN_REGION> regions;
      int cx, cy, value;
      FisheyeRegions(st, &regions, &cx, &cy, &value);
      std::vector<FISHEYE_SUBWIN_REGION*> ptrs;
      for (FISHEYE_SUBWIN_REGION& r : regions) ptrs.push_back(&r);
      Notify([&] { listener->OnGetFeRegion(self, ptrs, cx, cy, value); });
    }
    return out;
  }
  int split;
  MARLOK_RECT rects[5];
  bool rectsSet;
  {
    std::lock_guard<std::mutex> lk(m);
    split = splitMode;
    std::copy(splitRects, splitRects + 5, rects);
    rectsSet = splitRectsSet;
  }
  SplitLayout layout;
  if (split == 0 || !MakeSplitLayout(split, d->width, d->height, &layout)) return d;
  const MARLOK_RECT* use = rectsSet ? rects : layout.defaults;
  auto out = std::make_shared<I420Frame>(*d);
  ComposeSplit(d->data.data(), d->width, d->height, layout, use, out->data.Writable());
  return out;
}

void PlayerCore::ReportGrownEnd(int64_t timeMs) {
  uint32_t startS = 0, endS = 0;
  {
    std::lock_guard<std::mutex> lk(m);
    if (!indexComplete || sortedTimes.empty() || timeMs <= sortedTimes.back()) return;
    // Play reads records written after the index: the scanning thread
    // reads on to what the file holds.
    if (growAsked == growDone) {
      ++growAsked;
      cv.notify_all();
    }
    uint32_t indexedEndS = 0;
    FileTimes(sortedTimes.back(), &startS, &indexedEndS);
    FileTimes(timeMs, &startS, &endS);
    if (endS <= std::max(indexedEndS, grownEndS)) return;
    grownEndS = endS;
  }
  if (listener) Notify([&] { listener->OnFileTimeDone(self, startS, endS); });
}

void PlayerCore::Present(const I420Ptr& f, bool, const uint64_t* playGen) {
  if (playGen) {
    std::lock_guard<std::mutex> lk(m);
    if (generation != *playGen || mode != Mode::Playing) return;
    ++inPlayDelivery;
  }
  struct Delivered {
    PlayerCore* core;
    bool counted;
    ~Delivered() {
      if (!counted) return;
      {
        std::lock_guard<std::mutex> lk(core->m);
        --core->inPlayDelivery;
      }
      core->cv.notify_all();
    }
  } delivered{this, playGen != nullptr};
  m_lastSource = f;
  I420Ptr d = f;
  int turns, dn, col[4];
  {
    std::lock_guard<std::mutex> lk(m);
    turns = rotateTurns;
    dn = denoise;
    std::copy(colour, colour + 4, col);
  }
  if (turns != 0 || dn >= 0 || col[0] != 64 || col[1] != 64 || col[2] != 64 || col[3] != 64) {
    d = std::make_shared<I420Frame>(*f);
    DenoiseI420(d.get(), dn);
    AdjustColour(d.get(), col[0], col[1], col[2], col[3]);
    RotateI420(d.get(), turns);
  }
  I420Ptr inset;
  d = Compose(d, &inset);
  bool shoot;
  {
    std::lock_guard<std::mutex> lk(m);
    curFrame = f->frameNumber;
    curTimeMs = f->timeMs;
    presented = true;
    lastFrame = d;
    pacingClockMs = NowMs();
    shoot = shooting;
  }
  cv.notify_all();
  ReportGrownEnd(f->timeMs);
  if (!listener) return;
  DeliverSide(*f);
  FRAME_DESC desc{d->width, d->height, 0, kFrameTypeI420};
  const int size = static_cast<int>(d->data.size());
  // Listeners only read the pictures (a decoded one may be the decoder's own).
  auto* picture = const_cast<uint8_t*>(d->data.data());
  Notify([&] {
    if (inset)
      listener->OnFrameVisibleFE(self, g_renderType.load(), picture, size, &desc,
                                 const_cast<uint8_t*>(inset->data.data()), 0, inset->width, inset->height,
                                 m_insetPlacement);
    else
      listener->OnFrameVisibleFE(self, g_renderType.load(), picture, size, &desc, nullptr, 0, 0, 0, 0);
  });
  if (shoot) {
    Notify([&] {
      listener->OnContinuousShooting(self, reinterpret_cast<char*>(picture), size, d->width, d->height,
                                     f->frameNumber);
    });
  }
}

void PlayerCore::StandInMain() {
  std::unique_lock<std::mutex> lk(m);
  while (!closing) {
    // Simulated group clocks move on without telling this thread: there the
    // picture waits for the read.
    const bool clocked = pacing == PacingMode::WallClock || (pacing == PacingMode::Virtual && !group);
    if (!clocked || !standIn || awaySinceMs == INT64_MIN || standInGen != generation || mode != Mode::Playing) {
      cv.wait(lk);
      continue;
    }
    const int64_t dueMs = SatAdd(awaySinceMs, kMaxSkipRunMs);
    if (NowMs() < dueMs) {
      // A Virtual clock wakes this thread as it moves on.
      if (pacing == PacingMode::WallClock)
        cv.wait_until(lk, std::chrono::steady_clock::time_point(std::chrono::milliseconds(dueMs)));
      else
        cv.wait(lk);
      continue;
    }
    const I420Ptr f = std::move(standIn);
    standIn.reset();
    const uint64_t gen = standInGen;
    standInBusy = true;
    lk.unlock();
    Present(f, false, &gen);
    lk.lock();
    standInBusy = false;
    ++standInShown;
    standInShownMs = NowMs();
    cv.notify_all();
  }
}

void PlayerCore::BeginAway() {
  {
    std::lock_guard<std::mutex> lk(m);
    awaySinceMs = NowMs();
    if (!standIn) return;
  }
  cv.notify_all();
}

void PlayerCore::EndAway() {
  std::unique_lock<std::mutex> lk(m);
  awaySinceMs = INT64_MIN;
  cv.wait(lk, [&] { return !standInBusy; });
}

void PlayerCore::ScannerMain() {
  FrameIndex idx;
  std::vector<TimelineSegment> segs;
  const bool handed = TakeHandedIndex(&idx);
  if (!handed) ScanIndex(&idx, &segs);
  if (m_stopScan) return;
  PublishIndex(std::move(idx), std::move(segs), handed);
  if (file) WatchGrowth();
}

void PlayerCore::WatchGrowth() {
  m_scannedSize = static_cast<uint64_t>(file->st_size);
  for (;;) {
    uint64_t asked;
    {
      std::unique_lock<std::mutex> lk(m);
      cv.wait_for(lk, std::chrono::milliseconds(kGrowthLookMs),
                  [&] { return closing || m_stopScan || growAsked != growDone; });
      if (closing || m_stopScan) return;
      asked = growAsked;
    }
    GrowIndex();
    {
      std::lock_guard<std::mutex> lk(m);
      growDone = asked;
    }
    cv.notify_all();
  }
}

bool PlayerCore::GrowIndex() {
  // The same file, grown since the last look; a file cut shorter or
  // replaced keeps the index it has.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_dev != file->st_dev || st.st_ino != file->st_ino) return false;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size <= m_scannedSize || scanFailed) return false;
  m_scannedSize = size;
  size_t had;
  {
    std::lock_guard<std::mutex> lk(m);
    had = index.entries.size();
  }
  if (had >= kMaxIndexEntries) return false;
  FrameIndex idx;
  std::vector<TimelineSegment> segs;
  if (!m_scanReader || !m_scanBuilder) {
    // The index was handed over at the open: the scan reads the file once,
    // and play keeps the handed index until it has read all.
    ScanIndex(&idx, &segs, false);
  } else {
    DemuxPacket p;
    int r = 0;
    while (!m_stopScan && (r = m_scanReader->Read(&p)) > 0) {
      m_scanBuilder->Add(p);
      FreePacket(&p);
    }
    if (r < 0 || m_scanReader->ReadFailed()) scanFailed = true;
    if (scanFailed) NoteIfCardGone();
    CIndexBuilder found = *m_scanBuilder;
    found.Finish(&idx, &segs);
  }
  if (m_stopScan || scanFailed || idx.entries.size() <= had) return false;
  // The index describes the file as it is now: kept, it serves an open of
  // the file at this size.
  idx.sourceSize = std::max(idx.sourceSize, size);
  PublishIndex(std::move(idx), std::move(segs), false, true, true);
  return true;
}

bool PlayerCore::PlayOnGrown(int64_t* lastEndMs) {
  if (!file || m_thumbOnly) return false;
  std::unique_lock<std::mutex> lk(m);
  if (!indexComplete || damaged) return false;
  const uint64_t asked = ++growAsked;
  cv.notify_all();
  cv.wait(lk, [&] { return closing || seekReq || stepReq != 0 || growDone == asked || growAsked != asked; });
  if (growDone != asked && growAsked == asked) return false;  // a close, seek or step came first
  if (recordsEnd <= info->fileSize || sortedTimes.empty() || sortedTimes.back() <= *lastEndMs) return false;
  if (ShownAtOrAfter(curFrame + 1) >= static_cast<int>(sortedTimes.size())) return false;
  *lastEndMs = sortedTimes.back();
  return true;
}

bool PlayerCore::AwaitGrowth() {
  Decoder& d = *m_dec;
  if (!d.retried) {
    // Read once more first: records may have come since the end was met.
    d.retried = true;
    return true;
  }
  std::unique_lock<std::mutex> lk(m);
  // A simulated clock does not wait for a writer: the recording is taken as
  // written.
  if (pacing == PacingMode::Virtual) return false;
  // Twice the longest group's length in stream time, within what a
  // recorder writes (records without pictures after the last key frame, as
  // damage leaves them, would make a group of hours); while the first group
  // is still being written its length is not known yet.
  const double groupMs = static_cast<double>(longestGroup) * static_cast<double>(FrameMs());
  const double leastMs = keyEntries.size() < 2 ? kOpenGroupMs : kGrowthLookMs;
  const int64_t limit = 2 * static_cast<int64_t>(std::clamp(groupMs, leastMs, kLongestGroupMs));
  if (!growthSeen) {
    // No record was written since play started: the file last grew when
    // its modification time tells.
    struct stat st {};
    int64_t ageMs = INT64_MAX / 4;
    if (::stat(path.c_str(), &st) == 0) {
      const auto mtime = std::chrono::system_clock::time_point(
          std::chrono::duration_cast<std::chrono::system_clock::duration>(
              std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
      ageMs = std::max<int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - mtime).count());
    }
    lastGrowthMs = SatSub(NowMs(), ageMs);
    growthSeen = true;
  }
  const int64_t dueMs = SatAdd(lastGrowthMs, limit);
  if (NowMs() >= dueMs) return false;
  // The pictures after the wait are paced from when they come, not skipped
  // as late.
  rebase = true;
  const uint64_t gen = generation;
  cv.wait_for(lk, std::chrono::milliseconds(std::min<int64_t>(kGrowthReadMs, SatSub(dueMs, NowMs()))), [&] {
    return closing || seekReq || stepReq != 0 || mode != Mode::Playing || generation != gen;
  });
  return true;
}

bool PlayerCore::TakeHandedIndex(FrameIndex* idx) {
  if (handedBlob.empty()) return false;
  FrameIndex h;
  // It must describe this file: same size and kind and, for recordings
  // with their own times, the same first picture time.
  auto firstTime = [](const FrameIndex& x) {
    int64_t t = INT64_MAX;
    for (const IndexEntry& e : x.entries) t = std::min(t, e.timeMs);
    return t;
  };
  if (!ParseIndexBlob(handedBlob.data(), handedBlob.size(), &h) || h.sourceSize != info->fileSize ||
      h.containerKind != static_cast<uint32_t>(info->fileType) || (info->absoluteTime && firstTime(h) != info->firstMs))
    return false;
  *idx = std::move(h);
  return true;
}

void PlayerCore::ScanIndex(FrameIndex* idx, std::vector<TimelineSegment>* segs, bool publishParts) {
  int err = 0;
  std::unique_ptr<CDemuxer> d;
  {
    const COpenStop stop([this] { return m_stopScan.load(); });
    d = m_reopen(&err);
  }
  CIndexBuilder builder(*info, kMaxIndexEntries);
  size_t published = 0;  // entries of the part published last
  if (d) {
    d->SetPassEncrypted(true);
    d->SetReportLost(true);
    d->SetStopCheck([this] { return m_stopScan.load(); });
    // Before a look past a long run of zeros (a card's stored tail: minutes
    // of reads) the records found are all there is up to there: seeks,
    // steps and backward play use them at once; the look lengthens the
    // index when it finds more.
    if (publishParts) d->SetLongLookNotice([&] {
      CIndexBuilder found = builder;
      FrameIndex part;
      std::vector<TimelineSegment> partSegs;
      found.Finish(&part, &partSegs);
      if (m_stopScan || part.entries.size() <= published) return;
      published = part.entries.size();
      PublishIndex(std::move(part), std::move(partSegs), false, false);
    });
  }
  DemuxPacket p;
  int r = 0;
  while (d && !m_stopScan && (r = d->Read(&p)) > 0) {
    builder.Add(p);
    FreePacket(&p);
  }
  // An index from a scan that a read error ended, or that passed pages it
  // could not read, serves this play only: it is not handed out to be kept.
  scanFailed = !d || r < 0 || d->ReadFailed();
  if (scanFailed) NoteIfCardGone();
  if (d && file && !scanFailed && !m_stopScan) {
    // A file of the own format may still be written: the reader goes on
    // from here when it grows (GrowIndex), with what the builder holds.
    d->SetLongLookNotice(nullptr);
    m_scanBuilder = std::make_unique<CIndexBuilder>(builder);
    m_scanReader = std::move(d);
  }
  builder.Finish(idx, segs);
}

bool PlayerCore::NoteIfCardGone() {
  if (!file || !FileGone(file->st_dev, file->st_ino)) return false;
  {
    std::lock_guard<std::mutex> lk(m);
    cardGone = true;
  }
  cv.notify_all();
  return true;
}

void PlayerCore::PublishIndex(FrameIndex idx, std::vector<TimelineSegment> segs, bool handed, bool complete,
                              bool grown) {
  uint64_t lastRecord = 0;
  for (const IndexEntry& e : idx.entries) lastRecord = std::max(lastRecord, e.offset + 1);
  if (file && !handed) EndBeforeMissingPictures(&idx, FrameMs());
  std::vector<int64_t> times(idx.entries.size());
  std::vector<bool> noPicture(idx.entries.size());
  std::vector<uint32_t> keys;
  for (uint32_t i = 0; i < idx.entries.size(); ++i) {
    times[idx.entries[i].frameNumber] = idx.entries[i].timeMs;
    noPicture[idx.entries[i].frameNumber] = idx.entries[i].noPicture();
    if (idx.entries[i].key()) keys.push_back(i);
  }
  size_t longest = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    const size_t end = k + 1 < keys.size() ? idx.entries[keys[k + 1]].frameNumber : idx.entries.size();
    const size_t begin = idx.entries[keys[k]].frameNumber;
    if (end > begin) longest = std::max(longest, end - begin);
  }
  const bool any = !idx.entries.empty();
  // The length from the recording's real extent: when it differs from the
  // estimate made at the open, the times are reported again; when the open
  // had none (a container whose end the open did not find, as after a
  // recorder's zeros allocated ahead), they are reported now.
  uint32_t startS = 0, endS = 0, oldEndS = 0;
  bool reported = info->timesKnown;
  {
    std::lock_guard<std::mutex> lk(m);
    if (publishedLastMs != INT64_MIN) reported = true;
    if (any) {
      // A part of the index does not shorten the length the open found.
      const int64_t lastMs = complete || !info->timesKnown ? times.back() : std::max(times.back(), info->lastMs);
      FileTimes(lastMs, &startS, &endS);
      FileTimes(publishedLastMs != INT64_MIN ? publishedLastMs : info->lastMs, &startS, &oldEndS);
    }
  }
  // Where the records of a complete index end: a long run of zeros after
  // its last record ends them, without a look past it (a handed index's
  // file was read whole before; the scan's look finished). Not where the
  // index is full, nor for a scan cut short.
  if (complete && !grown && file && any && idx.entries.size() < kMaxIndexEntries && (handed || !scanFailed))
    CZeroRunLook::NoteNoRecordsFrom(*file, lastRecord);
  {
    std::lock_guard<std::mutex> lk(m);
    // The frame at the position keeps its place in a longer index: its time
    // is taken from the index it had its number from.
    const bool renumbered = indexReady && curFrame >= 0;
    const int64_t heldMs = renumbered && static_cast<size_t>(curFrame) < sortedTimes.size()
                               ? sortedTimes[static_cast<size_t>(curFrame)]
                               : curTimeMs;
    index = std::move(idx);
    sortedTimes = std::move(times);
    pictureless = std::move(noPicture);
    keyEntries = std::move(keys);
    longestGroup = longest;
    segments = std::move(segs);
    handedBlobUsed = handed;
    indexReady = true;
    indexComplete = complete;
    if (any) publishedLastMs = LastMsLocked();
    recordsEnd = lastRecord;
    if (renumbered) curFrame = PictureNumberOf(heldMs);
  }
  cv.notify_all();
  {
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return openReported || closing; });
  }
  if (listener && any && (!reported || endS != oldEndS))
    Notify([&] { listener->OnFileTimeDone(self, startS, endS); });
  if (listener && complete && !grown) Notify([&] { listener->OnFileRefFinished(self, any ? 1 : 0); });
}

bool PlayerCore::StopPending() {
  std::lock_guard<std::mutex> lk(m);
  return closing || seekReq;
}

bool PlayerCore::LookStopPending() {
  std::lock_guard<std::mutex> lk(m);
  return closing || seekReq || requests != requestsTaken || stepping;
}

bool PlayerCore::WaitIndex() {
  std::unique_lock<std::mutex> lk(m);
  cv.wait(lk, [&] { return closing || indexReady; });
  return !closing && !sortedTimes.empty();
}

I420Ptr PlayerCore::MakeFrame() {
  auto f = std::make_shared<I420Frame>();
  AVFrame* fr = m_dec->frame;
  f->timeMs = fr->pts != AV_NOPTS_VALUE ? fr->pts : fr->best_effort_timestamp;
  f->key = fr->key_frame != 0;
  const bool ok = ToI420(fr, &m_dec->sws, f.get());
  av_frame_unref(fr);
  if (!ok) return nullptr;
  std::lock_guard<std::mutex> lk(m);
  f->frameNumber = PictureNumberOf(f->timeMs);
  return f;
}

void PlayerCore::DecodeAudio(AVPacket* pkt) {
  if (!m_dec->a) return;
  if (avcodec_send_packet(m_dec->a, pkt) < 0) return;
  while (avcodec_receive_frame(m_dec->a, m_dec->aframe) == 0) {
    m_audio->Push(m_dec->aframe);
    av_frame_unref(m_dec->aframe);
  }
}

// Next decoded frame in decode-forward order; null at the end of the data,
// when a close, seek or stop waits, or when too many records in a row give
// no picture or the data ends without any since the decoder was positioned
// (then damaged is set).
I420Ptr PlayerCore::DecodeForward(bool keyOnly, bool holdAtEnd) {
  Decoder& d = *m_dec;
  size_t withoutPicture = 0;
  d.readStopped = false;
  d.heldAtEnd = false;
  if (keyOnly) d.contiguous = false;
  for (;;) {
    const int r = avcodec_receive_frame(d.v, d.frame);
    if (r == 0) {
      withoutPicture = 0;
      d.gavePicture = true;
      const int64_t t = d.frame->pts != AV_NOPTS_VALUE ? d.frame->pts : d.frame->best_effort_timestamp;
      d.decodedMs = t;
      if (t < d.skipBefore) {
        if (t >= d.keepFrom) {
          if (I420Ptr f = MakeFrame()) d.cache[f->timeMs] = std::move(f);
        } else {
          av_frame_unref(d.frame);
        }
        continue;
      }
      const bool afterKept = d.keepFrom != INT64_MAX;
      d.skipBefore = INT64_MIN;
      d.keepFrom = INT64_MAX;
      I420Ptr f = MakeFrame();
      if (!f) continue;
      if (!keyOnly && !m_thumbOnly) KeepForward(f, afterKept);
      return f;
    }
    const bool end = r == AVERROR_EOF || d.sentNull;
    if (end || withoutPicture > kMaxRecordsPerPicture) {
      if (end && d.gavePicture) return nullptr;
      std::lock_guard<std::mutex> lk(m);
      damaged = true;
      return nullptr;
    }
    if (StopPending()) return nullptr;
    DemuxPacket p;
    BeginAway();
    const int got = m_reads->Read(*m_demux, &p);
    EndAway();
    if (got == kReadStopped) {
      d.readStopped = true;
      // A container other than the own format is repositioned before it
      // reads on.
      if (info->fileType != kFileTypeDav) d.synced = false;
      return nullptr;
    }
    if (got == 0 && holdAtEnd && file && !d.drainAtEnd) {
      // The end of what a file of the own format holds: it may still be
      // written. The pictures the decoder holds back wait for the records
      // after them (AwaitGrowth); given out now they would be given again,
      // or out of their order, once those come.
      d.heldAtEnd = true;
      d.metEnd = true;
      return nullptr;
    }
    if (got <= 0) {
      if (got < 0) NoteIfCardGone();
      avcodec_send_packet(d.v, nullptr);
      d.sentNull = true;
      continue;
    }
    if (d.metEnd) {
      // Records written since play met the end: the file grows.
      d.metEnd = false;
      d.retried = false;
      std::lock_guard<std::mutex> lk(m);
      lastGrowthMs = NowMs();
      growthSeen = true;
    }
    if (p.kind == PacketKind::Audio) {
      bool play;
      {
        std::lock_guard<std::mutex> lk(m);
        play = audioOn && speed == 1.0 && direction > 0 && mode == Mode::Playing && pacing == PacingMode::WallClock;
      }
      if (play) DecodeAudio(p.pkt);
    } else if (p.kind == PacketKind::Video && !p.Undecodable() && (!keyOnly || p.key)) {
      SendVideoPacket(d.v, &p, std::min(d.skipBefore, d.keepFrom));
      ++withoutPicture;
    } else if (p.kind == PacketKind::Gps || p.kind == PacketKind::Ivs) {
      // Kept until the frame of their time is presented; bounded so that
      // fast play over a file full of them cannot grow it without end.
      if (m_side.size() >= 4096) m_side.pop_front();
      m_side.push_back(SideRecord{p.kind == PacketKind::Gps, p.timeMs,
                                  std::vector<uint8_t>(p.pkt->data, p.pkt->data + p.pkt->size)});
    }
    FreePacket(&p);
  }
}

// The last frames decoded going forward stay in the backward cache, so that
// the first steps back or backward play after a pause or a seek start from
// frames already decoded while the frames before them are decoded ahead (the
// pause asks for them). The cache holds one run of frames ending at f: frames
// left from elsewhere go, and those a seek kept before f (afterKept: f is the
// seek's frame) stay, as many as play goes on with.
void PlayerCore::KeepForward(const I420Ptr& f, bool afterKept) {
  Decoder& d = *m_dec;
  size_t window;
  {
    std::lock_guard<std::mutex> lk(m);
    const size_t n = static_cast<size_t>(f->frameNumber);
    if (f->frameNumber < 0 || n >= sortedTimes.size()) return;
    const int before = ShownAtOrBefore(static_cast<int>(n) - 1);
    if (before < 0 || d.cache.count(sortedTimes[static_cast<size_t>(before)]) == 0) d.cache.clear();
    window = std::min(WindowFrames(), std::max(kForwardKeptFrames, d.cache.size() + (afterKept ? 1 : 0)));
  }
  d.cache[f->timeMs] = f;
  while (d.cache.size() > window) d.cache.erase(d.cache.begin());
}

// GPS records up to the frame's time, and the intelligent-video blocks of the
// frame (within one frame interval), in file order. Blocks failing their
// checks are dropped.
void PlayerCore::DeliverSide(const I420Frame& f) {
  const int64_t frameMs = static_cast<int64_t>(1000.0 / info->fps);
  bool ivs;
  int dir;
  {
    std::lock_guard<std::mutex> lk(m);
    ivs = ivsOpen;
    dir = direction;
  }
  while (!m_side.empty() && m_side.front().timeMs <= f.timeMs) {
    SideRecord r = std::move(m_side.front());
    m_side.pop_front();
    if (!listener || dir < 0) continue;
    if (r.gps) {
      if (r.bytes.size() != kGpsRecordSize) continue;
      Notify([&] {
        listener->OnGPSInfo(self, reinterpret_cast<char*>(r.bytes.data()), static_cast<int64_t>(r.bytes.size()));
      });
      continue;
    }
    if (!ivs || r.timeMs <= f.timeMs - frameMs) continue;
    int type = 0;
    const uint8_t* block = nullptr;
    size_t length = 0;
    if (!SplitIvsPayload(r.bytes.data(), r.bytes.size(), &type, &block, &length)) continue;
    if (!CheckIvsBlock(type, block, length)) continue;
    std::vector<uint8_t> copy(block, block + length);
    if (type == kIvsRuleJson && (copy.empty() || copy.back() != 0)) copy.push_back(0);  // NUL-terminated text
    const int len = static_cast<int>(type == kIvsRuleJson ? copy.size() - 1 : copy.size());
    Notify([&] { listener->OnIVSInfo(self, copy.data(), type, len, f.frameNumber, 0, 0); });
  }
}

// Reports of a protected recording opened without a fitting key: the key
// identifier (type 2) or identifier, IV and encrypted password (type 3)
// before the encryption type; or, when key material was given and does not
// fit, one digital-sign report. Made once per open.
void PlayerCore::ReportLock() {
  if (!listener) return;
  DavEncryption& e = encryption;
  if (lock == Lock::WrongKey) {
    Notify([&] { listener->OnCheckDigitalSign(self); });
    return;
  }
  if (e.type == 2) {
    std::vector<uint8_t> id = e.keyId;
    Notify([&] { listener->OnVKEKIDBuffer(self, id.data(), static_cast<int>(id.size())); });
  } else if (e.type == 3) {
    std::vector<uint8_t> id = e.keyId, iv = e.iv, pw = e.encryptedPassword;
    Notify([&] {
      listener->OnAiderFrameBuffer(self, id.data(), static_cast<int>(id.size()), iv.data(), static_cast<int>(iv.size()),
                                   pw.data(), static_cast<int>(pw.size()));
    });
  }
  const int type = e.type;
  Notify([&] { listener->OnGdprEncryptType(self, type); });
}

// Positions demuxer and decoder at the key frame at or before target; the next
// DecodeForward returns the first frame at or after target. Index required.
bool PlayerCore::SeekDecoder(int64_t target) {
  IndexEntry key;
  int64_t keyRecorderMs;
  {
    std::lock_guard<std::mutex> lk(m);
    if (keyEntries.empty()) return false;
    // The frame shown is the first at or after the target: a target that
    // falls just before a key frame (a percentage or a second rounded down)
    // starts at that key frame, not a whole group earlier; one among frames
    // without picture starts at the key frame after them.
    const auto shown = static_cast<size_t>(ShownFrom(target));
    const int64_t shownMs = shown < sortedTimes.size() ? sortedTimes[shown] : target;
    size_t best = 0;
    for (size_t i = 0; i < keyEntries.size(); ++i) {
      if (index.entries[keyEntries[i]].timeMs <= shownMs) best = i;
      else break;
    }
    key = index.entries[keyEntries[best]];
    keyRecorderMs = RecorderMs(key.timeMs);
    // The few frames just before the target are decoded fully and kept, so
    // that the first steps back cost nothing; the rest of the window is left
    // to the read-ahead (PrefetchBefore).
    const int fn = FrameNumberOf(target);
    const int from = std::max(static_cast<int>(key.frameNumber), fn - static_cast<int>(kNearFrames) + 1);
    m_dec->keepFrom = from < fn && from >= 0 ? sortedTimes[static_cast<size_t>(from)] : INT64_MAX;
  }
  if (!m_demux->SeekTo(key.offset, key.timeMs, keyRecorderMs)) {
    m_dec->contiguous = false;
    return false;
  }
  if (m_dec->keepFrom != INT64_MAX) m_dec->cache.clear();
  m_side.clear();
  avcodec_flush_buffers(m_dec->v);
  m_dec->sentNull = false;
  m_dec->drainAtEnd = false;
  m_dec->metEnd = false;
  m_dec->retried = false;
  m_dec->gavePicture = false;
  m_dec->skipBefore = target;
  m_dec->synced = true;
  m_dec->contiguous = true;
  m_dec->decodedMs = INT64_MIN;
  return true;
}

// A seek to a later frame of the key-frame group the decoder is in goes on
// decoding from where it is instead of going back to the key frame: the
// pictures between are decoded once either way, those before them not again.
// Frames before the target are kept as SeekDecoder keeps them. False (nothing
// changed) when the decoder is elsewhere or a picture since its key frame was
// left out.
bool PlayerCore::ContinueToSeek(int64_t target) {
  Decoder& d = *m_dec;
  if (!d.contiguous || d.sentNull || d.decodedMs == INT64_MIN) return false;
  std::lock_guard<std::mutex> lk(m);
  auto shown = std::lower_bound(sortedTimes.begin(), sortedTimes.end(), target);
  if (keyEntries.empty() || shown == sortedTimes.end() || *shown <= d.decodedMs) return false;
  size_t best = 0;
  for (size_t i = 0; i < keyEntries.size(); ++i) {
    if (index.entries[keyEntries[i]].timeMs <= *shown) best = i;
    else break;
  }
  const IndexEntry& key = index.entries[keyEntries[best]];
  if (key.timeMs > d.decodedMs) return false;
  const int fn = FrameNumberOf(target);
  const int from = std::max(static_cast<int>(key.frameNumber), fn - static_cast<int>(kNearFrames) + 1);
  d.keepFrom = from < fn && from >= 0 ? sortedTimes[static_cast<size_t>(from)] : INT64_MAX;
  // What the cache holds of this run stays where the frames kept join it.
  d.cache.erase(d.cache.begin(), d.cache.lower_bound(std::min(d.keepFrom, target)));
  if (!d.cache.empty() && d.cache.rbegin()->first != d.decodedMs) d.cache.clear();
  d.skipBefore = target;
  d.synced = true;
  return true;
}

// Frame number n through the backward cache: its key-frame group is decoded
// forward once and kept, so stepping back through it costs no new decoding.
I420Ptr PlayerCore::FrameAt(int n) {
  Decoder& d = *m_dec;
  int64_t t, keyTime, keyRecorderMs, nextKeyTime = INT64_MAX, loTime;
  int lo;
  IndexEntry key;
  I420Ptr cached;
  {
    std::lock_guard<std::mutex> lk(m);
    if (n < 0 || n >= static_cast<int>(sortedTimes.size())) return nullptr;
    // Going back over frames without picture reaches the frame before them.
    n = ShownAtOrBefore(n);
    if (n < 0) return nullptr;
    t = sortedTimes[static_cast<size_t>(n)];
    auto it = d.cache.find(t);
    if (it != d.cache.end()) cached = it->second;
  }
  if (cached) {
    PrefetchBefore();
    return cached;
  }
  {
    std::lock_guard<std::mutex> lk(m);
    size_t best = 0;
    for (size_t i = 0; i < keyEntries.size(); ++i) {
      if (index.entries[keyEntries[i]].timeMs <= t) best = i;
      else break;
    }
    if (keyEntries.empty()) return nullptr;
    key = index.entries[keyEntries[best]];
    keyTime = key.timeMs;
    keyRecorderMs = RecorderMs(keyTime);
    if (best + 1 < keyEntries.size()) nextKeyTime = index.entries[keyEntries[best + 1]].timeMs;
    lo = std::max<int>(static_cast<int>(key.frameNumber), n - static_cast<int>(WindowFrames()) + 1);
    loTime = sortedTimes[static_cast<size_t>(std::max(0, lo))];
  }
  d.synced = false;
  d.contiguous = false;
  m_side.clear();
  // The group decoded ahead, when it is this one and holds the frame.
  std::map<int64_t, I420Ptr> ahead;
  if (d.prefetch && !d.prefetch->Holds(keyTime, t) && d.prefetchNext && d.prefetchNext->Holds(keyTime, t))
    std::swap(d.prefetch, d.prefetchNext);
  if (d.prefetch && d.prefetch->Holds(keyTime, t) && d.prefetch->Take(keyTime, &ahead) && ahead.count(t) != 0) {
    {
      std::lock_guard<std::mutex> lk(m);
      for (auto& kv : ahead) kv.second->frameNumber = PictureNumberOf(kv.first);
    }
    d.cache.swap(ahead);
    PrefetchBefore();
    return d.cache[t];
  }
  d.cache.clear();
  // The frames before these are decoded meanwhile, not after them.
  if (d.prefetch) {
    CGroupPrefetch::Job job;
    bool deeper = false, before = false;
    {
      std::lock_guard<std::mutex> lk(m);
      before = PrefetchJobBefore(lo, loTime, &job);
      deeper = BackwardPlay();
    }
    if (before) RequestAhead(job, deeper);
  }
  if (!m_demux->SeekTo(key.offset, keyTime, keyRecorderMs)) return nullptr;
  avcodec_flush_buffers(d.v);
  auto collect = [&] {
    while (avcodec_receive_frame(d.v, d.frame) == 0) {
      const int64_t ft = d.frame->pts != AV_NOPTS_VALUE ? d.frame->pts : d.frame->best_effort_timestamp;
      if (ft < loTime || ft > t) {
        av_frame_unref(d.frame);
        continue;
      }
      I420Ptr f = MakeFrame();
      if (f) d.cache[f->timeMs] = f;
    }
  };
  // Frames wanted: lo..n. Pictures that lead a key frame in display order may
  // follow it in decode order, so reading goes on past the next key frame
  // until all wanted frames are in, and stops at the key frame after it.
  size_t wanted;
  int64_t stopKeyTime = INT64_MAX;
  {
    std::lock_guard<std::mutex> lk(m);
    wanted = ShownIn(lo, n);
    for (uint32_t k : keyEntries) {
      if (index.entries[k].timeMs > nextKeyTime) {
        stopKeyTime = index.entries[k].timeMs;
        break;
      }
    }
  }
  DemuxPacket p;
  size_t collected = d.cache.size(), withoutPicture = 0;
  CWantedRun run(loTime, t, wanted);
  while (d.cache.size() < wanted && !run.AllSent() && m_reads->Read(*m_demux, &p) > 0) {
    if (p.kind == PacketKind::Video) {
      if (p.key && p.timeMs >= stopKeyTime) {
        FreePacket(&p);
        break;
      }
      run.Send(d.v, &p);
      collect();
    }
    FreePacket(&p);
    if (StopPending()) break;
    if (d.cache.size() > collected) {
      collected = d.cache.size();
      withoutPicture = 0;
    } else if (++withoutPicture > kMaxRecordsPerPicture) {
      std::lock_guard<std::mutex> lk(m);
      damaged = true;
      break;
    }
  }
  avcodec_send_packet(d.v, nullptr);
  collect();
  avcodec_flush_buffers(d.v);
  d.sentNull = false;
  d.drainAtEnd = false;
  d.metEnd = false;
  d.retried = false;
  PrefetchBefore();
  auto it = d.cache.upper_bound(t);
  if (it == d.cache.begin()) return nullptr;
  return std::prev(it)->second;
}

// Going backward through the cached frames: the frames before them are
// decoded meanwhile, the earlier part of the same key-frame group or the
// last frames of the group before.
// fromShown: the frames before the one shown, or before the cached ones when
// they reach up to it (frames a seek kept; others may be left from elsewhere).
void PlayerCore::PrefetchBefore(bool fromShown) {
  Decoder& d = *m_dec;
  if (!d.prefetch) return;
  CGroupPrefetch::Job job;
  bool deeper = false;
  {
    std::lock_guard<std::mutex> lk(m);
    bool useCache = !d.cache.empty();
    if (fromShown) {
      if (!presented || curFrame <= 0 || static_cast<size_t>(curFrame) > sortedTimes.size()) return;
      const int before = ShownAtOrBefore(curFrame - 1);
      useCache = useCache && before >= 0 && d.cache.count(sortedTimes[static_cast<size_t>(before)]) != 0;
    } else if (!useCache) {
      return;
    }
    const int lowFrame = useCache ? d.cache.begin()->second->frameNumber : curFrame;
    const int64_t lowTime = useCache ? d.cache.begin()->first : curTimeMs;
    if (!PrefetchJobBefore(lowFrame, lowTime, &job)) return;
    deeper = BackwardPlay();
  }
  RequestAhead(job, deeper);
}

void PlayerCore::CancelAhead() {
  for (CGroupPrefetch* p : {m_dec->prefetch.get(), m_dec->prefetchNext.get()})
    if (p) p->Cancel();
}

void PlayerCore::ChainAhead() {
  Decoder& d = *m_dec;
  CGroupPrefetch::Job job;
  if (!d.prefetch || !d.prefetch->Finished(&job)) return;
  {
    std::lock_guard<std::mutex> lk(m);
    if (BackwardPlay()) return;
  }
  RequestAhead(job, false);
}

bool PlayerCore::BackwardPlay() const { return direction < 0 && mode == Mode::Playing; }

void PlayerCore::RequestAhead(const CGroupPrefetch::Job& job, bool deeper) {
  Decoder& d = *m_dec;
  if (!d.prefetch->Holds(job.keyTimeMs, job.hiTimeMs) && d.prefetchNext &&
      d.prefetchNext->Holds(job.keyTimeMs, job.hiTimeMs))
    std::swap(d.prefetch, d.prefetchNext);
  d.prefetch->Request(job);
  // The frames before job's go to the second reader. Backward play asks at
  // every frame, for the group before a whole group once that one is in, so
  // that it does not slow the group needed first (a window of a longer group
  // is not decoded ahead this way). Steps ask at every step, and the decoding
  // thread when a job is done while paused (ChainAhead), for the window
  // before job's once job's is in: one reader decodes at a time, since two
  // decoding at once on a busy machine each took about three times as long
  // (a window of a long group decodes from the group's key frame on), and
  // the frames needed first would come later.
  const bool jobDone = d.prefetch->Outstanding() == 0;
  if (!jobDone || (deeper && job.loTimeMs != job.keyTimeMs)) return;
  CGroupPrefetch::Job next;
  {
    std::lock_guard<std::mutex> lk(m);
    const int lowFrame = FrameNumberOf(job.loTimeMs);
    if (!PrefetchJobBefore(lowFrame, job.loTimeMs, &next) || (deeper && next.loTimeMs != next.keyTimeMs)) return;
  }
  if (!d.prefetchNext) d.prefetchNext = d.makePrefetch();
  d.prefetchNext->Request(next);
}

// After a seek, backward play and steps need the group before once the
// frames the seek keeps are shown: when the seek lands on a key frame or a few
// frames after it, the group before is decoded from now on, beside the seek's
// own decoding (which is short then), instead of after it. Further into a
// group, the frames before those kept lie in the seek's own group: decoding
// them beside the seek would decode the same pictures twice at once and slow
// the seek, so they wait for its frame (PrefetchBefore).
//
// The step back from a key frame gets a whole window of the group before, not
// only its last few frames decoded first: with the decoder's frame threads,
// the pictures nothing refers to decode beside the chain of those referred
// to, so skipping them saves processor time but not waiting time (frame 499
// of the 720p recording with 250-frame groups came some 15 % later that way
// on a quiet machine).
bool PlayerCore::PrefetchBeforeSeek(int64_t target) {
  Decoder& d = *m_dec;
  if (!d.prefetch) return false;
  CGroupPrefetch::Job job;
  bool deeper = false;
  {
    std::lock_guard<std::mutex> lk(m);
    if (keyEntries.empty() || sortedTimes.empty()) return false;
    // The frames the seek keeps (SeekDecoder): from its key frame or the
    // window before the target, whichever is later.
    const auto shown = static_cast<size_t>(ShownFrom(target));
    const int64_t shownMs = shown < sortedTimes.size() ? sortedTimes[shown] : sortedTimes.back();
    size_t best = 0;
    for (size_t i = 0; i < keyEntries.size(); ++i) {
      if (index.entries[keyEntries[i]].timeMs <= shownMs) best = i;
      else break;
    }
    const int fn = FrameNumberOf(target);
    const int keyFrame = static_cast<int>(index.entries[keyEntries[best]].frameNumber);
    const int lowFrame = std::max(keyFrame, fn - static_cast<int>(kNearFrames) + 1);
    if (lowFrame != keyFrame || lowFrame < 0 || static_cast<size_t>(lowFrame) >= sortedTimes.size()) return false;
    if (!PrefetchJobBefore(lowFrame, sortedTimes[static_cast<size_t>(lowFrame)], &job)) return false;
    deeper = BackwardPlay();
  }
  RequestAhead(job, deeper);
  return true;
}

// Backward play that starts a few frames after a key frame would show those
// and then wait for the group before, still being decoded: it starts once
// that group is in instead (bounded), so that every frame follows the one
// before at the frame interval. True when a seek, step, stop or close came
// meanwhile. m held (lk), released while waiting.
bool PlayerCore::HoldBackwardStart(std::unique_lock<std::mutex>& lk, int64_t fromMs, uint64_t gen) {
  Decoder& d = *m_dec;
  if (!d.prefetch) return false;
  const size_t lead = static_cast<size_t>(std::distance(d.cache.begin(), d.cache.lower_bound(fromMs)));
  const size_t outstanding = d.prefetch->Outstanding();
  if (outstanding == 0 || lead * kPrefetchLeadShare >= outstanding) return false;
  auto interrupted = [&] { return closing || seekReq || stepReq != 0 || mode != Mode::Playing || generation != gen; };
  cv.wait_for(lk, std::chrono::milliseconds(kMaxBackwardHoldMs),
              [&] { return interrupted() || d.prefetch->Outstanding() == 0; });
  return interrupted();
}

// The frames before lowFrame (at lowTime) that backward play and steps need
// next: the earlier part of its key-frame group, or the last frames (at most
// a window) of the group before. m held.
bool PlayerCore::PrefetchJobBefore(int lowFrame, int64_t lowTime, CGroupPrefetch::Job* job) {
  if (keyEntries.empty() || lowFrame <= 0 || static_cast<size_t>(lowFrame) > sortedTimes.size()) return false;
  size_t k = 0;
  while (k + 1 < keyEntries.size() && index.entries[keyEntries[k + 1]].timeMs <= lowTime) ++k;
  const IndexEntry& cur = index.entries[keyEntries[k]];
  size_t g = k;
  if (static_cast<uint32_t>(lowFrame) <= cur.frameNumber) {
    if (k == 0) return false;
    g = k - 1;
  }
  const IndexEntry& key = index.entries[keyEntries[g]];
  // The frames before lowFrame that are shown (a key frame always is).
  const size_t hi = static_cast<size_t>(std::max(ShownAtOrBefore(lowFrame - 1), static_cast<int>(key.frameNumber)));
  const size_t window = WindowFrames();
  const size_t lo = std::max<size_t>(key.frameNumber, hi + 1 >= window ? hi + 1 - window : 0);
  if (lo > hi) return false;
  job->keyOffset = key.offset;
  job->keyTimeMs = key.timeMs;
  job->keyRecorderMs = RecorderMs(key.timeMs);
  job->loTimeMs = sortedTimes[lo];
  job->hiTimeMs = sortedTimes[hi];
  job->wanted = ShownIn(static_cast<int>(lo), static_cast<int>(hi));
  job->decoded = hi - key.frameNumber + 1;
  // Pictures that lead a key frame in display order may follow it in
  // decode order: reading stops at the key frame after the next one.
  if (g + 2 < keyEntries.size()) job->stopKeyTimeMs = index.entries[keyEntries[g + 2]].timeMs;
  return true;
}

I420Ptr PlayerCore::ForwardOne(bool keyOnly, bool holdAtEnd) {
  if (!m_dec->synced) {
    if (!WaitIndex()) return nullptr;
    int64_t target;
    {
      std::lock_guard<std::mutex> lk(m);
      const size_t next = static_cast<size_t>(ShownAtOrAfter(curFrame + 1));
      if (next >= sortedTimes.size()) return nullptr;
      target = sortedTimes[next];
    }
    // Back and forth inside a decoded group costs no decoding.
    auto cached = m_dec->cache.find(target);
    if (cached != m_dec->cache.end() && !keyOnly) return cached->second;
    if (!SeekDecoder(target)) return nullptr;
  }
  return DecodeForward(keyOnly, holdAtEnd);
}

bool PlayerCore::KeyOnlyPlay() {
  // From 8x only key frames are decoded, unless they are so sparse that
  // fewer than two pictures a second would be shown: then every frame is
  // decoded and late ones are skipped.
  if (speed < 8.0) return false;
  if (!indexReady) return true;
  if (keyEntries.size() < 2 || sortedTimes.size() < 2) return false;
  const double keyIntervalMs =
      static_cast<double>(SatSub(sortedTimes.back(), sortedTimes.front())) / static_cast<double>(keyEntries.size() - 1);
  return keyIntervalMs / speed <= 500.0;
}

I420Ptr PlayerCore::BackwardOne(bool keyOnly, int from) {
  if (!WaitIndex()) return nullptr;
  int target;
  {
    std::lock_guard<std::mutex> lk(m);
    const int cur = from >= 0 ? from : presented ? curFrame : static_cast<int>(sortedTimes.size());
    target = cur - 1;
    if (keyOnly) {
      target = -1;
      for (uint32_t k : keyEntries) {
        const int fn = static_cast<int>(index.entries[k].frameNumber);
        if (fn < cur) target = std::max(target, fn);
      }
    }
  }
  if (target < 0) return nullptr;
  // Going back, also through frames still decoded, leaves the decoder's next
  // frame ahead of the one shown: going forward again starts at the frame
  // after the one shown (ForwardOne).
  m_dec->synced = false;
  return FrameAt(target);
}

int64_t PlayerCore::DueMs(int64_t t, int64_t baseWall, int64_t baseT, int dir) {
  if (group) {
    const int64_t absMs = info->absoluteTime ? TimelineToRecorder(segments, t) : (userTimes ? SatAdd(userStartMs, t) : t);
    return group->DueWallMs(absMs);
  }
  return SatAdd(baseWall, static_cast<int64_t>(std::llround(static_cast<double>(SatSub(t, baseT)) * dir / speed)));
}

void PlayerCore::WorkerMain() {
  // Start, length and file type first, before any frame.
  uint32_t startS = 0, endS = 0;
  FileTimes(info->lastMs, &startS, &endS);
  const int64_t frameMs = FrameMs();
  if (m_thumbOnly) {
    // The open's end is the tail's: where the clock was set back, or an
    // older recording follows behind a reused file's end, the length that
    // plays is the timeline's, from every picture's time (walked only where
    // the open's times leave the length in doubt).
    int64_t walkedMs = 0;
    if (info->timesKnown && info->absoluteTime && info->fileType == kFileTypeDav && LengthInDoubt(*info) &&
        WalkedTimelineEnd(path, frameMs, [this] { return m_stopScan.load(); }, &walkedMs))
      FileTimes(std::max(walkedMs, info->firstMs), &startS, &endS);
    if (listener) Notify([&] { listener->OnFileTimeDoneThumbnails(self, startS, info->timesKnown ? endS : 0); });
    if (lock != Lock::None) return;
    I420Ptr f = DecodeForward(false);
    if (f && listener) {
      FRAME_DESC desc{f->width, f->height, 0, kFrameTypeI420};
      Notify([&] {
        listener->OnFrameVisibleThumbnails(self, 1, const_cast<uint8_t*>(f->data.data()),
                                           static_cast<int>(f->data.size()), &desc, 0);
      });
    }
    return;
  }
  if (listener) {
    Notify([&] { listener->OnSetFileType(self, info->fileType); });
    if (info->timesKnown) Notify([&] { listener->OnFileTimeDone(self, startS, endS); });
    if (fisheye && lock == Lock::None) {
      int mount, feMode;
      {
        std::lock_guard<std::mutex> lk(m);
        mount = feState.mount;
        feMode = feState.mode;
      }
      Notify([&] { listener->OnFishEyeStart(self, mount, feMode); });
    }
  }
  {
    std::lock_guard<std::mutex> lk(m);
    openReported = true;
  }
  cv.notify_all();
  if (lock != Lock::None) {
    // Nothing is decoded without the key, and nothing is retried: the
    // reports are made once and the thread waits for the close.
    ReportLock();
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return closing; });
    return;
  }

  I420Ptr pending;
  uint64_t pendingGen = 0;
  // The last frame skipped as late since one was shown is standIn: when
  // play ends right after it, it is shown, so that play ends on the last
  // picture; the stand-in thread shows it when a read after it stalls.
  auto dropStandIn = [this] {
    std::lock_guard<std::mutex> g(m);
    standIn.reset();
  };
  uint64_t standInsSeen = 0;  // standInShown taken into lastShownWall
  int64_t baseWall = 0, baseT = 0, lastShownWall = INT64_MIN / 2;  // pacing clock ms
  int64_t lastShownT = 0;    // file time of the last frame shown by play
  uint64_t lastShownGen = 0;
  int64_t prevT = 0, prevDue = 0;  // the frame paced before the pending one
  int prevFrame = -1;
  uint64_t prevGen = 0;
  bool havePrev = false;
  bool haveShown = false;
  bool wasKeyOnly = false;
  int playFrame = -1;  // frame number of the frame fetched last by play
  uint64_t playFrameGen = UINT64_MAX;
  // Frame number of the frame play took last from the decoder going forward
  // (-1: none since the decoder was last positioned by a seek or a step).
  int forwardTaken = -1;
  bool pendingForward = false;  // pending came from the decoder going forward, every frame
  // The readers' time (CReadMeter::TotalMs) already taken into the pacing.
  int64_t readsPaced = m_reads->TotalMs();
  // The index's end when play last went on past the end of what it had read
  // into records written since (PlayOnGrown).
  int64_t grownPlayedToMs = INT64_MIN;
  for (;;) {
    std::unique_lock<std::mutex> lk(m);
    auto work = [&] {
      return closing || seekReq || stepReq != 0 || refreshReq || pauseAheadReq || aheadDone ||
             (mode == Mode::Playing && !atEnd) || (cardGone && !cardGoneReported);
    };
    while (!work()) {
      // Nothing to do until a request: a group's simulated clock may move on
      // without this member.
      if (std::shared_ptr<GroupClock> g = group)
        WaitInGroup(lk, g, true, INT64_MAX, [&] { return work() || group != g; });
      else
        cv.wait(lk);
    }
    MarkBusy();
    if (closing) break;
    if (cardGone && !cardGoneReported && !(mode == Mode::Playing && !atEnd) && !seekReq && stepReq == 0) {
      // The card went while nothing played (paused, a step failed): play
      // ends there, saying so. While it plays, its reads end it.
      cardGoneReported = true;
      atEnd = true;
      endedUnreadable = true;
      lk.unlock();
      if (listener) Notify([&] { listener->OnFileEnd(self); });
      continue;
    }
    requestsTaken = requests;
    if (seekReq) {
      const int64_t target = seekTargetMs;
      const bool silent = seekSilent;
      seekReq = false;
      ++seeksTaken;
      lk.unlock();
      pending.reset();
      dropStandIn();
      forwardTaken = -1;
      if (!WaitIndex()) continue;
      // Either way the decoder starts afresh at a key frame: whatever fast
      // play skipped is behind it.
      wasKeyOnly = false;
      if (silent) {
        // Stop: the position goes back before the frame at the target, so
        // that play and steps start there, in any direction and speed.
        const bool positioned = SeekDecoder(target);
        std::lock_guard<std::mutex> g(m);
        curFrame = FrameNumberOf(target) - 1;
        curTimeMs = target;
        if (!positioned) m_dec->synced = false;
        continue;
      }
      bool stepsLikely;
      {
        std::lock_guard<std::mutex> g(m);
        stepsLikely = mode != Mode::Playing || direction < 0;
      }
      const bool onward = ContinueToSeek(target);
      // A seek while paused is often followed by steps back, and backward
      // play needs the frames before: they are decoded meanwhile. Other work
      // of the read-ahead, for the old position, would only slow the seek.
      if (!(stepsLikely && !onward && PrefetchBeforeSeek(target))) CancelAhead();
      I420Ptr f;
      if (onward || SeekDecoder(target)) f = DecodeForward(false);
      if (!f && !StopPending()) {
        // Past the end of the data, the last picture; a read stopped for
        // another request (before a run of zeros a look is passing), the
        // target's own from its key frame.
        int at;
        {
          std::lock_guard<std::mutex> g(m);
          at = static_cast<int>(sortedTimes.size()) - 1;
          if (m_dec->readStopped) at = std::min(at, ShownFrom(target));
        }
        f = FrameAt(at);
      }
      if (f) Present(f, false);
      {
        std::lock_guard<std::mutex> g(m);
        lastShownWall = NowMs();
      }
      if (f && stepsLikely) PrefetchBefore(true);
      continue;
    }
    if (refreshReq) {
      // A new layout while nothing plays: the last picture is shown again in
      // it. While playing, the next frame shows it.
      refreshReq = false;
      if (mode != Mode::Playing || atEnd) {
        lk.unlock();
        if (m_lastSource) Present(m_lastSource, true);
        continue;
      }
    }
    if (stepReq != 0) {
      const int dir = stepReq;
      const uint64_t seq = stepSeq;
      stepReq = 0;
      const int shown = presented ? curFrame : -1;
      lk.unlock();
      // Play may have taken frames from the decoder that were not shown: the
      // one waiting for its time when play paused, or ones skipped as late.
      // The step forward shows the frame after the one shown.
      I420Ptr f;
      if (dir > 0 && pending && pendingForward && pending->frameNumber == shown + 1)
        f = std::move(pending);
      else if (dir > 0 && forwardTaken > shown)
        m_dec->synced = false;  // decoding starts again at the frame after the one shown
      pending.reset();
      dropStandIn();
      forwardTaken = -1;
      {
        std::lock_guard<std::mutex> g(m);
        stepping = true;
      }
      if (!f) f = dir > 0 ? ForwardOne(false) : BackwardOne(false, -1);
      if (!f && dir > 0 && m_dec->readStopped && !StopPending()) {
        // The frame after the one shown lies before a run of zeros a look
        // is passing (the decoder holds it until more is read): decoded
        // from its key frame, from the index of the records found.
        int next;
        {
          std::lock_guard<std::mutex> g(m);
          next = ShownAtOrAfter(shown + 1);
        }
        f = FrameAt(next);
        if (f && f->frameNumber <= shown) f.reset();
      }
      {
        std::lock_guard<std::mutex> g(m);
        stepping = false;
        stepOk = f != nullptr;
        stepDoneSeq = seq;
      }
      cv.notify_all();
      if (f) Present(f, true);
      continue;
    }
    if (aheadDone) {
      // While nothing plays, the second reader goes on with the frames before
      // those the read-ahead has ready, so that steps find them decoded too.
      aheadDone = false;
      if (mode != Mode::Playing || atEnd) {
        lk.unlock();
        ChainAhead();
        continue;
      }
    }
    if (pauseAheadReq) {
      pauseAheadReq = false;
      if (mode != Mode::Playing) {
        lk.unlock();
        PrefetchBefore(true);
        continue;
      }
    }
    const int dir = direction;
    const bool keyOnly = KeyOnlyPlay();
    const uint64_t gen = generation;
    lk.unlock();
    // Leaving key-frame-only play: the skipped pictures are missing as
    // references, so decoding restarts at the key frame before the next one.
    if (wasKeyOnly && !keyOnly) m_dec->synced = false;
    wasKeyOnly = keyOnly;
    if (!pending || pendingGen != gen) {
      // Backward play goes on from the frame fetched last, shown or skipped
      // as late, so that a late frame is never fetched again.
      const int from = playFrameGen == gen ? playFrame : -1;
      pending = dir > 0 ? ForwardOne(keyOnly, true) : BackwardOne(keyOnly, from);
      pendingGen = gen;
      pendingForward = dir > 0 && !keyOnly;
      if (pending) {
        playFrame = pending->frameNumber;
        playFrameGen = gen;
        if (dir > 0) forwardTaken = pending->frameNumber;
      }
      // A read stopped for a request: the request is carried out first.
      if (!pending && m_dec->readStopped) continue;
      // The end of what a recording still being written holds: play waits
      // there while it grows, and ends once it has stopped growing, with
      // the pictures held back for reordering.
      if (!pending && m_dec->heldAtEnd) {
        // The picture shown stands while play waits: the last one given
        // out, skipped as late, is shown first.
        I420Ptr last;
        {
          std::lock_guard<std::mutex> g(m);
          if (standInGen == gen) last = std::move(standIn);
          standIn.reset();
          if (last) lastShownWall = NowMs();
        }
        if (last) {
          haveShown = true;
          lastShownT = last->timeMs;
          lastShownGen = gen;
          Present(last, false, &gen);
        }
        if (!AwaitGrowth()) m_dec->drainAtEnd = true;
        continue;
      }
      // The end of what play read: a recording still being written plays
      // on into what the file holds now.
      if (!pending && dir > 0 && m_dec->sentNull && PlayOnGrown(&grownPlayedToMs)) {
        m_dec->synced = false;
        continue;
      }
      if (!pending) {
        bool report = false;
        I420Ptr last;
        {
          std::lock_guard<std::mutex> g(m);
          if (generation == gen && mode == Mode::Playing) {
            atEnd = true;
            endedDamaged = damaged && !cardGone;
            endedUnreadable = cardGone;
            cardGoneReported = cardGone;
            damaged = false;
            report = true;
          }
          if (standInGen == gen) last = std::move(standIn);
          standIn.reset();
        }
        if (report && last) Present(last, false, &gen);
        if (report && listener) Notify([&] { listener->OnFileEnd(self); });
        continue;
      }
    }
    lk.lock();
    if (closing) break;
    if (standInShown != standInsSeen) {
      // The stand-in thread showed the last picture skipped while a read
      // stalled: the skip run starts again from it.
      standInsSeen = standInShown;
      lastShownWall = standInShownMs;
    }
    if (generation != gen || mode != Mode::Playing || seekReq || stepReq != 0) continue;
    if (rebase && dir < 0 && !keyOnly && !group && HoldBackwardStart(lk, pending->timeMs, gen)) continue;
    if (rebase) {
      // A speed change keeps the rhythm: the next frame is due one (new)
      // frame interval after the last one shown. Anything else starts afresh.
      if (rebaseFromLastShown && haveShown && lastShownGen == gen) {
        baseWall = lastShownWall;
        baseT = lastShownT;
      } else {
        baseWall = NowMs();
        baseT = pending->timeMs;
      }
      rebase = false;
      rebaseFromLastShown = false;
    } else if (havePrev && prevGen == gen && !group && prevDue != INT64_MAX) {
      // A clock step in the recording (a step back, or a gap of more than a
      // few frame intervals) is no reason to wait: the frame after it is due
      // one frame interval after the one before it. Frames without picture
      // between the two are no clock step: their time passes.
      const int64_t stepMs = dir > 0 ? SatSub(pending->timeMs, prevT) : SatSub(prevT, pending->timeMs);
      const int64_t gapMs = keyOnly ? INT64_MAX : kGapFrames * frameMs;
      const bool neighbours = std::abs(pending->frameNumber - prevFrame) <= 1;
      if (stepMs < 0 || (stepMs > gapMs && neighbours)) {
        baseWall = SatAdd(prevDue, static_cast<int64_t>(std::llround(frameMs / speed)));
        baseT = pending->timeMs;
      }
    }
    // A group's clock that a member's read holds gives no time (INT64_MAX)
    // until the read ends and the epoch changes.
    const uint64_t epochSeen = group ? group->Epoch() : 0;
    int64_t due = DueMs(pending->timeMs, baseWall, baseT, dir);
    // A read that stalled (a slow card, a busy machine, a stretch of the file
    // without records) pauses the clock: as far as the time the readers took
    // since the frame before was paced makes this one late, the clock is held
    // back by it, and no frame is skipped for it. Lateness beyond that is
    // decoding or drawing that does not keep up: those frames are skipped.
    const int64_t readMs = SatSub(m_reads->TotalMs(), readsPaced);
    readsPaced = SatAdd(readsPaced, readMs);
    if (readMs > 0 && due != INT64_MAX) {
      const int64_t lateMs = SatSub(NowMs(), due);
      if (lateMs > 0) {
        const int64_t held = std::min(lateMs, readMs);
        if (group)
          group->HoldBack(held);
        else
          baseWall = SatAdd(baseWall, held);
        due = DueMs(pending->timeMs, baseWall, baseT, dir);
      }
    }
    havePrev = true;
    prevT = pending->timeMs;
    prevFrame = pending->frameNumber;
    prevDue = due;
    prevGen = gen;
    bool late = false;
    auto interrupted = [&] {
      return closing || seekReq || stepReq != 0 || mode != Mode::Playing || generation != gen || rebase ||
             (group && group->Epoch() != epochSeen);
    };
    if (SimulatedGroup()) {
      // The group's simulated time moves on once every member waits: this
      // one waits for its picture's time, then looks at it again.
      std::shared_ptr<GroupClock> g = group;
      if (due == INT64_MAX || g->ClockMs() < due) {
        WaitInGroup(lk, g, false, due,
                    [&] { return interrupted() || group != g || (due != INT64_MAX && g->ClockMs() >= due); });
        continue;
      }
      const int64_t now = g->ClockMs();
      late = now - due > kLateMs && now - lastShownWall < kMaxSkipRunMs;
    } else if (pacing == PacingMode::Virtual) {
      virtualNowMs = std::max(virtualNowMs, due == INT64_MAX ? virtualNowMs : due);
      late = virtualNowMs - due > kLateMs && virtualNowMs - lastShownWall < kMaxSkipRunMs;
    } else if (pacing == PacingMode::WallClock) {
      if (due == INT64_MAX) {
        cv.wait(lk, interrupted);
        continue;
      }
      const auto deadline = std::chrono::steady_clock::time_point(std::chrono::milliseconds(due));
      if (cv.wait_until(lk, deadline, interrupted)) continue;
      // A member's read may hold the group's clock since the time was taken:
      // the picture waits for it.
      if (group && DueMs(pending->timeMs, baseWall, baseT, dir) > due) continue;
      const int64_t now = NowMs();
      late = now - due > kLateMs && now - lastShownWall < kMaxSkipRunMs;
    }
    if (late) {
      standIn = std::move(pending);
      standInGen = gen;
      continue;
    }
    standIn.reset();
    lastShownWall = NowMs();
    lk.unlock();
    haveShown = true;
    lastShownT = pending->timeMs;
    lastShownGen = gen;
    I420Ptr f = std::move(pending);
    pending.reset();
    Present(f, false, &gen);
  }
}

}  // namespace MARLOK
