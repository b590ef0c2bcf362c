// Runs of records in one file: a reused recorder file's newer recording and
// the older one's records behind it, footage after the clock was set back, a
// second recording after zeros. Play keeps every run on its timeline, but
// the key frame after a time is one of the run that holds that time, and
// play's reader splits the records into runs as the record walk of cuts does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "marlok/davformat.h"
#include "marlok/indexblob.h"
#include "marlok/marlok.h"
#include "mediagen.h"
#include "recordershapes.h"
#include "recordwalker.h"
#include "testmedia.h"
#include "walkedruns.h"

using namespace MARLOK;
using namespace marloktest;

namespace {

const int64_t kNoonMs = LocalEpoch(2024, 5, 1, 12, 0, 0) * 1000;

// A recording of 160x120 at 25 fps, a key frame each second, from start.
std::vector<uint8_t> Recording(int seconds, const char* start, const std::string& name)
{
    const std::string d = TempDir() + "/";
    const bool ok = Run(mediagen::Ffmpeg(mediagen::TestClipArgs(160, 120, 25, seconds) + " -an", d + name + ".mkv")) &&
                    Run(mediagen::Davwrite(d + name + ".mkv", d + name + ".dav", "", start));
    EXPECT_TRUE(ok) << name;
    return ok ? ReadFile(d + name + ".dav") : std::vector<uint8_t>();
}

struct Rec {
    size_t at;
    DavRecordView view;
};

std::vector<Rec> RecordsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<Rec> recs;
    for (size_t off = 0; off < bytes.size();) {
        DavRecordView r;
        if (ParseDavRecord(bytes.data() + off, bytes.size() - off, &r) != DavParse::Ok)
            break;
        recs.push_back({off, r});
        off += r.totalSize;
    }
    return recs;
}

// Offset of the stream description before the key frame at ms.
size_t GroupAt(const std::vector<uint8_t>& bytes, int64_t ms)
{
    const std::vector<Rec> recs = RecordsOf(bytes);
    for (size_t i = 1; i < recs.size(); ++i)
        if ((recs[i].view.header.flags & kDavFlagKey) && recs[i].view.header.timeMs == ms &&
            recs[i - 1].view.header.type == kDavStreamDesc)
            return recs[i - 1].at;
    ADD_FAILURE() << "no key frame at " << ms;
    return 0;
}

// The records from `from` on dated shiftMs off (a recorder's clock set
// back), numbered as they stand.
std::vector<uint8_t> Retimed(const std::vector<uint8_t>& bytes, size_t from, int64_t shiftMs)
{
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
    for (const Rec& r : RecordsOf(bytes)) {
        if (r.at < from)
            continue;
        const DavRecordHeader& h = r.view.header;
        AppendDavRecord(&out, h.type, h.flags, h.sequence, h.timeMs + shiftMs, r.view.payload, h.payloadLength);
    }
    return out;
}

struct Files {
    std::vector<uint8_t> rec60;       // 12:00:00-12:01:00
    std::vector<uint8_t> reused;      // rec60 written over an older 11:00 recording, less its first 5,000 bytes
    std::vector<uint8_t> setBack;     // rec60 with the clock set back an hour at 30 s
    std::vector<uint8_t> setBack800;  // rec60 with the clock set back 800 ms at 30 s
    std::vector<uint8_t> setBack400;  // rec60 with the clock set back 400 ms at 30 s
    std::vector<uint8_t> twoRecs;     // rec60's first 20 s, 1 MiB of zeros, a 20 s recording from 12:00:30
    std::vector<uint8_t> damaged;     // reused, with bytes of 12:00:10 garbled and 300 KiB of zeros before 12:00:40
    std::vector<uint8_t> reusedOn;    // rec60 written over a 12:30 recording numbered on from rec60's last, less
                                      // its first 5,000 bytes
    std::vector<uint8_t> lateSide;    // rec60 with a GPS record stamped 1.5 s late before the picture of 30.2 s
    std::vector<uint8_t> cutOff;      // rec60 cut off inside its key frame of 12:00:50, written over from 11:00:05
                                      // by the older 11:00 recording (its records not renumbered)
    std::vector<uint8_t> cutOffOnARecord;  // as cutOff, cut where the key frame's length ends at an older record
};

