// How a recorder file's reads go in the whole program, on real loops and
// real recordings made with ffmpeg and davwrite, each played from a double
// click on its day in the file list's tree:
//  - a recorder file whose records stand in two stretches with a hole of
//    gigabytes between (a sparse file's): every picture of both is shown,
//    the timeline spans the whole recording, and the hole is not read;
//  - a recorder file on a failing card, one page of which cannot be read:
//    it plays past that page to its end and the timeline spans the whole
//    recording; no index of that play is stored, and once the page reads
//    again the next play shows every picture and stores the whole index;
//  - recorder files on a card that holds the zeros their recorder allocated
//    ahead as data, each read slow: a press on the timeline right after an
//    open shows its picture, and a day plays on from file to file; one with
//    a run of them inside: a press, Reverse and a step before the run do not
//    wait for the look past it.
//  - an MPEG-TS and an AVI recording with a hole of 16 GiB between its
//    halves, opened as a file given to the program (the file list does not
//    list these): it plays to its end past the hole, which is not read, and
//    the program closes while it plays.
//
// The recordings show their own frame number: a grey picture whose luma is
// 30 + 4 x the frame number, so the picture in a window tells which frame it
// shows. The playback layer's read hook counts the bytes its readers read,
// or fails the reads of the card's bad page.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include "../ToolBars/nullmapview.h"
#include "../support/countervideo.h"
#include "../support/focusedplay.h"
#include "../support/inprocessprogram.h"
#include "../support/programtestmain.h"

#include "FileList/filelist.h"
#include "PlayWinManager/maintimeline.h"
#include "PlayWinManager/playbar.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "filelistpane.h"
#include "mainframe.h"
#include "marlok/davformat.h"
#include "marlok/indexblob.h"
#include "marlok/marlok.h"
#include "playareascreen.h"
#include "services/servicehooks.h"
#include "services/configmanager.h"
#include "services/indexcache.h"
#include "ui/sftreectrl.h"
#include "video/sfvideowindow.h"
#include "zerorunlook.h"

using namespace progtest;

namespace {

// Bound of every wait: only a hang reaches it.
constexpr int kWaitMs = 120000;
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kPage = 4096;

std::vector<uint8_t> ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Where the group of the first key frame at least afterMs past a
// recording's first picture begins (its stream description); 0 when it has
// none or its records cannot be read.
size_t GroupStartFrom(const std::vector<uint8_t>& bytes, int64_t afterMs)
{
    size_t desc = 0;
    int64_t firstMs = -1;
    for (size_t at = 0; at < bytes.size();) {
        MARLOK::DavRecordView r;
        if (MARLOK::ParseDavRecord(bytes.data() + at, bytes.size() - at, &r) != MARLOK::DavParse::Ok)
            return 0;
        if (r.header.type == MARLOK::kDavStreamDesc)
            desc = at;
        if (MARLOK::IsDavVideoType(r.header.type) && firstMs < 0)
            firstMs = r.header.timeMs;
        if (MARLOK::IsDavVideoType(r.header.type) && (r.header.flags & MARLOK::kDavFlagKey) != 0 &&
            r.header.timeMs >= firstMs + afterMs)
            return desc;
        at += r.totalSize;
    }
    return 0;
}

// The bytes the playback layer's readers have asked of recordings while
// one is alive, and, while badPage is set, a failing card's page there that
// cannot be read (EIO): the hook lives as long as the test.
struct CardReads {
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> badPage{UINT64_MAX};
    std::atomic<uint64_t> badBytes{kPage};  // from badPage on
    std::atomic<uint64_t> failed{0};

    CardReads()
    {
        MARLOK::CMarlok::SetFileReadHookForTest([this](uint64_t at, size_t size) {
            bytes.fetch_add(size);
            const uint64_t bad = badPage.load();
            if (bad != UINT64_MAX && at < bad + badBytes.load() && at + size > bad) {
                failed.fetch_add(1);
                return EIO;
            }
            return 0;
        });
    }
    ~CardReads() { MARLOK::CMarlok::SetFileReadHookForTest(nullptr); }
    CardReads(const CardReads&) = delete;
    CardReads& operator=(const CardReads&) = delete;
};

// A card as a recorder's files sit on it, while one is alive: no data map
// (the zeros a recorder allocated ahead are data to the readers), and each
// read waits 1 ms plus its bytes at 40 MB/s, one read at a time, in the
// order the reads come. Once pulled (Pull), every read fails (EIO) at once,
// counted.
class SlowCard {
public:
    SlowCard()
    {
        MARLOK::CZeroRunLook::SetDataMapUsedForTest(false);
        // Shared with reads still under way when the card goes.
        auto turns = std::make_shared<Turns>();
        m_turns = turns;
        MARLOK::CMarlok::SetFileReadHookForTest([turns](uint64_t, size_t size) {
            if (turns->pulled.load()) {
                turns->failed.fetch_add(1);
                return EIO;
            }
            std::unique_lock<std::mutex> lk(turns->lock);
            const uint64_t turn = turns->next++;
            turns->served.wait(lk, [&] { return turns->serving == turn; });
            std::this_thread::sleep_for(std::chrono::milliseconds(1) +
                                        std::chrono::microseconds(static_cast<int64_t>(size) / 40));
            ++turns->serving;
            turns->served.notify_all();
            return 0;
        });
    }
    ~SlowCard()
    {
        MARLOK::CMarlok::SetFileReadHookForTest(nullptr);
        MARLOK::CZeroRunLook::SetDataMapUsedForTest(true);
    }
    SlowCard(const SlowCard&) = delete;
    SlowCard& operator=(const SlowCard&) = delete;
    void Pull() { m_turns->pulled.store(true); }
    // The reads that failed since the card was pulled.
    uint64_t FailedReads() const { return m_turns->failed.load(); }

private:
    struct Turns {
        std::mutex lock;
        std::condition_variable served;
        uint64_t next = 0;     // the turn the next read takes
        uint64_t serving = 0;  // the turn being read
        std::atomic<bool> pulled{false};
        std::atomic<uint64_t> failed{0};
    };
    std::shared_ptr<Turns> m_turns;
};

// A card (no data map) on which the look past a run of stored zeros is held
// while one is alive: the reads of blocks (64 KiB or more) of the zeros from
// 2 MiB past the run's start wait, as the look's do; not those of its last
// 8 MiB, which the open reads as the tail of the records after the run (it
// reads a few pages of the rest, and none of them waits). held counts the
// reads waiting.
class HeldLook {
public:
    HeldLook(uint64_t runStart, uint64_t runBytes) : m_state(std::make_shared<State>())
    {
        MARLOK::CZeroRunLook::SetDataMapUsedForTest(false);
        // Shared with reads still waiting when the card goes.
        auto state = m_state;
        const uint64_t from = runStart + 2 * kMiB, to = runStart + runBytes - 8 * kMiB;
        MARLOK::CMarlok::SetFileReadHookForTest([state, from, to](uint64_t at, size_t size) {
            if (size < 64 * 1024 || at < from || at >= to)
                return 0;
            std::unique_lock<std::mutex> lk(state->lock);
            ++state->held;
            state->cv.wait_for(lk, std::chrono::milliseconds(kWaitMs), [&] { return state->released; });
            return 0;
        });
    }
    ~HeldLook()
    {
        {
            std::lock_guard<std::mutex> lk(m_state->lock);
            m_state->released = true;
        }
        m_state->cv.notify_all();
        MARLOK::CMarlok::SetFileReadHookForTest(nullptr);
        MARLOK::CZeroRunLook::SetDataMapUsedForTest(true);
    }
    HeldLook(const HeldLook&) = delete;
    HeldLook& operator=(const HeldLook&) = delete;
    int Held()
    {
        std::lock_guard<std::mutex> lk(m_state->lock);
        return m_state->held;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable cv;
        int held = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};

class RecorderReadsProgram : public ::testing::Test {
protected:
    void TearDown() override
    {
        heldLook.reset();
        slowCard.reset();
        panel.reset();
        screen.reset();
        EXPECT_TRUE(program.Stop());
    }

