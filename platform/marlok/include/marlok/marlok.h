// The playback layer: opens, decodes and plays recordings for the player.
//
// CMarlok is one recording (or, created without a listener, a play group). It
// reads the layer's own ".dav" format (davformat.h; detected by content) and any
// container libavformat reads. Decoded pictures go to the listener as
// contiguous limited-range I420 of the picture's own size, odd sizes
// included: Y w*h, then U and V of ((w+1)/2) x ((h+1)/2) each (U at w*h, V
// after U), rows unpadded. Full-range pictures are converted.
//
// Recorders re-sync their clocks: where record times step back or jump ahead
// by more than a few frame intervals, playing, the length, seeks by percent
// and the index go on as if the recording were continuous (no wait, no
// stretch); absolute times stay the recorder's own, and an absolute seek
// into a gap lands on the frame after it. A lone picture dated away from its
// neighbours (the first and the last included, and one dated before 1970 or
// from 2100 on) takes its place among their times: the recording's times are
// those of its majority. Other records dated before 1970 or from 2100 on are
// treated as damage and skipped.
//
// A lost key-frame record (its check fails; the stream description before
// it is read, then another video record) makes the pictures of its group
// undecodable: they are not shown, and play, steps and seeks go from the
// picture before them to the next key frame and back; play keeps their time.
// They and the lost key frame keep their frame numbers (the key frame takes
// the time its record's header tells, or, when that is lost too, the free
// place among its neighbours' times), so the pictures after them keep the
// recording's numbers. So it is for the first key frame: the recording
// still starts with its group, for its start time, length, frame numbers and
// seeks by percent. The record of any other picture whose payload fails its
// check (header sound) is not shown and keeps its frame number and time.
// A key frame lost whole together with the stream description before it
// (zeroed, cut out) is told by the records' sequence numbers, the
// recording's group length and the place it leaves free on the frame grid,
// and its group is treated the same; records of other kinds, or pictures
// that come after a later one in file order (B-frames), lost whole past the
// key frame's due time leave no such place and hide no other picture.
//
// A recording whose first bytes are lost (zeroed by a power cut or a failing
// card, or cut off) is still recognised by its first intact record within
// its first 16 MiB. Its start is reckoned from the sequence number of the
// first stream description that survives (a recorder numbers a file's
// records from 0) and the records its groups take, in whole groups: the
// lost pictures keep their places, unshown, and every picture its number
// and time. A file whose first byte is a record (a piece copied out of a
// recording at a record, or one whose first records are cut off) is taken
// for one that lost its first records only when their numbers tell no more
// than about two groups lost; else it starts at its own first picture.
//
// Pictures get the numbers of their place in presentation order, also in a
// container that gives decode times only (reordered H.264 pictures in an
// AVI). A recording still being written while it plays: the pictures after
// the last frame of its index (built at the open) are numbered on from it
// on the frame grid.
//
// A recorder file's records are followed by the zeros it allocated ahead,
// often gigabytes of them. The records end where 256 KiB of zeros stand in
// place of the next record (in another container, of the next packet, in a
// file that ends in zeros), unless records follow in the file's tail: play
// reports its end once the last picture before the zeros is shown, and the
// index ends there too, without reading the rest of the file. Shorter runs
// of zeros are damage inside the recording, read over.
//
// Calls return non-zero on success unless said otherwise; after a failure
// GetLastErrorEx gives one of the MarlokError codes. Play that ends because
// the data is damaged (no picture comes out of it) reports OnFileEnd like
// any end; from then until play goes on (a seek, step, stop or change of
// direction) GetLastErrorEx gives kErrDamaged.
//
// Threading and guarantees:
// - All CMarlok calls may come from any one controlling thread at a time (the
//   player's play loop); the getters used while a frame is delivered (QueryInfo,
//   the frame-size getters, GetFrameID, ConvertToPictureFile) may also be called
//   from the listener or another thread.
// - Each open object runs a decoding thread and an index-scan thread (and, for
//   plain recordings, a read-ahead thread that decodes the key-frame group
//   before the one played or stepped backward); listener calls come only from
//   the first two (and from the thumbnail thread), but for a picture skipped
//   as late that a stand-in thread shows while the decoding thread's read
//   stalls (the decoding thread waits meanwhile: still one frame at a time).
//   Every layer thread names itself and calls the host's start hook first
//   (threadstart.h).
// - No listener call is made while a layer lock is held, and none starts after
//   Close (or the destructor) has returned.
// - Pointer arguments handed to the listener are valid only during the call;
//   the listener copies what it keeps.
// - Frame hand-off: the decoding thread is blocked in OnFrameVisibleFE (and
//   OnFrameVisibleThumbnails) until the listener returns: one frame in flight.
// - Stop, Pause, Resume, Seek, SetSpeed, PlayForward and PlayBackward only post
//   the request to the decoding thread and never wait for a callback to return.
//   StepForward and StepBackward wait until the stepped frame is decoded (not
//   until it is drawn).
// - Close and the destructor join the layer's threads. A thread still inside a
//   listener call after a grace period is abandoned (detached; it makes no
//   further call when the listener returns), so they never hang on a listener
//   that stopped drawing. Reads end within the block being read on a close,
//   and the decoding thread's on a stop or seek too: the gigabytes of zeros a
//   recorder file may hold after its records never hold a close back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "marlok/fileinfo.h"

