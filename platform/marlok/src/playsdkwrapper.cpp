#include "marlok/playsdkwrapper.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <openssl/crypto.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "datetimefill.h"
#include "davparams.h"
#include "marlok/davcrypto.h"
#include "marlok/davstreamwalk.h"
#include "marlok/sealverifier.h"
#include "layerthread.h"
#include "outputclock.h"
#include "picture.h"
#include "picturerefs.h"
#include "reencoder.h"
#include "remuxwriter.h"
#include "timeline.h"

namespace MARLOK {
namespace {

constexpr int64_t kDefaultSplitBytes = int64_t{2} << 30;
constexpr size_t kMinRing = 64 * 1024;
constexpr size_t kMaxRing = 64u << 20;
constexpr int kCloseGraceMs = 1500;  // a listener call still running after this is abandoned

std::mutex g_keyLock;
DavKeySet g_keys;  // guarded by g_keyLock

DavKeySet CurrentKeys() {
  std::lock_guard<std::mutex> lk(g_keyLock);
  return g_keys;
}

}  // namespace

int CPlaySdkWrapper::SetWatermarkKeyPath(const char* pemPath) {
  auto keys = std::make_shared<std::vector<DavPKey>>();
  if (pemPath && *pemPath) *keys = LoadDavPublicKeys(pemPath);
  const int n = static_cast<int>(keys->size());
  std::lock_guard<std::mutex> lk(g_keyLock);
  g_keys = std::move(keys);
  return n;
}

// Lock order: m before timeLock; neither is held during a listener call.
struct CPlaySdkWrapper::Impl {
  explicit Impl(CPlaySdkWrapper* owner) : self(owner) {}
  ~Impl() {
    OPENSSL_cleanse(key, sizeof(key));
    av_packet_free(&aviPacket);
    avcodec_free_context(&dec);
    sws_freeContext(sws);
  }

  CPlaySdkWrapper* self;

  std::mutex m;
  std::condition_variable wake;  // worker: input, a command or quit
  std::condition_variable done;  // controller: input processed, command finished
  IImageSnapshotListener* snapListener = nullptr;   // guarded by m
  IAVIConvertListener* aviListener = nullptr;        // guarded by m
  IWatermarkCheckListener* wmListener = nullptr;     // guarded by m
  std::vector<uint8_t> ring;                         // guarded by m
  size_t capacity = 0;                               // guarded by m
  size_t inFlight = 0;                               // guarded by m
  std::deque<std::function<void()>> commands;        // guarded by m
  uint64_t queued = 0, finished = 0;                 // guarded by m
  bool open = false;                                 // guarded by m
  bool accepting = false;                            // guarded by m
  bool quit = false;                                 // guarded by m
  bool abandoned = false;                            // guarded by m: no listener call any more
  int64_t splitBytes = kDefaultSplitBytes;           // guarded by m
  std::thread worker;
  std::thread::id workerId;

  std::mutex timeLock;
  int64_t frameMs = 0;      // guarded by timeLock
  bool frameValid = false;  // guarded by timeLock

  // Everything below belongs to the worker thread (or to the controller while
  // no worker runs).
  CDavStreamWalk records;  // the walk over the bytes pushed
  std::unique_ptr<CSealVerifier> verifier;
  bool haveKeys = false;
  bool watermarkOn = false;
  bool reportsStopped = false;
  bool ended = false;
  uint8_t key[kDavKeySize] = {};
  bool hasKey = false;
  std::vector<uint8_t> keyId;
  bool keyChecked = false;
  bool keyFits = false;
  DavStreamDesc desc;
  bool haveDesc = false;
  DavEncryption enc;
  bool encrypted = false;
  // Pictures.
  bool displayOn = false;
  AVCodecContext* dec = nullptr;
  uint8_t decType = 0;
  SwsContext* sws = nullptr;
  bool decNeedKey = true;
  I420Frame picture;
  // The pictures' times as play's timeline gives them: every video record
  // read takes its place on it, those the decoder cannot take too, with the
  // records lost whole and the pictures lost to damage; it starts afresh
  // (its first record at its own time) when the pictures are turned on.
  CTimelineMapper pictureTimes;
  bool pictureTimesStarted = false;
  // AVI output.
  enum class Avi { Off, Waiting, Writing, Failed } avi = Avi::Off;
  std::string aviTarget;
  CRemuxWriter writer;
  std::unique_ptr<CReencoder> aviReencoder;  // when AVI does not take the video codec
  int aviVideo = -1, aviAudio = -1;
  uint8_t aviVType = 0, aviAType = 0;
  int aviWidth = 0, aviHeight = 0;
  uint32_t aviRateMilli = 25000;
  bool aviNeedKey = true;
  // A picture may have been lost with damage read over since the last
  // picture; the reference pictures read (they tell whether it was one).
  bool lossPending = false;
  bool haveSequence = false;
  uint32_t lastSequence = 0;
  CPictureRefs refs;
  bool aviHaveFirst = false;
  int64_t aviFirstMs = 0;
  COutputClock aviClock{40, true};  // clock steps of the recording made to go on in the AVI
  int64_t aviLastVideo = -1, aviLastAudio = -1;
  bool aviSizeAsked = false;
  AVPacket* aviPacket = nullptr;  // reused for payloads written in place
  bool sealsWanted = false;       // a watermark listener may take the seal findings

