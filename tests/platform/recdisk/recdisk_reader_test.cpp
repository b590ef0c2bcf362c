// The screenshot library loaded by absolute path: its entry points, the disk
// reader, picture containers read through it, and readers beside a download.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <thread>

#include "diskfixture.h"
#include "marlok/recdisk.h"
#include "mediagen.h"
#include "zorbin_screenshot/recorderdiskfile.h"
#include "zorbin_screenshot/zkii.h"

using namespace diskfx;
using MARLOK::CFileSystemModule;

namespace {

class RecDiskReader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = FreshDir("reader-disks");
    s_paths = MakeDisk({"--name", "Disk_101", "--layout", "1", s_root + "/d1", "--record",
                        "channel=0,type=1,file=" + Clip(320, 240, 4) + ",start=2024-05-01 12:00:00", "--pictures",
                        "n=2,start=2024-05-01 12:30:00,jpeg=" + Jpeg() + ",jpeg=" + Jpeg()});
    ASSERT_EQ(s_paths.size(), 2u);
  }
  void SetUp() override {
    CFileSystemModule::SetDiskFolders({s_root});
    CFileSystemModule::SetMountsRoot(s_root + "/no-mounts");
    lib = ::dlopen(SCREENSHOT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    create = reinterpret_cast<PLAY_CreateInstanceFn>(::dlsym(lib, "PLAY_CreateInstance"));
    initDisk = reinterpret_cast<PLAY_InitDiskFn>(::dlsym(lib, "PLAY_InitDisk"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(initDisk, nullptr);
    ASSERT_EQ(initDisk(), 1);
  }
  void TearDown() override {
    if (lib) ::dlclose(lib);
  }
  IRecorderDiskFile* Make() {
    void* p = nullptr;
    EXPECT_EQ(create(&kRecorderDiskFileIid, &p), 0);
    return static_cast<IRecorderDiskFile*>(p);
  }
  static std::string s_root;
  static std::vector<std::string> s_paths;
  void* lib = nullptr;
  PLAY_CreateInstanceFn create = nullptr;
  PLAY_InitDiskFn initDisk = nullptr;
};
std::string RecDiskReader::s_root;
std::vector<std::string> RecDiskReader::s_paths;

std::vector<uint8_t> ReadAllThrough(IRecorderDiskFile* r, int chunk) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(static_cast<size_t>(chunk));
  int n = 0;
  while ((n = r->Read(buf.data(), chunk)) > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
  return out;
}

}  // namespace

TEST_F(RecDiskReader, EntryPointsCheckTheirArguments) {
  ZORBIN_GUID other = kRecorderDiskFileIid;
  other.data4[7] ^= 1;
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(create(&other, &p), kZorbinNoInterface);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(create(nullptr, &p), kZorbinBadPointer);
  EXPECT_EQ(create(&kRecorderDiskFileIid, nullptr), kZorbinBadPointer);
  // Only the two entry points are visible: not the reader's own methods.
  EXPECT_EQ(::dlsym(lib, "_ZN15CDiskFileReader4ReadEPvi"), nullptr);
  EXPECT_EQ(::dlsym(lib, "_ZN15CDiskFileReader4OpenEPKcii"), nullptr);
}

TEST_F(RecDiskReader, ReadsSeeksAndClamps) {
  IRecorderDiskFile* r = Make();
  const std::vector<uint8_t> file = Read(s_root + "/d1" + s_paths[0]);
  EXPECT_EQ(r->Read(nullptr, 10), -1);
  char one = 0;
  EXPECT_LE(r->Read(&one, 1), 0);  // nothing open
  ASSERT_EQ(r->Open(s_paths[0].c_str(), 1, 0), 1);
  EXPECT_EQ(r->IsOpen(), 1);
  EXPECT_EQ(r->GetSize(), static_cast<int64_t>(file.size()));
  EXPECT_EQ(ReadAllThrough(r, 16384), file);
  EXPECT_EQ(r->Read(&one, 1), 0);
  EXPECT_EQ(r->Seek(-10, 2), 1);
  std::vector<uint8_t> tail(100);
  EXPECT_EQ(r->Read(tail.data(), 100), 10);
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 10, file.end() - 10));
  EXPECT_EQ(r->Seek(1000, 2), 1);  // past the end: clamped
  EXPECT_EQ(r->Tell(), static_cast<int64_t>(file.size()));
  EXPECT_EQ(r->Read(&one, 1), 0);
  EXPECT_EQ(r->Seek(-5, 0), 1);
  EXPECT_EQ(r->Tell(), 0);
  EXPECT_EQ(r->Seek(INT64_MAX, 0), 1);
  EXPECT_EQ(r->Seek(INT64_MAX, 1), 1);
  EXPECT_EQ(r->Tell(), static_cast<int64_t>(file.size()));
  EXPECT_EQ(r->Seek(0, 9), 0);
  EXPECT_EQ(r->Read(tail.data(), -1), -1);
  r->Close();
  r->Close();
  EXPECT_EQ(r->IsOpen(), 0);
  EXPECT_EQ(r->Open("/var/local/2024-05-01-12-00-00/none", 1, 0), 0);
  r->Release();
}