    void Start(const QString& folder, size_t listed = 1)
    {
        InProcessProgram::Options options;
        options.folder = folder;
        options.tools = NullMapToolFactories();
        ASSERT_TRUE(program.Start(options));
        g_config.ClearIndexData = false;
        program.Window()->show();
        QApplication::setActiveWindow(program.Window());
        screen = program.Area()->GetScreen();
        panel = program.Pane()->GetPanel();
        ASSERT_TRUE(
            PumpUntil([&] { return panel->GetGraphicListItems()->size() == listed && !panel->IsFillPending(); }, kWaitMs))
            << "the folder was not listed";
        panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    }

    // A double click on the day of Car01 in the tree; waits until the
    // focused window plays path and shows a picture.
    void PlayDay(const QString& path)
    {
        ASSERT_NO_FATAL_FAILURE(DoubleClickDay());
        ASSERT_TRUE(PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                return FocusedRecord(r) && r.path == path.toStdWString() && FrameShown(FocusedPicture()) >= 0;
            },
            kWaitMs))
            << path.toStdString() << " does not play";
    }

    // A double click on Car01's day of 1 May 2024 in the file list's tree.
    void DoubleClickDay()
    {
        CSFTreeCtrl* tree = panel->GetTreeCtrl();
        HTREEITEM day = TreeChild(tree, TreeChild(tree, nullptr, L"Car01"), L"2024-05-01");
        ASSERT_NE(day, nullptr);
        POINT at{10, 10};
        panel->OnTreeItemDbClick(day, at, 6);
    }