  template <typename L>
  L* Listener(L* Impl::*field) {
    std::lock_guard<std::mutex> lk(m);
    return abandoned ? nullptr : this->*field;
  }

  // Runs fn on the worker after the input buffered so far; waits for it (at
  // most graceMs when given: *timedOut then tells whether it gave up).
  int Run(std::function<int()> fn, int graceMs = -1, bool* timedOut = nullptr) {
    if (std::this_thread::get_id() == workerId) return fn();
    auto result = std::make_shared<int>(0);
    std::unique_lock<std::mutex> lk(m);
    if (!worker.joinable()) {
      lk.unlock();
      return fn();
    }
    commands.push_back([result, fn] { *result = fn(); });
    const uint64_t mine = ++queued;
    wake.notify_all();
    const auto ready = [&] { return finished >= mine; };
    if (graceMs < 0) {
      done.wait(lk, ready);
    } else if (!done.wait_for(lk, std::chrono::milliseconds(graceMs), ready)) {
      if (timedOut) *timedOut = true;
      return 0;
    }
    return *result;
  }

  void WorkerLoop() {
    // The bytes taken from the ring; the walk hands back storage of its
    // own, which becomes the next ring (no allocation per input).
    std::vector<uint8_t> bytes;
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      wake.wait(lk, [&] { return !ring.empty() || !commands.empty() || quit; });
      if (!ring.empty()) {
        bytes.swap(ring);
        inFlight = bytes.size();
        lk.unlock();
        Process(&bytes);
        lk.lock();
        inFlight = 0;
        done.notify_all();
        continue;
      }
      if (!commands.empty()) {
        std::function<void()> c = std::move(commands.front());
        commands.pop_front();
        lk.unlock();
        c();
        lk.lock();
        ++finished;
        done.notify_all();
        continue;
      }
      if (quit) break;
    }
  }

  void Process(std::vector<uint8_t>* bytes) {
    records.Adopt(bytes);
    DavStreamEvent ev;
    while (records.Next(&ev)) HandleEvent(ev);
  }

  void Deliver(std::vector<WatermarkReport>* reports) {
    if (reports->empty()) return;
    IWatermarkCheckListener* l = Listener(&Impl::wmListener);
    for (WatermarkReport& r : *reports) {
      if (!l || !watermarkOn || reportsStopped) break;
      std::vector<char> text(r.text.begin(), r.text.end());
      text.push_back(0);
      l->OnWatermarkCheckInfo(self, text.data(), r.time, r.kind == 1 ? 0 : 1, 0, static_cast<int>(r.text.size()),
                              r.kind);
    }
    reports->clear();
  }

