/*
 * Puts the player's public calls on top of PlayerCore: they check arguments and whether a
 * recording is open, then read the core's state under its lock or hand it a request. Most failures
 * go through Fail, which keeps the error for GetLastErrorEx and returns 0. Settings that outlive
 * an open are kept in MarlokSettings and copied to each new core by OpenCommon; their setters also
 * change the core that is open. A group object shares one clock with its members' cores and
 * changes the clock before it tells the members.
 */
#include "marlok/marlok.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include <openssl/crypto.h>

#include "audioout.h"
#include "datetimefill.h"
#include "demuxer.h"
#include "diskfile.h"
#include "picture.h"
#include "playercore.h"
#include "timeline.h"

namespace MARLOK {

std::atomic<int> g_renderType{1};
// Decoder threads of objects made from now on (tests; 0 = FFmpeg's default).
std::atomic<int> g_defaultThreads{0};

// Settings that outlive one open (the player sets some before opening).
struct MarlokSettings {
  // Quarter turns, 0 to 3.
  int rotateTurns = 0;
  // -1 stands for every negative level given to SetDenoiseLevel; the others run from 0 to 5.
  int denoise = -1;
  // Brightness, contrast, saturation and hue in this order, each 0 to 128.
  int colour[4] = {64, 64, 64, 64};
  bool audio = false;
  // Percent; AdjustWaveAudio maps its range of -100 to 100 onto it.
  int volume = 100;
  bool shooting = false;
  PacingMode pacing = PacingMode::WallClock;
  // Read once when the object is made, so a later change of the default leaves this object as it
  // is.
  int threads = g_defaultThreads.load();
  // An index SetRefValue accepted, waiting for the next open that is not for thumbnails.
  std::vector<uint8_t> blob;
};

// State of a group object. Controlling thread only; members are reached
// through weak references so a member closed meanwhile is skipped.
struct GroupCore {
  bool open = false;
  std::shared_ptr<GroupClock> clock = std::make_shared<GroupClock>();
  struct Member {
    // Only compared by address to recognise a member, never followed: the object may be gone by
    // then.
    CMarlok* object;
    std::weak_ptr<PlayerCore> core;
  };
  std::vector<Member> members;

  template <class F>
  void ForEach(F f) {
    for (Member& mb : members) {
      // The locked pointer keeps the core alive until f returns, even if its object lets go of it
      // meanwhile.
      if (std::shared_ptr<PlayerCore> c = mb.core.lock()) f(*c);
    }
  }
};

namespace {

// Reads the fields as local time in the process's time zone. struct tm counts years from 1900 and
// months from 0, so May 2024 goes in as 124 and 4. The result is in whole seconds, times 1000.
int64_t LocalToEpochMs(const MARLOK_SYSTEMTIME& t) {
  struct tm tmv {};
  tmv.tm_year = t.year - 1900;
  tmv.tm_mon = t.month - 1;
  tmv.tm_mday = t.day;
  tmv.tm_hour = t.hour;
  tmv.tm_min = t.minute;
  tmv.tm_sec = t.second;
  // -1 lets mktime find out whether summer time applies on that date.
  tmv.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tmv)) * 1000;
}

}  // namespace

CMarlok::CMarlok(IMarlokListener* listener)
    : m_listener(listener), m_group(std::make_unique<GroupCore>()), m_settings(std::make_unique<MarlokSettings>()) {}

// Group_Close only takes the clock away from the members, whose own objects go on; Close then ends
// the recording of this object.
CMarlok::~CMarlok() {
  Group_Close();
  Close();
}

void CMarlok::SetRenderType(int kind) { g_renderType = kind; }

// Returns 0 so that a caller can record the error and leave in one statement.
int CMarlok::Fail(int error) {
  m_lastError = error;
  return 0;
}

// The state of play takes precedence over the error of the last failed call. That error stays
// until another call fails or an open succeeds; other successful calls do not clear it.
int CMarlok::GetLastErrorEx() {
  if (m_core) {
    // Play that ended on damaged data, until play goes on.
    std::lock_guard<std::mutex> lk(m_core->m);
    if (m_core->atEnd && m_core->endedDamaged) return kErrDamaged;
    // Play that ended because the card went: for good.
    if (m_core->cardGone) return kErrUnreadable;
  }
  return m_lastError;
}

// Looks at the file through a demuxer of its own, so a recording open in this object is not
// disturbed. 1 means no encryption, -1 encryption by password, -2 encryption of another mode, and
// 0 a failure.
int CMarlok::GetTimePicture(const char* path, int) {
  if (!path) return Fail(kErrBadArgument);
  std::string usable;
  // Declared before the demuxer, so it is released after it.
  std::shared_ptr<void> diskFile;
  int err = ResolveDiskFile(path, &usable, &diskFile);
  if (err != kErrNone) return Fail(err);
  std::unique_ptr<CDemuxer> d = CDemuxer::Open(usable, &err);
  if (!d) return Fail(err);
  if (d->EncryptionDamaged()) return Fail(kErrDamaged);
  if (const DavEncryption* e = d->Encryption()) return e->mode == kDavEncPassword ? -1 : -2;
  return 1;
}