namespace MARLOK {

class CMarlok;
struct PlayerCore;
struct GroupCore;
struct MarlokSettings;
struct KeyMaterial;

// Codes of GetLastErrorEx.
enum MarlokError : int {
  kErrNone = 0,
  kErrBadState = 1,       // nothing open, or the call does not fit the state
  kErrFileOpen = 2,       // the file cannot be opened or read
  kErrUnknownFormat = 3,  // neither the own format nor a container FFmpeg reads
  kErrUnsupportedCodec = 4,
  kErrDamaged = 5,        // no decodable picture, or a damaged header
  kErrBadIndex = 6,       // the index blob failed its checks (it is rebuilt)
  kErrTooLarge = 7,       // absurd sizes in a header
  kErrWriteFailed = 8,    // a picture file could not be written
  kErrBadArgument = 9,
  kErrFirstFrame = 15,    // StepBackward at the first frame
  kErrLastFrame = 16,     // StepForward at the last frame
  kErrNoPicture = 17,     // a cut's time range holds no picture
  kErrStopped = 18,       // the caller asked a walk over the records to stop
  kErrUnreadable = 19,    // the card or disk the file is on answers no read (pulled, gone)
};

// Module file types reported by OnSetFileType.
enum MarlokFileType : int {
  kFileTypeUnknown = 0,
  kFileTypeDav = 3,
  kFileTypeAsf = 9,
  kFileTypeAvi = 14,
  kFileTypeMp4 = 15,
  kFileTypeFlv = 18,
  kFileTypeMpegTs = 21,
  kFileTypeMpegPs = 22,
  kFileTypeMkv = 23,
  kFileTypeOther = 24,
  kFileTypeMov = 27,
};

enum MarlokImageType : int { PM_IMAGE_BMP = 0, PM_IMAGE_JPEG = 1 };

// Frame description passed with every frame: width, height, unused, type.
struct FRAME_DESC {
  int32_t width;
  int32_t height;
  int32_t reserved;
  int32_t type;  // 3 = I420, the only type delivered
};
static_assert(sizeof(FRAME_DESC) == 16, "frame description is four 32-bit fields");
constexpr int32_t kFrameTypeI420 = 3;

// Date and time of Group_QueryGroupPlayingTime / GetPlayedAbsoluteTime, local
// time; all zero when nothing is playing. The seventh field is milliseconds.
struct __DATETIME_INFO {
  int32_t year, month, day, hour, minute, second, millisecond;
};
static_assert(sizeof(__DATETIME_INFO) == 28, "seven 32-bit fields");

// Local date and time as the player passes it to the key-frame lookups (same
// layout as the player's own system-time record; day of week and ms ignored).
struct MARLOK_SYSTEMTIME {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
static_assert(sizeof(MARLOK_SYSTEMTIME) == 16, "eight 16-bit fields");

// Key frame found by the key-frame lookups: byte position and length of the key
// frame's records (its stream description included); time of the key frame.
struct FRAME_POS {
  int64_t filePos;
  int32_t frameLen;
  int32_t frameNumber;
  int64_t timeMs;  // absolute capture time, ms since 1970 UTC
  int32_t reserved[4];
};
static_assert(sizeof(FRAME_POS) == 40 && offsetof(FRAME_POS, frameLen) == 8, "FRAME_POS layout");

struct MEDIA_INFO {
  int32_t width;
  int32_t height;
  int32_t frameRate;     // frames per second, rounded
  int32_t videoCodec;    // DavVideoCodec numbering; 0 = other/none
  int32_t audioCodec;    // DavAudioCodec numbering; 0 = none/other
  int32_t sampleRate;
  int32_t audioChannels;
  int32_t fileType;      // MarlokFileType
  int32_t reserved[8];
};
static_assert(sizeof(MEDIA_INFO) == 64, "MEDIA_INFO layout");

struct MARLOK_RECT {
  int32_t left, top, right, bottom;
};
struct MARLOK_POINT {
  int32_t x, y;
};
struct FISHEYE_SUBWIN_REGION {
  uint32_t colour;
  int32_t reserved;
  MARLOK_RECT rect;
  MARLOK_POINT points[160];
};
static_assert(sizeof(FISHEYE_SUBWIN_REGION) == 1304, "fisheye region layout");

// Electronic pan/tilt/zoom request (SetFisheyeEptzParam). Commands: 1 zoom
// in, 2 zoom out, 3 tilt down, 4 tilt up, 5 turn left, 6 turn right (amount in
// 1/128 degree for 3 to 6), 13 rotate the picture (amount in 1/128 degree), 32
// move a view by (moveX, moveY) in 1/8191 of the main view (amount 0 on a
// fisheye circle, 1 on a panorama; in modes 8, 11 and 14 the moves are
// 1/16382 of the view with 50 and 25 added); 0 nothing.
struct FISHEYE_EPTZPARAM {
  int32_t command;
  int32_t windowId;
  int32_t amount;
  int32_t moveX;
  int32_t moveY;
  int32_t reserved[19];
};
static_assert(sizeof(FISHEYE_EPTZPARAM) == 96, "EPTZ request layout");

// Reports of one recording. Slot order matters; every slot has an empty
// default body. Calls come on the layer's threads (see above).
// OnFileTimeDone comes first with the times the open estimates and, where
// the index gives another end, once more before OnFileRefFinished: the last
// report counts. The index of the records found is used (seeks, steps,
// backward play) before the scan ends: where the scan looks past a long run
// of zeros (a card's stored tail, minutes of reads), what it found before
// is taken at once, and the length grows (OnFileTimeDone again) when the
// look finds records after the run. OnFileRefFinished, GetRefValue and
// IsFileAnalyzeDone tell the complete index only.
class IMarlokListener {
 public:
  virtual ~IMarlokListener() = default;
  virtual void OnFileRefFinished(CMarlok* obj, int value) { (void)obj; (void)value; }               // 1
  virtual void OnFileEnd(CMarlok* obj) { (void)obj; }                                               // 2
  virtual int OnVKEKIDBuffer(CMarlok* obj, unsigned char* id, int len) { (void)obj; (void)id; (void)len; return 0; }  // 3
  virtual void OnAiderFrameBuffer(CMarlok* obj, unsigned char* keyId, int keyIdLen, unsigned char* iv, int ivLen,
                                  unsigned char* password, int passwordLen) {                       // 4
    (void)obj; (void)keyId; (void)keyIdLen; (void)iv; (void)ivLen; (void)password; (void)passwordLen;
  }
  virtual int OnContinuousShooting(CMarlok* obj, char* i420, int64_t size, int width, int height,
                                   int64_t frameStamp) {                                            // 5
    (void)obj; (void)i420; (void)size; (void)width; (void)height; (void)frameStamp;
    return 0;
  }
  virtual void OnSetFileType(CMarlok* obj, int type) { (void)obj; (void)type; }                     // 6
  virtual void OnGdprEncryptType(CMarlok* obj, int type) { (void)obj; (void)type; }                 // 7
  virtual void OnModuleEvent8(CMarlok* obj, int, int, int, int, int) { (void)obj; }                 // 8
  virtual void OnModuleEvent9(CMarlok* obj, int, int, int, int) { (void)obj; }                      // 9
  virtual void OnFrameVisible(CMarlok* obj, int kind, unsigned char* frame, int size, FRAME_DESC* desc) {  // 10
    (void)obj; (void)kind; (void)frame; (void)size; (void)desc;
  }
  virtual void OnModuleEvent11(CMarlok* obj, int, int, int, int) { (void)obj; }                     // 11
  virtual void OnFrameVisibleFE(CMarlok* obj, int kind, unsigned char* frame, int size, FRAME_DESC* desc,
                                unsigned char* frame2, int unused, int width2, int height2,
                                int insetPlacement) {                                               // 12
    (void)obj; (void)kind; (void)frame; (void)size; (void)desc; (void)frame2; (void)unused; (void)width2;
    (void)height2; (void)insetPlacement;
  }
  virtual void OnFrameVisibleThumbnails(CMarlok* obj, int kind, unsigned char* frame, int size, FRAME_DESC* desc,
                                        int insetPlacement) {                                       // 13
    (void)obj; (void)kind; (void)frame; (void)size; (void)desc; (void)insetPlacement;
  }
  virtual void OnFileTimeDone(CMarlok* obj, uint32_t start, uint32_t end) { (void)obj; (void)start; (void)end; }  // 14
  virtual void OnGPSInfo(CMarlok* obj, char* record, int64_t length) { (void)obj; (void)record; (void)length; }   // 15
  virtual void OnFileTimeDoneThumbnails(CMarlok* obj, uint32_t start, uint32_t end) {               // 16
    (void)obj; (void)start; (void)end;
  }
  virtual void OnIVSInfo(CMarlok* obj, unsigned char* data, int type, int length, int a, int b, int final) {  // 17
    (void)obj; (void)data; (void)type; (void)length; (void)a; (void)b; (void)final;
  }
  virtual void OnFishEyeStart(CMarlok* obj, int mount, int mode) { (void)obj; (void)mount; (void)mode; }  // 18
  virtual void OnGetFeRegion(CMarlok* obj, std::vector<FISHEYE_SUBWIN_REGION*>& regions, int cx, int cy,
                             int value) {                                                           // 19
    (void)obj; (void)regions; (void)cx; (void)cy; (void)value;
  }
  virtual void OnCheckDigitalSign(CMarlok* obj) { (void)obj; }                                      // 20
  virtual void OnModuleEvent21(CMarlok* obj, int, int, int) { (void)obj; }                          // 21
};

// Pacing of frame presentation; the non-default modes exist for tests and
// benchmarks only. Frames that decoding or drawing makes late are skipped;
// the time a read for play takes (a slow card, a busy machine, a stretch of
// the file without records) holds the clock back instead, as far as it made
// the next frame late, so no frame is skipped because the disk was slow. In
// a play group a member's read that takes long holds the group's clock for
// every member while it lasts, so the members stay in step.
enum class PacingMode {
  WallClock,  // present at wall-clock time x speed; late frames are skipped
  // A simulated clock jumps to each due time at once (tests). Set on a group
  // object (with its members Virtual too), the group's clock is simulated:
  // it moves on once every member waits, to the earliest time one waits for.
  Virtual,
  Off,  // present as fast as decoded, never skip (benchmarks)
};

class CMarlok {
 public:
  explicit CMarlok(IMarlokListener* listener);
  ~CMarlok();
  CMarlok(const CMarlok&) = delete;
  CMarlok& operator=(const CMarlok&) = delete;