  void HandleEvent(const DavStreamEvent& ev) {
    std::vector<WatermarkReport> reports;
    // Records lost whole (zeroed, cut out) leave their numbers missing: a
    // picture may have been lost with them.
    if (ev.kind == DavStreamEvent::Record) {
      const uint32_t missing = RecordsMissingBefore(ev.record.header.sequence);
      if (missing != 0) {
        lossPending = true;
        pictureTimes.NoteMissing(missing);
      }
    }
    if (ev.kind == DavStreamEvent::Record && ev.record.header.type == kDavStreamDesc) {
      DavStreamDesc d;
      if (ParseDavStreamDesc(ev.record.payload, ev.record.header.payloadLength, &d)) {
        CheckKey(d, ev.record.header.timeMs);
        refs.NoteDescription();
        if (verifier && sealsWanted && !reportsStopped) verifier->Feed(ev, &reports);
        Deliver(&reports);
        OnDesc(d);
        return;
      }
    }
    if (verifier && sealsWanted && !reportsStopped) verifier->Feed(ev, &reports);
    Deliver(&reports);
    // Damage read over may have taken a picture with it (one whose header is
    // gone, or whose payload fails its check): the next picture tells
    // whether it was one others refer to.
    if (ev.kind == DavStreamEvent::Damaged && (!ev.headerSound || IsDavVideoType(ev.header.type))) {
      lossPending = true;
      if (ev.headerSound && (ev.header.flags & kDavFlagKey)) refs.NoteKeyFrameLost();
      // A lost picture keeps its place on the timeline.
      if (ev.headerSound && pictureTimesStarted) pictureTimes.Occupy(pictureTimes.MapOther(ev.header.timeMs));
    }
    if (ev.kind != DavStreamEvent::Record || !haveDesc) return;
    const DavRecordView& r = ev.record;
    const uint8_t t = r.header.type;
    const bool video = t == DavVideoRecordType(desc);
    const bool audio = t != 0 && t == DavAudioRecordType(desc);
    if (!video && !audio) return;
    const uint8_t* payload = r.payload;
    std::vector<uint8_t> clear;
    if (r.header.flags & kDavFlagEncrypted) {
      if (!encrypted || !hasKey || !keyFits) {
        if (avi == Avi::Writing || avi == Avi::Waiting) FailAvi();
        return;
      }
      clear.assign(r.payload, r.payload + r.header.payloadLength);
      if (!DavCryptPayload(key, enc.salt, r.header.sequence, clear.data(), clear.size())) return;
      payload = clear.data();
    }
    const bool keyFrame = video && (r.header.flags & kDavFlagKey) != 0;
    if (video) {
      // After a lost key frame or a lost picture others refer to, neither
      // the AVI nor the pictures shown take one before the next key frame;
      // after one that none refers to, they go on.
      const CPictureRefs::Verdict v = refs.Next(payload, r.header.payloadLength, keyFrame);
      if (CPictureRefs::Undecodable(v, lossPending)) {
        aviNeedKey = true;
        decNeedKey = true;
      }
      // The AVI keeps the places of the pictures lost, and of those the
      // loss hides, as frames skipped.
      if (lossPending && avi == Avi::Writing) aviClock.KeepNextGap();
      lossPending = false;
      // An empty picture (judged above, as lost) holds nothing to write or show.
      if (r.header.payloadLength == 0) return;
    }
    if (avi == Avi::Writing) WriteAvi(video, keyFrame, r.header.timeMs, payload, r.header.payloadLength);
    if (video) {
      if (!pictureTimesStarted) {
        pictureTimes.Reset();
        pictureTimes.SetFrameMs(desc.frameRateMilli >= 1000 ? std::max<int64_t>(1, 1000000 / desc.frameRateMilli) : 40);
        pictureTimesStarted = true;
      }
      const int64_t shownMs = pictureTimes.MapVideo(r.header.timeMs, keyFrame);
      if (displayOn) Decode(keyFrame, shownMs, payload, r.header.payloadLength);
    }
  }

  // The records missing before one of this sequence number: the numbers go
  // up by one per record. A number not above the last (a file joined from
  // pieces, another recording) tells nothing (0).
  uint32_t RecordsMissingBefore(uint32_t sequence) {
    const uint32_t gap = sequence - lastSequence - 1;
    const bool missing = haveSequence && gap != 0 && gap < 0x80000000u;
    haveSequence = true;
    lastSequence = sequence;
    return missing ? gap : 0;
  }

  // Key material against a protected recording; reports through the
  // watermark listener as the header describes.
  void CheckKey(const DavStreamDesc& d, int64_t timeMs) {
    DavEncryption e;
    bool bad = false;
    if (!FindDavEncryption(d, &e, &bad)) {
      encrypted = false;
      return;
    }
    const bool same = encrypted && std::memcmp(e.salt, enc.salt, sizeof(e.salt)) == 0;
    enc = e;
    encrypted = true;
    if (same && keyChecked) return;
    keyChecked = true;
    IWatermarkCheckListener* l = Listener(&Impl::wmListener);
    if (hasKey) {
      keyFits = DavKeyFits(enc, key) && (keyId.empty() || keyId == enc.keyId);
      if (keyFits) return;
    } else {
      keyFits = false;
      if (enc.mode == kDavEncKeyServer) {
        // The caller fetches the key from the key server and opens again.
        if (l && enc.type == 2) {
          std::vector<uint8_t> id = enc.keyId;
          l->OnVKEKIDBuffer(self, id.data(), static_cast<int>(id.size()));
        } else if (l && enc.type == 3) {
          std::vector<uint8_t> id = enc.keyId, iv = enc.iv, pw = enc.encryptedPassword;
          l->OnAiderFrameBuffer(self, id.data(), static_cast<int>(id.size()), iv.data(), static_cast<int>(iv.size()),
                                pw.data(), static_cast<int>(pw.size()));
        }
        if (l) l->OnGdprEncryptType(self, enc.type);
        reportsStopped = true;
        return;
      }
    }
    if (l && watermarkOn && !reportsStopped) {
      char empty[1] = {0};
      l->OnWatermarkCheckInfo(self, empty, static_cast<int>(timeMs / 1000), 1, 0, 0, 7);
    }
    reportsStopped = true;
  }