// A null path leaves the present recording open. Past that check the old one is closed first, so
// an open that fails leaves the object with none.
int CMarlok::OpenCommon(const char* path, bool thumbnails, const KeyMaterial* keys) {
  if (!path) return Fail(kErrBadArgument);
  if (m_core) {
    // The core is closed before m_diskFile is released; Close and the failure path below keep the
    // same order.
    m_core->Close();
    m_core.reset();
  }
  m_diskFile.reset();
  std::string usable;
  if (const int derr = ResolveDiskFile(path, &usable, &m_diskFile); derr != kErrNone) return Fail(derr);
  auto core = std::make_shared<PlayerCore>(this, m_listener);
  // The core gets its settings before Open starts its threads. No lock is needed here, since
  // nothing else can reach the core yet.
  const MarlokSettings& s = *m_settings;
  core->rotateTurns = s.rotateTurns;
  core->denoise = s.denoise;
  std::copy(s.colour, s.colour + 4, core->colour);
  core->audioOn = s.audio;
  core->volume = s.volume;
  core->shooting = s.shooting;
  core->pacing = s.pacing;
  core->decoderThreads = s.threads;
  // A handed-in index serves the next open only.
  std::vector<uint8_t> blob;
  // An open for thumbnails leaves the stored index for the next ordinary open. The swap empties
  // the store even if the open then fails.
  if (!thumbnails) blob.swap(m_settings->blob);
  // The core is in place before its threads start: their first reports may
  // come before the open returns, and a listener may ask about the file then.
  m_core = core;
  const int err = core->Open(usable, std::move(blob), thumbnails, keys);
  if (err != kErrNone) {
    core->Close();
    m_core.reset();
    m_diskFile.reset();
    return Fail(err);
  }
  m_lastError = kErrNone;
  return 1;
}

int CMarlok::Open(const char* path, const char* password) {
  KeyMaterial keys;
  // At most 4096 bytes of the password are used. A null or empty one leaves keys.present false,
  // which is an open without a key.
  const size_t n = password ? strnlen(password, 4096) : 0;
  if (n > 0) {
    DavPasswordKey(reinterpret_cast<const uint8_t*>(password), n, keys.key);
    keys.present = true;
  }
  return OpenCommon(path, false, &keys);
}

int CMarlok::OpenEx(const char* path, const unsigned char* key, int keyLen, const unsigned char* keyId, int idLen) {
  KeyMaterial keys;
  if (key && keyLen > 0) {
    keys.present = true;
    // A key of another length does not fail the call here: it is marked unusable and the outcome
    // is left to the core's Open. A key id that is too long is treated the same way.
    if (keyLen == static_cast<int>(kDavKeySize)) std::memcpy(keys.key, key, kDavKeySize);
    else keys.unusable = true;
  }
  if (keyId && idLen > 0) {
    if (idLen > static_cast<int>(kDavMaxKeyId)) keys.unusable = true;
    else keys.keyId.assign(keyId, keyId + idLen);
  }
  return OpenCommon(path, false, &keys);
}
int CMarlok::OpenGdpr(const char* path, const char*) { return OpenCommon(path, false); }
int CMarlok::OpenThumbnails(const char* path) { return OpenCommon(path, true); }
int CMarlok::CloseThumbnails() { return Close(); }

// Takes an index saved through GetRefValue for the next open. A refusal also drops an index
// accepted earlier, so after a failed call none is waiting.
int CMarlok::SetRefValue(const unsigned char* data, unsigned length) {
  FrameIndex probe;
  // Times of no real recording make the blob unusable like damage does.
  auto plausible = [&] {
    for (const IndexEntry& e : probe.entries) {
      // Records of kFileTypeDav are held to PlausibleRecordTime. In other containers a time may be
      // negative and has to lie strictly between -kPlausibleEndMs and kPlausibleEndMs.
      const bool ok = probe.containerKind == kFileTypeDav ? PlausibleRecordTime(e.timeMs)
                                                          : e.timeMs > -kPlausibleEndMs && e.timeMs < kPlausibleEndMs;
      if (!ok) return false;
    }
    return true;
  };
  if (!data || !ParseIndexBlob(data, length, &probe) || !plausible()) {
    m_settings->blob.clear();
    return Fail(kErrBadIndex);
  }
  m_settings->blob.assign(data, data + length);
  return 1;
}

// Meant to be called twice: a null buffer asks for the size, the second call copies. A buffer that
// is too small fails but also gets the size needed. An index of 100 entries takes 24 + 100 * 24 +
// 4 = 2428 bytes.
int CMarlok::GetRefValue(unsigned char* buffer, unsigned* length) {
  if (!length) return Fail(kErrBadArgument);
  if (!m_core) return Fail(kErrBadState);
  std::vector<uint8_t> blob;
  {
    std::lock_guard<std::mutex> lk(m_core->m);
    // An index a read error cut short is no index of the file to keep, nor
    // is the part found before the scan ends.
    if (!m_core->indexComplete || m_core->index.entries.empty() || m_core->scanFailed) {
      *length = 0;
      return Fail(kErrBadState);
    }
    // The blob is a copy, so the lock can be let go before the caller's buffer is filled.
    blob = SerializeIndex(m_core->index);
  }
  if (!buffer) {
    *length = static_cast<unsigned>(blob.size());
    return 1;
  }
  if (*length < blob.size()) {
    *length = static_cast<unsigned>(blob.size());
    return Fail(kErrBadArgument);
  }
  std::memcpy(buffer, blob.data(), blob.size());
  *length = static_cast<unsigned>(blob.size());
  return 1;
}

// Succeeds with nothing open too. The settings and a waiting index are kept for the next open.
int CMarlok::Close() {
  if (m_core) {
    m_core->Close();
    m_core.reset();
  }
  m_diskFile.reset();
  return 1;
}

void CMarlok::SetAiderFrameCallBack(int) {}

int CMarlok::IsFileAnalyzeDone() {
  if (!m_core) return 0;
  std::lock_guard<std::mutex> lk(m_core->m);
  return m_core->indexComplete ? 1 : 0;
}