    // Starts the program on folder rec and double clicks the day of Car01,
    // whose one recording dav is 60 s long: waits until it plays on its
    // timeline.
    void PlayMinuteOnItsTimeline(const QString& rec, const QString& dav)
    {
        Start(rec);
        ASSERT_NO_FATAL_FAILURE(DoubleClickDay());
        auto line = screen->GetMainTimeLinePanel();
        ASSERT_TRUE(PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                const TimeLineRange range = line->GetCurrentTimeRange();
                return FocusedRecord(r) && r.path == dav.toStdWString() && range.end - range.start == 60 &&
                       SecondShown(FocusedPicture()) >= 0;
            },
            kWaitMs))
            << "the recording does not play on its timeline";
    }

    // Car01's 60-s clock recording (ClockDay) followed by zerosMiB of the
    // zeros its recorder allocated ahead, on a card (slowCard) from here on: the
    // program started on its folder and its day double clicked, a press on
    // the main timeline at fraction at as soon as it plays on its timeline,
    // while the index scan looks past the zeros.
    void PressRightAfterTheOpenOnACard(uint64_t zerosMiB, double at)
    {
        const QString rec = program.TempPath() + QStringLiteral("/rec");
        const QString dav = ClockDay(rec);
        ASSERT_FALSE(dav.isEmpty());
        {
            QFile f(dav);
            ASSERT_TRUE(f.resize(f.size() + static_cast<qint64>(zerosMiB * kMiB)));
        }
        slowCard.emplace();
        ASSERT_NO_FATAL_FAILURE(PlayMinuteOnItsTimeline(rec, dav));
        ClickMainTimeLine(*screen, at);
    }

    // Pumps until the second the focused window shows is one done takes;
    // *shown, the second shown last (-1: none); *indexed, whether the
    // window's recording was indexed then.
    bool WaitShown(const std::function<bool(double)>& done, double* shown, bool* indexed)
    {
        return PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                *indexed = FocusedRecord(r) && r.indexBuilt;
                *shown = SecondShown(FocusedPicture());
                return done(*shown);
            },
            kWaitMs);
    }

    CSFVideoWindow* Video() { return screen->GetVideoWindow(); }

    bool FocusedRecord(_QUERY_FILE_INFO& out) { return progtest::FocusedRecord(*screen, out); }

    QImage FocusedPicture() { return progtest::FocusedPicture(*screen); }

    int Label() { return screen->GetPlayManagerUILogic()->GetFrameIDByWindow(Video()->GetCurrentSubWinID()); }

    void Click(int id) { ClickPlayBar(*screen, id); }

    int PauseWhenStill() { return progtest::PauseWhenStill(*screen, kWaitMs); }

    // Steps with the single-frame buttons from the picture shown to target,
    // one picture a click: each picture on the way is shown, numbered as
    // its own.
    void StepTo(int* frame, int target)
    {
        while (*frame != target) {
            const bool next = target > *frame;
            const int expected = next ? *frame + 1 : *frame - 1;
            Click(next ? CPlayBarEventImp::kNextFrame : CPlayBarEventImp::kPrevFrame);
            int now = *frame;
            PumpUntil(
                [&] {
                    now = FrameShown(FocusedPicture());
                    return now >= 0 && now != *frame;
                },
                kWaitMs);
            ASSERT_EQ(now, expected) << (next ? "Next Frame" : "Previous Frame") << " from picture " << *frame;
            ASSERT_TRUE(PumpUntil([&] { return Label() == now; }, kWaitMs))
                << "picture " << now << " is numbered " << Label();
            *frame = now;
        }
    }

    // Waits until the focused window's recording is indexed; the main
    // timeline's span (seconds) and the time at its end, as shown.
    void WaitIndexed(unsigned* span, QString* endText)
    {
        auto line = screen->GetMainTimeLinePanel();
        ASSERT_TRUE(PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                return FocusedRecord(r) && r.indexBuilt;
            },
            kWaitMs))
            << "the recording is not indexed";
        // The timeline is set from the index's report on the GUI loop.
        PumpUntil(
            [&] {
                const TimeLineRange range = line->GetCurrentTimeRange();
                *span = range.end - range.start;
                *endText = line->GetEndText();
                return *span == 5;
            },
            kWaitMs);
    }

    // Lets the focused window's recording play until it ends (its window
    // then closes); the most advanced picture shown, and the main
    // timeline's span (seconds) and the time at its end once it was indexed.
    // playEnd says how play was seen to end, for the messages of checks
    // that follow.
    void PlayToEnd(const QString& path, int* last, unsigned* span, QString* endText)
    {
        auto line = screen->GetMainTimeLinePanel();
        ASSERT_TRUE(PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                const bool found = FocusedRecord(r);
                const bool playing = found && r.path == path.toStdWString();
                playEnd = !found     ? "the focused window lost its record"
                          : !playing ? "the focused window plays another file"
                          : r.ended  ? "the window reached its file's end"
                                     : "";
                if (playing) {
                    *last = std::max(*last, FrameShown(FocusedPicture()));
                    if (r.indexBuilt) {
                        const TimeLineRange range = line->GetCurrentTimeRange();
                        *span = range.end - range.start;
                        *endText = line->GetEndText();
                    }
                }
                return !playing || r.ended;
            },
            kWaitMs))
            << "the recording does not end";
    }

    // Car01's 60-s clock recording of 1 May 2024 from 12:00:00 in the
    // folder rec: its path, empty when it cannot be made.
    QString ClockDay(const QString& rec)
    {
        const QString mp4 = program.TempPath() + QStringLiteral("/clock.mp4");
        const QString dav = rec + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120100.dav");
        if (!QDir().mkpath(rec) || !MakeClock(mp4, 60) ||
            !MakeDav(mp4, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}))
            return QString();
        return dav;
    }

    // Car01's recording of 1 May 2024 from 12:00:00 in the folder rec: 50
    // counter pictures at 10 a second, a key frame every 10. Its records,
    // each whole; the path it is to be written to.
    bool CounterRecords(const QString& rec, std::vector<std::vector<uint8_t>>* records, QString* dav)
    {
        const QString mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
        *dav = rec + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120005.dav");
        if (!QDir().mkpath(rec) || !MakeCounter(mp4, 50, 10, 10, true) ||
            !MakeDav(mp4, *dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}))
            return false;
        const std::vector<uint8_t> bytes = ReadAll(*dav);
        for (size_t at = 0; at < bytes.size();) {
            MARLOK::DavRecordView r;
            if (MARLOK::ParseDavRecord(bytes.data() + at, bytes.size() - at, &r) != MARLOK::DavParse::Ok)
                return false;
            records->emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(at + r.totalSize));
            at += r.totalSize;
        }
        return !records->empty();
    }

    // The index of the record of the stream description before the nth key
    // frame (from 1); records.size() when there is none.
    static size_t DescriptionOfKey(const std::vector<std::vector<uint8_t>>& records, int nth)
    {
        size_t desc = records.size();
        int keys = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            MARLOK::DavRecordView r;
            MARLOK::ParseDavRecord(records[i].data(), records[i].size(), &r);
            if (r.header.type == MARLOK::kDavStreamDesc)
                desc = i;
            if (MARLOK::IsDavVideoType(r.header.type) && (r.header.flags & MARLOK::kDavFlagKey) != 0 && ++keys == nth)
                return desc;
        }
        return records.size();
    }

    InProcessProgram program;
    std::shared_ptr<CPlayWinManagerEventImp> screen;
    std::shared_ptr<CFileListEventImp> panel;
    std::optional<SlowCard> slowCard;  // the recordings' card, where a test puts them on one
    std::optional<HeldLook> heldLook;  // where a test holds the look past a run of zeros
    std::string playEnd;  // how PlayToEnd saw play end
};

}  // namespace