  void OnDesc(const DavStreamDesc& d) {
    const bool codecChanged = !haveDesc || d.videoCodec != desc.videoCodec;
    desc = d;
    haveDesc = true;
    refs.SetStream(d.videoCodec, d.videoSetup.data(), d.videoSetup.size());
    if (codecChanged && dec) ResetDecoder(false);
    if (avi == Avi::Waiting) {
      if (!OpenAvi(aviTarget)) FailAvi();
    } else if (avi == Avi::Writing) {
      int64_t limit = 0;
      {
        std::lock_guard<std::mutex> lk(m);
        limit = splitBytes;
      }
      const bool resized = d.width != aviWidth || d.height != aviHeight;
      const bool large = !aviSizeAsked && writer.BytesWritten() >= limit;
      if (resized || large || DavVideoRecordType(d) != aviVType) AskSplit(resized || DavVideoRecordType(d) != aviVType);
    }
  }

  void AskSplit(bool mustSplit) {
    IAVIConvertListener* l = Listener(&Impl::aviListener);
    int split = 0;
    char name[kAviNameSize] = {};
    if (l) l->OnAVIConvertEvent(kAviEventSplit, &split, name);
    if (split != 1) {
      aviSizeAsked = true;
      aviWidth = desc.width;
      aviHeight = desc.height;
      // One file: a different codec cannot go on in it.
      if (mustSplit && DavVideoRecordType(desc) != aviVType) FailAvi();
      return;
    }
    const void* nul = std::memchr(name, 0, sizeof(name));
    const size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - name) : 0;
    if (!FinishAvi() || len == 0) {
      FailAvi();
      return;
    }
    if (!OpenAvi(std::string(name, len))) FailAvi();
  }

  bool OpenAvi(const std::string& target) {
    AVCodecParameters* vp = DavVideoParams(desc);
    AVCodecParameters* ap = DavAudioParams(desc);
    aviRateMilli = desc.frameRateMilli >= 1000 && desc.frameRateMilli <= 240000 ? desc.frameRateMilli : 25000;
    bool ok = vp && writer.Open(target, "avi");
    const AVRational rate{static_cast<int>(aviRateMilli), 1000};
    aviReencoder.reset();
    if (ok && !ContainerTakes(writer.Format(), vp->codec_id)) {
      aviReencoder = std::make_unique<CReencoder>();
      const AVCodecID encoder = PickEncoder(writer.Format(), AVMEDIA_TYPE_VIDEO);
      ok = encoder != AV_CODEC_ID_NONE && aviReencoder->Open(vp, AVRational{1, 1000}, encoder, writer.Format(), rate);
      aviVideo = ok ? writer.AddStream(aviReencoder->OutParams(), aviReencoder->OutTimeBase()) : -1;
      if (ok)
        av_log(nullptr, AV_LOG_INFO, "AVI output: video %s re-encoded as %s\n", avcodec_get_name(vp->codec_id),
               aviReencoder->EncoderName());
    } else if (ok) {
      aviVideo = writer.AddStream(vp, av_inv_q(rate));
    }
    aviAudio = ok && ap ? writer.AddStream(ap, AVRational{1, 1000}) : -1;
    ok = ok && aviVideo >= 0 && writer.WriteHeader();
    avcodec_parameters_free(&vp);
    avcodec_parameters_free(&ap);
    if (!ok) {
      writer.Abort();
      aviReencoder.reset();
      return false;
    }
    aviVType = DavVideoRecordType(desc);
    aviAType = aviAudio >= 0 ? DavAudioRecordType(desc) : 0;
    aviWidth = desc.width;
    aviHeight = desc.height;
    aviNeedKey = true;
    aviHaveFirst = false;
    aviClock = COutputClock(std::max<int64_t>(1, 1000000 / aviRateMilli), true);
    aviLastVideo = aviLastAudio = -1;
    aviSizeAsked = false;
    avi = Avi::Writing;
    return true;
  }

  void WriteAvi(bool video, bool keyFrame, int64_t timeMs, const uint8_t* data, size_t size) {
    if (video) {
      if (aviNeedKey && !keyFrame) {
        // A picture the AVI cannot take still has its place: the gap it
        // leaves stays, as on play's timeline.
        if (aviHaveFirst) aviClock.Picture(timeMs - aviFirstMs, false);
        return;
      }
      aviNeedKey = false;
      if (!aviHaveFirst) {
        aviHaveFirst = true;
        aviFirstMs = timeMs;
      }
    } else if (!aviHaveFirst || aviAudio < 0) {
      return;
    }
    const int64_t rel = video ? aviClock.Picture(timeMs - aviFirstMs, keyFrame) : aviClock.Other(timeMs - aviFirstMs);
    int64_t ts = rel;
    if (video && !aviReencoder) {
      // AVI keeps no presentation times: frames go in decode order, one tick
      // each, and a gap in the recording (more than the reordering depth) stays a gap.
      const int64_t tick = static_cast<int64_t>(std::llround(static_cast<double>(rel) * aviRateMilli / 1e6));
      ts = std::max(aviLastVideo + 1, tick - 3);
      aviLastVideo = ts;
    } else if (!video) {
      if (ts <= aviLastAudio) ts = aviLastAudio + 1;
      if (ts < 0) return;
      aviLastAudio = ts;
    }
    if (size > static_cast<size_t>(INT_MAX)) {
      FailAvi();
      return;
    }
    bool ok = true;
    if (!aviReencoder) {
      // Records come in time order: the payload goes to the file as it
      // stands, without a copy of its own.
      AVPacket* pkt = aviPacket ? aviPacket : (aviPacket = av_packet_alloc());
      if (!pkt) {
        FailAvi();
        return;
      }
      av_packet_unref(pkt);
      pkt->data = const_cast<uint8_t*>(data);
      pkt->size = static_cast<int>(size);
      pkt->pts = pkt->dts = ts;
      if (keyFrame || !video) pkt->flags |= AV_PKT_FLAG_KEY;
      pkt->stream_index = video ? aviVideo : aviAudio;
      ok = writer.WriteInOrder(pkt);
      av_packet_unref(pkt);
      if (!ok) FailAvi();
      return;
    }
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, static_cast<int>(size)) < 0) {
      av_packet_free(&pkt);
      FailAvi();
      return;
    }
    std::memcpy(pkt->data, data, size);
    pkt->pts = pkt->dts = ts;
    if (keyFrame || !video) pkt->flags |= AV_PKT_FLAG_KEY;
    if (video) {
      ok = aviReencoder->Push(pkt, [this](AVPacket* out) {
        out->stream_index = aviVideo;
        return writer.Write(out);
      });
    } else {
      pkt->stream_index = aviAudio;
      ok = writer.Write(pkt);
    }
    av_packet_free(&pkt);
    if (!ok) FailAvi();
  }

  // Ends the current AVI file: pictures the encoder holds, trailer, move into place.
  bool FinishAvi() {
    bool ok = true;
    if (aviReencoder) {
      ok = aviReencoder->Push(nullptr, [this](AVPacket* out) {
        out->stream_index = aviVideo;
        return writer.Write(out);
      });
      aviReencoder.reset();
    }
    if (!ok) {
      writer.Abort();
      return false;
    }
    return writer.Finish();
  }

  void FailAvi() {
    writer.Abort();
    aviReencoder.reset();
    avi = Avi::Failed;
    IAVIConvertListener* l = Listener(&Impl::aviListener);
    int split = 0;
    char name[kAviNameSize] = {};
    if (l) l->OnAVIConvertEvent(kAviEventFailed, &split, name);
  }

  void ResetDecoder(bool keepContext) {
    if (!keepContext) {
      avcodec_free_context(&dec);
      decType = 0;
    } else if (dec) {
      avcodec_flush_buffers(dec);
    }
    decNeedKey = true;
  }

  bool EnsureDecoder() {
    const uint8_t t = DavVideoRecordType(desc);
    if (dec && decType == t) return true;
    avcodec_free_context(&dec);
    AVCodecParameters* p = DavVideoParams(desc);
    const AVCodec* codec = p ? avcodec_find_decoder(p->codec_id) : nullptr;
    dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    bool ok = dec && avcodec_parameters_to_context(dec, p) >= 0;
    if (ok) {
      dec->pkt_timebase = AVRational{1, 1000};
      ok = avcodec_open2(dec, codec, nullptr) >= 0;
    }
    avcodec_parameters_free(&p);
    if (!ok) avcodec_free_context(&dec);
    decType = ok ? t : 0;
    decNeedKey = true;
    return ok;
  }

  void Decode(bool keyFrame, int64_t timeMs, const uint8_t* data, size_t size) {
    if (!EnsureDecoder()) return;
    if (decNeedKey && !keyFrame) return;
    decNeedKey = false;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, static_cast<int>(size)) < 0) {
      av_packet_free(&pkt);
      return;
    }
    std::memcpy(pkt->data, data, size);
    pkt->pts = pkt->dts = timeMs;
    if (keyFrame) pkt->flags |= AV_PKT_FLAG_KEY;
    if (avcodec_send_packet(dec, pkt) >= 0) Receive();
    av_packet_free(&pkt);
  }

  void Receive() {
    AVFrame* f = av_frame_alloc();
    while (f && avcodec_receive_frame(dec, f) >= 0) {
      if (ToI420(f, &sws, &picture)) {
        {
          std::lock_guard<std::mutex> lk(timeLock);
          frameMs = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
          frameValid = true;
        }
        IImageSnapshotListener* l = Listener(&Impl::snapListener);
        if (l && displayOn)
          l->OnSnapshot(reinterpret_cast<char*>(const_cast<uint8_t*>(picture.data.data())),
                        static_cast<long>(picture.data.size()), picture.width, picture.height, 0, kFrameTypeI420);
      }
      av_frame_unref(f);
    }
    av_frame_free(&f);
  }

  // The pictures the decoder still holds.
  void FlushPictures() {
    if (!dec || !displayOn) return;
    if (avcodec_send_packet(dec, nullptr) >= 0) Receive();
    avcodec_flush_buffers(dec);
    decNeedKey = true;
  }

  // End of the stream: end findings when drained, pictures held, partial output.
  void End(bool drained) {
    if (ended) return;
    ended = true;
    if (drained) {
      std::vector<WatermarkReport> reports;
      DavStreamEvent ev;
      // The records the walk held to the end of the input are converted as
      // every other (HandleEvent hands them to the seal check too).
      while (records.Finish(&ev)) HandleEvent(ev);
      if (verifier && sealsWanted && !reportsStopped) verifier->Finish(&reports);
      Deliver(&reports);
    }
    FlushPictures();
    if (avi == Avi::Writing || avi == Avi::Waiting) writer.Abort();
    aviReencoder.reset();
    avi = Avi::Off;
  }

  void ResetStreamState() {
    records.Reset();
    verifier.reset();
    watermarkOn = reportsStopped = ended = sealsWanted = false;
    lossPending = haveSequence = false;
    pictureTimesStarted = false;
    refs.Reset();
    OPENSSL_cleanse(key, sizeof(key));
    hasKey = false;
    if (!keyId.empty()) OPENSSL_cleanse(keyId.data(), keyId.size());
    keyId.clear();
    keyChecked = keyFits = false;
    haveDesc = encrypted = false;
    displayOn = false;
    avcodec_free_context(&dec);
    decType = 0;
    sws_freeContext(sws);
    sws = nullptr;
    writer.Abort();
    aviReencoder.reset();
    avi = Avi::Off;
    std::lock_guard<std::mutex> lk(timeLock);
    frameValid = false;
  }

  int Open(unsigned bufferSize, const std::shared_ptr<Impl>& me) {
    std::unique_lock<std::mutex> lk(m);
    if (open) return 0;
    capacity = std::clamp<size_t>(static_cast<size_t>(bufferSize) * 4, kMinRing, kMaxRing);
    ring.clear();
    ring.reserve(std::min<size_t>(capacity, 4u << 20));
    inFlight = 0;
    quit = false;
    open = accepting = true;
    // The seals are checked (a hash of every byte) only for a stream whose
    // findings someone may take: conversions set no watermark listener.
    sealsWanted = wmListener != nullptr;
    lk.unlock();
    const DavKeySet keys = CurrentKeys();
    haveKeys = keys && !keys->empty();
    verifier = std::make_unique<CSealVerifier>(keys);
    // The worker holds the state too: a worker abandoned in a listener call outlives the converter.
    worker = StartLayerThread(kThreadConvert, [me] { me->WorkerLoop(); });
    workerId = worker.get_id();
    return 1;
  }

  int Close() {
    {
      std::lock_guard<std::mutex> lk(m);
      if (!open) return 0;
    }
    bool stuck = false;
    StopStream(kCloseGraceMs, &stuck);
    {
      std::lock_guard<std::mutex> lk(m);
      quit = true;
      open = accepting = false;
      if (stuck) {
        // A listener call that does not return: the worker is left to end on
        // its own and makes no further listener call.
        abandoned = true;
        ring.clear();
      }
      wake.notify_all();
    }
    if (stuck) {
      worker.detach();
      return 1;
    }
    if (std::this_thread::get_id() != workerId && worker.joinable()) worker.join();
    workerId = std::thread::id();
    ResetStreamState();
    std::lock_guard<std::mutex> lk(m);
    ring.clear();
    ring.shrink_to_fit();
    commands.clear();
    return 1;
  }

  int StopStream(int graceMs = -1, bool* timedOut = nullptr) {
    bool drained = false;
    {
      std::lock_guard<std::mutex> lk(m);
      if (!open) return 0;
      drained = ring.empty() && inFlight == 0;
      if (!drained) ring.clear();
      accepting = false;
    }
    return Run(
        [this, drained] {
          End(drained);
          return 1;
        },
        graceMs, timedOut);
  }
};