  // Render kind passed with every frame: 1 = I420 drawing path, 2 = RGB path.
  static void SetRenderType(int kind);

  // Life, opening, probing. Paths are UTF-8 file-system bytes, or program
  // paths of recorder disks (recdisk.h), read beneath their disk folders.
  //
  // Protected recordings (davcrypto.h): GetTimePicture answers 1 for a plain
  // recording, -1 for one that needs a password, -2 for one protected through
  // the key server, 0 when unreadable. Open takes the password (UTF-8; null or
  // empty = none), OpenEx the 32-byte key and, optionally, the key identifier,
  // which must then be the recording's. Opened without key material, a
  // key-server recording reports its key identifier (OnVKEKIDBuffer, type 2)
  // or identifier, IV and encrypted password (OnAiderFrameBuffer, type 3) and
  // then its type (OnGdprEncryptType); opened with key material that does not
  // fit (or a password recording opened without a password), it reports
  // OnCheckDigitalSign once. Either way the open succeeds, no frame is ever
  // delivered and nothing is retried. Key material is copied, never logged,
  // and wiped when the open returns.
  int GetTimePicture(const char* path, int thumbnail);
  int Open(const char* path, const char* password);
  int OpenEx(const char* path, const unsigned char* key, int keyLen, const unsigned char* keyId, int idLen);
  int OpenGdpr(const char* path, const char* unused);  // as Open without a password
  int OpenThumbnails(const char* path);
  int CloseThumbnails();
  int SetRefValue(const unsigned char* data, unsigned length);
  int GetRefValue(unsigned char* buffer, unsigned* length);
  int Close();
  void SetAiderFrameCallBack(int on);
  int IsFileAnalyzeDone();
  // 1 when an index is in use for seeks, steps and backward play: the
  // complete one, or the index of the records found before a long look past
  // zeros (a card's stored tail).
  int IsIndexUsable();
  int GetLastErrorEx();

