// Inner state of one opened recording: the decoding thread, the index scan,
// pacing, the backward cache and the listener gate.
//
// Threading: the public methods are called by CMarlok on the controlling
// thread (and a few getters from any thread); they only change guarded state
// and wake the decoding thread. Lock order: PlayerCore::m, then GroupClock::m
// (the pacing of a group member reads the group clock) or the group prefetch's
// lock (backward play asks what is left to decode); group code never takes
// a member's m while holding the clock's, and wakes a member by taking its m
// with no other lock held. No listener call is made with m held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "groupclock.h"
#include "groupprefetch.h"
#include "marlok/davcrypto.h"
#include "marlok/fisheye.h"
#include "marlok/indexblob.h"
#include "marlok/marlok.h"
#include "marlok/splitview.h"
#include "picture.h"
#include "timeline.h"

namespace MARLOK {

class CDemuxer;
class CAudioOut;
class CIndexBuilder;
class CReadMeter;
struct StreamInfo;
}  // namespace MARLOK
struct AVCodecParameters;
struct AVPacket;
namespace MARLOK {

// Key material handed to an open: the payload key (derived from a password or
// given) and, when known, the key identifier. The key is wiped on destruction.
struct KeyMaterial {
  bool present = false;
  bool unusable = false;  // given, but of a length no recording key has
  uint8_t key[kDavKeySize] = {};
  std::vector<uint8_t> keyId;
  KeyMaterial() = default;
  KeyMaterial(const KeyMaterial&) = delete;
  KeyMaterial& operator=(const KeyMaterial&) = delete;
  ~KeyMaterial();
};

// A GPS or intelligent-video record waiting for its frame.
struct SideRecord {
  bool gps = false;
  int64_t timeMs = 0;
  std::vector<uint8_t> bytes;
};

struct PlayerCore : std::enable_shared_from_this<PlayerCore> {
  enum class Mode { Idle, Playing, Paused };

  PlayerCore(CMarlok* self, IMarlokListener* listener);
  ~PlayerCore();

  // Opening; returns a MarlokError. Starts the threads.
  int Open(const std::string& path, std::vector<uint8_t> handedIndex, bool thumbnailsOnly,
           const KeyMaterial* keys);
  // Stops the threads (see the guarantees in marlok.h). Idempotent.
  void Close();

  // Requests to the decoding thread.
  void SetMode(Mode mode);
  void SetDirection(int direction);
  void SetSpeed(double speed);
  void RequestSeekMs(int64_t fileMs, bool silent = false);  // file timeline, clamped
  int Step(int direction, int* error);
  void SetGroup(std::shared_ptr<GroupClock> clock);
  // Virtual pacing: ms of simulated time pass on the thread calling (a slow
  // read or listener); in a group with a simulated clock the group's time
  // moves on by ms, once every other member waits too.
  void AdvanceVirtualClock(int64_t ms);
  void RequestRefresh();  // m held by the caller

  // Queries, any thread.
  int64_t FirstMs();
  // The last picture's time: the index's; while the index is a part (the
  // records before a look past zeros), not before the last the open found.
  int64_t LastMs();
  // Absolute ms since 1970 (or relative when unknown): the recorder's own
  // time of a timeline time and back; an absolute time in a gap of the
  // recording maps to the frame after the gap.
  int64_t ToAbsMs(int64_t fileMs);
  int64_t FromAbsMs(int64_t absMs);
  // Start and end (seconds) as OnFileTimeDone reports them, for last frame lastMs.
  void FileTimes(int64_t lastMs, uint32_t* startS, uint32_t* endS) const;
  int64_t LastMsLocked() const;  // LastMs, m held
  int64_t FrameMs() const;  // one frame interval, at least 1

  CMarlok* self;
  IMarlokListener* listener;
  std::string path;
  std::unique_ptr<StreamInfo> info;     // fixed after Open
  // Fixed after Open: the file the open found (own format; else null).
  std::unique_ptr<const struct stat> file;
  AVCodecParameters* videoParams = nullptr;  // fixed after Open (copy)
  AVCodecParameters* audioParams = nullptr;