CPlaySdkWrapper::CPlaySdkWrapper() : d(std::make_shared<Impl>(this)) {}

CPlaySdkWrapper::~CPlaySdkWrapper() { d->Close(); }  // an abandoned worker holds its own reference

void CPlaySdkWrapper::SetImageSnapShotListener(IImageSnapshotListener* listener) {
  std::lock_guard<std::mutex> lk(d->m);
  d->snapListener = listener;
}

void CPlaySdkWrapper::SetAVIConvertListener(IAVIConvertListener* listener) {
  std::lock_guard<std::mutex> lk(d->m);
  d->aviListener = listener;
}

void CPlaySdkWrapper::SetWatermarkListener(IWatermarkCheckListener* listener) {
  std::lock_guard<std::mutex> lk(d->m);
  d->wmListener = listener;
}

int CPlaySdkWrapper::SetStreamOpenMode(int mode) { return mode == 1 ? 1 : 0; }

int CPlaySdkWrapper::OpenStream(unsigned bufferSize, const char* password) {
  uint8_t key[kDavKeySize] = {};
  const bool withKey = password && *password;
  if (withKey) DavPasswordKey(reinterpret_cast<const uint8_t*>(password), std::strlen(password), key);
  const int r = OpenStreamEX(bufferSize, withKey ? key : nullptr, withKey ? 32 : 0, nullptr, 0);
  OPENSSL_cleanse(key, sizeof(key));
  return r;
}

