// The stream converter of the playback layer: the export engine and the
// watermark check push a recording of the own format (davformat.h) into it in
// blocks; it remuxes the stream to AVI, hands decoded pictures to a listener
// and checks watermark seals (davseal.h), as enabled.
//
// Flow: SetStreamOpenMode(1), OpenStream/OpenStreamEX, then InputData blocks;
// input is consumed from the open on, as fast as it comes (Play and SetSpeed
// are accepted and change nothing). GetBufferValue(3) + GetSourceBufferRemain()
// is 0 exactly when all consumable input has been processed and every
// listener call for it has returned (an incomplete last record does not hold
// it). Stop (or CloseStream) of a drained stream reports the end findings of
// the watermark check before it returns; Stop of a stream that is not drained
// drops the input still buffered and reports nothing more.
//
// InputData answers 1 when it took all n bytes, 0 when the buffer is full now
// (offer the block again later: a block larger than the free space is taken
// as soon as the buffer is empty, so 0 never lasts), -1 when the stream is not
// open or stopped. The buffer holds four times the size given to the open.
//
// AVI output (StartAVIConvert .. StopAVIConvert) is written under a temporary
// name beside the target and moved into place at StopAVIConvert, never over
// an existing file; StopAVIConvert leaves an indexed, playable file. At 2 GiB
// of output and when the picture size changes, OnAVIConvertEvent(1) asks
// whether to go on in a new file: *split = 1 and a name in the 512-byte buffer
// (read up to its NUL) start a new file, 0 keeps one file. A failed output
// (write error, full disk, records it cannot decrypt, an unusable split name)
// is reported with OnAVIConvertEvent(2) and removed; later input is taken and
// discarded for it. An output not ended by StopAVIConvert is removed.
//
// Pictures: with EnableDisplayCallBack(1) every decoded picture goes to
// OnSnapshot as I420 (type 3, reserved 0); GetPlayedAbsoluteTime gives its
// time during the call, as play's timeline (timeline.h) shows it: the first
// video record read since the pictures were turned on keeps its recorder
// time, and the times go on from it over clock steps and another
// recording's records, keeping the gaps of pictures lost or hidden by a
// loss. Pictures the decoder still holds at the end are delivered by
// EnableDisplayCallBack(0) and Stop before they return.
//
// Watermark check (EnableWaterMarkCallBackEx): reports through
// OnWatermarkCheckInfo(handle, text, time, detail, 0, textLen, kind) as
// sealverifier.h describes; kind 1 has detail 0 and the text, error kinds
// detail 1 and an empty text; kind 7 (once) when the key material does not fit
// a protected recording, after which nothing more is reported. The public
// keys come from SetWatermarkKeyPath; without a usable key
// EnableWaterMarkCallBackEx returns 0 and every seal reports 2.
// A key-server recording opened without key material reports its key id
// (slot 4, type 2) or key id, IV and encrypted password (slot 5, type 3), then
// its type (slot 3), whether the check is enabled or not.
//
// Key material: the password (UTF-8) gives the key SHA-256(password); OpenStreamEX
// takes the 32-byte key and optionally the key id. It is copied, never logged
// and wiped when the stream closes.
//
// Threading: all calls come from one controlling thread at a time (not from
// inside a listener call, except GetPlayedAbsoluteTime and the picture
// writers). Listener calls come from the converter's own thread, one at a
// time, never while a lock of the converter is held, and none after
// CloseStream (or the destructor) has returned. CloseStream waits for a
// listener call in progress for a grace period (1.5 s); a call still running
// then is abandoned: CloseStream returns, and that thread makes no further
// listener call when the listener returns. Pointers handed to a listener
// are valid during the call only. handle in the watermark calls is this
// object's address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "marlok/marlok.h"

namespace MARLOK {

class IImageSnapshotListener {
 public:
  virtual ~IImageSnapshotListener() = default;
  virtual void OnSnapshot(char* picture, long size, long width, long height, long reserved, long type) = 0;  // 1
};

class IAVIConvertListener {
 public:
  virtual ~IAVIConvertListener() = default;
  // event 1: continue into a new file? (*split, name read after return); 2: the output failed.
  virtual void OnAVIConvertEvent(int event, int* split, char* name) = 0;  // 1
};

constexpr int kAviEventSplit = 1;
constexpr int kAviEventFailed = 2;
constexpr size_t kAviNameSize = 512;

class IWatermarkCheckListener {
 public:
  virtual ~IWatermarkCheckListener() = default;
  virtual void OnWatermarkCheckInfo(void* handle, char* text, int time, int detail, int unused, int textLen,
                                    int kind) = 0;  // 1
  virtual void OnWatermarkEvent(int value) { (void)value; }  // 2 (never called)
  virtual void OnGdprEncryptType(void* handle, int type) { (void)handle; (void)type; }  // 3
  virtual void OnVKEKIDBuffer(void* handle, unsigned char* id, int len) { (void)handle; (void)id; (void)len; }  // 4
  virtual void OnAiderFrameBuffer(void* handle, unsigned char* keyId, int keyIdLen, unsigned char* iv, int ivLen,
                                  unsigned char* password, int passwordLen) {  // 5
    (void)handle; (void)keyId; (void)keyIdLen; (void)iv; (void)ivLen; (void)password; (void)passwordLen;
  }
};

class CPlaySdkWrapper {
 public:
  CPlaySdkWrapper();
  ~CPlaySdkWrapper();
  CPlaySdkWrapper(const CPlaySdkWrapper&) = delete;
  CPlaySdkWrapper& operator=(const CPlaySdkWrapper&) = delete;

  // Loads the Ed25519 public keys of a PEM file for every converter made
  // afterwards (and those whose check starts afterwards). Returns the number
  // of keys loaded; 0 leaves no usable key. Thread-safe.
  static int SetWatermarkKeyPath(const char* pemPath);

  void SetImageSnapShotListener(IImageSnapshotListener* listener);
  void SetAVIConvertListener(IAVIConvertListener* listener);
  void SetWatermarkListener(IWatermarkCheckListener* listener);

  int SetStreamOpenMode(int mode);  // 1 (pushed stream) only
  int OpenStream(unsigned bufferSize, const char* password);
  int OpenStreamEX(unsigned bufferSize, const unsigned char* key, int keyLen, const unsigned char* keyId, int idLen);
  int Play(void* window);
  int SetSpeed(float speed);
  int InputData(const unsigned char* data, unsigned size);
  int GetBufferValue(int kind);  // 3: bytes being processed
  int GetSourceBufferRemain();   // bytes waiting in the buffer
  int StartAVIConvert(const char* target);
  int StopAVIConvert();
  int EnableDisplayCallBack(int on);
  int EnableWaterMarkCallBackEx();
  int GetPlayedAbsoluteTime(__DATETIME_INFO* out);
  int ConvertToBmpFile(char* picture, long size, long width, long height, long type, const char* name);
  int ConvertToJpegFile(char* picture, long width, long height, long type, int quality, const char* name);
  int Stop();
  int CloseStream();

  // Test hook: output size at which AVI output asks to split (default 2 GiB).
  void SetSplitSizeForTest(int64_t bytes);

  struct Impl;

 private:
  std::shared_ptr<Impl> d;
};

}  // namespace MARLOK