// A recorder file whose recording stands in two stretches: pictures 0-29,
// then a hole of 4 GiB (a sparse file's: blocks the recorder never wrote),
// then pictures 30-49 from their key frame's stream description on. Played
// from its day, the single-frame buttons go through every picture of both
// stretches, back to the first and on to the last; the timeline spans the
// whole recording (5 s, to 12:00:05); and the bytes the program read of the
// file are a small part of the hole (the file system's data map tells where
// the records go on).
TEST_F(RecorderReadsProgram, AHoleBetweenTwoStretchesIsPassedNotRead)
{
    constexpr uint64_t kHole = 4 * kGiB;
    std::vector<std::vector<uint8_t>> records;
    QString dav;
    ASSERT_TRUE(CounterRecords(program.TempPath() + QStringLiteral("/rec"), &records, &dav));
    const size_t split = DescriptionOfKey(records, 4);
    ASSERT_LT(split, records.size()) << "no fourth key frame";
    {
        std::vector<uint8_t> first, second;
        for (size_t i = 0; i < records.size(); ++i)
            (i < split ? first : second)
                .insert((i < split ? first : second).end(), records[i].begin(), records[i].end());
        const int fd = ::open(QFile::encodeName(dav).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const bool written = ::pwrite(fd, first.data(), first.size(), 0) == static_cast<ssize_t>(first.size()) &&
                             ::pwrite(fd, second.data(), second.size(), static_cast<off_t>(first.size() + kHole)) ==
                                 static_cast<ssize_t>(second.size());
        ::close(fd);
        ASSERT_TRUE(written);
    }
    CardReads reads;

    Start(dav.left(dav.lastIndexOf(QLatin1Char('/'))));
    PlayDay(dav);
    int frame = PauseWhenStill();
    ASSERT_GE(frame, 0);
    ASSERT_NO_FATAL_FAILURE(StepTo(&frame, 0));
    ASSERT_NO_FATAL_FAILURE(StepTo(&frame, 49));
    unsigned span = 0;
    QString endText;
    ASSERT_NO_FATAL_FAILURE(WaitIndexed(&span, &endText));
    EXPECT_EQ(span, 5u) << "the timeline does not span the whole recording";
    EXPECT_EQ(endText.right(8), QStringLiteral("12:00:05"));
    EXPECT_LT(reads.bytes.load(), 64 * kMiB) << "the hole was read";
}

// A recorder file on a failing card: the records of the 5-s recording are
// spread as a recorder's are, among other records of 384 KiB, and a page of
// one of those, past the bytes an open holds of the file's head, cannot be
// read. Played from its day, the recording plays past that page to its end
// (a picture of the last group is shown) and its timeline spans the whole
// of it (to 12:00:05); no index of that play is stored. At its end its
// window closes; the page reads again (the card was reseated): played
// again, every picture from 28 to 41 is shown with its own number, and the
// index of that play, with all 50 pictures and 5 key frames, is stored.
TEST_F(RecorderReadsProgram, AnUnreadablePageIsPlayedPastAndItsIndexNotStored)
{
    std::vector<std::vector<uint8_t>> records;
    QString dav;
    ASSERT_TRUE(CounterRecords(program.TempPath() + QStringLiteral("/rec"), &records, &dav));
    // The first page past the bytes an open holds of the file's head (its
    // first MiB), inside a record of another kind: the pictures are all in
    // pages that read.
    constexpr uint64_t badPage = 1024 * 1024;
    {
        // Before each stream description, a record of another kind that the
        // player passes; the records numbered again in file order.
        const std::vector<uint8_t> filler(384 * 1024, 0x55);
        std::vector<uint8_t> out;
        uint32_t sequence = 0;
        bool inFiller = false;
        for (const std::vector<uint8_t>& record : records) {
            MARLOK::DavRecordView r;
            ASSERT_EQ(MARLOK::ParseDavRecord(record.data(), record.size(), &r), MARLOK::DavParse::Ok);
            if (r.header.type == MARLOK::kDavStreamDesc) {
                const uint64_t from = out.size() + MARLOK::kDavHeaderSize;
                MARLOK::AppendDavRecord(&out, 99, 0, sequence++, r.header.timeMs, filler.data(), filler.size());
                inFiller = inFiller || (from <= badPage && badPage + kPage <= out.size());
            }
            MARLOK::AppendDavRecord(&out, r.header.type, r.header.flags, sequence++, r.header.timeMs, r.payload,
                                    r.header.payloadLength);
        }
        ASSERT_TRUE(inFiller);
        QFile f(dav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(out.data()), static_cast<qint64>(out.size())),
                  static_cast<qint64>(out.size()));
    }
    CardReads card;
    card.badPage = badPage;

    Start(dav.left(dav.lastIndexOf(QLatin1Char('/'))));
    // In the program's data folder, known once it runs.
    const QString cache = QString::fromStdWString(GetIndexFilePath(dav.toStdWString()));
    ASSERT_FALSE(QFile::exists(cache));
    PlayDay(dav);
    int last = -1;
    unsigned span = 0;
    QString endText;
    ASSERT_NO_FATAL_FAILURE(PlayToEnd(dav, &last, &span, &endText));
    EXPECT_GT(card.failed.load(), 0u) << "the bad page was never read";
    EXPECT_GE(last, 40) << "no picture after the bad page was shown; play ended as " << playEnd;
    EXPECT_EQ(span, 5u) << "the timeline does not span the whole recording";
    EXPECT_EQ(endText.right(8), QStringLiteral("12:00:05"));
    EXPECT_FALSE(QFile::exists(cache)) << "the index of a play that met an unreadable page was stored";

    card.badPage = UINT64_MAX;
    PlayDay(dav);
    int frame = PauseWhenStill();
    ASSERT_GE(frame, 0);
    ASSERT_NO_FATAL_FAILURE(StepTo(&frame, 28));
    ASSERT_NO_FATAL_FAILURE(StepTo(&frame, 41));
    ASSERT_NO_FATAL_FAILURE(WaitIndexed(&span, &endText));
    EXPECT_EQ(span, 5u);
    std::vector<char> stored;
    ASSERT_TRUE(PumpUntil([&] { return ReadIndexFile(dav.toStdWString(), stored); }, kWaitMs))
        << "the index of the whole recording was not stored";
    MARLOK::FrameIndex index;
    ASSERT_TRUE(MARLOK::ParseIndexBlob(reinterpret_cast<const uint8_t*>(stored.data()), stored.size(), &index));
    const auto pictures = std::count_if(index.entries.begin(), index.entries.end(),
                                        [](const MARLOK::IndexEntry& e) { return !e.noPicture(); });
    const auto keys =
        std::count_if(index.entries.begin(), index.entries.end(), [](const MARLOK::IndexEntry& e) { return e.key(); });
    EXPECT_EQ(pictures, 50) << "the stored index lacks pictures";
    EXPECT_EQ(keys, 5) << "the stored index lacks key frames";
}