  std::mutex m;
  std::condition_variable cv;
  // Everything below is guarded by m.
  bool closing = false;
  int inCallback = 0;
  int inPlayDelivery = 0;  // frames of play being handed over (Present)
  Mode mode = Mode::Idle;
  int direction = 1;
  double speed = 1.0;
  bool seekReq = false;
  bool seekSilent = false;  // reposition only, present nothing (Stop)
  int64_t seekTargetMs = 0;
  uint64_t seeksTaken = 0;  // seeks the decoding thread has taken
  // The user's requests (play, pause, direction, speed, steps) made, and
  // those the decoding thread had seen when it took its work last: a look
  // past zeros that play waits for ends when they differ (LookStopPending).
  uint64_t requests = 0;
  uint64_t requestsTaken = 0;
  bool stepping = false;  // the decoding thread carries out a step
  int stepReq = 0;
  uint64_t stepSeq = 0;
  uint64_t stepDoneSeq = 0;
  bool stepOk = false;
  bool rebase = true;
  bool rebaseFromLastShown = false;
  uint64_t generation = 0;   // bumped by seeks, direction changes, steps: drops a pending frame
  bool atEnd = false;
  bool damaged = false;  // the last decoding gave up: records without a picture past the bound
  bool endedDamaged = false;  // with atEnd: play ended there because the data is damaged
  // The card or disk the file is on answers no read any more (a reader found
  // the file gone): a step waiting returns at once, and play ends there, once
  // (cardGoneReported), its end saying so (endedUnreadable with atEnd).
  bool cardGone = false;
  bool cardGoneReported = false;
  bool endedUnreadable = false;
  int curFrame = -1;
  int64_t curTimeMs = 0;
  bool presented = false;
  I420Ptr lastFrame;
  int64_t pacingClockMs = 0;
  // An index is in use (indexReady): the part found before a long look of
  // the scan, then the complete one (indexComplete).
  bool indexReady = false;
  bool indexComplete = false;
  int64_t publishedLastMs = INT64_MIN;  // the last frame of the index published last (INT64_MIN: none)
  // The end (seconds, as OnFileTimeDone reports it) of the latest picture
  // shown past the complete index's last one: a recording still being written.
  uint32_t grownEndS = 0;
  // A recording still being written: the index holds records written after
  // the open (recordsEnd past the open's size). Looks at the file for the
  // records written since, asked by play (growAsked) and done by the
  // scanning thread (growDone, the last request it has looked for).
  uint64_t recordsEnd = 0;  // the end of the published index's last record
  uint64_t growAsked = 0;
  uint64_t growDone = 0;
  // When play last read records written after it met the end of the file
  // (pacing clock; growthSeen: set, at the first end from the file's
  // modification time): play waits at the end until twice the group's
  // length has passed since (AwaitGrowth).
  int64_t lastGrowthMs = 0;
  bool growthSeen = false;
  // The decoding thread's first reports (type, times) are made: the index
  // scan reports the real extent only after them, so that it is the last.
  bool openReported = false;
  FrameIndex index;
  std::vector<int64_t> sortedTimes;   // time of frame number n
  std::vector<bool> pictureless;      // frame number n is never shown (IndexEntry::noPicture)
  std::vector<uint32_t> keyEntries;   // index entries of key frames, decode order
  size_t longestGroup = 0;            // frames of the longest key-frame group
  std::vector<TimelineSegment> segments;  // where the recorder clock jumps (own format)
  bool userTimes = false;
  int64_t userStartMs = 0;
  int rotateTurns = 0;
  int denoise = -1;
  int colour[4] = {64, 64, 64, 64};
  bool shooting = false;
  bool audioOn = false;
  int volume = 100;
  PacingMode pacing = PacingMode::WallClock;
  int64_t virtualNowMs = 0;
  int decoderThreads = 0;
  std::shared_ptr<GroupClock> group;
  std::vector<uint8_t> handedBlob;
  bool handedBlobUsed = false;
  // The index scan met a read error (ScanIndex): its index is not handed out.
  std::atomic<bool> scanFailed{false};
  bool ivsOpen = false;

  // Protected recording without a fitting key: nothing is decoded; the
  // decoding thread only reports (fixed after Open).
  // Fisheye recordings (fisheye fixed after Open; the state guarded by m).
  bool fisheye = false;
  FisheyeState feState;
  uint64_t feVersion = 1;
  // Inner split of other recordings (guarded by m).
  int splitMode = 0;
  MARLOK_RECT splitRects[5] = {};
  bool splitRectsSet = false;
  bool refreshReq = false;  // show the last picture again in a new layout
  // Play's last picture skipped as late (standIn, of play's generation
  // standInGen), and since when (pacing clock) the decoding thread reads or
  // waits for data (awaySinceMs; INT64_MIN: it does not): once that lasts
  // kMaxSkipRunMs, the stand-in thread shows the picture (standInBusy while
  // it does), so that play does not stand on an older one while its reader
  // stalls. standInShown counts those shown, the last at standInShownMs
  // (pacing clock).
  I420Ptr standIn;
  uint64_t standInGen = 0;
  int64_t awaySinceMs = INT64_MIN;
  bool standInBusy = false;
  uint64_t standInShown = 0;
  int64_t standInShownMs = 0;
  bool pauseAheadReq = false;  // play paused: decode the frames before the one shown
  bool aheadDone = false;  // the read-ahead finished a job: the next one may start

