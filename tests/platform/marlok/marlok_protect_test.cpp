// Protected recordings: the probe and every way of opening them, cut byte
// ranges, and the key-server password round trip.
#include <gtest/gtest.h>

#include <KMSClient/dataoutputvkmanagerclient.h>
#include <KMSClient/kmsclient.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "marlok/davcrypto.h"
#include "marlok/davformat.h"
#include "marlok/marlok.h"
#include "process.h"
#include "pykmipserver.h"
#include "services/passwordkey.h"
#include "testmedia.h"
#include "testpki.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

// Protected() writes the password, type1 and type3 files with this password, and OpenAndPlay gives
// it back for the right-password calls. The round trip at the end expects the key server to
// recover these same bytes.
const char* const kPassword = "Right-pa55";
const char* const kKeyId = "vkek-0001";
// 64 hex digits, so 32 bytes once through Hex(). The writer takes the key as text, OpenEx as
// bytes.
const char* const kServerKeyHex = "00112233445566778899aabbccddeeff0123456789abcdef0f1e2d3c4b5a6978";

// Takes the digits two at a time, so "0011" gives the bytes 0x00 and 0x11. A last odd digit is
// dropped, and std::stoi throws on a pair that does not start with a hex digit.
std::vector<uint8_t> Hex(const std::string& h) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i + 1 < h.size(); i += 2) v.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return v;
}