// A 60-s clock recording on a failing card whose two pages in the middle
// of the records cannot be read (some 4 s of its pictures): played from
// its day, its timeline spans the
// whole minute (to 12:01:00) once indexed, and after a press at 90 % of the
// main timeline the paused picture (of second 54) is numbered as the
// recording's own, 25 a second: the pictures lost in the stretch keep
// their numbers and their time.
TEST_F(RecorderReadsProgram, AnUnreadableStretchInsideTheRecordsKeepsTheLengthAndTheNumbers)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString dav = ClockDay(rec);
    ASSERT_FALSE(dav.isEmpty());
    const uint64_t size = static_cast<uint64_t>(QFileInfo(dav).size());
    ASSERT_GT(size, 16 * kPage);
    CardReads card;
    card.badBytes = 2 * kPage;
    card.badPage = size / 2 / kPage * kPage;

    Start(rec);
    PlayDay(dav);
    auto line = screen->GetMainTimeLinePanel();
    unsigned span = 0;
    QString endText;
    PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            if (!FocusedRecord(r) || !r.indexBuilt)
                return false;
            const TimeLineRange range = line->GetCurrentTimeRange();
            span = range.end - range.start;
            endText = line->GetEndText();
            return span == 60;
        },
        kWaitMs);
    EXPECT_GT(card.failed.load(), 0u) << "the stretch was never read";
    EXPECT_EQ(span, 60u) << "the timeline does not span the whole recording";
    EXPECT_EQ(endText.right(8), QStringLiteral("12:01:00"));
    ClickMainTimeLine(*screen, 0.9);
    double shown = -1;
    ASSERT_TRUE(PumpUntil(
        [&] {
            shown = SecondShown(FocusedPicture());
            return shown >= 54 - 1.5 && shown <= 54 + 4;
        },
        kWaitMs))
        << "the window shows second " << shown << " instead of 54";
    ASSERT_GE(PauseWhenStill(), 0);
    shown = SecondShown(FocusedPicture());
    const int label = Label();
    EXPECT_NEAR(label, shown * 25, 8) << "the picture of second " << shown << " is numbered " << label;
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("recorderreads_unreadable_stretch.png")));
}

// A recorder file on a card: 60 s of a clock recording followed by 256 MiB
// of the zeros its recorder allocated ahead. Right after it opens from its
// day, a press on the main timeline at 45 s shows the picture of that
// second while the index scan still looks past the zeros (the index is not
// built yet).
TEST_F(RecorderReadsProgram, OnACardATimelinePressRightAfterTheOpenShowsItsPicture)
{
    ASSERT_NO_FATAL_FAILURE(PressRightAfterTheOpenOnACard(256, 0.75));
    double shown = -1;
    bool indexed = false;
    ASSERT_TRUE(WaitShown([](double second) { return second >= 45 - 1.5 && second <= 45 + 4; }, &shown, &indexed))
        << "the window shows second " << shown << " instead of 45";
    EXPECT_FALSE(indexed) << "the picture came only once the look past the zeros had ended";
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("recorderreads_card_timeline_press.png")));
}

// A recorder file on a card: 60 s of a clock recording followed by 4 GiB of
// the zeros its recorder allocated ahead, played from its day. The card is
// pulled while it plays (the index scan looks past the zeros): play ends,
// and the user is told the card the file is on cannot be read; a second
// double click on the day says the same, not that the file is damaged. The
// readers stop: a few reads of the pulled card in all.
TEST_F(RecorderReadsProgram, OnACardPulledWhilePlayingTheUserIsToldTheCardCannotBeRead)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString dav = ClockDay(rec);
    ASSERT_FALSE(dav.isEmpty());
    {
        QFile f(dav);
        ASSERT_TRUE(f.resize(f.size() + static_cast<qint64>(4 * kGiB)));
    }
    slowCard.emplace();
    ASSERT_NO_FATAL_FAILURE(Start(rec));
    // The program's notices, from its start on.
    std::mutex lock;
    std::vector<std::wstring> said;
    SetNotifyHook([&](const wchar_t* text, bool) {
        std::lock_guard<std::mutex> lk(lock);
        said.emplace_back(text ? text : L"");
    });
    struct Unhook {
        ~Unhook() { SetNotifyHook({}); }
    } unhook;
    const auto saidNow = [&] {
        std::lock_guard<std::mutex> lk(lock);
        return said;
    };
    const std::wstring unreadable = L"the card or disk it is on cannot be read";
    PlayDay(dav);
    ASSERT_TRUE(saidNow().empty());
    slowCard->Pull();
    ASSERT_TRUE(PumpUntil([&] { return !saidNow().empty(); }, kWaitMs)) << "nothing is said";
    const std::vector<std::wstring> first = saidNow();
    EXPECT_NE(first[0].find(unreadable), std::wstring::npos) << QString::fromStdWString(first[0]).toStdString();
    EXPECT_NE(first[0].find(L"Car01_ch1_main"), std::wstring::npos);
    _QUERY_FILE_INFO r;
    ASSERT_TRUE(PumpUntil([&] { return !FocusedRecord(r) || r.ended; }, kWaitMs)) << "play does not end";

    // The day again, as the user does next.
    ASSERT_TRUE(PumpUntil([&] { return screen->GetPlayManagerUILogic()->GetOpeningCount() == 0; }, kWaitMs));
    {
        std::lock_guard<std::mutex> lk(lock);
        said.clear();
    }
    ASSERT_NO_FATAL_FAILURE(DoubleClickDay());
    ASSERT_TRUE(PumpUntil([&] { return !saidNow().empty(); }, kWaitMs)) << "nothing is said at the second open";
    const std::vector<std::wstring> second = saidNow();
    EXPECT_NE(second[0].find(unreadable), std::wstring::npos) << QString::fromStdWString(second[0]).toStdString();
    EXPECT_EQ(second[0].find(L"damaged"), std::wstring::npos) << QString::fromStdWString(second[0]).toStdString();
    EXPECT_LE(slowCard->FailedReads(), 64u) << "the readers read on the pulled card";
}