  // Playing and position.
  int Play(void* window);
  int PlayGdpr(void* window);
  int Stop();  // back to the first frame, forward, from any speed and direction
  int Pause();
  int Resume();
  int PlayForward();
  int PlayBackward();
  int SetSpeed(float speed);  // 1/64 .. 64
  int StepForward();
  int StepBackward();
  int Seek(unsigned time, int absolute);  // seconds: absolute local time, or since file start
  int Seek(float percent);               // 0..100
  int ResetBuffer();
  // 1 while a seek has been asked and the decoding thread has not taken it
  // yet: a frame shown meanwhile is from before the seek. Any thread.
  int IsSeekPending();
  // How many seeks the decoding thread has taken so far. Any thread.
  unsigned long long GetSeeksTaken();
  int IsGetFileTimeInfo();
  unsigned GetFileLengthOfTime();
  int SetFileTimeInfo(unsigned start, unsigned end);
  unsigned GetFileStartTime(int unused = 0);
  unsigned GetFileEndTime(int unused = 0);
  unsigned GetFilePlayedTime();
  unsigned GetCurrentPlayTime(int* valid);
  // The play timeline: the scale of GetFileStartTime..GetFileEndTime, on
  // which a recording whose clock steps or whose records leave a gap goes on
  // closed up. The position shown (seconds; *valid as GetCurrentPlayTime),
  // and a seek to a second of it.
  unsigned GetTimelinePlayTime(int* valid);
  int SeekTimeline(unsigned time);
  // The records play's index holds for [start, end] of the play timeline
  // (seconds, the end second whole), for a cut that takes exactly what play
  // shows there: for each run of records with a picture shown in the range,
  // in file order, the offset of the group of its key frame at or before the
  // range's start and the offset of the range's last picture of the run
  // (MARLOK::TimelineCutRanges reads on from there to the piece's end),
  // and the timeline time (ms) of that key frame. Empty: the range shows no
  // picture. 1 when known; 0 before the recording's index is complete; -1
  // for a recording of another container (it has no records of its own).
  struct TimelineCutPiece {
    uint64_t begin;
    uint64_t lastAt;
    int64_t firstMs;
  };
  int GetTimelineCut(unsigned start, unsigned end, std::vector<TimelineCutPiece>* pieces);
  int GetPlayedAbsoluteTime(__DATETIME_INFO* out);
  int IsPlaying();
  int QueryInfo(int kind, char* buffer, int size, int* returned);  // kind 4: frame value (frame number)
  int SetCurrentPlayingVideoFrameWidth(int width);
  int SetCurrentPlayingVideoFrameHeight(int height);
  int GetCurrentPlayingVideoFrameWidth();
  int GetCurrentPlayingVideoFrameHeight();
  int GetCurrentVideoFrameRate();
  int GetFrameID();