int CMarlok::IsIndexUsable() {
  if (!m_core) return 0;
  std::lock_guard<std::mutex> lk(m_core->m);
  // Asks less than IsFileAnalyzeDone: the index need not be complete, but it must hold a key
  // frame. FindKey requires the same.
  return m_core->indexReady && !m_core->keyEntries.empty() ? 1 : 0;
}

int CMarlok::Play(void*) {
  if (!m_core) return Fail(kErrBadState);
  m_core->SetMode(PlayerCore::Mode::Playing);
  return 1;
}
int CMarlok::PlayGdpr(void* window) { return Play(window); }

int CMarlok::Stop() {
  if (!m_core) return Fail(kErrBadState);
  // Back to the start, forward: backward play from the first frame would
  // end at once.
  m_core->SetMode(PlayerCore::Mode::Idle);
  m_core->SetDirection(1);
  m_core->RequestSeekMs(m_core->FirstMs(), true);
  return 1;
}

int CMarlok::Pause() {
  if (!m_core) return Fail(kErrBadState);
  m_core->SetMode(PlayerCore::Mode::Paused);
  return 1;
}

int CMarlok::Resume() {
  if (!m_core) return Fail(kErrBadState);
  m_core->SetMode(PlayerCore::Mode::Playing);
  return 1;
}

int CMarlok::PlayForward() {
  if (!m_core) return Fail(kErrBadState);
  m_core->SetDirection(1);
  return 1;
}

int CMarlok::PlayBackward() {
  if (!m_core) return Fail(kErrBadState);
  m_core->SetDirection(-1);
  return 1;
}

int CMarlok::SetSpeed(float speed) {
  if (!m_core) return Fail(kErrBadState);
  // Written as !(speed > 0) so that NaN is refused with zero and negative speeds. Finite speeds
  // out of range are clamped instead: 100 plays at 64.
  if (!(speed > 0) || !std::isfinite(speed)) return Fail(kErrBadArgument);
  m_core->SetSpeed(std::clamp(static_cast<double>(speed), 1.0 / 64, 64.0));
  return 1;
}

int CMarlok::StepForward() {
  if (!m_core) return Fail(kErrBadState);
  int err = kErrNone;
  if (!m_core->Step(1, &err)) return Fail(err);
  return 1;
}

int CMarlok::StepBackward() {
  if (!m_core) return Fail(kErrBadState);
  int err = kErrNone;
  if (!m_core->Step(-1, &err)) return Fail(err);
  return 1;
}

// Without absolute, time counts seconds from the first frame: with FirstMs at 5000, a time of 10
// seeks to 15000. Returning 1 means that the seek was requested, not that it is done;
// IsSeekPending tells whether it still waits.
int CMarlok::Seek(unsigned time, int absolute) {
  if (!m_core) return Fail(kErrBadState);
  const int64_t ms = static_cast<int64_t>(time) * 1000;
  m_core->RequestSeekMs(absolute ? m_core->FromAbsMs(ms) : SatAdd(m_core->FirstMs(), ms));
  return 1;
}

int CMarlok::Seek(float percent) {
  if (!m_core) return Fail(kErrBadState);
  if (!std::isfinite(percent)) return Fail(kErrBadArgument);
  const double p = std::clamp(static_cast<double>(percent), 0.0, 100.0);
  const int64_t first = m_core->FirstMs(), last = m_core->LastMs();
  // If the last time lies before the first, the span is 0 and every percentage goes to the first
  // frame. With times from 10000 to 50000, 25 percent gives 10000 + 10000 = 20000.
  const double span = static_cast<double>(std::max<int64_t>(0, SatSub(last, first)));
  m_core->RequestSeekMs(SatAdd(first, static_cast<int64_t>(std::llround(span * p / 100.0))));
  return 1;
}

int CMarlok::ResetBuffer() { return m_core ? 1 : Fail(kErrBadState); }

int CMarlok::IsSeekPending() {
  if (!m_core) return 0;
  std::lock_guard<std::mutex> lk(m_core->m);
  return m_core->seekReq ? 1 : 0;
}

unsigned long long CMarlok::GetSeeksTaken() {
  if (!m_core) return 0;
  std::lock_guard<std::mutex> lk(m_core->m);
  return m_core->seeksTaken;
}

// Tells whether file times can be put on the absolute clock: the recording carries known times, or
// SetFileTimeInfo has given it a start.
int CMarlok::IsGetFileTimeInfo() {
  if (!m_core) return 0;
  if (m_core->info->absoluteTime) return m_core->info->timesKnown ? 1 : 0;
  std::lock_guard<std::mutex> lk(m_core->m);
  return m_core->userTimes ? 1 : 0;
}

unsigned CMarlok::GetFileLengthOfTime() {
  if (!m_core) return 0;
  // One frame's duration is added, since the last frame's time is where it begins. The sum is
  // rounded to the nearest second: frames from 0 to 9460 at 40 ms make 9500, which gives 10.
  const int64_t len = SatAdd(SatSub(m_core->LastMs(), m_core->FirstMs()), m_core->FrameMs());
  return static_cast<unsigned>(std::clamp<int64_t>(SatAdd(len, 500) / 1000, 0, UINT32_MAX));
}

int CMarlok::SetFileTimeInfo(unsigned start, unsigned end) {
  if (!m_core) return Fail(kErrBadState);
  // The end serves for this check only and is not stored: the length always comes from the
  // recording itself.
  if (end < start) return Fail(kErrBadArgument);
  if (m_core->info->absoluteTime) return 1;  // the recording carries its own times
  std::lock_guard<std::mutex> lk(m_core->m);
  m_core->userTimes = true;
  m_core->userStartMs = static_cast<int64_t>(start) * 1000;
  return 1;
}

unsigned CMarlok::GetFileStartTime(int) {
  if (!m_core) return 0;
  return static_cast<unsigned>(m_core->ToAbsMs(m_core->FirstMs()) / 1000);
}