const Files& TheFiles()
{
    static const Files f = [] {
        Files x;
        x.rec60 = Recording(60, "2024-05-01 12:00:00", "runs60");
        const std::vector<uint8_t> old20 = Recording(20, "2024-05-01 11:00:00", "runs20old");
        const std::vector<uint8_t> later20 = Recording(20, "2024-05-01 12:00:30", "runs20later");
        const std::vector<uint8_t> ahead20 = Recording(20, "2024-05-01 12:30:00", "runs20ahead");
        if (x.rec60.empty() || old20.size() < 5000 || later20.empty() || ahead20.size() < 5000)
            return x;
        const std::vector<uint8_t> aheadOn =
            recordershapes::Renumbered(ahead20, recordershapes::LastSequence(x.rec60) + 1);
        x.reusedOn = x.rec60;
        x.reusedOn.insert(x.reusedOn.end(), aheadOn.begin() + 5000, aheadOn.end());
        x.lateSide = recordershapes::WithLateSideRecord(x.rec60, kNoonMs + 30200, 1500);
        x.reused = x.rec60;
        x.reused.insert(x.reused.end(), old20.begin() + 5000, old20.end());
        x.setBack = Retimed(x.rec60, GroupAt(x.rec60, kNoonMs + 30000), -3600 * 1000);
        x.setBack800 = Retimed(x.rec60, GroupAt(x.rec60, kNoonMs + 30000), -800);
        x.setBack400 = Retimed(x.rec60, GroupAt(x.rec60, kNoonMs + 30000), -400);
        x.twoRecs.assign(x.rec60.begin(),
                         x.rec60.begin() + static_cast<std::ptrdiff_t>(GroupAt(x.rec60, kNoonMs + 20000)));
        x.twoRecs.resize(x.twoRecs.size() + (1u << 20), 0);
        x.twoRecs.insert(x.twoRecs.end(), later20.begin(), later20.end());
        // 64 bytes into the key frame's payload; its length runs over the
        // older group's first records.
        const size_t descAt = GroupAt(x.rec60, kNoonMs + 50000);
        DavRecordView desc;
        ParseDavRecord(x.rec60.data() + descAt, x.rec60.size() - descAt, &desc);
        const size_t cutAt = descAt + desc.totalSize + kDavHeaderSize + 64;
        x.cutOff.assign(x.rec60.begin(), x.rec60.begin() + static_cast<std::ptrdiff_t>(cutAt));
        x.cutOff.insert(x.cutOff.end(),
                        old20.begin() + static_cast<std::ptrdiff_t>(GroupAt(old20, kNoonMs - 3600 * 1000 + 5000)),
                        old20.end());
        // Cut so that the older records written on fill the rest of the key
        // frame's length to a record: the header at its end is a sound one.
        const size_t olderAt = GroupAt(old20, kNoonMs - 3600 * 1000 + 5000);
        const size_t keyAt = descAt + desc.totalSize;
        DavRecordView key;
        ParseDavRecord(x.rec60.data() + keyAt, x.rec60.size() - keyAt, &key);
        size_t inKey = 0;  // bytes of older records within the key frame's length
        for (const Rec& r : RecordsOf(old20))
            if (r.at >= olderAt && r.at + r.view.totalSize - olderAt + kDavHeaderSize + 64 <= key.totalSize)
                inKey = r.at + r.view.totalSize - olderAt;
        EXPECT_GT(inKey, 0u) << "no older record fits in the key frame";
        x.cutOffOnARecord.assign(x.rec60.begin(),
                                 x.rec60.begin() + static_cast<std::ptrdiff_t>(keyAt + key.totalSize - inKey));
        x.cutOffOnARecord.insert(x.cutOffOnARecord.end(), old20.begin() + static_cast<std::ptrdiff_t>(olderAt),
                                 old20.end());
        x.damaged = x.reused;
        const size_t garbled = GroupAt(x.rec60, kNoonMs + 10000) + 100;
        for (size_t i = 0; i < 3000; ++i)
            x.damaged[garbled + i] = static_cast<uint8_t>(0xA5 ^ i);
        // Zeros between records whose numbers go on: no new run.
        x.damaged.insert(x.damaged.begin() + static_cast<std::ptrdiff_t>(GroupAt(x.rec60, kNoonMs + 40000)), 300 * 1024,
                         0);
        return x;
    }();
    return f;
}

std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = TempDir() + "/" + name;
    WriteFile(path, bytes);
    return path;
}