// The inverse of Hex(), in lower case with the high half first: 0xa5 becomes "a5". It turns the
// key server's raw key into a writer option.
std::string ToHex(const std::vector<uint8_t>& v) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t b : v) {
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

// Builds a shell command line. The paths are put in single quotes, so they must hold none
// themselves; the options go in as they stand, so a caller quotes any value the shell would split
// or drop, such as an empty password.
std::string Writer(const std::string& options, const std::string& in, const std::string& out) {
  return std::string("'") + DAVWRITE_PATH + "' --start '2024-05-01 12:00:00' " + options + " '" + in + "' '" + out +
         "'";
}

// A protected copy of the test clip, made once per name.
std::string Protected(const std::string& name) {
  // A file enters the map only after the writer succeeded, so a failed name is tried again on the
  // next call and gives an empty path until then.
  static std::map<std::string, std::string> made;
  auto it = made.find(name);
  if (it != made.end()) return it->second;
  std::string opts;
  if (name == "password") opts = std::string("--password ") + kPassword;
  else if (name == "type1") opts = std::string("--gdpr 1 --password ") + kPassword;
  else if (name == "type2") opts = std::string("--gdpr 2 --key-id ") + kKeyId + " --key " + kServerKeyHex;
  else if (name == "type3")
    opts = std::string("--gdpr 3 --password ") + kPassword + " --key-id " + kKeyId + " --key " + kServerKeyHex;
  if (Media("h264_noaudio.dav").empty()) return {};  // also makes the source clip
  const std::string out = TempDir() + "/prot_" + name + ".dav";
  if (!Run(Writer(opts, TempDir() + "/noaudio.mkv", out))) return {};
  made[name] = out;
  return out;
}

// Records the protection reports in order, and the frames.
class ProtectListener : public IMarlokListener {
 public:
  // The bytes are copied, since the tests read them after the callback has returned. No waiter is
  // woken here: the type report that follows this one does that.
  int OnVKEKIDBuffer(CMarlok*, unsigned char* id, int len) override {
    std::lock_guard<std::mutex> lk(m);
    events.push_back("3");
    keyId.assign(id, id + len);
    return 0;
  }
  // Keeps the key id, the IV and the encrypted password. These are just what findPasswd needs
  // later to get the password back from the key server.
  void OnAiderFrameBuffer(CMarlok*, unsigned char* id, int idLen, unsigned char* ivBytes, int ivLen,
                          unsigned char* pw, int pwLen) override {
    std::lock_guard<std::mutex> lk(m);
    events.push_back("4");
    keyId.assign(id, id + idLen);
    iv.assign(ivBytes, ivBytes + ivLen);
    encrypted.assign(pw, pw + pwLen);
  }
  // The type is joined to the code, as in "7:3", so waits test only the first character to know
  // that the type report has come.
  void OnGdprEncryptType(CMarlok*, int type) override {
    std::lock_guard<std::mutex> lk(m);
    events.push_back("7:" + std::to_string(type));
    cv.notify_all();
  }
  void OnCheckDigitalSign(CMarlok*) override {
    std::lock_guard<std::mutex> lk(m);
    events.push_back("20");
    cv.notify_all();
  }
  void OnFileRefFinished(CMarlok*, int) override {
    std::lock_guard<std::mutex> lk(m);
    indexed = true;
    cv.notify_all();
  }
  void OnFrameVisibleFE(CMarlok*, int, unsigned char*, int, FRAME_DESC*, unsigned char*, int, int, int, int) override {
    std::lock_guard<std::mutex> lk(m);
    ++frames;
    cv.notify_all();
  }
  void OnFileEnd(CMarlok*) override {
    std::lock_guard<std::mutex> lk(m);
    ++ends;
  }
  // The predicate runs with m held, so it must read the fields directly: calling Events() in it
  // would lock m a second time and hang. Returns false if the predicate still does not hold after
  // three minutes, which ends a test that would otherwise wait for good.
  template <class P>
  bool WaitFor(P pred) {
    std::unique_lock<std::mutex> lk(m);
    return cv.wait_for(lk, std::chrono::minutes(3), pred);
  }
  // Joins the reports with commas in the order they came, so "4" and then "7:3" read "4,7:3", the
  // form used in kMatrix.
  std::string Events() {
    std::lock_guard<std::mutex> lk(m);
    std::string s;
    for (const std::string& e : events) s += (s.empty() ? "" : ",") + e;
    return s;
  }

  // Guards all the fields below: callbacks write them while a test waits on them.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> events;
  std::vector<uint8_t> keyId, iv, encrypted;
  bool indexed = false;
  int frames = 0;
  int ends = 0;
};

enum class Call { Probe, OpenNone, OpenRight, OpenWrong, ExRight, ExWrongKey, ExWrongId, Gdpr };

// Derives the 32-byte key from the password's bytes without the closing null, for callers that
// pass a key to OpenEx instead of a password to Open.
std::vector<uint8_t> PasswordKey(const char* pw) {
  std::vector<uint8_t> k(32);
  EXPECT_TRUE(DeriveKey(reinterpret_cast<const unsigned char*>(pw), static_cast<int>(std::strlen(pw)), k.data(), 32,
                        nullptr, 0));
  return k;
}

// The key a caller holding the right material would pass for each file.
std::vector<uint8_t> RightKey(const std::string& file) {
  // Only type2 is opened with the server key itself. For type3 the right key is the one derived
  // from the password, although that file was written with a server key too. The plain files play
  // with whatever key is given.
  return file == "type2" ? Hex(kServerKeyHex) : PasswordKey(kPassword);
}

// Opens and plays; "frames" when pictures arrive, else the reports seen.
std::string OpenAndPlay(const std::string& file, const std::string& path, Call call) {
  // Declared before the player, so it is destroyed after it and is still there for a callback that
  // comes while the player closes.
  ProtectListener l;
  CMarlok obj(&l);
  obj.SetPacingModeForTest(PacingMode::Virtual);
  std::vector<uint8_t> key = RightKey(file);
  std::string id = kKeyId;
  int r = 0;
  switch (call) {
    case Call::OpenNone: r = obj.Open(path.c_str(), nullptr); break;
    case Call::OpenRight: r = obj.Open(path.c_str(), kPassword); break;
    case Call::OpenWrong: r = obj.Open(path.c_str(), "Wrong-pa55"); break;
    case Call::Gdpr: r = obj.OpenGdpr(path.c_str(), nullptr); break;
    // One flipped bit is enough to make a wrong key: for type2, byte 5 goes from 0x55 to 0x54. The
    // length stays right, so only the key's value can be the reason for a refusal.
    case Call::ExWrongKey: key[5] ^= 1; [[fallthrough]];
    // The wrong-key case falls through here as well, so the call is checked again before the id is
    // changed. Each case thus has a single thing wrong.
    case Call::ExWrongId:
      if (call == Call::ExWrongId) id = "vkek-0002";
      [[fallthrough]];
    case Call::ExRight:
      r = obj.OpenEx(path.c_str(), key.data(), static_cast<int>(key.size()),
                     reinterpret_cast<const unsigned char*>(id.data()), static_cast<int>(id.size()));
      break;
    case Call::Probe: break;
  }
  // The error code goes into the returned string, so that a row of the matrix that fails shows it
  // in the mismatch.
  if (r != 1) return "open failed " + std::to_string(obj.GetLastErrorEx());
  EXPECT_EQ(obj.Play(nullptr), 1);
  // Without pictures, the wait ends only when the index is done and the last report is a closing
  // one. For type3 without a key, "4" alone does not end it, but the "7:3" after it does. Stopping
  // at "4" would return half of the expected reports.
  const bool settled = l.WaitFor([&] {
    return l.frames > 0 || (l.indexed && !l.events.empty() && (l.events.back() == "20" || l.events.back()[0] == '7'));
  });
  if (!settled) return "nothing";
  if (l.frames > 0) {
    // Thus "frames" in the matrix means both that pictures came and that no protection report came
    // before them.
    EXPECT_TRUE(l.events.empty()) << l.Events();
    return "frames";
  }
  // Locked: a step finds nothing, seeking and playing on change nothing, and
  // closing shows no frame (and no end of file) came late.
  EXPECT_EQ(obj.StepForward(), 0);
  EXPECT_EQ(obj.Seek(50.0f), 1);
  EXPECT_EQ(obj.Play(nullptr), 1);
  obj.Close();
  EXPECT_EQ(l.frames, 0);
  EXPECT_EQ(l.ends, 0);
  return l.Events();
}

// One file and what each way of opening it must give. The strings are compared with what
// OpenAndPlay returns: "frames", or the reports joined by commas.
struct MatrixRow {
  const char* file;
  // What GetTimePicture returns: 1 for a file without protection, -1 for one with only a password,
  // -2 for the three typed ones.
  int probe;
  const char* openNone;   // also OpenGdpr
  const char* openRight;  // Open with the password
  const char* openWrong;
  const char* exRight;    // OpenEx with the right key and key id
  const char* exWrongKey;
  const char* exWrongId;
};

// Read type2 across: without a key it reports its key id and type ("3,7:2"); a password never
// opens it, as it was written without one, so both password columns say "20"; and OpenEx needs the
// key and the id to be right. The password and type1 files were written without a key id, so a
// wrong id does not keep them shut.
const MatrixRow kMatrix[] = {
    {"plain", 1, "frames", "frames", "frames", "frames", "frames", "frames"},
    {"mp4", 1, "frames", "frames", "frames", "frames", "frames", "frames"},
    {"password", -1, "20", "frames", "20", "frames", "20", "frames"},
    {"type1", -2, "7:1", "frames", "20", "frames", "20", "frames"},
    {"type2", -2, "3,7:2", "20", "20", "frames", "20", "20"},
    {"type3", -2, "4,7:3", "frames", "20", "frames", "20", "20"},
};

class ProtectMatrix : public ::testing::TestWithParam<MatrixRow> {};

// Gives an empty path when the media could not be made, which the test checks before it opens
// anything.
std::string PathOf(const std::string& file) {
  if (file == "plain") return Media("h264.dav");
  if (file == "mp4") return Media("h264.mp4");
  return Protected(file);
}

}  // namespace