// A recorder file on a card: 60 s of a clock recording followed by 4 GiB of
// the zeros its recorder allocated ahead. Right after it opens from its day,
// a press on the main timeline at 90 % and a click on Reverse play backward
// at once, from the index of the records found, while the index scan still
// looks past the zeros (the index is not built yet): no refusal, and the
// seconds shown go back.
TEST_F(RecorderReadsProgram, OnACardReverseRightAfterTheOpenPlaysBackward)
{
    std::vector<std::wstring> notes;
    SetNotifyHook([&notes](const wchar_t* text, bool) { notes.emplace_back(text ? text : L""); });
    struct Unhook {
        ~Unhook() { SetNotifyHook({}); }
    } unhook;
    ASSERT_NO_FATAL_FAILURE(PressRightAfterTheOpenOnACard(4096, 0.9));
    double shown = -1;
    ASSERT_TRUE(PumpUntil(
        [&] {
            shown = SecondShown(FocusedPicture());
            return shown >= 54 - 1.5;
        },
        kWaitMs))
        << "the window shows second " << shown << " instead of 54";
    Click(CPlayBarEventImp::kReverse);
    const double from = shown;
    bool indexed = false;
    ASSERT_TRUE(WaitShown([from](double second) { return second >= 0 && second < from - 3; }, &shown, &indexed))
        << "the window shows second " << shown << ", not back from " << from;
    EXPECT_FALSE(indexed) << "backward play came only once the look past the zeros had ended";
    EXPECT_EQ(std::count(notes.begin(), notes.end(), std::wstring(L"System is creating index!Can not play in reverse!")),
              0);
    _QUERY_FILE_INFO r;
    ASSERT_TRUE(FocusedRecord(r));
    EXPECT_EQ(r.forward, 0);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("recorderreads_card_reverse.png")));
}

// A recorder file on a card: a 60-s clock recording with 1 GiB of stored
// zeros inside it, before the stream description of its key frame at 50 s
// (the open finds the records after them). The look past the zeros is held.
// Right after the open from its day, a press on the main timeline at 30 %
// shows the picture of second 18, Reverse is taken (no refusal) and the
// seconds shown go back, and paused, Previous Frame shows the picture
// before, numbered as its own: all while the look is held (the index is not
// built) and the timeline spans the whole minute.
TEST_F(RecorderReadsProgram, OnACardAPressReverseAndAStepBeforeAnInnerRunDoNotWaitForTheLook)
{
    std::vector<std::wstring> notes;
    SetNotifyHook([&notes](const wchar_t* text, bool) { notes.emplace_back(text ? text : L""); });
    struct Unhook {
        ~Unhook() { SetNotifyHook({}); }
    } unhook;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString dav = ClockDay(rec);
    ASSERT_FALSE(dav.isEmpty());
    const std::vector<uint8_t> bytes = ReadAll(dav);
    const size_t split = GroupStartFrom(bytes, 50000);
    ASSERT_GT(split, 0u);
    {
        const int fd = ::open(QFile::encodeName(dav).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const size_t rest = bytes.size() - split;
        const bool written =
            ::pwrite(fd, bytes.data(), split, 0) == static_cast<ssize_t>(split) &&
            ::pwrite(fd, bytes.data() + split, rest, static_cast<off_t>(split + kGiB)) == static_cast<ssize_t>(rest);
        ::close(fd);
        ASSERT_TRUE(written);
    }
    heldLook.emplace(split, kGiB);
    ASSERT_NO_FATAL_FAILURE(PlayMinuteOnItsTimeline(rec, dav));
    ClickMainTimeLine(*screen, 0.3);
    double shown = -1;
    bool indexed = false;
    ASSERT_TRUE(WaitShown([](double second) { return second >= 18 - 1.5 && second <= 18 + 4; }, &shown, &indexed))
        << "the window shows second " << shown << " instead of 18";
    EXPECT_FALSE(indexed) << "the picture came only once the look past the zeros had ended";
    Click(CPlayBarEventImp::kReverse);
    const double from = shown;
    ASSERT_TRUE(WaitShown([from](double second) { return second >= 0 && second < from - 0.4; }, &shown, &indexed))
        << "the window shows second " << shown << ", not back from " << from;
    EXPECT_EQ(std::count(notes.begin(), notes.end(), std::wstring(L"System is creating index!Can not play in reverse!")),
              0);
    PauseWhenStill();
    const int label = Label();
    Click(CPlayBarEventImp::kPrevFrame);
    EXPECT_TRUE(PumpUntil([&] { return Label() == label - 1; }, kWaitMs))
        << "Previous Frame from picture " << label << " shows " << Label();
    _QUERY_FILE_INFO r;
    ASSERT_TRUE(FocusedRecord(r));
    EXPECT_FALSE(r.indexBuilt) << "the look past the zeros was not held";
    EXPECT_GT(heldLook->Held(), 0);
    EXPECT_EQ(screen->GetMainTimeLinePanel()->GetCurrentTimeRange().end -
                  screen->GetMainTimeLinePanel()->GetCurrentTimeRange().start,
              60u);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("recorderreads_card_inner_run.png")));
}