  // Picture, audio, media.
  int SetRotateAngle(int angle);            // 0, 90, 180, 270 (also 0..3)
  int SetDenoiseLevel(int level);           // -1 off, else 1..5 (larger = stronger)
  int SetColor(int brightness, int contrast, int saturation, int hue);  // 0..128, 64 neutral
  int OpenAudio();
  int CloseAudio();
  int AdjustWaveAudio(int volume);          // -100..100
  // The sound as playback has it: 1 while the recording's audio is open
  // (its samples are played when a sound device exists), else 0; *volume,
  // when given, the percentage (0..100) the samples are scaled by. Controlling
  // thread, as the calls that set it.
  int GetAudioState(int* volume);
  int SnapPicture(const char* path, int imageType);
  int ContinuousShooting(int on);
  int ConvertToPictureFile(char* i420, int64_t size, int64_t width, int64_t height, char* path, int64_t type);
  int GetMediaInfo(MEDIA_INFO* info);
  int GetKeyFramePosByAbsTime(MARLOK_SYSTEMTIME time, FRAME_POS& pos);
  int GetNextKeyFramePosByAbsTime(MARLOK_SYSTEMTIME time, FRAME_POS& pos);

  // Intelligent-video data (ivsblock.h) goes to OnIVSInfo while the track is
  // open: the blocks of each presented frame, just before the frame, with the
  // frame value (QueryInfo kind 4, GetFrameID: both the frame number) as
  // fourth argument. GPS records (OnGPSInfo, 128 bytes) are delivered when
  // forward play reaches their time, track or not.
  int OpenIVSTrack();
  int CloseIVSTrack();