unsigned CMarlok::GetFileEndTime(int) {
  if (!m_core) return 0;
  // Built from the other two values and not from LastMs, so that start plus length is the end a
  // caller is told, rounding included.
  return GetFileStartTime() + GetFileLengthOfTime();
}

unsigned CMarlok::GetFilePlayedTime() {
  if (!m_core) return 0;
  int64_t cur;
  {
    std::lock_guard<std::mutex> lk(m_core->m);
    if (!m_core->presented) return 0;
    cur = m_core->curTimeMs;
  }
  // Rounded down to whole seconds; a picture timed before the first frame counts as 0.
  return static_cast<unsigned>(std::max<int64_t>(0, cur - m_core->FirstMs()) / 1000);
}

bool CMarlok::ShownTimeMs(int64_t* ms) {
  // IsGetFileTimeInfo may take the core's lock, so it has to be asked before the lock is taken
  // below: one thread cannot take a std::mutex twice. On failure *ms is left as it was.
  if (!m_core || !IsGetFileTimeInfo()) return false;
  std::lock_guard<std::mutex> lk(m_core->m);
  if (!m_core->presented) return false;
  *ms = m_core->curTimeMs;
  return true;
}

unsigned CMarlok::GetCurrentPlayTime(int* valid) {
  if (valid) *valid = 0;
  int64_t cur;
  if (!ShownTimeMs(&cur)) return 0;
  if (valid) *valid = 1;
  return static_cast<unsigned>(m_core->ToAbsMs(cur) / 1000);
}

// Differs from GetCurrentPlayTime for a recording with its own times: their file time is given
// without conversion, on the scale that SeekTimeline and GetTimelineCut take.
unsigned CMarlok::GetTimelinePlayTime(int* valid) {
  if (valid) *valid = 0;
  int64_t cur;
  if (!ShownTimeMs(&cur)) return 0;
  if (valid) *valid = 1;
  // A recording with its own times has its timeline on their scale; one
  // placed by SetFileTimeInfo has no other.
  const int64_t ms = m_core->info->absoluteTime ? cur : m_core->ToAbsMs(cur);
  return static_cast<unsigned>(std::clamp<int64_t>(ms / 1000, 0, UINT32_MAX));
}

int CMarlok::SeekTimeline(unsigned time) {
  if (!m_core) return Fail(kErrBadState);
  const int64_t ms = static_cast<int64_t>(time) * 1000;
  // The reverse of the conversion in GetTimelinePlayTime, so a time read there can be handed back
  // here.
  m_core->RequestSeekMs(m_core->info->absoluteTime ? ms : m_core->FromAbsMs(ms));
  return 1;
}

// Returns 1 with the pieces, 0 while nothing is open or the index is not complete, so asking again
// later can succeed, and -1 for a recording without times of its own. The list is emptied in each
// case.
int CMarlok::GetTimelineCut(unsigned start, unsigned end, std::vector<TimelineCutPiece>* pieces) {
  pieces->clear();
  if (!m_core) return 0;
  if (!m_core->info->absoluteTime) return -1;
  const int64_t fromMs = static_cast<int64_t>(start) * 1000;
  // The end second belongs to the range in full: an end of 12 reaches to 12999 ms.
  const int64_t toMs = static_cast<int64_t>(end) * 1000 + 999;
  std::lock_guard<std::mutex> lk(m_core->m);
  // A scan that passed pages it could not read, or that a read error ended,
  // has its index complete all the same: the cut takes what play shows.
  if (!m_core->indexComplete) return 0;
  for (const MARLOK::TimelineCutPiece& p : TimelineCutPieces(m_core->index, fromMs, toMs))
    pieces->push_back(TimelineCutPiece{p.begin, p.lastAt, p.firstMs});
  return 1;
}

// *out is reset before the state is checked, so after kErrBadState it holds no time from an
// earlier call.
int CMarlok::GetPlayedAbsoluteTime(__DATETIME_INFO* out) {
  if (!out) return Fail(kErrBadArgument);
  *out = __DATETIME_INFO{};
  if (!m_core || !IsGetFileTimeInfo()) return Fail(kErrBadState);
  int64_t cur;
  {
    std::lock_guard<std::mutex> lk(m_core->m);
    if (!m_core->presented) return Fail(kErrBadState);
    cur = m_core->curTimeMs;
  }
  FillDateTime(m_core->ToAbsMs(cur), out);
  return 1;
}

int CMarlok::IsPlaying() {
  if (!m_core) return 0;
  std::lock_guard<std::mutex> lk(m_core->m);
  // The mode alone does not decide: play that has reached the end counts as not playing.
  return (m_core->mode == PlayerCore::Mode::Playing && !m_core->atEnd) ? 1 : 0;
}

int CMarlok::QueryInfo(int kind, char* buffer, int size, int* returned) {
  if (returned) *returned = 0;
  if (kind != 4 || !buffer || size < 4) return Fail(kErrBadArgument);
  if (!m_core) return Fail(kErrBadState);
  int32_t value;
  {
    std::lock_guard<std::mutex> lk(m_core->m);
    value = m_core->curFrame;
  }
  // Copied bytewise, because a char buffer need not be aligned for an int32_t.
  std::memcpy(buffer, &value, 4);
  if (returned) *returned = 4;
  return 1;
}

int CMarlok::SetCurrentPlayingVideoFrameWidth(int w) { m_frameWidth = w; return 1; }
int CMarlok::SetCurrentPlayingVideoFrameHeight(int h) { m_frameHeight = h; return 1; }
int CMarlok::GetCurrentPlayingVideoFrameWidth() { return m_frameWidth; }
int CMarlok::GetCurrentPlayingVideoFrameHeight() { return m_frameHeight; }