TEST_P(ProtectMatrix, ProbeOpenReportsAndFrames) {
  const MatrixRow& row = GetParam();
  const std::string path = PathOf(row.file);
  ASSERT_FALSE(path.empty());
  {
    // The probe works without a listener and without opening the recording first. The block ends
    // its player before the playing ones start.
    CMarlok probe(nullptr);
    EXPECT_EQ(probe.GetTimePicture(path.c_str(), 0), row.probe);
  }
  EXPECT_EQ(OpenAndPlay(row.file, path, Call::OpenNone), row.openNone);
  // OpenGdpr without a key must act as Open without a password does, so both are held to the same
  // column.
  EXPECT_EQ(OpenAndPlay(row.file, path, Call::Gdpr), row.openNone);
  EXPECT_EQ(OpenAndPlay(row.file, path, Call::OpenRight), row.openRight);
  EXPECT_EQ(OpenAndPlay(row.file, path, Call::OpenWrong), row.openWrong);
  EXPECT_EQ(OpenAndPlay(row.file, path, Call::ExRight), row.exRight);
  EXPECT_EQ(OpenAndPlay(row.file, path, Call::ExWrongKey), row.exWrongKey);
  EXPECT_EQ(OpenAndPlay(row.file, path, Call::ExWrongId), row.exWrongId);
}