  enum class Lock { None, NeedKey, WrongKey };
  Lock lock = Lock::None;
  DavEncryption encryption;

  // Listener gate: runs f unless closing; never with m held.
  template <class F>
  void Notify(F f) {
    {
      std::lock_guard<std::mutex> lk(m);
      if (closing) return;
      ++inCallback;
    }
    f();
    {
      std::lock_guard<std::mutex> lk(m);
      --inCallback;
    }
    cv.notify_all();
  }

  int FrameNumberOf(int64_t timeMs);  // m held
  // The number of a picture decoded at timeMs (m held): its frame's, or, for
  // a picture past the index's last frame (records a recorder wrote after
  // the index was built), the last frame's number and the frame intervals
  // past it.
  int PictureNumberOf(int64_t timeMs);
  // Frames that are shown, around frames without picture (m held): the last
  // at or before n (-1: none), the first at or after n or at or after a time
  // (the frame count: none), and how many lie in [lo, hi].
  int ShownAtOrBefore(int n) const;
  int ShownAtOrAfter(int n) const;
  int ShownFrom(int64_t timeMs) const;
  size_t ShownIn(int lo, int hi) const;
  // The recorder time a reader from the start read for the frame at timeline
  // time timeMs (own format; else timeMs). m held.
  int64_t RecorderMs(int64_t timeMs) const;
  // Frames decoded and kept around the one shown, for steps and backward
  // play: the longest key-frame group when it fits the memory allowed for
  // that, else a fixed share. m held.
  size_t WindowFrames() const;
  CAudioOut& Audio() { return *m_audio; }