struct Opened {
    RecordingListener l;
    CMarlok obj{&l};
    explicit Opened(const std::string& path)
    {
        obj.SetPacingModeForTest(PacingMode::Virtual);
        EXPECT_EQ(obj.Open(path.c_str(), nullptr), 1) << obj.GetLastErrorEx();
        EXPECT_TRUE(l.WaitFor([&] { return l.refFinished >= 0; }));
    }
    FrameIndex Index()
    {
        unsigned len = 0;
        FrameIndex idx;
        EXPECT_EQ(obj.GetRefValue(nullptr, &len), 1);
        std::vector<uint8_t> blob(len);
        EXPECT_EQ(obj.GetRefValue(blob.data(), &len), 1);
        EXPECT_TRUE(ParseIndexBlob(blob.data(), blob.size(), &idx));
        return idx;
    }
};

MARLOK_SYSTEMTIME At(int second) { return MARLOK_SYSTEMTIME{2024, 5, 0, 1, 12, 0, static_cast<uint16_t>(second), 0}; }

}  // namespace

// "The first key frame after t" is one of the run that holds t's key frame:
// after the last key frame of a recording comes none, never the first of
// the older recording behind it, of the footage after the clock was set
// back, or of a second recording after zeros.
TEST(Runs, TheKeyFrameAfterATimeIsOneOfTheRunThatHoldsIt)
{
    const Files& f = TheFiles();
    ASSERT_FALSE(f.twoRecs.empty());
    struct Case {
        const char* name;
        const std::vector<uint8_t>* file;
        int second;     // 12:00:ss
        int keySecond;  // the key frame expected after it (12:00:ss), -1: none
    };
    const Case cases[] = {
        {"recording alone, 58 s", &f.rec60, 58, 59},
        {"recording alone, 59 s (its last key frame)", &f.rec60, 59, -1},
        {"reused file, 58 s", &f.reused, 58, 59},
        {"reused file, 59 s", &f.reused, 59, -1},
        {"reused file, 10 s", &f.reused, 10, 11},
        {"clock set back at 30 s, 10 s", &f.setBack, 10, 11},
        {"clock set back at 30 s, 29 s", &f.setBack, 29, -1},
        {"clock set back 800 ms at 30 s, 28 s", &f.setBack800, 28, 29},
        {"clock set back 800 ms at 30 s, 29 s", &f.setBack800, 29, -1},
        {"two recordings, 18 s", &f.twoRecs, 18, 19},
        {"two recordings, 19 s (the first one's last key frame)", &f.twoRecs, 19, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o(Write("nextkey" + std::to_string(++n) + ".dav", *c.file));
        FRAME_POS pos{};
        const int got = o.obj.GetNextKeyFramePosByAbsTime(At(c.second), pos);
        if (c.keySecond < 0) {
            EXPECT_EQ(got, 0) << "key frame at " << (pos.timeMs - kNoonMs) << " ms, byte " << pos.filePos;
            continue;
        }
        ASSERT_EQ(got, 1);
        EXPECT_EQ(pos.timeMs, kNoonMs + c.keySecond * 1000);
        EXPECT_EQ(pos.filePos, static_cast<int64_t>(GroupAt(f.rec60, kNoonMs + c.keySecond * 1000)));
        // The key frame at or before the time is the run's own too.
        FRAME_POS before{};
        ASSERT_EQ(o.obj.GetKeyFramePosByAbsTime(At(c.second), before), 1);
        EXPECT_EQ(before.timeMs, kNoonMs + c.second * 1000);
    }
}

// Play's reader and the record walk of cuts split a file's records into the
// same runs: every frame of play's index that starts a run is the first of
// a new run of the walk, and no other frame is, over damage and zeros too.
TEST(Runs, PlaysIndexMarksTheRunsTheRecordWalkFinds)
{
    const Files& f = TheFiles();
    ASSERT_FALSE(f.damaged.empty());
    ASSERT_FALSE(f.lateSide.empty());
    struct Case {
        const char* name;
        const std::vector<uint8_t>* file;
        uint32_t runs;
    };
    const Case cases[] = {
        {"recording alone", &f.rec60, 1},
        {"reused file", &f.reused, 2},
        {"clock set back", &f.setBack, 2},
        // Less than a second back: further than pictures are reordered, or not.
        {"clock set back 800 ms", &f.setBack800, 2},
        {"clock set back 400 ms", &f.setBack400, 1},
        {"two recordings after zeros", &f.twoRecs, 2},
        {"reused file with damage and zeros", &f.damaged, 2},
        // Numbered on from the newer recording's last, but half an hour later.
        {"reused file, the older records numbered on", &f.reusedOn, 2},
        // A side record's time tells nothing of the runs.
        {"a side record stamped late", &f.lateSide, 1},
        {"the newer recording cut off mid-record, the older one written on", &f.cutOff, 2},
        // Its length ends where an older record begins: only its payload's
        // check tells that it was cut off.
        {"cut off mid-record, an older record at the end of its length", &f.cutOffOnARecord, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("runs" + std::to_string(++n) + ".dav", *c.file);
        std::map<uint64_t, uint32_t> runOf;
        EXPECT_EQ(WalkedRuns(path, c.file->size(), &runOf), c.runs);
        Opened o(path);
        const FrameIndex idx = o.Index();
        ASSERT_FALSE(idx.entries.empty());
        uint32_t marked = 0;
        for (size_t i = 0; i < idx.entries.size(); ++i) {
            const IndexEntry& e = idx.entries[i];
            const auto run = runOf.find(e.offset);
            ASSERT_NE(run, runOf.end()) << "entry " << i << " at byte " << e.offset << " is no record of the walk";
            const uint32_t before = i == 0 ? 0 : runOf[idx.entries[i - 1].offset];
            EXPECT_EQ(e.runStart(), run->second != before) << "entry " << i << " at byte " << e.offset;
            if (e.runStart())
                ++marked;
        }
        EXPECT_EQ(marked + 1, c.runs);
    }
}

// Every video record of the walk whose payload is sound has its frame in
// play's index, over damage, zeros and a reused file: the two readers step
// over the records alike.
TEST(Runs, PlaysIndexHoldsEveryPictureTheRecordWalkFinds)
{
    const Files& f = TheFiles();
    ASSERT_FALSE(f.damaged.empty());
    const std::pair<const char*, const std::vector<uint8_t>*> cases[] = {
        {"reused file", &f.reused},
        {"two recordings after zeros", &f.twoRecs},
        {"reused file with damage and zeros", &f.damaged},
        {"the newer recording cut off mid-record", &f.cutOff},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::vector<uint8_t>& bytes = *c.second;
        const std::string path = Write("walkplay" + std::to_string(++n) + ".dav", bytes);
        std::vector<CRecordWalker::Record> records;
        {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            CRecordWalker walker(fd, bytes.size());
            const bool walked = walker.All(&records);
            ::close(fd);
            ASSERT_TRUE(walked);
        }
        Opened o(path);
        const FrameIndex idx = o.Index();
        std::set<uint64_t> indexed;
        for (const IndexEntry& e : idx.entries)
            indexed.insert(e.offset);
        size_t pictures = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const CRecordWalker::Record& r = records[i];
            DavRecordView view;
            if (!IsDavVideoType(r.header.type) ||
                ParseDavRecord(bytes.data() + r.at, bytes.size() - r.at, &view) != DavParse::Ok)
                continue;
            ++pictures;
            // A key frame is reached from its stream description.
            const bool found = indexed.count(r.at) > 0 ||
                               ((r.header.flags & kDavFlagKey) && i > 0 && indexed.count(records[i - 1].at) > 0);
            EXPECT_TRUE(found) << "picture at byte " << r.at;
        }
        EXPECT_GE(idx.entries.size(), pictures);
    }
}

// The bytes of a file handed to a walk that reads every payload as a
// reader's buffer hands them: what the walk asks for and up to `piece`
// bytes, never more.
class Pieces : public CRecordSource {
public:
    Pieces(const std::vector<uint8_t>& bytes, size_t piece) : m_bytes(bytes), m_piece(piece) {}
    bool At(uint64_t pos, size_t need, Bytes* out, bool* stopped) override
    {
        *stopped = false;
        const size_t from = static_cast<size_t>(std::min<uint64_t>(pos, m_bytes.size()));
        const size_t left = m_bytes.size() - from;
        out->data = m_bytes.data() + from;
        out->size = std::min(left, std::max(need, m_piece));
        out->atEnd = out->size == left;
        return true;
    }
    Past LookPast(uint64_t, uint64_t to, uint64_t* dataAt) override
    {
        const auto data = std::find_if(m_bytes.begin() + static_cast<std::ptrdiff_t>(to), m_bytes.end(),
                                       [](uint8_t b) { return b != 0; });
        if (data == m_bytes.end())
            return Past::None;
        *dataAt = static_cast<uint64_t>(data - m_bytes.begin());
        return Past::Data;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    const size_t m_piece;
};

struct Walked {
    uint64_t at;
    uint32_t run;
    bool lost, afterDamage, afterZeros;
    bool operator==(const Walked& o) const
    {
        return at == o.at && run == o.run && lost == o.lost && afterDamage == o.afterDamage &&
               afterZeros == o.afterZeros;
    }
};
std::ostream& operator<<(std::ostream& os, const Walked& w)
{
    return os << "{at " << w.at << ", run " << w.run << (w.lost ? ", lost" : "")
              << (w.afterDamage ? ", after damage" : "") << (w.afterZeros ? ", after zeros" : "") << "}";
}

// The records a walk that reads every payload finds in bytes handed in
// pieces; with peek, after every record it reads three records ahead and
// goes back, as play's reader does at a clock step or a lost picture.
std::vector<Walked> WalkedEvery(const std::vector<uint8_t>& bytes, size_t piece, bool peek = false)
{
    Pieces source(bytes, piece);
    CRecordWalker walker(source);
    std::vector<Walked> out;
    for (CRecordWalker::Record r; walker.Next(&r) == CRecordWalker::Step::Record;) {
        out.push_back({r.at, r.run, r.lost, r.afterDamage, r.afterZeros});
        if (!peek)
            continue;
        const CRecordWalker::Mark here = walker.Here();
        for (int i = 0; i < 3 && walker.Next(&r) == CRecordWalker::Step::Record; ++i) {
        }
        walker.Back(here);
    }
    return out;
}

// The one walk over a file's records finds the same records, lost ones,
// runs and breaks whatever pieces its bytes come in (play's buffer of a
// quarter MiB, the cut's window of 2 KiB, a few bytes): over damage with a
// long run of zeros inside it, a payload garbled, a record cut off and
// written over, zeros at the end; and so it does when it reads ahead after
// every record and goes back. A walk of the file that seeks over
// payloads finds the records at the same offsets, in the same runs.
TEST(OneWalk, TheRecordsFoundDoNotHangOnHowTheBytesCome)
{
    const Files& f = TheFiles();
    ASSERT_FALSE(f.damaged.empty());
    // 5,000 bytes of no record over the records at 12:00:20, with 400 KiB of
    // zeros inside the damage, and zeros at the end.
    std::vector<uint8_t> zerosInDamage = f.rec60;
    const size_t garbled = GroupAt(f.rec60, kNoonMs + 20000) + 40;
    for (size_t i = 0; i < 5000; ++i)
        zerosInDamage[garbled + i] = static_cast<uint8_t>(0x80 | (i * 37));
    zerosInDamage.insert(zerosInDamage.begin() + static_cast<std::ptrdiff_t>(garbled + 2500), 400 * 1024, 0);
    zerosInDamage.resize(zerosInDamage.size() + 512 * 1024, 0);
    const std::vector<uint8_t> keyLost = recordershapes::WithKeyFrameLost(f.rec60, kNoonMs + 15000);
    ASSERT_FALSE(keyLost.empty());
    const std::pair<const char*, const std::vector<uint8_t>*> cases[] = {
        {"zeros inside damage", &zerosInDamage},
        {"a key frame's payload garbled", &keyLost},
        {"reused file with damage and zeros", &f.damaged},
        {"cut off mid-record, written over", &f.cutOff},
        {"cut off where an older record begins", &f.cutOffOnARecord},
        {"two recordings after zeros", &f.twoRecs},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::vector<uint8_t>& bytes = *c.second;
        const std::vector<Walked> whole = WalkedEvery(bytes, bytes.size());
        ASSERT_GT(whole.size(), 100u);
        for (const size_t piece : {size_t{40}, size_t{2048}, size_t{256 * 1024}})
            EXPECT_EQ(WalkedEvery(bytes, piece), whole) << "in pieces of " << piece;
        EXPECT_EQ(WalkedEvery(bytes, 256 * 1024, true), whole) << "reading ahead after every record";
        const std::string path = Write("onewalk" + std::to_string(++n) + ".dav", bytes);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        CRecordWalker windowed(fd, bytes.size());
        std::vector<CRecordWalker::Record> records;
        const bool walked = windowed.All(&records);
        ::close(fd);
        ASSERT_TRUE(walked);
        std::vector<std::pair<uint64_t, uint32_t>> sought, read;
        for (const CRecordWalker::Record& r : records)
            sought.emplace_back(r.at, r.run);
        for (const Walked& w : whole)
            read.emplace_back(w.at, w.run);
        EXPECT_EQ(sought, read);
    }
    // The damage is found as such: a break before the records after it, the
    // run of zeros inside it looked past, and the garbled key frame lost.
    const std::vector<Walked> damaged = WalkedEvery(zerosInDamage, zerosInDamage.size());
    EXPECT_EQ(std::count_if(damaged.begin(), damaged.end(), [](const Walked& w) { return w.afterZeros; }), 1);
    const std::vector<Walked> lost = WalkedEvery(keyLost, keyLost.size());
    EXPECT_EQ(std::count_if(lost.begin(), lost.end(), [](const Walked& w) { return w.lost; }), 1);
}

// A page that cannot be read (a failing card's) is passed as zeros by the
// walk, as by play's reader: the records after it are found, and the walk
// tells that it passed one.
TEST(Runs, TheRecordWalkPassesAPageThatCannotBeRead)
{
    const Files& f = TheFiles();
    ASSERT_FALSE(f.rec60.empty());
    const std::string path = Write("badpage.dav", f.rec60);
    const auto walk = [&](std::vector<CRecordWalker::Record>* out, uint64_t* unreadable) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        CRecordWalker walker(fd, f.rec60.size());
        const bool walked = walker.All(out);
        *unreadable = walker.Unreadable();
        ::close(fd);
        return walked;
    };
    std::vector<CRecordWalker::Record> clean, passed;
    uint64_t unreadable = 0;
    ASSERT_TRUE(walk(&clean, &unreadable));
    EXPECT_EQ(unreadable, 0u);
    const uint64_t bad = f.rec60.size() / 2 / 4096 * 4096;
    CMarlok::SetFileReadHookForTest(
        [bad](uint64_t at, size_t size) { return at < bad + 4096 && at + size > bad ? EIO : 0; });
    const bool walked = walk(&passed, &unreadable);
    CMarlok::SetFileReadHookForTest(nullptr);
    ASSERT_TRUE(walked);
    EXPECT_EQ(unreadable, 1u);
    // Every record but those whose header the page holds.
    std::vector<uint64_t> expected, got;
    for (const CRecordWalker::Record& r : clean)
        if (r.at + kDavHeaderSize <= bad || r.at >= bad + 4096)
            expected.push_back(r.at);
    for (const CRecordWalker::Record& r : passed)
        got.push_back(r.at);
    EXPECT_EQ(got, expected);
}

// What play's index holds for a range of the play timeline: one piece per
// run of records with a picture in the range, each from the group of its key
// frame at or before the range's start; behind a clock set back, the
// footage after the step (which the recorder dated an hour earlier), never
// the footage the recorder dated at the range's times; over the step or
// over the zeros between two recordings, one piece on each side.
TEST(Runs, ARangeOfTheTimelineHoldsTheRecordsPlayShowsThere)
{
    const Files& f = TheFiles();
    ASSERT_FALSE(f.twoRecs.empty());
    const int64_t hour = 3600 * 1000;
    struct Case {
        const char* name;
        const std::vector<uint8_t>* file;
        int from, to;                  // 12:00:ss on the timeline
        std::vector<int64_t> keysMs;   // each piece's first key frame, ms after noon as the recorder dated it
    };
    const Case cases[] = {
        {"recording alone", &f.rec60, 10, 20, {10000}},
        {"clock set back, after the step", &f.setBack, 40, 50, {40000 - hour}},
        {"clock set back, over the step", &f.setBack, 25, 35, {25000, 30000 - hour}},
        {"two recordings, over the zeros", &f.twoRecs, 15, 25, {15000, 30000}},
        {"nothing there", &f.rec60, 70, 80, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o(Write("pieces" + std::to_string(++n) + ".dav", *c.file));
        std::vector<CMarlok::TimelineCutPiece> got;
        const unsigned noon = static_cast<unsigned>(kNoonMs / 1000);
        ASSERT_EQ(o.obj.GetTimelineCut(noon + c.from, noon + c.to, &got), 1);
        ASSERT_EQ(got.size(), c.keysMs.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // The second recording behind the zeros begins with its first key frame's group.
            size_t at = 0;
            if (c.file == &f.twoRecs && c.keysMs[i] == 30000) {
                for (at = GroupAt(f.rec60, kNoonMs + 20000); at < c.file->size() && (*c.file)[at] == 0;)
                    ++at;
            } else {
                at = GroupAt(*c.file, kNoonMs + c.keysMs[i]);
            }
            EXPECT_EQ(got[i].begin, at) << i;
            EXPECT_GT(got[i].lastAt, got[i].begin) << i;
            if (i > 0) {
                EXPECT_GT(got[i].begin, got[i - 1].lastAt) << i;
            }
        }
    }
}