// The file column becomes the end of the test's name, as in ProbeOpenReportsAndFrames/type1.
// GoogleTest therefore needs it to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ProtectMatrix, ::testing::ValuesIn(kMatrix),
                         [](const ::testing::TestParamInfo<MatrixRow>& i) { return std::string(i.param.file); });

TEST(Protect, KeyServerReportsCarryTheDescriptorsMaterial) {
  ProtectListener l;
  CMarlok obj(&l);
  ASSERT_EQ(obj.Open(Protected("type3").c_str(), nullptr), 1);
  obj.Play(nullptr);
  // The type report comes after the one with the material, so once it is seen the id, IV and
  // encrypted password are stored.
  ASSERT_TRUE(l.WaitFor([&] { return !l.events.empty() && l.events.back()[0] == '7'; }));
  // The player is still open and may call back, so the fields are read under the lock. The lock is
  // released before the player is destroyed, so callbacks during its closing can still take it.
  std::lock_guard<std::mutex> lk(l.m);
  EXPECT_EQ(std::string(l.keyId.begin(), l.keyId.end()), kKeyId);
  EXPECT_EQ(l.iv.size(), 16u);
  // An empty buffer would pass this check, since 0 % 16 is 0; the next one rules that out.
  EXPECT_EQ(l.encrypted.size() % 16, 0u);
  EXPECT_GE(l.encrypted.size(), 16u);
}

// The opening itself succeeds in each case, and the refusal shows only as report 20 once play
// runs.
TEST(Protect, WrongKeyLengthsAndOverlongIdsNeverFit) {
  const std::string path = Protected("type2");
  const std::vector<uint8_t> key = Hex(kServerKeyHex);
  const std::string longId(65, 'k');
  struct Case {
    int keyLen;
    const unsigned char* id;
    int idLen;
  } cases[] = {
      {16, nullptr, 0},
      {31, nullptr, 0},
      {32, reinterpret_cast<const unsigned char*>(longId.data()), 65},
  };
  for (const Case& c : cases) {
    ProtectListener l;
    CMarlok obj(&l);
    // The buffer starts with the right 32 bytes in each case, so only the stated length, or the id
    // of 65 bytes, can be what is refused. With length 16 the key is a true prefix of the right
    // one.
    std::vector<uint8_t> k(64, 0);
    std::memcpy(k.data(), key.data(), 32);
    ASSERT_EQ(obj.OpenEx(path.c_str(), k.data(), c.keyLen, c.id, c.idLen), 1);
    obj.Play(nullptr);
    ASSERT_TRUE(l.WaitFor([&] { return !l.events.empty(); }));
    obj.Close();
    EXPECT_EQ(l.Events(), "20");
    EXPECT_EQ(l.frames, 0);
  }
}

TEST(Protect, CutByteRangePlaysWithTheKey) {
  const std::vector<uint8_t> all = ReadFile(Protected("type2"));
  // Cut from the third stream description to two thirds of the file.
  std::vector<size_t> descs;
  // Walks record by record, each start being the last one plus its total size, and stops at the
  // first that does not parse.
  for (size_t at = 0; at < all.size();) {
    DavRecordView rec;
    if (ParseDavRecord(all.data() + at, all.size() - at, &rec) != DavParse::Ok) break;
    if (rec.header.type == kDavStreamDesc) descs.push_back(at);
    at += rec.totalSize;
  }
  ASSERT_GE(descs.size(), 4u);
  // The range begins at a record but ends wherever two thirds of the size falls, which may be
  // inside one. The file's start and its first two descriptions are gone, so the probe and the key
  // check have to work from what the range itself holds.
  const std::vector<uint8_t> cut(all.begin() + static_cast<std::ptrdiff_t>(descs[2]),
                                 all.begin() + static_cast<std::ptrdiff_t>(all.size() * 2 / 3));
  const std::string path = TempDir() + "/prot_cut.dav";
  WriteFile(path, cut);
  CMarlok probe(nullptr);
  EXPECT_EQ(probe.GetTimePicture(path.c_str(), 0), -2);
  EXPECT_EQ(OpenAndPlay("type2", path, Call::ExRight), "frames");
  EXPECT_EQ(OpenAndPlay("type2", path, Call::ExWrongKey), "20");
}

