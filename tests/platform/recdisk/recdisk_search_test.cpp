// Disk enumeration and the record search.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "diskfixture.h"
#include "marlok/recdisk.h"
#include "mediagen.h"

using namespace diskfx;
using MARLOK::CFileSystemModule;
namespace rd = MARLOK::recdisk;

namespace {

_TIME Packed(int y, int mo, int d, int h, int mi, int s) {
  _TIME t = 0;
  EXPECT_TRUE(rd::PackTime(y, mo, d, h, mi, s, &t));
  return t;
}

void Descriptor(const std::string& folder, const std::string& text) {
  ::mkdir(folder.c_str(), 0755);
  mediagen::WriteFile(folder + "/RECDISK.INI", text);
}

std::string Desc(const std::string& name, int layout = 0) {
  return "name=" + name + "\ntype=0\nlayout=" + std::to_string(layout) + "\npartitions=part0\n";
}

std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (const rd::DiskPtr& d : rd::Disks()) out.push_back(d->desc.name);
  return out;
}

std::vector<_FILE_INFO> SearchAll(CFileSystemModule* m, _TIME from, _TIME to, unsigned channel = 0xFFFFFFFFu,
                                  unsigned type = 0xFFFFFFFFu, unsigned capacity = 1000, unsigned* code = nullptr) {
  std::vector<_FILE_INFO> buf(capacity);
  unsigned count = capacity;
  const unsigned r = m->FileListSearch(from, to, &count, buf.data(), channel, 0, type);
  if (code) *code = r;
  EXPECT_LE(count, capacity);
  buf.resize(r == 0 ? count : 0);
  return buf;
}

const _TIME kFrom = 0;  // 2000-01-01 packs above 0
const _TIME kTo = (38u << 26) | (1u << 22) | (1u << 17);

}  // namespace

TEST(RecDiskEnumeration, SettingFoldersMountsBadDescriptorsAndRepeatedNumbers) {
  const std::string root = TestDir();
  const std::string disks = root + "/disks";
  ::mkdir(disks.c_str(), 0755);
  Descriptor(disks + "/b-second", Desc("Disk_201", 1));
  Descriptor(disks + "/a.first", Desc("Disk_101"));  // a folder name with a dot
  Descriptor(disks + "/c-repeat", Desc("Other_111"));  // physical 0 again: skipped
  Descriptor(disks + "/bad-repeated-key", Desc("Disk_501") + "type=1\n");
  Descriptor(disks + "/bad-name", Desc("Disk_501/x"));
  Descriptor(disks + "/bad-big", Desc("Disk_501") + std::string(5000, '#'));
  ::mkdir((disks + "/bad-dir-descriptor").c_str(), 0755);
  ::mkdir((disks + "/bad-dir-descriptor/RECDISK.INI").c_str(), 0755);
  ::mkdir((disks + "/deeper").c_str(), 0755);
  Descriptor(disks + "/deeper/two-levels", Desc("Disk_601"));  // only one level down counts
  // A link to a disk elsewhere is not followed below a setting folder.
  Descriptor(root + "/elsewhere", Desc("Disk_701"));
  ASSERT_EQ(::symlink((root + "/elsewhere").c_str(), (disks + "/link").c_str()), 0);
  Descriptor(root + "/single", Desc("Disk_301"));  // a setting folder that is a disk
  const std::string media = root + "/media";
  ::mkdir(media.c_str(), 0755);
  Descriptor(media + "/usb1", Desc("Stick_401"));
  ::mkdir((media + "/usb2").c_str(), 0755);  // no descriptor

  ASSERT_EQ(::symlink((root + "/single").c_str(), (root + "/single-link").c_str()), 0);
  CFileSystemModule::SetDiskFolders({disks, root + "/single-link", root + "/missing"});
  CFileSystemModule::SetMountsRoot(media);
  CFileSystemModule m(nullptr);
  EXPECT_EQ(m.InitDisk(), 4u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Disk_101", "Disk_201", "Disk_301", "Stick_401"}));
  EXPECT_EQ(m.GetDiskType(0), 0);
  EXPECT_EQ(m.GetDiskType(4), -1);
  // A setting folder reached through a link is a disk like any other.
  EXPECT_TRUE(MARLOK::recdisk::StillPresent(*MARLOK::recdisk::DiskAt(2)));

  CFileSystemModule::SetMountsRoot(root + "/no-mounts");
  EXPECT_EQ(m.InitDisk(), 3u);
  CFileSystemModule::SetDiskFolders({});
  EXPECT_EQ(m.InitDisk(), 0u);
  unsigned count = 10;
  _FILE_INFO one;
  EXPECT_EQ(m.FileListSearch(kFrom, kTo, &count, &one, 0xFFFFFFFFu, 0, 0xFFFFFFFFu), 2u);
}

class RecDiskSearch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = FreshDir("search-disks");
    const std::string clip = Clip(160, 120, 6);
    const std::string shortClip = Clip(160, 120, 2);
    s_first = MakeDisk({"--name", "Disk_101", "--segment", "2", s_root + "/d1", "--record",
                        "channel=0,type=1,file=" + clip + ",start=2024-05-01 12:00:00", "--record",
                        "channel=101,type=0,file=" + shortClip + ",start=2024-05-01 12:05:00", "--plate",
                        "start=2024-05-01 12:10:00,plate=AB-123", "--pictures",
                        "n=1,start=2024-05-01 12:20:00,jpeg=" + Jpeg() + ",jpeg=" + Jpeg()});
    s_second = MakeDisk({"--name", "Disk_201", "--layout", "1", s_root + "/d2", "--record",
                         "channel=2,type=3,stream=2,file=" + shortClip + ",start=2024-05-01 13:00:00", "--pictures",
                         "n=0,start=2024-05-01 13:10:00,jpeg=" + Jpeg()});
  }
  void SetUp() override {
    CFileSystemModule::SetDiskFolders({s_root});
    CFileSystemModule::SetMountsRoot(s_root + "/no-mounts");
    ASSERT_EQ(m.InitDisk(), 2u);
  }
  static std::string s_root;
  static std::vector<std::string> s_first, s_second;
  CFileSystemModule m{nullptr};
};
std::string RecDiskSearch::s_root;
std::vector<std::string> RecDiskSearch::s_first, RecDiskSearch::s_second;