int CMarlok::GetCurrentVideoFrameRate() {
  return m_core ? static_cast<int>(std::lround(m_core->info->fps)) : 0;
}

int CMarlok::GetFrameID() {
  if (!m_core) return 0;
  std::lock_guard<std::mutex> lk(m_core->m);
  // A negative frame number is given as 0 here, while QueryInfo passes it on unchanged.
  return std::max(0, m_core->curFrame);
}

int CMarlok::SetRotateAngle(int angle) {
  int turns;
  // Values 0 to 3 are quarter turns, so 1, 2 and 3 never mean degrees. 90, 180 and 270 are
  // degrees: 270 becomes 3. Anything else, 360 included, is refused.
  if (angle >= 0 && angle <= 3) turns = angle;
  else if (angle == 90 || angle == 180 || angle == 270) turns = angle / 90;
  else return Fail(kErrBadArgument);
  // This copy reaches later opens through OpenCommon; the one set below changes the recording open
  // now. The other setters with two copies work the same way.
  m_settings->rotateTurns = turns;
  if (m_core) {
    std::lock_guard<std::mutex> lk(m_core->m);
    m_core->rotateTurns = turns;
  }
  return 1;
}

int CMarlok::SetDenoiseLevel(int level) {
  const int v = level < 0 ? -1 : std::min(level, 5);
  m_settings->denoise = v;
  if (m_core) {
    std::lock_guard<std::mutex> lk(m_core->m);
    m_core->denoise = v;
  }
  return 1;
}

int CMarlok::SetColor(int brightness, int contrast, int saturation, int hue) {
  // Values out of range are clamped and not refused: 200 becomes 128.
  const int c[4] = {std::clamp(brightness, 0, 128), std::clamp(contrast, 0, 128), std::clamp(saturation, 0, 128),
                    std::clamp(hue, 0, 128)};
  std::copy(c, c + 4, m_settings->colour);
  if (m_core) {
    std::lock_guard<std::mutex> lk(m_core->m);
    std::copy(c, c + 4, m_core->colour);
  }
  return 1;
}

int CMarlok::OpenAudio() {
  m_settings->audio = true;
  if (m_core) {
    {
      // The lock covers the flag alone; the sound output is started after its release, so that
      // whoever waits for the core is not held up by it. CloseAudio does the same.
      std::lock_guard<std::mutex> lk(m_core->m);
      m_core->audioOn = true;
    }
    m_core->Audio().Start();
    m_core->Audio().SetVolume(m_settings->volume);
  }
  return 1;  // without a sound device the samples are discarded
}

int CMarlok::CloseAudio() {
  m_settings->audio = false;
  if (m_core) {
    {
      std::lock_guard<std::mutex> lk(m_core->m);
      m_core->audioOn = false;
    }
    m_core->Audio().Stop();
  }
  return 1;
}

int CMarlok::AdjustWaveAudio(int volume) {
  // Maps -100 to 0, 0 to 50 and 100 to 100. Halves are cut: 25 gives 125 / 2 = 62.
  const int percent = (std::clamp(volume, -100, 100) + 100) / 2;
  m_settings->volume = percent;
  if (m_core) m_core->Audio().SetVolume(percent);
  return 1;
}

int CMarlok::GetAudioState(int* volume) {
  if (volume) *volume = m_settings->volume;
  // With nothing open, the answer is what the next open will start with.
  if (!m_core) return m_settings->audio ? 1 : 0;
  std::lock_guard<std::mutex> lk(m_core->m);
  return m_core->audioOn ? 1 : 0;
}

int CMarlok::SnapPicture(const char* path, int imageType) {
  if (!path) return Fail(kErrBadArgument);
  if (!m_core) return Fail(kErrBadState);
  I420Ptr f;
  {
    std::lock_guard<std::mutex> lk(m_core->m);
    // Only the pointer is taken under the lock. Encoding and writing the file come after its
    // release, so that play is not held up by them.
    f = m_core->lastFrame;
  }
  if (!f) return Fail(kErrBadState);
  const int err = WritePicture(path, f->data.data(), f->data.size(), f->width, f->height, imageType);
  return err == kErrNone ? 1 : Fail(err);
}

int CMarlok::ContinuousShooting(int on) {
  m_settings->shooting = on != 0;
  if (m_core) {
    std::lock_guard<std::mutex> lk(m_core->m);
    m_core->shooting = on != 0;
  }
  return 1;
}

// Type 0 writes a BMP, any other type a JPEG.
int CMarlok::ConvertToPictureFile(char* i420, int64_t size, int64_t width, int64_t height, char* path,
                                  int64_t type) {
  // The ranges are checked on the 64-bit values, before the casts below: a width of 4294967312
  // would otherwise be cut to 16.
  if (!path || size < 0 || width <= 0 || height <= 0 || width > 16384 || height > 16384) return Fail(kErrBadArgument);
  const int err = WritePicture(path, reinterpret_cast<const uint8_t*>(i420), static_cast<size_t>(size),
                               static_cast<int>(width), static_cast<int>(height),
                               type == 0 ? PM_IMAGE_BMP : PM_IMAGE_JPEG);
  return err == kErrNone ? 1 : Fail(err);
}