TEST_F(RecDiskReader, PictureContainersListThePictures) {
  IRecorderDiskFile* r = Make();
  ASSERT_EQ(r->Open(s_paths[1].c_str(), 1, 0), 1);
  std::vector<uint8_t> head(zkii::kHeaderSize);
  ASSERT_EQ(r->Seek(0, 0), 1);
  ASSERT_EQ(r->Read(head.data(), static_cast<int>(head.size())), static_cast<int>(head.size()));
  std::vector<zkii::Picture> pics;
  ASSERT_EQ(zkii::Parse(head.data(), head.size(), static_cast<uint64_t>(r->GetSize()), &pics), zkii::Status::Ok);
  ASSERT_EQ(pics.size(), 2u);
  const std::vector<uint8_t> jpeg = Read(Jpeg());
  for (const zkii::Picture& p : pics) {
    std::vector<uint8_t> pic(p.length);
    ASSERT_EQ(r->Seek(p.offset, 0), 1);
    ASSERT_EQ(r->Read(pic.data(), static_cast<int>(p.length)), static_cast<int>(p.length));
    EXPECT_EQ(pic, jpeg);
  }
  EXPECT_EQ(pics[1].time - pics[0].time, 1u);
  r->Release();
}

TEST_F(RecDiskReader, TwoReadersAndADownloadAtOnce) {
  const std::vector<uint8_t> file = Read(s_root + "/d1" + s_paths[0]);
  const std::string out = TestDir();
  IRecorderDiskFile* shared = Make();  // one instance shared by two threads, as the program does
  std::vector<uint8_t> results[2];
  auto readLoop = [&](int k) {
    for (int round = 0; round < 5; ++round) {
      IRecorderDiskFile* own = Make();
      if (own->Open(s_paths[0].c_str(), 1, 0) == 1) results[k] = ReadAllThrough(own, 4096 * (k + 1));
      own->Release();
      shared->Open(s_paths[k].c_str(), 1, 0);
      char buf[512];
      shared->Read(buf, sizeof(buf));
      shared->Seek(0, 2);
    }
  };
  Listener listener;
  CFileSystemModule m(&listener);
  std::thread a(readLoop, 0), b(readLoop, 1);
  const int code = Download(&m, &listener, {s_paths[0]}, out + "/copy.dav");
  a.join();
  b.join();
  shared->Release();
  EXPECT_EQ(code, 100);
  EXPECT_EQ(Read(out + "/copy.dav"), file);
  EXPECT_EQ(results[0], file);
  EXPECT_EQ(results[1], file);
  EXPECT_EQ(MARLOK::recdisk::HoldCount(*MARLOK::recdisk::DiskAt(0)), 0);
}
