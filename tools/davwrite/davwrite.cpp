// davwrite: copies the compressed video and audio of anything FFmpeg reads into
// the playback layer's recording format, without re-encoding.
//
//   davwrite [--start "YYYY-MM-DD hh:mm:ss"] [--channel N] [--password P]
//            [--gdpr 1|2|3 [--key-id ID] [--key HEX]] [--gps track.csv]
//            [--ivs script.json] [--fisheye mount,mode,cx,cy,radius,fov]
//            [--sign KEYFILE --watermark TEXT] INPUT OUTPUT.dav
//
// --start gives the local capture time of the first frame (default: now);
// --channel the recorder channel stored in the stream description (default 0).
// Protection (payloads encrypted, see marlok/davcrypto.h):
//   --password P            password recording (key = SHA-256 of P)
//   --gdpr 1 --password P   key-server type 1 (key = SHA-256 of P)
//   --gdpr 2 --key-id ID --key HEX   type 2: HEX is the key server's 32-byte key
//   --gdpr 3 --password P --key-id ID --key HEX   type 3: the password is stored
//                           encrypted with the key server's key HEX
// --gps: lines "ms,longitude,latitude" (ms after the first frame, degrees,
// west and south negative); lines starting with '#' are skipped.
// --ivs: a JSON array of {"at": ms, "type": N, and "json": {...} (type 5),
// "hex": "..." (any block, raw) or "objects": [{"id": n, "rect": [l,t,r,b]}]
// (type 6)}.
// --fisheye: the fisheye descriptor (mount 1 top, 2 side, 3 floor; default
// display mode; lens centre and radius in source pixels; field of view in
// degrees).
// --sign, --watermark: a signed recording (marlok/davseal.h): KEYFILE is an
// Ed25519 private key in PEM (for example from "openssl genpkey -algorithm
// ed25519"); TEXT (UTF-8, 1..1024 bytes) is the watermark text. Seals close
// every key frame's span and the file.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include <json/json.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "marlok/davcrypto.h"
#include "marlok/davformat.h"
#include "marlok/davseal.h"
#include "marlok/davsealer.h"
#include "marlok/ivsblock.h"

using namespace MARLOK;

namespace {

// The usage text: asked for (--help, -h) on standard output, after an
// error of usage on standard error.
void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: davwrite [--start \"YYYY-MM-DD hh:mm:ss\"] [--channel N] [--password P]\n"
               "                [--gdpr 1|2|3 [--key-id ID] [--key HEX]] [--gps track.csv]\n"
               "                [--ivs script.json] [--fisheye mount,mode,cx,cy,radius,fov]\n"
               "                [--sign KEYFILE --watermark TEXT] INPUT OUTPUT.dav\n"
               "       davwrite --help | -h\n"
               "Exit status: 0 done, 1 failed (the usage asked for included, when it cannot be written), 2 usage.\n");
}

// Returns the exit status, so that main can leave with "return Usage()".
int Usage() {
  PrintUsage(stderr);
  return 2;
}