  // Inner split of an ordinary recording (splitview.h): mode 0 none, 1
  // picture + 3 views, 2 picture + 5 views; the rectangles (five, source
  // pixels) choose what the views show. Fisheye recordings ignore both.
  // Both succeed unless the mode is unknown or the array is null.
  int SetSplitMode(int mode);
  int SetSplitAreaUpdate(const MARLOK_RECT* rects);

  // Fisheye recordings (fisheye.h). A fisheye recording reports
  // OnFishEyeStart (mount, display mode) before its first frame; each frame
  // is the layout of the display mode at the requested size, the source
  // going with it as frame2 where the layout has an inset, and the view
  // outlines go to OnGetFeRegion with the first frame after every change.
  // SetFisheyeParameter (mount, mode, width, height; 0 x 0 = source size)
  // fails only for an unknown mode or mount; on other recordings it does
  // nothing and succeeds. GetInstallStyle gives the mount of the lens (0 for
  // other recordings). IsPtInPanoRegion answers for modes with a panorama the
  // views are outlined on (4, 12, 14): x, y in 0..8191 across that panorama.
  // SetEventToGetRegion only answers whether outlines exist (1): they are
  // reported with the first frame after each change. While nothing plays, a
  // change of layout, gesture or split shows the last picture again.
  int SetFisheyeParameter(int mount, int mode, int width, int height);
  int SetFisheyeEptzParam(const FISHEYE_EPTZPARAM* param, int onSource);
  int IsPtInPanoRegion(int region, int x, int y);
  int SetEventToGetRegion();
  int GetInstallStyle();