int CMarlok::GetMediaInfo(MEDIA_INFO* out) {
  if (!out) return Fail(kErrBadArgument);
  *out = MEDIA_INFO{};
  if (!m_core) return Fail(kErrBadState);
  const AVCodecParameters* v = m_core->videoParams;
  out->width = v->width;
  out->height = v->height;
  out->frameRate = static_cast<int32_t>(std::lround(m_core->info->fps));
  // A codec without a code in these lists is reported as 0. Without an audio stream the audio
  // fields keep the values of the reset above.
  out->videoCodec = v->codec_id == AV_CODEC_ID_H264 ? kDavVH264 : v->codec_id == AV_CODEC_ID_HEVC ? kDavVH265
                    : v->codec_id == AV_CODEC_ID_MJPEG ? kDavVMjpeg : 0;
  if (const AVCodecParameters* a = m_core->audioParams) {
    out->audioCodec = a->codec_id == AV_CODEC_ID_PCM_ALAW ? kDavAAlaw : a->codec_id == AV_CODEC_ID_PCM_MULAW ? kDavAMulaw
                      : a->codec_id == AV_CODEC_ID_AAC ? kDavAAac : a->codec_id == AV_CODEC_ID_PCM_S16LE ? kDavAPcm : 0;
    out->sampleRate = a->sample_rate;
    out->audioChannels = a->ch_layout.nb_channels;
  }
  out->fileType = m_core->info->fileType;
  return 1;
}

namespace {

// Key frame at or before (next = false) or first after (next = true) fileMs.
// The first after is looked for only in the run of records (kIndexRunStart)
// that holds the key frame at or before fileMs: past the end of that run lie
// another recording's pictures (a reused file's older one, the footage after
// the clock was set back), no end of a range in this one. None there: false.
bool FindKey(PlayerCore& c, int64_t fileMs, bool next, FRAME_POS* out) {
  std::lock_guard<std::mutex> lk(c.m);
  if (!c.indexReady || c.keyEntries.empty()) return false;
  const std::vector<IndexEntry>& entries = c.index.entries;
  // A position in keyEntries, whose values are in turn positions in entries.
  int found = -1;
  // The whole list is scanned, without a stop at the first later time, because times can step back
  // where another run starts. The last match in index order is taken.
  for (size_t i = 0; i < c.keyEntries.size(); ++i)
    if (entries[c.keyEntries[i]].timeMs <= fileMs) found = static_cast<int>(i);
  if (next) {
    // The entries of the run: from the key frame at or before fileMs to the
    // next run's start (none before the first key frame: all).
    size_t runBegin = 0, runEnd = entries.size();
    if (found >= 0) {
      // With run starts at entries 50 and 100 and the key frame found at entry 60, the range
      // becomes 50 up to but not including 100.
      const size_t at = c.keyEntries[static_cast<size_t>(found)];
      runBegin = at;
      while (runBegin > 0 && !entries[runBegin].runStart()) --runBegin;
      runEnd = at + 1;
      while (runEnd < entries.size() && !entries[runEnd].runStart()) ++runEnd;
    }
    // Forgets the key frame found above, so that a run without a later one gives false and not the
    // earlier frame.
    found = -1;
    for (size_t i = 0; i < c.keyEntries.size(); ++i) {
      const uint32_t e = c.keyEntries[i];
      if (e >= runBegin && e < runEnd && entries[e].timeMs > fileMs) {
        found = static_cast<int>(i);
        break;
      }
    }
  }
  if (found < 0) return false;
  const uint32_t e = c.keyEntries[static_cast<size_t>(found)];
  const IndexEntry& k = c.index.entries[e];
  // The index stores no lengths, so the length is the distance to the next entry's offset, or to
  // the end of the file for the last entry: offsets 1000 and 5200 give 4200. A next offset that is
  // not larger gives 0, and the result is capped to fit 32 bits.
  const uint64_t end = e + 1 < c.index.entries.size() ? c.index.entries[e + 1].offset : c.index.sourceSize;
  *out = FRAME_POS{};
  out->filePos = static_cast<int64_t>(k.offset);
  out->frameLen = static_cast<int32_t>(std::min<uint64_t>(end > k.offset ? end - k.offset : 0, INT32_MAX));
  out->frameNumber = static_cast<int32_t>(k.frameNumber);
  out->timeMs = k.timeMs;
  return true;
}

}  // namespace

int CMarlok::GetKeyFramePosByAbsTime(MARLOK_SYSTEMTIME time, FRAME_POS& pos) {
  if (!m_core) return Fail(kErrBadState);
  // The index is searched on the file's own time scale, so the time is converted before the search
  // and the result's time back after it. If no key frame is found, pos is left as it was.
  const int64_t fileMs = m_core->FromAbsMs(LocalToEpochMs(time));
  if (!FindKey(*m_core, fileMs, false, &pos)) return Fail(kErrBadState);
  pos.timeMs = m_core->ToAbsMs(pos.timeMs);
  return 1;
}

// Fails with kErrBadState when the time lies in the last key-frame group of its run, even if
// another run follows in the file.
int CMarlok::GetNextKeyFramePosByAbsTime(MARLOK_SYSTEMTIME time, FRAME_POS& pos) {
  if (!m_core) return Fail(kErrBadState);
  const int64_t fileMs = m_core->FromAbsMs(LocalToEpochMs(time));
  if (!FindKey(*m_core, fileMs, true, &pos)) return Fail(kErrBadState);
  pos.timeMs = m_core->ToAbsMs(pos.timeMs);
  return 1;
}

int CMarlok::OpenIVSTrack() {
  if (!m_core) return Fail(kErrBadState);
  std::lock_guard<std::mutex> lk(m_core->m);
  m_core->ivsOpen = true;
  return 1;
}

int CMarlok::CloseIVSTrack() {
  if (!m_core) return Fail(kErrBadState);
  std::lock_guard<std::mutex> lk(m_core->m);
  m_core->ivsOpen = false;
  return 1;
}
int CMarlok::SetSplitMode(int mode) {
  if (mode < 0 || mode > 2) return Fail(kErrBadArgument);
  if (!m_core) return Fail(kErrBadState);
  std::lock_guard<std::mutex> lk(m_core->m);
  m_core->splitMode = mode;
  m_core->RequestRefresh();
  return 1;
}