// A recorder file on a card: the first 30 s of a 60-s clock recording, then
// 1 GiB of the zeros its recorder allocated ahead; after the open from its
// day, the recorder writes the last 30 s over the head of the zeros (the
// file keeps its size). The index scan's look past the zeros began before
// the write (its reads are held until then), and the look past the zeros
// after the records written is held: meanwhile the main timeline spans the
// whole minute, and a press on it at 90 % shows the picture of second 54.
TEST_F(RecorderReadsProgram, OnACardRecordsWrittenOverTheZerosAfterTheOpenAreOnTheTimelineAtOnce)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString dav = ClockDay(rec);
    ASSERT_FALSE(dav.isEmpty());
    const std::vector<uint8_t> bytes = ReadAll(dav);
    const size_t split = GroupStartFrom(bytes, 30000);
    ASSERT_GT(split, 0u);
    const std::string path = QFile::encodeName(dav).toStdString();
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const bool made = ::pwrite(fd, bytes.data(), split, 0) == static_cast<ssize_t>(split) &&
                          ::ftruncate(fd, static_cast<off_t>(bytes.size() + kGiB)) == 0;
        ::close(fd);
        ASSERT_TRUE(made);
    }
    // Reads of blocks of the zeros past their first 2 MiB wait for the
    // writer; those begun after it past the first 2 MiB of the zeros after
    // the records written wait until the end of the test.
    struct State {
        std::mutex lock;
        std::condition_variable cv;
        bool written = false, released = false;
        int heldBefore = 0, heldAfter = 0;
    };
    auto state = std::make_shared<State>();
    MARLOK::CZeroRunLook::SetDataMapUsedForTest(false);
    const uint64_t zerosFrom = split + 2 * kMiB, laterFrom = bytes.size() + 2 * kMiB;
    MARLOK::CMarlok::SetFileReadHookForTest([state, zerosFrom, laterFrom](uint64_t at, size_t size) {
        if (size < 64 * 1024 || at + size <= zerosFrom)
            return 0;
        std::unique_lock<std::mutex> lk(state->lock);
        if (!state->written) {
            ++state->heldBefore;
            state->cv.wait_for(lk, std::chrono::milliseconds(kWaitMs), [&] { return state->written; });
        } else if (at + size > laterFrom) {
            ++state->heldAfter;
            state->cv.wait_for(lk, std::chrono::milliseconds(kWaitMs), [&] { return state->released; });
        }
        return 0;
    });
    struct Release {
        std::shared_ptr<State> state;
        ~Release()
        {
            {
                std::lock_guard<std::mutex> lk(state->lock);
                state->written = state->released = true;
            }
            state->cv.notify_all();
            MARLOK::CMarlok::SetFileReadHookForTest(nullptr);
            MARLOK::CZeroRunLook::SetDataMapUsedForTest(true);
        }
    } release{state};
    Start(rec);
    ASSERT_NO_FATAL_FAILURE(DoubleClickDay());
    auto line = screen->GetMainTimeLinePanel();
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            std::lock_guard<std::mutex> lk(state->lock);
            return FocusedRecord(r) && r.path == dav.toStdWString() && SecondShown(FocusedPicture()) >= 0 &&
                   state->heldBefore > 0;
        },
        kWaitMs))
        << "the recording does not play, or its look did not begin";
    EXPECT_LT(line->GetCurrentTimeRange().end - line->GetCurrentTimeRange().start, 60u);
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        for (size_t at = split; fd >= 0 && at < bytes.size();) {
            const size_t n = std::min<size_t>(64 * 1024, bytes.size() - at);
            if (::pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n))
                break;
            at += n;
        }
        if (fd >= 0)
            ::close(fd);
        {
            std::lock_guard<std::mutex> lk(state->lock);
            state->written = true;
        }
        state->cv.notify_all();
    });
    writer.join();
    ASSERT_TRUE(PumpUntil(
        [&] {
            std::lock_guard<std::mutex> lk(state->lock);
            return state->heldAfter > 0;
        },
        kWaitMs))
        << "no look past the zeros after the records written";
    EXPECT_TRUE(PumpUntil(
        [&] { return line->GetCurrentTimeRange().end - line->GetCurrentTimeRange().start == 60; }, kWaitMs))
        << "the timeline spans " << line->GetCurrentTimeRange().end - line->GetCurrentTimeRange().start << " s";
    ClickMainTimeLine(*screen, 0.9);
    double shown = -1;
    bool indexed = false;
    EXPECT_TRUE(WaitShown([](double second) { return second >= 54 - 1.5 && second <= 54 + 4; }, &shown, &indexed))
        << "the window shows second " << shown << " instead of 54";
    EXPECT_FALSE(indexed) << "the look past the zeros was not held";
    // The slider stands where the picture is, at 9/10 of the minute.
    constexpr int kAt54 = CMainTimeLineEventImp::kSliderMax * 53 / 60;
    EXPECT_TRUE(PumpUntil([&] { return line->GetSliderPos() >= kAt54; }, kWaitMs))
        << "the slider stands at " << line->GetSliderPos() << " of " << CMainTimeLineEventImp::kSliderMax;
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("recorderreads_card_written_tail.png")));
}

