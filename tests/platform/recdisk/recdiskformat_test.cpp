// Descriptor, packed time, program paths and record paths of recorder disks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "marlok/recdisk.h"

using namespace MARLOK::recdisk;

namespace {

// The text goes over as pointer and length, so a NUL inside a case reaches the parser instead of
// ending the string. Callers that only want the verdict leave d out and the fields land in a
// throwaway descriptor.
bool Parse(const std::string& text, DiskDescriptor* d = nullptr) {
  DiskDescriptor tmp;
  return ParseDescriptor(reinterpret_cast<const uint8_t*>(text.data()), text.size(), d ? d : &tmp);
}

// Valid as it stands, 47 bytes long, so a case built from it can fail only through what is added:
// with 4096 bytes of '#' behind it the total is 4143, just over the limit.
const std::string kGood = "name=Disk_101\ntype=0\nlayout=1\npartitions=a,b-2\n";

}  // namespace

TEST(RecDiskDescriptor, AcceptsTheDocumentedForm) {
  DiskDescriptor d;
  // Covers what must be tolerated around the four keys: a comment, CRLF line ends, a blank line
  // and an unknown key. The line without '=' in the refusal table shows that this tolerance does
  // not extend to arbitrary text.
  ASSERT_TRUE(Parse("# comment\r\n\r\n" + kGood + "vendor=anything goes\n", &d));
  EXPECT_EQ(d.name, "Disk_101");
  EXPECT_EQ(d.type, 0);
  EXPECT_EQ(d.layout, 1);
  EXPECT_EQ(d.partitions, (std::vector<std::string>{"a", "b-2"}));
}

TEST(RecDiskDescriptor, RefusesEveryMalformedDescriptor) {
  // Supplies valid values for the other keys, so the cases that use it are refused for their name
  // line alone. The overlong name still has a digit 1 in third-last place, which leaves its 35
  // characters as the only fault.
  const std::string tail = "type=0\nlayout=0\npartitions=p\n";
  const std::vector<std::string> bad = {
      "",
      "type=0\nlayout=0\npartitions=p\n",                // no name
      "name=ab\n" + tail,                                 // too short
      "name=" + std::string(32, 'a') + "1ab\n" + tail,    // too long
      "name=Disk_001\n" + tail,                           // third-last 0
      "name=Disk_x01\n" + tail,                           // third-last not a digit
      "name=Disk.101\n" + tail,                           // a dot
      "name=Disk/101\n" + tail,                           // a slash
      "name=Disk 101\n" + tail,                           // a space
      "name=Disk_101\nname=Disk_201\n" + tail,            // repeated key
      "name=Disk_101\ntype=2\nlayout=0\npartitions=p\n",  // type out of range
      "name=Disk_101\ntype=0\nlayout=01\npartitions=p\n",
      "name=Disk_101\ntype=0\nlayout=0\npartitions=\n",
      "name=Disk_101\ntype=0\nlayout=0\npartitions=a,,b\n",
      "name=Disk_101\ntype=0\nlayout=0\npartitions=..\n",
      "name=Disk_101\ntype=0\nlayout=0\npartitions=" + std::string(96, 'p') + "\n",
      "name=Disk_101\ntype=0\nlayout=0\npartitions=a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q\n",
      "name=Disk_101\ntype=0\nlayout=0\npartitions=p\nnonsense line\n",
      std::string("name=Disk_101\0\n", 15) + tail,
      kGood + std::string(4096, '#'),  // over 4 KiB
  };
  // The message is cut to 80 characters because the last case is over 4 KiB.
  for (const std::string& t : bad) EXPECT_FALSE(Parse(t)) << t.substr(0, 80);
}