 private:
  struct Decoder;
  void WorkerMain();
  // The scanning thread: the index handed over at the open when it describes
  // this file, else one built by reading the whole file (what it found is
  // published before each long look past zeros); then published.
  void ScannerMain();
  bool TakeHandedIndex(FrameIndex* idx);
  // publishParts: what the scan found is published before each long look.
  // Whether the file's card or disk answers no read any more (a reader of it
  // found it gone): then cardGone is set and the decoding thread and a step
  // waiting are woken. Any thread but with m not held.
  bool NoteIfCardGone();
  void ScanIndex(FrameIndex* idx, std::vector<TimelineSegment>* segs, bool publishParts = true);
  // Makes the index the one seeks and frame numbers use, and reports the
  // recording's length when it differs from the one reported before; the
  // complete index is reported built, and where its records end is told to
  // the file's readers (CZeroRunLook::NoteNoRecordsFrom).
  // A grown index (one that reads on into records written after it was
  // complete) is neither reported built again nor told to the file's
  // readers: the index kept of the file is the one of the scan.
  void PublishIndex(FrameIndex idx, std::vector<TimelineSegment> segs, bool handed, bool complete = true,
                    bool grown = false);
  // The scanning thread once the index is complete, for a file of the own
  // format: the file is looked at again every kGrowthLookMs and whenever
  // play asks (growAsked); records written since are read on from where the
  // scan stopped and the longer index published, so that seeks reach them
  // and the recording's length grows with the file.
  void WatchGrowth();
  // One look (scanning thread): true when the index grew.
  bool GrowIndex();
  // Play has reached the end of what it read with the decoder emptied (a
  // step or a seek there gave out the pictures it held; decoding thread):
  // the file is looked at again (GrowIndex, on the scanning thread). True when the index
  // now holds pictures after the one shown that were written after the open
  // and that play has not reached the end of before (lastEndMs: the index's
  // end when play went on last), so play goes on into them.
  bool PlayOnGrown(int64_t* lastEndMs);
  // Play stands at the end of what the file holds, the decoder keeping the
  // pictures held back for reordering (decoding thread): true to read again
  // (at once the first time after an end, else after a short wait on the
  // pacing clock, cut short by a request; a Virtual clock does not wait),
  // false once the file has not grown for twice its longest
  // key-frame group (at least kGrowthLookMs each) on the pacing clock, from
  // the last records play read after an end, or before any, from the
  // file's modification time: the pictures held back are then given out
  // and play ends there, as at the end of a finished file.
  bool AwaitGrowth();
  void ThumbnailMain();
  // The stand-in thread: shows play's last picture skipped as late once the
  // decoding thread has read or waited for data for kMaxSkipRunMs since
  // (standIn). It shows it only while the decoding thread is away (between
  // BeginAway and EndAway), so that the two never present at once.
  void StandInMain();
  // The decoding thread reads or waits for data (BeginAway) and is back
  // (EndAway: it waits for a picture the stand-in thread is showing).
  void BeginAway();
  void EndAway();
  // playGen: a frame of play, fetched in that generation; it is dropped once
  // a stop, seek or step has come since, and a stop waits for one being handed
  // over (SetMode), so that no frame of the old play follows a stop.
  void Present(const I420Ptr& frame, bool step, const uint64_t* playGen = nullptr);
  // A picture at timeMs shown past the index's last picture (written after
  // the scan) lengthens the recording: OnFileTimeDone tells the new end,
  // once for each second it grows.
  void ReportGrownEnd(int64_t timeMs);
  int64_t NowMs();  // m held
  // The group's clock is the simulated one (m held).
  bool SimulatedGroup() const;
  // A request makes the decoding thread work (m held): a simulated group
  // clock does not move on before it has looked at it.
  void MarkBusy();
  // The decoding thread waits (lk holds m) until done() holds, counted by the
  // group's simulated clock as waiting until clock time dueMs (idle: for a
  // request). A request or the clock may count it as working meanwhile
  // without ending the wait: it then says again that it waits, else the
  // simulated time would stand still for every member.
  void WaitInGroup(std::unique_lock<std::mutex>& lk, const std::shared_ptr<GroupClock>& g, bool idle, int64_t dueMs,
                   const std::function<bool()>& done);
  // Decoding-thread helpers.
  bool WaitIndex();
  bool StopPending();  // a close, seek or stop waits
  // StopPending, or another request of the user's came since the decoding
  // thread took its work, or it carries out a step: a look past zeros ends.
  bool LookStopPending();
  I420Ptr MakeFrame();
  // holdAtEnd (play): at the end of what a file holds, the pictures held
  // back for reordering stay in the decoder (Decoder::heldAtEnd).
  I420Ptr DecodeForward(bool keyOnly, bool holdAtEnd = false);
  void KeepForward(const I420Ptr& f, bool afterKept);
  bool SeekDecoder(int64_t target);
  I420Ptr FrameAt(int frameNumber);
  void PrefetchBefore(bool fromShown = false);
  bool PrefetchBeforeSeek(int64_t target);  // true: it asked the read-ahead
  bool ContinueToSeek(int64_t target);
  void CancelAhead();  // drops the read-ahead's unfinished work
  void ChainAhead();   // a finished job of the read-ahead: the frames before it on the second reader
  bool PrefetchJobBefore(int lowFrame, int64_t lowTime, CGroupPrefetch::Job* job);  // m held
  // Hands job to the read-ahead (the reader that holds its frames already, if
  // one does), and the frames before it, once job is done, to the second
  // reader: with deeper (backward play) the whole group before, else the
  // window before.
  void RequestAhead(const CGroupPrefetch::Job& job, bool deeper);
  bool BackwardPlay() const;  // playing backward; m held
  bool HoldBackwardStart(std::unique_lock<std::mutex>& lk, int64_t fromMs, uint64_t gen);
  I420Ptr ForwardOne(bool keyOnly, bool holdAtEnd = false);
  I420Ptr BackwardOne(bool keyOnly, int from);  // from: frame to go back from, -1 = the current one
  bool KeyOnlyPlay();  // m held
  void DecodeAudio(AVPacket* pkt);
  void DeliverSide(const I420Frame& frame);
  void ReportLock();
  I420Ptr Compose(const I420Ptr& frame, I420Ptr* inset);
  int64_t DueMs(int64_t timeMs, int64_t baseWall, int64_t baseT, int dir);  // m held

  // Times the reads of play (the decoding thread's and the read-ahead's):
  // the time they took pauses the pacing clock (WorkerMain). Its clock takes
  // m: reads are made with m not held.
  std::unique_ptr<CReadMeter> m_reads;
  std::unique_ptr<CDemuxer> m_demux;  // decoding thread only
  DemuxerOpener m_reopen;             // further readers: index scan, group prefetch
  std::unique_ptr<Decoder> m_dec;     // decoding thread only
  std::unique_ptr<CAudioOut> m_audio;
  // Decoding thread only (Present: also the stand-in thread, while the
  // decoding thread is away, BeginAway to EndAway):
  std::deque<SideRecord> m_side;
  CFisheyeRenderer m_feRenderer;
  uint64_t m_feReported = 0;
  int m_insetPlacement = 0;
  I420Ptr m_lastSource;  // last picture as decoded
  std::thread m_worker;
  std::thread m_scanner;
  std::thread m_standIn;
  std::atomic<bool> m_stopScan{false};
  // The scan's reader and index builder, kept where the scan ended for a
  // file that may grow (scanning thread only).
  std::unique_ptr<CDemuxer> m_scanReader;
  std::unique_ptr<CIndexBuilder> m_scanBuilder;
  uint64_t m_scannedSize = 0;  // the file's size at the last look (scanning thread only)
  bool m_thumbOnly = false;
  bool m_started = false;
};

}  // namespace MARLOK