// Three recorder files of a day on a card, each of 5 s followed by 64 MiB
// of the zeros its recorder allocated ahead. Played from the day, play goes
// on from each file to the next: each one's pictures are shown from its
// first ones to its last ones, in the order of the day, and the day's end
// is reached (the last file ends).
TEST_F(RecorderReadsProgram, OnACardADayPlaysFileAfterFilePastTheirZeros)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(MakeCounter(mp4, 50, 10, 10, true));
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        const QString dav = rec + QString::asprintf("/Car01_ch1_main_2024050112%02d00_2024050112%02d05.dav", i, i);
        ASSERT_TRUE(MakeDav(mp4, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:0%1:00").arg(i)}));
        QFile f(dav);
        ASSERT_TRUE(f.resize(f.size() + static_cast<qint64>(64 * kMiB)));
        files << dav;
    }
    slowCard.emplace();

    Start(rec, 3);
    PlayDay(files[0]);
    // The files the focused window played, in order, and the first and last
    // pictures each showed.
    QStringList played;
    std::map<QString, std::pair<int, int>> seen;
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            if (!FocusedRecord(r))  // between two files, or closed at the day's end
                return played.size() == files.size();
            const QString path = QString::fromStdWString(r.path);
            if (played.isEmpty() || played.back() != path) {
                played << path;
                seen[path] = {1000, -1};
            }
            const int frame = FrameShown(FocusedPicture());
            if (frame >= 0) {
                seen[path].first = std::min(seen[path].first, frame);
                seen[path].second = std::max(seen[path].second, frame);
            }
            return path == files.back() && r.ended;
        },
        kWaitMs))
        << "the day did not end; files played: " << played.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(played, files);
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        if (f != files.front()) {  // the first was asked for once it showed a picture
            EXPECT_LE(seen[f].first, 5) << "its first pictures were not shown";
        }
        EXPECT_GE(seen[f].second, 45) << "its last pictures were not shown";
    }
}

// A recording of another container than the own format, given to the
// program to open (as on its command line or from a second start, which
// hands its file over): 50 counter pictures at 10 a second, a key frame
// every 10, held at 2 Mbit/s (its bytes spread evenly over its pictures),
// with a hole of 16 GiB (a sparse file's) where half its bytes are
// written. The window plays it to its end and shows its last pictures,
// which stand after the hole; the bytes the program read of the file are
// a small part of the hole (the file system's data map tells where the
// packets go on). Handed over again, it plays, and the program closes
// while it plays.
class HoleInContainerProgram : public RecorderReadsProgram, public ::testing::WithParamInterface<const char*> {};

TEST_P(HoleInContainerProgram, AGivenRecordingPlaysPastAHoleNotReadAndClosesWhilePlaying)
{
    constexpr uint64_t kHole = 16 * kGiB;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString plain = program.TempPath() + QStringLiteral("/counter.") + QLatin1String(GetParam());
    const QString path = rec + QStringLiteral("/hole.") + QLatin1String(GetParam());
    ASSERT_TRUE(QDir().mkpath(rec));
    // The counter pictures of countervideo.h, padded to a constant rate.
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                        QStringLiteral("-loglevel error -y -f lavfi -i color=c=black:size=320x240:rate=10 -frames:v 50 "
                                       "-vf format=yuv420p,geq=lum='30+4*N':cb=128:cr=128 -c:v libx264 -g 10 "
                                       "-sc_threshold 0 -b:v 2M -minrate 2M -maxrate 2M -bufsize 1M "
                                       "-x264-params bframes=3:nal-hrd=cbr -pix_fmt yuv420p")
                                .split(QLatin1Char(' '))
                            << plain));
    const std::vector<uint8_t> bytes = ReadAll(plain);
    ASSERT_GE(bytes.size(), 512 * 1024u);
    {
        // The file system's holes begin and end at its blocks.
        const size_t cut = bytes.size() / 2 / kPage * kPage;
        const size_t rest = bytes.size() - cut;
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const bool written =
            ::pwrite(fd, bytes.data(), cut, 0) == static_cast<ssize_t>(cut) &&
            ::pwrite(fd, bytes.data() + cut, rest, static_cast<off_t>(cut + kHole)) == static_cast<ssize_t>(rest);
        ::close(fd);
        ASSERT_TRUE(written);
    }
    CardReads reads;

    InProcessProgram::Options options;
    options.folder = path;
    options.formats = {L".dav", L".mp4", L".ts", L".avi"};  // the types a given file is played as
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    program.Window()->show();
    QApplication::setActiveWindow(program.Window());
    screen = program.Area()->GetScreen();
    auto plays = [&] {
        _QUERY_FILE_INFO r;
        return FocusedRecord(r) && r.path == path.toStdWString() && !r.ended && FrameShown(FocusedPicture()) >= 0;
    };
    ASSERT_TRUE(PumpUntil(plays, kWaitMs)) << "the recording does not play";
    int last = -1;
    unsigned span = 0;
    QString endText;
    ASSERT_NO_FATAL_FAILURE(PlayToEnd(path, &last, &span, &endText));
    EXPECT_GE(last, 45) << "the pictures after the hole were not shown; play ended as " << playEnd;
    EXPECT_LE(last, 49);
    EXPECT_LT(reads.bytes.load(), 64 * kMiB) << "the hole was read";

    QByteArray handed = QFile::encodeName(path);
    COPYDATASTRUCT cds{0, static_cast<uint32_t>(handed.size() + 1), handed.data()};
    program.Frame()->OnDlgCopyData(reinterpret_cast<intptr_t>(&cds));
    ASSERT_TRUE(PumpUntil(plays, kWaitMs)) << "the recording handed over does not play";
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("recorderreads_hole_%1.png").arg(QLatin1String(GetParam()))));
    screen.reset();
    EXPECT_TRUE(program.Stop()) << "the program did not close while the recording played";
}

INSTANTIATE_TEST_SUITE_P(Containers, HoleInContainerProgram, ::testing::Values("ts", "avi"));

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