int CPlaySdkWrapper::OpenStreamEX(unsigned bufferSize, const unsigned char* key, int keyLen,
                                  const unsigned char* keyId, int idLen) {
  {
    std::lock_guard<std::mutex> lk(d->m);
    if (d->open) return 0;
  }
  d->ResetStreamState();
  if (key && keyLen >= static_cast<int>(kDavKeySize)) {
    std::memcpy(d->key, key, kDavKeySize);
    d->hasKey = true;
  }
  if (keyId && idLen > 0) {
    // A key id may come in a zero-filled buffer: it ends at its first zero byte.
    const size_t n = std::min<size_t>(static_cast<size_t>(idLen), kDavMaxKeyId);
    const void* nul = std::memchr(keyId, 0, n);
    const size_t len = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - keyId) : n;
    d->keyId.assign(keyId, keyId + len);
  }
  return d->Open(bufferSize, d);
}

int CPlaySdkWrapper::Play(void*) {
  std::lock_guard<std::mutex> lk(d->m);
  return d->open ? 1 : 0;
}

int CPlaySdkWrapper::SetSpeed(float speed) {
  std::lock_guard<std::mutex> lk(d->m);
  return d->open && speed > 0 ? 1 : 0;
}

int CPlaySdkWrapper::InputData(const unsigned char* data, unsigned size) {
  std::lock_guard<std::mutex> lk(d->m);
  if (!d->open || !d->accepting) return -1;
  if (size == 0) return 1;
  if (!data) return -1;
  if (!d->ring.empty() && d->ring.size() + size > d->capacity) return 0;
  d->ring.insert(d->ring.end(), data, data + size);
  d->wake.notify_all();
  return 1;
}