TEST_F(RecDiskSearch, ReturnsEveryDisksRecordsInAscendingOrder) {
  ASSERT_EQ(s_first.size(), 6u);
  ASSERT_EQ(s_second.size(), 2u);
  const std::vector<_FILE_INFO> all = SearchAll(&m, kFrom, kTo);
  ASSERT_EQ(all.size(), 8u);
  std::set<std::string> paths;
  for (size_t i = 0; i < all.size(); ++i) {
    if (i) {
      EXPECT_LE(all[i - 1].startTime, all[i].startTime);
    }
    const std::string p = rd::ProgramPath(all[i]);
    paths.insert(p);
    const std::string disk = all[i].diskName;
    // The manager's physical number: third-last character of the disk name - '1'.
    const int physical = disk[disk.size() - 3] - '1';
    EXPECT_EQ(physical, all[i].layout == 0 ? 0 : 1);
    struct stat st {};
    ASSERT_EQ(::stat(((physical == 0 ? s_root + "/d1" : s_root + "/d2") + p).c_str(), &st), 0) << p;
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(all[i].length) * 1024);
  }
  for (const std::string& p : s_first) EXPECT_TRUE(paths.count(p)) << p;
  for (const std::string& p : s_second) EXPECT_TRUE(paths.count(p)) << p;

  // Picture containers, the plate and an event record, as the manager sees them.
  const _FILE_INFO& plate = *std::find_if(all.begin(), all.end(), [](const _FILE_INFO& r) { return r.channel == 189; });
  EXPECT_EQ(plate.length, 1u);
  const std::vector<uint8_t> bytes = Read(s_root + "/d1" + rd::ProgramPath(plate));
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(",Plate:AB-123"), std::string::npos);
  int pictures = 0, events = 0;
  for (const _FILE_INFO& r : all) {
    if ((r.layout == 0 && r.recordType == 5) || (r.layout != 0 && r.pictureMark == 2)) ++pictures;
    if (r.channel >= 100 && r.channel <= 104) ++events;
  }
  EXPECT_EQ(pictures, 2);
  EXPECT_EQ(events, 1);

  // Second-layout fields.
  const _FILE_INFO& second = *std::find_if(all.begin(), all.end(), [](const _FILE_INFO& r) { return r.channel == 2; });
  EXPECT_EQ(second.layout, 1);
  EXPECT_EQ(second.stream, 2);
  EXPECT_EQ(second.recordType, 3);
  EXPECT_EQ(second.pictureMark, 0);
  EXPECT_EQ(second.startTime, Packed(2024, 5, 1, 13, 0, 0));
  EXPECT_EQ(std::string(second.diskName), "Disk_201");
  // Texts are terminated within their fields.
  for (const _FILE_INFO& r : all) {
    EXPECT_LT(strnlen(r.diskName, sizeof(r.diskName)), sizeof(r.diskName));
    EXPECT_LT(strnlen(r.partitionName, sizeof(r.partitionName)), sizeof(r.partitionName));
    EXPECT_LT(strnlen(r.fileName, sizeof(r.fileName)), sizeof(r.fileName));
  }
}