TEST(Protect, PayloadsAreNotStoredInTheClear) {
  // The same clip, plain and protected: no video payload of the plain file
  // appears in the protected one.
  const std::vector<uint8_t> plain = ReadFile(Media("h264_noaudio.dav"));
  const std::vector<uint8_t> prot = ReadFile(Protected("password"));
  DavRecordView rec;
  size_t at = 0, checked = 0;
  while (at < plain.size() && ParseDavRecord(plain.data() + at, plain.size() - at, &rec) == DavParse::Ok) {
    // Takes the last 32 bytes of payloads of at least 64, so the sample lies wholly in the
    // payload's second half. Five samples are enough and keep the searches through the whole
    // protected file few.
    if (IsDavVideoType(rec.header.type) && rec.header.payloadLength >= 64 && checked < 5) {
      const uint8_t* p = rec.payload + rec.header.payloadLength - 32;
      EXPECT_EQ(std::search(prot.begin(), prot.end(), p, p + 32), prot.end());
      ++checked;
    }
    at += rec.totalSize;
  }
  // Without this count the test would pass on a plain file in which no record was compared.
  EXPECT_EQ(checked, 5u);
}

// The password of a type-3 recording comes back through the key server.
TEST(Protect, KeyServerRecoversTheType3Password) {
  using Velnor::Cryvex::CDataOutputVkManagerClient;
  using Velnor::Cryvex::CKMSClient;
  std::unique_ptr<kmstest::PyKmipServer> server = kmstest::startPyKmipServer();
  ASSERT_TRUE(server && server->ok);
  CKMSClient client;
  const kmstest::TestPki& pki = kmstest::testPki();
  ASSERT_EQ(client.setRequestFraming(1), 0);
  ASSERT_EQ(client.login(pki.clientCert.c_str(), pki.clientKey.c_str(), pki.caCert.c_str(), "127.0.0.1",
                         static_cast<unsigned>(server->port), "operator", "kms-test-pa55", kmstest::kServerWaitMs),
            0);
  // Filled with zeros, so that strlen finds the end of the name. The two lengths go in as the room
  // in the buffers, and keyLen comes back as the key's size.
  unsigned char name[128] = {0};
  unsigned nameLen = sizeof(name);
  unsigned char serverKey[64];
  unsigned keyLen = sizeof(serverKey);
  ASSERT_EQ(client.getKey(name, nameLen, serverKey, keyLen), 0);
  ASSERT_EQ(keyLen, 32u);
  const std::string id(reinterpret_cast<char*>(name), std::strlen(reinterpret_cast<char*>(name)));

  // Asked for its side effect: it makes the noaudio.mkv that the writer reads below.
  ASSERT_FALSE(Media("h264_noaudio.dav").empty());
  const std::string path = TempDir() + "/prot_kms3.dav";
  ASSERT_TRUE(marloktest::Run(Writer(std::string("--gdpr 3 --password ") + kPassword + " --key-id '" + id + "' --key " +
                             ToHex(std::vector<uint8_t>(serverKey, serverKey + 32)),
                         TempDir() + "/noaudio.mkv", path)));
  // Outlives the player in the block below, so its fields can be read afterwards without the lock,
  // with no callback still to come.
  ProtectListener l;
  {
    CMarlok obj(&l);
    ASSERT_EQ(obj.Open(path.c_str(), nullptr), 1);
    obj.Play(nullptr);
    ASSERT_TRUE(l.WaitFor([&] { return !l.events.empty() && l.events.back()[0] == '7'; }));
  }
  EXPECT_EQ(l.Events(), "4,7:3");
  // Zeros after the password end it as a C string, which PasswordKey needs further down. plainLen
  // goes in as the room and comes back as the password's length.
  unsigned char plain[128] = {0};
  unsigned plainLen = sizeof(plain);
  // Must come before the logout: the client passed last is the logged-in one through which the
  // server's key is reached.
  ASSERT_EQ(CDataOutputVkManagerClient::findPasswd(plain, plainLen, l.encrypted.data(),
                                                   static_cast<unsigned>(l.encrypted.size()), l.iv.data(),
                                                   static_cast<unsigned>(l.iv.size()), l.keyId.data(),
                                                   static_cast<unsigned>(l.keyId.size()), &client),
            0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), plainLen), kPassword);
  client.logout();
  // The recovered password opens the recording as the player does.
  const std::vector<uint8_t> key = PasswordKey(reinterpret_cast<char*>(plain));
  ProtectListener l2;
  CMarlok obj(&l2);
  ASSERT_EQ(obj.OpenEx(path.c_str(), key.data(), 32, l.keyId.data(), static_cast<int>(l.keyId.size())), 1);
  obj.SetPacingModeForTest(PacingMode::Virtual);
  obj.Play(nullptr);
  EXPECT_TRUE(l2.WaitFor([&] { return l2.frames > 0; }));
  EXPECT_EQ(l2.Events(), "");
}