int CPlaySdkWrapper::GetBufferValue(int kind) {
  std::lock_guard<std::mutex> lk(d->m);
  return kind == 3 ? static_cast<int>(d->inFlight) : 0;
}

int CPlaySdkWrapper::GetSourceBufferRemain() {
  std::lock_guard<std::mutex> lk(d->m);
  return static_cast<int>(d->ring.size());
}

int CPlaySdkWrapper::StartAVIConvert(const char* target) {
  {
    std::lock_guard<std::mutex> lk(d->m);
    if (!d->open || !d->accepting) return 0;
  }
  if (!target || !OutputTargetUsable(target)) return 0;
  const std::string path = target;
  return d->Run([this, &path] {
    if (d->avi == Impl::Avi::Writing || d->avi == Impl::Avi::Waiting) return 0;
    d->aviTarget = path;
    d->avi = Impl::Avi::Waiting;
    return 1;
  });
}

int CPlaySdkWrapper::StopAVIConvert() {
  {
    std::lock_guard<std::mutex> lk(d->m);
    if (!d->open) return 0;
  }
  return d->Run([this] {
    const Impl::Avi state = d->avi;
    d->avi = Impl::Avi::Off;
    if (state == Impl::Avi::Waiting) return 0;
    if (state != Impl::Avi::Writing) return 0;
    if (d->FinishAvi()) return 1;
    d->avi = Impl::Avi::Writing;  // FailAvi reports and removes
    d->FailAvi();
    d->avi = Impl::Avi::Off;
    return 0;
  });
}