int CMarlok::SetSplitAreaUpdate(const MARLOK_RECT* rects) {
  if (!rects) return Fail(kErrBadArgument);
  if (!m_core) return Fail(kErrBadState);
  std::lock_guard<std::mutex> lk(m_core->m);
  // Five rectangles are read, so the caller's array must hold at least that many.
  std::copy(rects, rects + 5, m_core->splitRects);
  m_core->splitRectsSet = true;
  m_core->RequestRefresh();
  return 1;
}

int CMarlok::SetFisheyeParameter(int mount, int mode, int width, int height) {
  if (!m_core) return Fail(kErrBadState);
  // Tested before the sizes, so without a fisheye picture any values succeed and change nothing.
  if (!m_core->fisheye) return 1;
  if (width < 0 || height < 0) return Fail(kErrBadArgument);
  std::lock_guard<std::mutex> lk(m_core->m);
  // The new state is built aside from the present lens and source size and replaces the old one
  // only if it is accepted: a refused mount or mode leaves the view as it is.
  FisheyeState st;
  const FisheyeState& cur = m_core->feState;
  if (!MakeFisheyeState(cur.lens, cur.srcW, cur.srcH, mount, mode, width, height, &st)) return Fail(kErrBadArgument);
  m_core->feState = std::move(st);
  ++m_core->feVersion;
  m_core->RequestRefresh();
  return 1;
}

int CMarlok::SetFisheyeEptzParam(const FISHEYE_EPTZPARAM* param, int onSource) {
  if (!param) return Fail(kErrBadArgument);
  if (!m_core || !m_core->fisheye) return Fail(kErrBadState);
  std::lock_guard<std::mutex> lk(m_core->m);
  // When nothing was applied, the version stays and no refresh is requested, yet the call still
  // returns 1.
  if (ApplyFisheyeEptz(&m_core->feState, *param, onSource != 0)) {
    ++m_core->feVersion;
    m_core->RequestRefresh();
  }
  return 1;
}

int CMarlok::IsPtInPanoRegion(int region, int x, int y) {
  if (!m_core || !m_core->fisheye) return 0;
  std::lock_guard<std::mutex> lk(m_core->m);
  return FisheyePointInRegion(m_core->feState, region, x, y) ? 1 : 0;
}

int CMarlok::SetEventToGetRegion() {
  // The outlines go out with the first frame after every change; nothing
  // has to be asked for.
  return (m_core && m_core->fisheye) ? 1 : 0;
}

int CMarlok::GetInstallStyle() {
  if (!m_core || !m_core->fisheye) return 0;
  std::lock_guard<std::mutex> lk(m_core->m);
  return m_core->feState.lens.mount;
}

// ---- group play ----

int CMarlok::Group_Open() {
  m_group->open = true;
  {
    // AnchorLocked is called with the clock's lock held wherever this code uses it, and Changed
    // after the lock is released. Opening keeps the clock's time but sets it running forward at
    // normal speed.
    std::lock_guard<std::mutex> lk(m_group->clock->m);
    m_group->clock->AnchorLocked(m_group->clock->baseAbsMs);
    m_group->clock->paused = false;
    m_group->clock->speed = 1.0;
    m_group->clock->direction = 1;
  }
  m_group->clock->Changed();
  return 1;
}

int CMarlok::Group_AddToPlayGroup(CMarlok* member) {
  // A member needs an open recording, and a group object cannot be its own member.
  if (!m_group->open || !member || member == this || !member->m_core) return Fail(kErrBadArgument);
  for (const GroupCore::Member& mb : m_group->members)
    if (mb.object == member) return 1;
  if (m_group->members.empty()) {
    // The first member sets the clock to where it is.
    int64_t t;
    {
      std::lock_guard<std::mutex> lk(member->m_core->m);
      // A member that has not shown a picture yet stands at its recording's first time.
      t = member->m_core->presented ? member->m_core->curTimeMs : member->m_core->info->firstMs;
    }
    const int64_t absMs = member->m_core->ToAbsMs(t);
    {
      std::lock_guard<std::mutex> lk(m_group->clock->m);
      m_group->clock->AnchorLocked(absMs);
    }
    m_group->clock->Changed();
  }
  m_group->members.push_back({member, member->m_core});
  member->m_core->SetGroup(m_group->clock);
  // Members meet on absolute time, and each converts it to its own file's scale. The clock is read
  // afresh here, so one that joins later goes to where the group is now.
  member->m_core->RequestSeekMs(member->m_core->FromAbsMs(m_group->clock->NowAbsMs()));
  return 1;
}

int CMarlok::Group_DelFromPlayGroup(CMarlok* member) {
  auto& v = m_group->members;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it->object == member) {
      // A member closed meanwhile has no core left to release; its entry is removed all the same.
      if (auto c = it->core.lock()) c->SetGroup(nullptr);
      // Erasing invalidates the iterator, so the function has to leave the loop right after it.
      v.erase(it);
      return 1;
    }
  }
  return Fail(kErrBadArgument);
}

int CMarlok::Group_PlayForward() {
  if (!m_group->open) return Fail(kErrBadState);
  // The clock turns before the members do, so a member that reads it after its own change finds
  // the new direction.
  m_group->clock->Reanchor([](GroupClock& c) { c.direction = 1; });
  m_group->ForEach([](PlayerCore& c) { c.SetDirection(1); });
  return 1;
}