// The usage asked for: 0 once it is written, 1 when standard output cannot
// take it (closed, or a full disk).
int Help() {
  PrintUsage(stdout);
  // Flushing here makes a full disk or closed output show up while the exit status can still
  // report it.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "davwrite: cannot write the usage: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// Reads two digits for each byte, so "0aFF" gives 0x0a, 0xff. The isxdigit tests are needed
// because sscanf's %x also accepts blanks and a sign, and would take "+5" for 5. Empty text
// succeeds with an empty result.
bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
  if (text.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned v = 0;
    if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &v) != 1 || !std::isxdigit(static_cast<unsigned char>(text[i])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
      return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// A GPS or intelligent-video record waiting for its place among the video. The time counts
// milliseconds from the first frame, the type is the record type, and the payload is already in
// its stored form.
struct SideItem {
  int64_t atMs;
  uint8_t type;
  std::vector<uint8_t> payload;
};

// Stores x with the low byte first; the four bytes must already exist in the vector. The cast to
// unsigned keeps the shifts well defined for negative values, so -1 becomes four 0xFF bytes.
void Put32(std::vector<uint8_t>* v, size_t at, int32_t x) {
  for (int i = 0; i < 4; ++i) (*v)[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i));
}

// Appends one item for each track line. An unreadable file, or a line that does not parse or is
// out of range, fails the whole track.
bool ReadGps(const char* path, std::vector<SideItem>* out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    long long ms = 0;
    double lon = 0, lat = 0;
    if (std::sscanf(line.c_str(), "%lld,%lf,%lf", &ms, &lon, &lat) != 3 || ms < 0 || lon < -180 || lon > 180 ||
        lat < -90 || lat > 90)
      return false;
    std::vector<uint8_t> rec(MARLOK::kGpsRecordSize, 0);
    Put32(&rec, 0, static_cast<int32_t>(ms));
    // Angles are stored as unsigned-style values in units of 1/3600000 degree, with west wrapped
    // by 360: longitude -90 becomes 270, stored as 972000000. The largest value, 1296000000, still
    // fits an int32_t.
    Put32(&rec, 4, static_cast<int32_t>(std::llround((lon < 0 ? lon + 360 : lon) * 3600000.0)));
    // South is wrapped by 180 rather than 360, so latitude -30 becomes 150 and is stored as
    // 540000000.
    Put32(&rec, 8, static_cast<int32_t>(std::llround((lat < 0 ? lat + 180 : lat) * 3600000.0)));
    out->push_back(SideItem{ms, MARLOK::kDavGps, std::move(rec)});
  }
  return true;
}

// Turns each array element into one item whose payload wraps the block together with its type.
// Entries before a bad one stay in the output, so a caller must discard it on failure; main exits.
bool ReadIvs(const char* path, std::vector<SideItem>* out) {
  std::ifstream in(path);
  if (!in) return false;
  Json::Value root;
  Json::CharReaderBuilder b;
  std::string errs;
  if (!Json::parseFromStream(b, in, &root, &errs) || !root.isArray()) return false;
  for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
    const Json::Value& e = root[i];
    // Indexing a const Json::Value with a missing name yields a null value, so an absent field
    // fails these tests like one of the wrong kind.
    if (!e.isObject() || !e["at"].isIntegral() || !e["type"].isIntegral()) return false;
    const int64_t at = e["at"].asInt64();
    const int type = e["type"].asInt();
    if (at < 0 || type < 0 || type > 65535) return false;
    std::vector<uint8_t> block;
    // When an entry holds several of these members, "hex" wins over "json", and "json" over
    // "objects".
    if (e.isMember("hex")) {
      if (!e["hex"].isString() || !ParseHex(e["hex"].asString(), &block)) return false;
    } else if (e.isMember("json")) {
      // Empty indentation makes the writer put the JSON on one line, and the block ends with a
      // zero byte as a C string does.
      Json::StreamWriterBuilder w;
      w["indentation"] = "";
      const std::string text = Json::writeString(w, e["json"]);
      block.assign(text.begin(), text.end());
      block.push_back(0);
    } else if (e.isMember("objects") && e["objects"].isArray()) {
      const Json::Value& objs = e["objects"];
      for (Json::ArrayIndex k = 0; k < objs.size(); ++k) {
        const Json::Value& o = objs[k];
        if (!o.isObject() || !o["id"].isIntegral() || !o["rect"].isArray() || o["rect"].size() != 4) return false;
        // Each object takes 232 bytes, zero except for the fields set here. The id is at offset 0
        // and the rectangle at offsets 12 to 19 as four 16-bit values, low byte first: 300 is
        // stored as 0x2C, 0x01.
        std::vector<uint8_t> rec(232, 0);
        Put32(&rec, 0, o["id"].asInt());
        for (Json::ArrayIndex c = 0; c < 4; ++c) {
          if (!o["rect"][c].isIntegral()) return false;
          // Coordinates outside 0 to 8191 are pulled to the nearest limit instead of failing the
          // script.
          const int v = std::clamp(o["rect"][c].asInt(), 0, 8191);
          rec[12 + 2 * c] = static_cast<uint8_t>(v);
          rec[13 + 2 * c] = static_cast<uint8_t>(v >> 8);
        }
        Put32(&rec, 92, 1);
        Put32(&rec, 96, -1);
        block.insert(block.end(), rec.begin(), rec.end());
      }
    } else {
      return false;
    }
    out->push_back(SideItem{at, MARLOK::kDavIvs, MARLOK::MakeIvsPayload(type, block.data(), block.size())});
  }
  return true;
}