int CPlaySdkWrapper::EnableDisplayCallBack(int on) {
  {
    std::lock_guard<std::mutex> lk(d->m);
    if (!d->open) return 0;
  }
  return d->Run([this, on] {
    if (on) {
      d->ResetDecoder(true);
      if (!d->displayOn) d->pictureTimesStarted = false;
      d->displayOn = true;
    } else {
      d->FlushPictures();
      d->displayOn = false;
    }
    return 1;
  });
}

int CPlaySdkWrapper::EnableWaterMarkCallBackEx() {
  {
    std::lock_guard<std::mutex> lk(d->m);
    if (!d->open) return 0;
  }
  return d->Run([this] {
    d->watermarkOn = true;
    d->sealsWanted = true;
    return d->haveKeys ? 1 : 0;
  });
}

int CPlaySdkWrapper::GetPlayedAbsoluteTime(__DATETIME_INFO* out) {
  if (!out) return 0;
  *out = __DATETIME_INFO{};
  int64_t ms = 0;
  {
    std::lock_guard<std::mutex> lk(d->timeLock);
    if (!d->frameValid) return 0;
    ms = d->frameMs;
  }
  return FillDateTime(ms, out) ? 1 : 0;
}

int CPlaySdkWrapper::ConvertToBmpFile(char* picture, long size, long width, long height, long type,
                                      const char* name) {
  if (type != kFrameTypeI420 || size < 0 || !name) return 0;
  return WritePicture(name, reinterpret_cast<const uint8_t*>(picture), static_cast<size_t>(size),
                      static_cast<int>(width), static_cast<int>(height), PM_IMAGE_BMP) == kErrNone
             ? 1
             : 0;
}

int CPlaySdkWrapper::ConvertToJpegFile(char* picture, long width, long height, long type, int quality,
                                       const char* name) {
  (void)quality;  // the picture writer's JPEG quality is fixed
  if (type != kFrameTypeI420 || !name || width <= 0 || height <= 0 || width > 16384 || height > 16384) return 0;
  const size_t size = I420Size(static_cast<int>(width), static_cast<int>(height));
  return WritePicture(name, reinterpret_cast<const uint8_t*>(picture), size, static_cast<int>(width),
                      static_cast<int>(height), PM_IMAGE_JPEG) == kErrNone
             ? 1
             : 0;
}

int CPlaySdkWrapper::Stop() { return d->StopStream(); }

int CPlaySdkWrapper::CloseStream() {
  const int r = d->Close();
  std::unique_lock<std::mutex> lk(d->m);
  if (d->abandoned) {
    // The abandoned worker keeps the old state; a later open starts afresh
    // with the same listeners and test settings.
    auto fresh = std::make_shared<Impl>(this);
    fresh->snapListener = d->snapListener;
    fresh->aviListener = d->aviListener;
    fresh->wmListener = d->wmListener;
    fresh->splitBytes = d->splitBytes;
    lk.unlock();
    d = std::move(fresh);
  }
  return r;
}

void CPlaySdkWrapper::SetSplitSizeForTest(int64_t bytes) {
  std::lock_guard<std::mutex> lk(d->m);
  d->splitBytes = bytes > 0 ? bytes : kDefaultSplitBytes;
}

}  // namespace MARLOK