int CMarlok::Group_PlayBackward() {
  if (!m_group->open) return Fail(kErrBadState);
  m_group->clock->Reanchor([](GroupClock& c) { c.direction = -1; });
  m_group->ForEach([](PlayerCore& c) { c.SetDirection(-1); });
  return 1;
}

int CMarlok::Group_StepForward() {
  if (!m_group->open) return Fail(kErrBadState);
  // The clock and the members are stopped first, so that the steps are taken from standing
  // pictures and the group stays paused afterwards.
  Group_Pause();
  int ok = 0, err = kErrNone;
  // |= evaluates the step for each member, even after one has succeeded or failed. One success is
  // enough for the group; err matters only when none could step.
  m_group->ForEach([&](PlayerCore& c) { ok |= c.Step(1, &err); });
  return ok ? 1 : Fail(err);
}

int CMarlok::Group_StepBackward() {
  if (!m_group->open) return Fail(kErrBadState);
  Group_Pause();
  int ok = 0, err = kErrNone;
  m_group->ForEach([&](PlayerCore& c) { ok |= c.Step(-1, &err); });
  return ok ? 1 : Fail(err);
}

int CMarlok::Group_SetPlaySpeed(float speed) {
  if (!m_group->open) return Fail(kErrBadState);
  if (!(speed > 0) || !std::isfinite(speed)) return Fail(kErrBadArgument);
  // The same limits as in SetSpeed, applied once so that the clock and the members get the
  // identical value.
  const double s = std::clamp(static_cast<double>(speed), 1.0 / 64, 64.0);
  m_group->clock->Reanchor([s](GroupClock& c) { c.speed = s; });
  m_group->ForEach([s](PlayerCore& c) { c.SetSpeed(s); });
  return 1;
}

int CMarlok::Group_Pause() {
  if (!m_group->open) return Fail(kErrBadState);
  // The time is read while the clock still runs and becomes its base below. Without that,
  // Group_Resume, which anchors at baseAbsMs, would go back to an earlier time.
  const int64_t now = m_group->clock->NowAbsMs();
  {
    std::lock_guard<std::mutex> lk(m_group->clock->m);
    m_group->clock->baseAbsMs = now;
    m_group->clock->paused = true;
  }
  m_group->clock->Changed();
  m_group->ForEach([](PlayerCore& c) { c.SetMode(PlayerCore::Mode::Paused); });
  return 1;
}

int CMarlok::Group_Resume() {
  if (!m_group->open) return Fail(kErrBadState);
  {
    std::lock_guard<std::mutex> lk(m_group->clock->m);
    // Anchors at the time Group_Pause stored: a group paused at 60000 goes on from 60000, however
    // long the pause was.
    m_group->clock->AnchorLocked(m_group->clock->baseAbsMs);
    m_group->clock->paused = false;
  }
  m_group->clock->Changed();
  m_group->ForEach([](PlayerCore& c) { c.SetMode(PlayerCore::Mode::Playing); });
  return 1;
}

int CMarlok::Group_Seek(unsigned localTime) {
  if (!m_group->open) return Fail(kErrBadState);
  const int64_t absMs = static_cast<int64_t>(localTime) * 1000;
  {
    // Only the clock's time is moved; whether it is paused, its speed and its direction stay as
    // they were.
    std::lock_guard<std::mutex> lk(m_group->clock->m);
    m_group->clock->AnchorLocked(absMs);
  }
  m_group->clock->Changed();
  m_group->ForEach([absMs](PlayerCore& c) { c.RequestSeekMs(c.FromAbsMs(absMs)); });
  return 1;
}

int CMarlok::Group_QueryGroupPlayingTime(__DATETIME_INFO* out) {
  if (!out) return Fail(kErrBadArgument);
  *out = __DATETIME_INFO{};
  if (!m_group->open || m_group->members.empty()) return Fail(kErrBadState);
  // The clock's time is given, not that of a picture some member shows; the two can differ while a
  // member is still seeking.
  FillDateTime(m_group->clock->NowAbsMs(), out);
  return 1;
}

int CMarlok::Group_Close() {
  // The members are released from the clock but not closed. With no group open the list is empty
  // and the call does nothing more.
  m_group->ForEach([](PlayerCore& c) { c.SetGroup(nullptr); });
  m_group->members.clear();
  m_group->open = false;
  return 1;
}

// ---- hooks ----

void CMarlok::SetPacingModeForTest(PacingMode mode) {
  m_settings->pacing = mode;
  // A group's clock is simulated with the Virtual pacing of the group object.
  m_group->clock->SetSimulated(mode == PacingMode::Virtual);
  if (m_core) {
    {
      // The new pacing and the rebase flag are set under the lock before the notification, so a
      // thread woken by it finds both.
      std::lock_guard<std::mutex> lk(m_core->m);
      m_core->pacing = mode;
      m_core->rebase = true;
    }
    m_core->cv.notify_all();
  }
}

int64_t CMarlok::GetPacingClockMsForTest() {
  if (!m_core) return 0;
  std::lock_guard<std::mutex> lk(m_core->m);
  return m_core->pacingClockMs;
}

void CMarlok::AdvancePacingClockForTest(int64_t ms) {
  if (m_core) m_core->AdvanceVirtualClock(ms);
}

int64_t CMarlok::GetCurrentFrameTimeMsForTest() {
  if (!m_core) return 0;
  std::lock_guard<std::mutex> lk(m_core->m);
  return m_core->curTimeMs;
}

// Reaches a core only when OpenCommon copies the settings, so a recording already open keeps its
// thread count. Negative counts become 0.
void CMarlok::SetDecoderThreadsForTest(int threads) { m_settings->threads = std::max(0, threads); }

void CMarlok::SetDefaultDecoderThreadsForTest(int threads) { g_defaultThreads = std::max(0, threads); }

}  // namespace MARLOK