TEST(RecDiskTime, PacksTheDocumentedBits) {
  _TIME t = 0;
  // The trailing 31 raises the highest hour accepted, which lets an end time run past midnight
  // while keeping its start day. Without that argument the limit is 23.
  ASSERT_TRUE(PackTime(2023, 2, 28, 24, 5, 6, &t, 31));
  // Fields from the top bit down: year since 2000 in 6 bits, month 4, day 5, hour 5, minute 6,
  // second 6, together 32. So 2023 is stored as 23.
  EXPECT_EQ(t, (23u << 26) | (2u << 22) | (28u << 17) | (24u << 12) | (5u << 6) | 6u);
  EXPECT_FALSE(PackTime(2023, 2, 28, 24, 5, 6, &t));  // start hours end at 23
  EXPECT_FALSE(PackTime(1999, 1, 1, 0, 0, 0, &t));
  // 2064 would need 64 in the 6-bit year field, which ends at 63, that is 2063.
  EXPECT_FALSE(PackTime(2064, 1, 1, 0, 0, 0, &t));
  EXPECT_FALSE(PackTime(2024, 13, 1, 0, 0, 0, &t));
  EXPECT_FALSE(PackTime(2024, 1, 1, 0, 60, 0, &t));
  ASSERT_TRUE(PackTime(2063, 12, 31, 23, 59, 59, &t));
  int y, mo, d, h, mi, s;
  UnpackTime(t, &y, &mo, &d, &h, &mi, &s);
  EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s}), std::vector<int>({2063, 12, 31, 23, 59, 59}));
  _TIME a = 0, b = 0;
  ASSERT_TRUE(PackTime(2024, 1, 31, 23, 59, 59, &a));
  ASSERT_TRUE(PackTime(2024, 2, 1, 0, 0, 0, &b));
  // Holds because larger units sit in higher bits: February's 2 in the month field outweighs day
  // 31 and 23:59:59 below it.
  EXPECT_LT(a, b);  // packed values order like the times
}

TEST(RecDiskPath, TraversalTable) {
  struct Case {
    std::string path;
    bool ok;
  };
  // A path is accepted only below /mnt or /var/local, matched as whole components, so /var/localx
  // fails. Dot components, empty components and a trailing slash are refused rather than
  // normalised, and the disk folder alone is not enough. The explicit length 18 keeps the NUL and
  // the text after it in its case.
  const std::vector<Case> cases = {
      {"/mnt/Disk_101/p/x", true},
      {"/var/local/a/b", true},
      {"/mnt/Disk_101/../etc/passwd", false},
      {"/mnt/Disk_101/p/../../x", false},
      {"/mnt/Disk_101/./p", false},
      {"/mnt//Disk_101/p", false},
      {"/mnt/Disk_101/p/", false},
      {"/var/local/../../etc/passwd", false},
      {std::string("/mnt/Disk_101/p\0/x", 18), false},
      {"/etc/passwd", false},
      {"mnt/Disk_101/p/x", false},
      {"/mnt/Disk_101", false},
      {"/var/localx/a/b", false},
      {"/mnt/Disk_101/" + std::string(256, 'a') + "/x", false},
      {"/mnt/" + std::string(4100, 'a'), false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> comps;
    EXPECT_EQ(SplitVirtualPath(c.path, &comps), c.ok) << c.path.substr(0, 60);
  }
}

TEST(RecDiskPath, RecordPathsRoundTripAndFillTheRecord) {
  std::vector<std::string> comps;
  const std::string first = "/mnt/Disk_101/part0/2024-05-01/003/12.00.00-12.30.05/-3/2048/17.dav";
  ASSERT_TRUE(SplitVirtualPath(first, &comps));
  _FILE_INFO r;
  ASSERT_TRUE(ParseRecordPath(comps, "Disk_101", &r));
  // The text must come back character for character, which is why the parser can take only one
  // spelling of each value.
  EXPECT_EQ(ProgramPath(r), first);
  // The bytes the record store reads, at their offsets.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&r);
  // Joins four bytes with the lowest first, so the expectations below fix the byte order in the
  // record as well as the offsets.
  auto le32 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
  _TIME start = 0, end = 0;
  PackTime(2024, 5, 1, 12, 0, 0, &start);
  PackTime(2024, 5, 1, 12, 30, 5, &end);
  // Folder 003 is stored as 2: channels count from 1 in the path and from 0 in the record, which
  // leaves no meaning for folder 000.
  EXPECT_EQ(le32(0), 2u);
  EXPECT_EQ(b[4], 0xFD);  // -3 as a byte
  EXPECT_EQ(le32(8), start);
  EXPECT_EQ(le32(12), end);
  EXPECT_EQ(le32(16), 2048u);
  EXPECT_EQ(le32(20), 17u);
  // The disk name starts at byte 28 and the partition at 60, so a name has 32 bytes including its
  // terminator.
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 28), "Disk_101");
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 60), "part0");
  EXPECT_EQ(b[156], 0);
  EXPECT_EQ(b[158], 1);

  // The end hour 24 is deliberate: 23:50 to 24:10 on the same date is a twenty-minute record
  // crossing midnight.
  const std::string second = "/var/local/2023-02-28-23-50-00/2023-02-28-24-10-00/0/jpg/Extra1/3/00002_5.jpg";
  ASSERT_TRUE(SplitVirtualPath(second, &comps));
  // This path form carries no disk name, so the record's name comes from the argument. In the /mnt
  // form the argument must instead equal the disk in the path.
  ASSERT_TRUE(ParseRecordPath(comps, "Disk_201", &r));
  EXPECT_EQ(ProgramPath(r), second);
  // b still points into r, so these checks see the second record. Byte 156 went from 0 for .dav to
  // 1 for jpg, and byte 158 from 1 to 2 with the path form.
  EXPECT_EQ(b[156], 1);
  EXPECT_EQ(b[157], 2);
  EXPECT_EQ(b[158], 2);
  // The 5 comes from the file name, after the underscore in 00002_5.jpg.
  EXPECT_EQ(b[4], 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 159), "00002_5.jpg");
  EXPECT_STREQ(reinterpret_cast<const char*>(b + 28), "Disk_201");
}