TEST_F(RecDiskSearch, FirstLayoutRecordBytes) {
  const std::vector<_FILE_INFO> all = SearchAll(&m, Packed(2024, 5, 1, 12, 0, 0), Packed(2024, 5, 1, 12, 0, 0));
  ASSERT_EQ(all.size(), 1u);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&all[0]);
  auto le32 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
  EXPECT_EQ(le32(0), 0u);
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(le32(8), Packed(2024, 5, 1, 12, 0, 0));
  EXPECT_EQ(le32(12), Packed(2024, 5, 1, 12, 0, 1));
  EXPECT_EQ(static_cast<uint64_t>(le32(16)) * 1024, Read(s_root + "/d1" + s_first[0]).size());
  EXPECT_EQ(le32(20), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 28)), "Disk_101");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 60)), "part0");
  EXPECT_EQ(b[156], 0);
  EXPECT_EQ(rd::ProgramPath(all[0]), s_first[0]);
}

TEST_F(RecDiskSearch, BoundsChannelTypeAndCodes) {
  // Inclusive bounds on the start.
  EXPECT_EQ(SearchAll(&m, Packed(2024, 5, 1, 12, 0, 2), Packed(2024, 5, 1, 12, 0, 4)).size(), 2u);
  EXPECT_EQ(SearchAll(&m, Packed(2024, 5, 1, 12, 0, 3), Packed(2024, 5, 1, 12, 0, 3)).size(), 0u);
  EXPECT_EQ(SearchAll(&m, kFrom, kTo, 101).size(), 1u);
  EXPECT_EQ(SearchAll(&m, kFrom, kTo, 0).size(), 3u);
  EXPECT_EQ(SearchAll(&m, kFrom, kTo, 7).size(), 0u);
  EXPECT_EQ(SearchAll(&m, kFrom, kTo, 0xFFFFFFFFu, 3).size(), 1u);
  EXPECT_EQ(SearchAll(&m, kFrom, kTo, 0xFFFFFFFFu, 5).size(), 2u);  // both containers

  unsigned code = 9;
  SearchAll(&m, kTo, kFrom, 0xFFFFFFFFu, 0xFFFFFFFFu, 10, &code);
  EXPECT_EQ(code, 1u);
  _FILE_INFO one;
  EXPECT_EQ(m.FileListSearch(kFrom, kTo, nullptr, &one, 0xFFFFFFFFu, 0, 0xFFFFFFFFu), 1u);
  unsigned count = 5;
  EXPECT_EQ(m.FileListSearch(kFrom, kTo, &count, nullptr, 0xFFFFFFFFu, 0, 0xFFFFFFFFu), 1u);
  count = 5;
  EXPECT_EQ(m.FileListSearch(kFrom, kTo, &count, &one, 0xFFFFFFFFu, 2, 0xFFFFFFFFu), 3u);
  EXPECT_EQ(count, 0u);
}

TEST_F(RecDiskSearch, PagesWithASmallCapacityLikeTheManager) {
  // Full pages continue from the last record's start, which comes again.
  std::vector<_TIME> starts;
  _TIME from = kFrom;
  for (int page = 0; page < 20; ++page) {
    const std::vector<_FILE_INFO> got = SearchAll(&m, from, kTo, 0xFFFFFFFFu, 0xFFFFFFFFu, 3);
    for (const _FILE_INFO& r : got) starts.push_back(r.startTime);
    if (got.size() < 3) break;
    from = got.back().startTime;
  }
  // 8 records over pages of 3: 3 + (1 again + 2) + (1 again + 2) + (1 again + 1).
  EXPECT_EQ(starts.size(), 11u);
  EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
  std::set<_TIME> distinct(starts.begin(), starts.end());
  EXPECT_EQ(distinct.size(), 8u);
}

TEST_F(RecDiskSearch, ASecondLayoutPathBelongsToTheFirstDiskHoldingIt) {
  const std::string root = TestDir();
  ASSERT_TRUE(mediagen::Run("cp -r '" + s_root + "/d2' '" + root + "/a' && cp -r '" + s_root + "/d2' '" + root + "/b'"));
  mediagen::WriteFile(root + "/b/RECDISK.INI", std::string("name=Disk_301\ntype=0\nlayout=1\npartitions=part0\n"));
  CFileSystemModule::SetDiskFolders({root});
  ASSERT_EQ(m.InitDisk(), 2u);
  const std::vector<_FILE_INFO> all = SearchAll(&m, kFrom, kTo);
  ASSERT_EQ(all.size(), 2u);
  for (const _FILE_INFO& r : all) EXPECT_EQ(std::string(r.diskName), "Disk_201");
}