// Makes the 12-byte descriptor: mount, mode, two zero bytes, then centre x, centre y, radius and
// field of view as 16-bit values with the low byte first. A centre x of 960 is stored as 0xC0,
// 0x03.
bool ParseFisheye(const char* text, std::vector<uint8_t>* out) {
  int v[6];
  char tail = 0;
  // The extra %c catches trailing text: anything after the sixth number makes sscanf return 7, and
  // the value is refused.
  if (std::sscanf(text, "%d,%d,%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6) return false;
  if (v[0] < 1 || v[0] > 3 || v[1] < 0 || v[1] > 255 || v[5] < 1 || v[5] > 360) return false;
  for (int i = 2; i < 5; ++i)
    if (v[i] < 0 || v[i] > 65535) return false;
  *out = {static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), 0, 0};
  for (int i = 2; i < 6; ++i) {
    out->push_back(static_cast<uint8_t>(v[i]));
    out->push_back(static_cast<uint8_t>(v[i] >> 8));
  }
  return true;
}

// Converts wall-clock time in the machine's time zone to milliseconds since the epoch. On failure
// *ms keeps its value.
bool ParseLocalTime(const char* text, int64_t* ms) {
  struct tm tmv {};
  int y, mo, d, h, mi, s;
  char tail = 0;
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
  if (y < 1970 || y > 2100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
      s < 0 || s > 59)
    return false;
  tmv.tm_year = y - 1900;
  tmv.tm_mon = mo - 1;
  tmv.tm_mday = d;
  tmv.tm_hour = h;
  tmv.tm_min = mi;
  tmv.tm_sec = s;
  // A negative value asks mktime to work out whether daylight saving time applies on that date.
  tmv.tm_isdst = -1;
  const time_t t = mktime(&tmv);
  if (t == static_cast<time_t>(-1)) return false;
  *ms = static_cast<int64_t>(t) * 1000;
  return true;
}

// tm_gmtoff is in seconds east of UTC, so UTC+2 gives 7200 / 60 = 120. The offset is the one in
// force at the given time, daylight saving included.
int16_t LocalOffsetMinutes(int64_t ms) {
  const time_t t = static_cast<time_t>(ms / 1000);
  struct tm lt {};
  localtime_r(&t, &lt);
  return static_cast<int16_t>(lt.tm_gmtoff / 60);
}

// Writes records in file order and numbers them from 0, seals included. A failure clears ok, which
// is not set again, so the caller can test it once after several writes. The sealer is borrowed
// and the file is closed by main; the destructor wipes the key.
struct Output {
  FILE* file = nullptr;
  uint32_t sequence = 0;
  bool ok = true;
  bool encrypt = false;
  uint8_t key[kDavKeySize] = {};
  uint8_t salt[kDavSaltSize] = {};
  CDavSealer* sealer = nullptr;
  int64_t lastMs = 0;
  ~Output() { OPENSSL_cleanse(key, sizeof(key)); }
  // The seal closing the span; seals are stored in the clear.
  void Seal() {
    // An empty result means that the seal could not be made, and the recording then counts as
    // failed.
    const std::vector<uint8_t> payload = sealer->Close();
    if (payload.empty()) {
      ok = false;
      return;
    }
    std::vector<uint8_t> rec;
    // The seal takes the next sequence number and the time of the last record written. It goes
    // straight to the file and is not passed to the sealer's Add.
    AppendDavRecord(&rec, kDavWatermarkSeal, 0, sequence++, lastMs, payload.data(), payload.size());
    if (std::fwrite(rec.data(), 1, rec.size(), file) != rec.size()) ok = false;
  }
  void Write(uint8_t type, uint8_t flags, int64_t timeMs, const uint8_t* p, size_t n) {
    // This must come before lastMs and the sequence number change. If the next number is 41, the
    // seal takes 41 with the previous record's time, and the new record takes 42.
    if (sealer && sealer->SealDue(type)) Seal();
    lastMs = timeMs;
    std::vector<uint8_t> rec;
    // The number is fixed once because it goes into both the encryption and the record header, and
    // a reader needs the same value to decrypt.
    const uint32_t seq = sequence++;
    // The stream description stays in the clear because it carries the salt and the other
    // encryption details needed before a payload can be decrypted.
    if (encrypt && type != kDavStreamDesc) {
      std::vector<uint8_t> body(p, p + n);
      if (!DavCryptPayload(key, salt, seq, body.data(), body.size())) ok = false;
      AppendDavRecord(&rec, type, static_cast<uint8_t>(flags | kDavFlagEncrypted), seq, timeMs, body.data(), body.size());
    } else {
      AppendDavRecord(&rec, type, flags, seq, timeMs, p, n);
    }
    // The sealer gets the record exactly as it goes to the file, after encryption.
    if (sealer) sealer->Add(rec.data(), rec.size(), type, rec[5], seq);
    if (std::fwrite(rec.data(), 1, rec.size(), file) != rec.size()) ok = false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int64_t startMs = static_cast<int64_t>(std::time(nullptr)) * 1000;
  int channel = 0;
  const char* password = nullptr;
  int gdpr = 0;
  const char* keyId = nullptr;
  std::vector<uint8_t> serverKey;
  std::vector<SideItem> side;
  std::vector<uint8_t> fisheye;
  std::vector<const char*> pos;
  const char* signKey = nullptr;
  const char* watermark = nullptr;
  // An option that needs a value but comes last matches none of the value branches and ends in the
  // "--" branch, which prints the usage.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      return Help();
    }
    if (std::strcmp(argv[i], "--start") == 0 && i + 1 < argc) {
      if (!ParseLocalTime(argv[++i], &startMs)) {
        std::fprintf(stderr, "davwrite: bad --start value\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--channel") == 0 && i + 1 < argc) {
      char* end = nullptr;
      // The end pointer shows whether the whole argument was a number, so "3x" is refused.
      const long c = std::strtol(argv[++i], &end, 10);
      if (*end != 0 || c < 0 || c > 65535) return Usage();
      channel = static_cast<int>(c);
    } else if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc) {
      password = argv[++i];
      if (password[0] == 0 || std::strlen(password) > kDavMaxPassword) return Usage();
    } else if (std::strcmp(argv[i], "--gdpr") == 0 && i + 1 < argc) {
      const std::string t = argv[++i];
      if (t != "1" && t != "2" && t != "3") return Usage();
      gdpr = t[0] - '0';
    } else if (std::strcmp(argv[i], "--key-id") == 0 && i + 1 < argc) {
      keyId = argv[++i];
      if (keyId[0] == 0 || std::strlen(keyId) > kDavMaxKeyId) return Usage();
    } else if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
      if (!ParseHex(argv[++i], &serverKey) || serverKey.size() != kDavKeySize) return Usage();
    } else if (std::strcmp(argv[i], "--gps") == 0 && i + 1 < argc) {
      if (!ReadGps(argv[++i], &side)) {
        std::fprintf(stderr, "davwrite: bad GPS track %s\n", argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--ivs") == 0 && i + 1 < argc) {
      if (!ReadIvs(argv[++i], &side)) {
        std::fprintf(stderr, "davwrite: bad intelligent-video script %s\n", argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--sign") == 0 && i + 1 < argc) {
      signKey = argv[++i];
    } else if (std::strcmp(argv[i], "--watermark") == 0 && i + 1 < argc) {
      watermark = argv[++i];
      if (watermark[0] == 0 || std::strlen(watermark) > kDavMaxWatermarkText) return Usage();
    } else if (std::strcmp(argv[i], "--fisheye") == 0 && i + 1 < argc) {
      if (!ParseFisheye(argv[++i], &fisheye)) return Usage();
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return Usage();
    } else {
      pos.push_back(argv[i]);
    }
  }
  // The two negations compare presence: signing key and watermark text must be given together or
  // not at all.
  if (pos.size() != 2 || (!signKey) != (!watermark)) return Usage();
  std::unique_ptr<CDavSealer> sealer;
  if (signKey) {
    DavPKey key = LoadDavPrivateKey(signKey);
    DavWatermark wm;
    if (!key || !DavKeyId(key.get(), wm.keyId)) {
      std::fprintf(stderr, "davwrite: %s holds no Ed25519 private key\n", signKey);
      return 2;
    }
    wm.text = watermark;
    sealer = std::make_unique<CDavSealer>(std::move(key), std::move(wm));
  }
  // Each protection needs exactly its own key material.
  if ((gdpr == 0 && (keyId || !serverKey.empty())) || (gdpr == 1 && (!password || keyId || !serverKey.empty())) ||
      (gdpr == 2 && (password || !keyId || serverKey.empty())) ||
      (gdpr == 3 && (!password || !keyId || serverKey.empty())))
    return Usage();
  // flushSide walks the list once from front to back, so it must be in time order. The stable sort
  // keeps items of equal time in the order they were read.
  std::stable_sort(side.begin(), side.end(), [](const SideItem& a, const SideItem& b) { return a.atMs < b.atMs; });

  AVFormatContext* in = nullptr;
  // A failed open leaves the pointer null, while a failure to read the stream information leaves
  // the input open, hence the test before closing.
  if (avformat_open_input(&in, pos[0], nullptr, nullptr) < 0 || avformat_find_stream_info(in, nullptr) < 0) {
    std::fprintf(stderr, "davwrite: cannot read %s\n", pos[0]);
    if (in) avformat_close_input(&in);
    return 1;
  }
  const int vi = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int ai = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (vi < 0) {
    std::fprintf(stderr, "davwrite: no video stream\n");
    avformat_close_input(&in);
    return 1;
  }
  AVStream* vs = in->streams[vi];
  DavStreamDesc desc;
  desc.channel = static_cast<uint16_t>(channel);
  uint8_t vtype = 0;
  const char* bsfName = nullptr;
  // H.264 and H.265 go through a filter that yields Annex B start codes, whichever form the input
  // container uses. MJPEG packets are stored as they are read.
  switch (vs->codecpar->codec_id) {
    case AV_CODEC_ID_H264: desc.videoCodec = kDavVH264; vtype = kDavVideoH264; bsfName = "h264_mp4toannexb"; break;
    case AV_CODEC_ID_HEVC: desc.videoCodec = kDavVH265; vtype = kDavVideoH265; bsfName = "hevc_mp4toannexb"; break;
    case AV_CODEC_ID_MJPEG: desc.videoCodec = kDavVMjpeg; vtype = kDavVideoMjpeg; break;
    default:
      std::fprintf(stderr, "davwrite: unsupported video codec %s\n", avcodec_get_name(vs->codecpar->codec_id));
      avformat_close_input(&in);
      return 1;
  }
  desc.width = static_cast<uint16_t>(vs->codecpar->width);
  desc.height = static_cast<uint16_t>(vs->codecpar->height);
  // The average rate is preferred and r_frame_rate is the fallback. A rate of 30000/1001 is stored
  // as 29970.
  AVRational fr = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
  if (fr.num > 0 && fr.den > 0) desc.frameRateMilli = static_cast<uint32_t>(av_rescale(fr.num, 1000, fr.den));
  desc.tzOffsetMinutes = LocalOffsetMinutes(startMs);

  uint8_t atype = 0;
  AVStream* as = ai >= 0 ? in->streams[ai] : nullptr;
  if (as) {
    switch (as->codecpar->codec_id) {
      case AV_CODEC_ID_PCM_ALAW: desc.audioCodec = kDavAAlaw; atype = kDavAudioAlaw; break;
      case AV_CODEC_ID_PCM_MULAW: desc.audioCodec = kDavAMulaw; atype = kDavAudioMulaw; break;
      case AV_CODEC_ID_AAC: desc.audioCodec = kDavAAac; atype = kDavAudioAac; break;
      case AV_CODEC_ID_PCM_S16LE: desc.audioCodec = kDavAPcm; atype = kDavAudioPcm; break;
      // An audio codec without a record type is not fatal: clearing the stream pointer makes the
      // rest of main copy video alone.
      default:
        std::fprintf(stderr, "davwrite: audio codec %s not stored\n", avcodec_get_name(as->codecpar->codec_id));
        as = nullptr;
    }
  }
  if (as) {
    desc.sampleRate = static_cast<uint32_t>(as->codecpar->sample_rate);
    desc.audioChannels = static_cast<uint8_t>(as->codecpar->ch_layout.nb_channels);
    desc.bitsPerSample = static_cast<uint8_t>(av_get_bits_per_sample(as->codecpar->codec_id));
    if (as->codecpar->extradata_size > 0)
      desc.audioSetup.assign(as->codecpar->extradata, as->codecpar->extradata + as->codecpar->extradata_size);
  }

  AVBSFContext* bsf = nullptr;
  if (bsfName) {
    const AVBitStreamFilter* f = av_bsf_get_by_name(bsfName);
    // The order inside this condition matters: the codec parameters and the time base must be set
    // before av_bsf_init, and the comma expression sets the time base just ahead of it.
    if (!f || av_bsf_alloc(f, &bsf) < 0 || avcodec_parameters_copy(bsf->par_in, vs->codecpar) < 0 ||
        (bsf->time_base_in = vs->time_base, av_bsf_init(bsf) < 0)) {
      std::fprintf(stderr, "davwrite: cannot set up the bitstream filter\n");
      av_bsf_free(&bsf);
      avformat_close_input(&in);
      return 1;
    }
    // The setup data is taken from the filter's output side, so that it has the same form as the
    // filtered packets.
    if (bsf->par_out->extradata_size > 0)
      desc.videoSetup.assign(bsf->par_out->extradata, bsf->par_out->extradata + bsf->par_out->extradata_size);
  } else if (vs->codecpar->extradata_size > 0) {
    desc.videoSetup.assign(vs->codecpar->extradata, vs->codecpar->extradata + vs->codecpar->extradata_size);
  }
  Output out;
  if (password || gdpr) {
    DavEncryption enc;
    enc.mode = gdpr ? kDavEncKeyServer : kDavEncPassword;
    enc.type = static_cast<uint8_t>(gdpr);
    if (!DavRandom(enc.salt, sizeof(enc.salt))) return 1;
    // Type 2 uses the server's key directly for the payloads. The other protections derive the
    // payload key from the password, and for type 3 the server key encrypts only the password,
    // further down.
    if (gdpr == 2) std::memcpy(out.key, serverKey.data(), kDavKeySize);
    else DavPasswordKey(reinterpret_cast<const uint8_t*>(password), std::strlen(password), out.key);
    DavKeyCheck(out.key, enc.salt, enc.check);
    std::memcpy(out.salt, enc.salt, sizeof(out.salt));
    if (keyId) enc.keyId.assign(keyId, keyId + std::strlen(keyId));
    if (gdpr == 3) {
      enc.iv.resize(kDavIvSize);
      if (!DavRandom(enc.iv.data(), enc.iv.size())) return 1;
      enc.encryptedPassword = DavEncryptPassword(serverKey.data(), enc.iv.data(),
                                                 reinterpret_cast<const uint8_t*>(password), std::strlen(password));
      if (enc.encryptedPassword.empty()) return 1;
    }
    // The server key is wiped after its last use; the payload key lives on in out until its
    // destructor runs.
    OPENSSL_cleanse(serverKey.data(), serverKey.size());
    desc.descriptors.push_back(DavDescriptor{kDavTagEncryption, EncodeDavEncryption(enc)});
    out.encrypt = true;
  }
  if (!fisheye.empty()) desc.descriptors.push_back(DavDescriptor{kDavTagFisheye, fisheye});
  if (sealer) desc.descriptors.push_back(DavDescriptor{kDavTagWatermark, sealer->Descriptor()});
  // The sealer is declared before out, so it is destroyed after it and the borrowed pointer stays
  // valid.
  out.sealer = sealer.get();
  // The description is encoded once and written again at each key frame, so descriptors have to be
  // added before this point.
  const std::vector<uint8_t> descBytes = EncodeDavStreamDesc(desc);

  // The output is created after the input has been accepted, so an unreadable or unsupported input
  // leaves an existing file of that name untouched.
  out.file = std::fopen(pos[1], "wb");
  if (!out.file) {
    std::fprintf(stderr, "davwrite: cannot create %s\n", pos[1]);
    av_bsf_free(&bsf);
    avformat_close_input(&in);
    return 1;
  }

  int64_t originMs = AV_NOPTS_VALUE;
  // Presentation time is preferred over decoding time, and the result is in milliseconds: 180000
  // in a 1/90000 time base gives 2000.
  auto toMs = [&](const AVPacket* p, AVRational tb) -> int64_t {
    int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    return av_rescale_q(ts, tb, AVRational{1, 1000});
  };
  bool sawKey = false;
  int64_t lastVideoMs = 0;
  size_t nextSide = 0;
  // GPS and intelligent-video records follow the video record of their time.
  auto flushSide = [&](int64_t upToRelMs) {
    // Writes the waiting items up to and including the given time and remembers where it stopped,
    // so an item is written once.
    while (nextSide < side.size() && side[nextSide].atMs <= upToRelMs) {
      const SideItem& it = side[nextSide++];
      out.Write(it.type, 0, startMs + it.atMs, it.payload.data(), it.payload.size());
    }
  };
  auto writeVideo = [&](AVPacket* p) {
    int64_t ms = toMs(p, vs->time_base);
    // A packet without a timestamp takes the time of the video packet before it, or 0 if it is the
    // first.
    if (ms == AV_NOPTS_VALUE) ms = lastVideoMs;
    // The origin is the first video packet, even one that is dropped below. If the first key frame
    // comes 2000 ms later, it is stored at startMs + 2000 and the times of the side items still
    // agree.
    if (originMs == AV_NOPTS_VALUE) originMs = ms;
    lastVideoMs = ms;
    const bool key = (p->flags & AV_PKT_FLAG_KEY) != 0;
    if (!key && !sawKey) return;  // nothing decodable before the first key frame
    const int64_t abs = startMs + (ms - originMs);
    if (key) {
      sawKey = true;
      // Repeating the description ahead of each key frame gives a reader what it needs to start
      // decoding there.
      out.Write(kDavStreamDesc, 0, abs, descBytes.data(), descBytes.size());
    }
    out.Write(vtype, key ? kDavFlagKey : 0, abs, p->data, static_cast<size_t>(p->size));
    flushSide(ms - originMs);
  };

  AVPacket* pkt = av_packet_alloc();
  while (out.ok && av_read_frame(in, pkt) >= 0) {
    if (pkt->stream_index == vi) {
      if (bsf) {
        // On success the filter takes over the packet's contents and leaves pkt empty, so the same
        // packet can receive the output. If sending fails, the unref at the end of the loop
        // releases it.
        if (av_bsf_send_packet(bsf, pkt) == 0) {
          while (av_bsf_receive_packet(bsf, pkt) == 0) {
            writeVideo(pkt);
            av_packet_unref(pkt);
          }
        }
      } else {
        writeVideo(pkt);
      }
    } else if (as && pkt->stream_index == as->index && sawKey) {
      int64_t ms = toMs(pkt, as->time_base);
      if (ms != AV_NOPTS_VALUE && originMs != AV_NOPTS_VALUE)
        out.Write(atype, 0, startMs + (ms - originMs), pkt->data, static_cast<size_t>(pkt->size));
    }
    av_packet_unref(pkt);
  }
  // A null packet tells the filter that the input has ended, and the loop then collects what it
  // still holds.
  if (bsf && av_bsf_send_packet(bsf, nullptr) == 0) {
    while (av_bsf_receive_packet(bsf, pkt) == 0) {
      writeVideo(pkt);
      av_packet_unref(pkt);
    }
  }
  // Side items later than the last video frame are written here.
  if (sawKey) flushSide(INT64_MAX);
  // Closes the last span, which has no following record to trigger its seal in Write.
  if (sealer && sealer->Pending() && out.ok) out.Seal();
  av_packet_free(&pkt);
  av_bsf_free(&bsf);
  avformat_close_input(&in);
  // fclose writes out the buffered data, so a full disk may first show up here and must count as a
  // write error.
  if (std::fclose(out.file) != 0) out.ok = false;
  if (!out.ok || !sawKey) {
    std::remove(pos[1]);  // no half-written recording is left behind
    std::fprintf(stderr, "davwrite: %s\n", sawKey ? "write error" : "no key frame in the input");
    return 1;
  }
  return 0;
}