TEST(RecDiskPath, RefusesRecordsOutOfRangeOrNotCanonical) {
  // Two kinds of refusal: values that do not fit their field, such as 200 in a signed byte or
  // 4294967296 in 32 bits, and spellings such as +2 or an unpadded month that would not be written
  // back the same.
  const std::vector<std::string> bad = {
      "/mnt/Disk_101/part0/2024-5-01/001/12.00.00-12.30.05/1/2/1.dav",     // unpadded month
      "/mnt/Disk_101/part0/2024-05-01/1/12.00.00-12.30.05/1/2/1.dav",      // unpadded channel
      "/mnt/Disk_101/part0/2024-05-01/000/12.00.00-12.30.05/1/2/1.dav",    // channel 0 is no folder
      "/mnt/Disk_101/part0/2024-13-01/001/12.00.00-12.30.05/1/2/1.dav",    // month 13
      "/mnt/Disk_101/part0/2024-05-01/001/24.00.00-24.30.05/1/2/1.dav",    // hour 24
      "/mnt/Disk_101/part0/2024-05-01/001/12.00.00-12.30.05/200/2/1.dav",  // type out of a byte
      "/mnt/Disk_101/part0/2024-05-01/001/12.00.00-12.30.05/1/4294967296/1.dav",
      "/mnt/Disk_101/part0/2024-05-01/001/12.00.00-12.30.05/1/2/1.jpg",    // picture ending on type 1
      "/mnt/Disk_101/part0/2024-05-01/001/12.00.00-12.30.05/1/+2/1.dav",
      "/mnt/Disk_999/part0/2024-05-01/001/12.00.00-12.30.05/1/2/1.dav",    // another disk's name
      "/var/local/2023-02-28-23-50-00/2023-02-28-24-10-00/0/dav/Extra4/3/a_1.dav",
      "/var/local/2023-02-28-23-50-00/2023-02-28-24-10-00/0/dav/Main/3/a_1.jpg",
      "/var/local/2023-02-28-23-50-00/2023-02-28-24-10-00/0/dav/Main/3/" + std::string(97, 'a') + ".dav",
      "/var/local/2023-02-28-24-50-00/2023-02-28-24-10-00/0/dav/Main/3/a_1.dav",  // start hour 24
      "/mnt/Disk_101/" + std::string(95, 'p') + "/2024-05-01/001/12.00.00-12.30.05/1/2/" +
          std::string(120, '1') + ".dav",  // over 259 characters
  };
  for (const std::string& p : bad) {
    std::vector<std::string> comps;
    _FILE_INFO r;
    // Either step may refuse. The && keeps the record parser from running on components of a path
    // that failed to split.
    EXPECT_FALSE(SplitVirtualPath(p, &comps) && ParseRecordPath(comps, "Disk_101", &r)) << p;
  }
}