// A refusal is an exit status of 2 with nothing written.
TEST(Protect, WriterRefusesIncompleteOrBadOptions) {
  ASSERT_FALSE(Media("h264_noaudio.dav").empty());
  const std::string dir = TempDir() + "/";
  // The line "0,1,95": its last field, 95, lies beyond the 90 degrees a latitude can have.
  WriteFile(dir + "bad_lat.csv", {'0', ',', '1', ',', '9', '5', '\n'});
  const std::string notArray = R"({"at": 0})";
  WriteFile(dir + "bad_ivs1.json", std::vector<uint8_t>(notArray.begin(), notArray.end()));
  // An array this time, but its entry lacks the "at" field, so the check of the single entries has
  // to catch it.
  const std::string noTime = R"([{"type": 6, "hex": "00"}])";
  WriteFile(dir + "bad_ivs2.json", std::vector<uint8_t>(noTime.begin(), noTime.end()));
  const std::string key = std::string(" --key ") + kServerKeyHex;
  // Each row is meant to have one thing wrong, so that its refusal shows that very check at work:
  // the short key, for instance, comes with a valid type and key id.
  const struct {
    const char* name;
    std::string options;
  } cases[] = {
      {"type 1 without a password", "--gdpr 1"},
      {"type 2 without its key", "--gdpr 2 --key-id k1"},
      {"type 2 without a key id", "--gdpr 2" + key},
      {"type 2 with a password", "--gdpr 2 --key-id k1 --password p" + key},
      {"type 3 without the server key", "--gdpr 3 --password p --key-id k1"},
      {"unknown type", "--gdpr 4 --password p"},
      {"key id without a type", "--password p --key-id k1"},
      {"short key", "--gdpr 2 --key-id k1 --key 0011"},
      {"key not hex", "--gdpr 2 --key-id k1 --key " + std::string(64, 'g')},
      {"empty password", "--password ''"},
      {"password of 61 bytes", "--password " + std::string(61, 'p')},
      {"key id of 65 bytes", "--gdpr 2 --key-id " + std::string(65, 'k') + key},
      {"missing GPS track", "--gps '" + dir + "none.csv'"},
      {"latitude out of range", "--gps '" + dir + "bad_lat.csv'"},
      {"script not an array", "--ivs '" + dir + "bad_ivs1.json'"},
      {"script entry without time", "--ivs '" + dir + "bad_ivs2.json'"},
      {"unknown mount", "--fisheye 4,1,0,0,0,180"},
      {"fisheye fields missing", "--fisheye 1,1,0,0,0"},
  };
  const std::string out = dir + "refused.dav";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what an earlier case may have left, so that the check on the output below speaks of
    // this run alone.
    std::remove(out.c_str());
    // std::system gives a wait status, not the exit code, hence the macros below. A shell that
    // cannot find the writer exits with 127, so a missing program is not taken for a refusal.
    const int rc = std::system((Writer(c.options, dir + "noaudio.mkv", out) + " 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 2);
    EXPECT_TRUE(ReadFile(out).empty());
  }
}