  // Group play (objects made without a listener).
  int Group_Open();
  int Group_AddToPlayGroup(CMarlok* member);
  int Group_DelFromPlayGroup(CMarlok* member);
  int Group_PlayForward();
  int Group_PlayBackward();
  int Group_StepForward();
  int Group_StepBackward();
  int Group_SetPlaySpeed(float speed);
  int Group_Pause();
  int Group_Resume();
  int Group_Seek(unsigned localTime);
  int Group_QueryGroupPlayingTime(__DATETIME_INFO* out);
  int Group_Close();

  // Test and benchmark hooks.
  void SetPacingModeForTest(PacingMode mode);
  int64_t GetPacingClockMsForTest();   // pacing clock (ms) at the frame being delivered
  // Virtual pacing: simulates a slow listener (or read); a member of a group
  // with a simulated clock waits until the group's time has moved on by ms.
  void AdvancePacingClockForTest(int64_t ms);
  int64_t GetCurrentFrameTimeMsForTest();  // time (ms, file timeline) of the last presented frame
  void SetDecoderThreadsForTest(int threads);  // 0 = FFmpeg's default
  // The same for every object made afterwards (objects that tests cannot reach before they open).
  static void SetDefaultDecoderThreadsForTest(int threads);
  // Called for every object after each record a reader of its play reads
  // (the decoding thread's, the read-ahead's; not the index scan's), on that
  // reader's thread, with the record's time (ms, file timeline): a hook that
  // blocks, or advances the Virtual pacing clock, makes that read a slow one.
  // An empty function removes it.
  static void SetReadHookForTest(std::function<void(CMarlok* obj, int64_t recordMs)> hook);
  // Called for every object when a reader of its play (as above) meets the
  // end of what the file holds, on that reader's thread, before the reader
  // reports the end: a hook that appends records makes a recording that
  // grows right after its reader met its end; one that blocks holds play
  // there. An empty function removes it.
  static void SetReadEndHookForTest(std::function<void(CMarlok* obj)> hook);
  // Called before every read call the playback layer's readers make of a
  // recording (the opens', play's, the index scan's, the thumbnails'), on
  // the reading thread, with the bytes it reads (offset, count): a hook that
  // sleeps makes each read as slow as a card's; one that returns an error
  // number (EIO) fails the read with it, as a card's unreadable page does
  // (0: the read is made). An empty function removes it.
  static void SetFileReadHookForTest(std::function<int(uint64_t at, size_t size)> hook);
  // The read calls those readers have made of recordings so far (all
  // threads, all objects).
  static uint64_t FileReadsForTest();

 private:
  friend struct PlayerCore;
  friend struct GroupCore;
  int OpenCommon(const char* path, bool thumbnails, const KeyMaterial* keys = nullptr);
  int Fail(int error);
  // The play time of the picture shown (ms on the play timeline); false
  // before one is shown or when the recording has no times.
  bool ShownTimeMs(int64_t* ms);
  IMarlokListener* m_listener;
  std::shared_ptr<PlayerCore> m_core;     // while a recording is open
  std::unique_ptr<GroupCore> m_group;
  std::unique_ptr<MarlokSettings> m_settings;
  std::shared_ptr<void> m_diskFile;  // a recorder-disk file held open while it plays
  int m_lastError = kErrNone;
  int m_frameWidth = 0;
  int m_frameHeight = 0;
};

}  // namespace MARLOK
