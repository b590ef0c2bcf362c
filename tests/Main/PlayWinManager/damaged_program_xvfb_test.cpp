// Damaged recordings in the whole program, on real loops and real recordings
// made with ffmpeg and davwrite, then damaged record by record:
//  - one record of a stream with reordered pictures dated ten years ahead:
//    the single-frame buttons step through the pictures in stream order;
//  - a recording whose records after the first picture carry bytes but no
//    picture: the program stays responsive, Stop closes it, another
//    recording plays and the program closes without waiting for it;
//  - a FIFO named on the command line or dropped: the program neither hangs
//    nor plays it, and says it cannot open it;
//  - an MP4 cut inside a key-frame group by another tool: the pictures its
//    edit list leaves out are not counted as frames;
//  - a key-frame record whose payload fails its check, or that is lost whole
//    with the stream description before it: the single-frame buttons go
//    from the picture before its group to the one after it and back, and
//    the frames after it keep their numbers;
//  - a recording whose first bytes are zeroed (its first stream description,
//    key frame and pictures): every picture shown and its snapshot keep the
//    recording's numbers;
//  - a recording whose first key-frame record and the record of a picture
//    no other refers to fail their payload checks: the frame number shown
//    with each picture, the single-frame buttons and the snapshot's name
//    keep the recording's numbers;
//  - a short file that is no recording: its notice shows the name and the
//    reason below it, at both screen scales;
//  - a recorder file whose records are followed by gigabytes of zeros (the
//    space a recorder allocates ahead): its play ends at its last record and
//    the next recording of the day starts without the zeros being read;
//  - a recording with gigabytes of zeros inside it: Stop closes it at once,
//    another recording plays at once, and the program closes without
//    waiting for the scans of the zeros;
//  - a recorder file with a run of zeros inside it and gigabytes of zeros
//    after its records: it plays on past the run, and its timeline spans
//    the whole recording; and so it does on a card, where the zeros are
//    stored as data, its last seconds behind a gigabyte of them.
//  - an AVI of H.264 with B-frames (decode times only): every picture shown
//    and its snapshot are numbered as their own;
//  - a piece of a recording copied from a picture record three seconds in:
//    it numbers its pictures, and their snapshots, from its own first.
//  - a recording written on while it plays, records appended as a recorder
//    writes them: play goes on to what the file holds, the pictures written
//    after the open, and their snapshots, keep their own numbers, and the
//    timeline grows with the recording; and, written a second at a time
//    by a recorder at its own pace, writes ending inside groups, from a
//    double click as it is listed to its end, the picture paused on keeps
//    its number and the window closes only once the recorder has stopped.
//  - two B-frames lost whole in a long key-frame group after a short one:
//    the single-frame buttons go over them, and no other picture is hidden.
//
// The recordings show their own frame number: a grey picture whose luma is
// 30 + 4 x the frame number, so the picture in a window tells which frame it
// shows.
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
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
#include "marlok/threadstart.h"
#include "playareascreen.h"
#include "services/configmanager.h"
#include "services/messagenotifier.h"
#include "toptoolbareventimp.h"
#include "ui/sflistctrl.h"
#include "ui/sftreectrl.h"
#include "video/sfvideowindow.h"
#include "zerorunlook.h"

using namespace progtest;

namespace {

// Bound of every wait: only a hang reaches it.
constexpr int kWaitMs = 120000;
// Play and the index scan over gigabytes of zeros stored as data: only a hang
// outlasts this bound on a loaded machine.
constexpr int kStoredZerosHangMs = 900000;
constexpr int64_t kTenYearsMs = int64_t{10} * 365 * 24 * 3600 * 1000;

std::vector<uint8_t> ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Bytes this process has read from files so far (its threads' reads included).
uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    ADD_FAILURE() << "no read count in /proc/self/io";
    return 0;
}

bool WriteAll(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// A recorder writing a recording, key-frame group by group, while it plays.
// It is paced by play's reader (the playback layer's read hooks), not by the
// GUI loop, which a loaded machine may keep waiting for seconds while play
// goes on: the hooks write the next group, or hold the reader, where play's
// reader stands; a held reader waits until the test, having looked on the
// GUI loop, lets it go on. Its functions are called from any thread.
class GrowingRecording {
public:
    // The recording's file, holding the first `written` groups of bytes.
    void Make(const QString& path, std::vector<uint8_t> bytes, size_t written)
    {
        m_path = path;
        m_bytes = std::move(bytes);
        m_starts.clear();
        m_firstMs.clear();
        size_t desc = 0;
        for (size_t at = 0; at < m_bytes.size();) {
            MARLOK::DavRecordView r;
            ASSERT_EQ(MARLOK::ParseDavRecord(m_bytes.data() + at, m_bytes.size() - at, &r), MARLOK::DavParse::Ok);
            if (r.header.type == MARLOK::kDavStreamDesc)
                desc = at;
            // A group begins with the stream description before its key frame.
            if (MARLOK::IsDavVideoType(r.header.type) && (r.header.flags & MARLOK::kDavFlagKey) != 0) {
                m_starts.push_back(m_starts.empty() ? 0 : desc);
                m_firstMs.push_back(r.header.timeMs);
            }
            at += r.totalSize;
        }
        ASSERT_EQ(m_starts.size(), 5u);  // five groups
        m_written = written;
        ASSERT_TRUE(WriteAll(m_path, std::vector<uint8_t>(m_bytes.begin(), m_bytes.begin() + End(written))));
    }

    QString Path() const { return m_path; }
    size_t Groups() const { return m_starts.size(); }
    // The time of group g's first picture.
    int64_t FirstMs(size_t g) const { return m_firstMs[g]; }

    size_t Written()
    {
        std::lock_guard<std::mutex> lk(m_lock);
        return m_written;
    }

    // Appends the next group's records to the file, as the recorder writes
    // them; false when none is left or the write fails.
    bool WriteNext()
    {
        std::lock_guard<std::mutex> lk(m_lock);
        if (m_written >= m_starts.size())
            return false;
        QFile f(m_path);
        const size_t from = End(m_written), to = End(m_written + 1);
        const qint64 more = static_cast<qint64>(to - from);
        if (!f.open(QIODevice::Append) || f.write(reinterpret_cast<const char*>(m_bytes.data() + from), more) != more)
            return false;
        ++m_written;
        return true;
    }

    // Holds the calling reader at the test's stop `stop` (1, 2, ...) until
    // the test releases it; only a failing test reaches the bound.
    void Hold(int stop)
    {
        std::unique_lock<std::mutex> lk(m_lock);
        if (m_released >= stop)
            return;
        m_waiting = stop;
        m_changed.wait_for(lk, std::chrono::milliseconds(kWaitMs), [&] { return m_released >= stop; });
        m_waiting = 0;
    }
    // A reader waits at stop `stop`: every picture before it has been shown,
    // or skipped as late on a busy machine.
    bool HeldAt(int stop)
    {
        std::lock_guard<std::mutex> lk(m_lock);
        return m_waiting == stop;
    }
    // Lets readers go on at every stop up to `stop`, now and later.
    void Release(int stop = INT_MAX)
    {
        {
            std::lock_guard<std::mutex> lk(m_lock);
            m_released = std::max(m_released, stop);
        }
        m_changed.notify_all();
    }

private:
    size_t End(size_t groups) const { return groups < m_starts.size() ? m_starts[groups] : m_bytes.size(); }

    QString m_path;
    std::vector<uint8_t> m_bytes;  // the whole recording
    std::vector<size_t> m_starts;  // where each group begins
    std::vector<int64_t> m_firstMs;
    std::mutex m_lock;
    std::condition_variable m_changed;
    size_t m_written = 0;   // guarded by m_lock
    int m_released = 0;     // guarded by m_lock
    int m_waiting = 0;      // guarded by m_lock
};

// Takes the playback layer's read hooks (and a decoder thread count for the
// objects made while it lives) for a test, and gives them back at its end:
// a reader still held is let go first.
class ReadHooks {
public:
    ReadHooks(std::shared_ptr<GrowingRecording> rec, int decoderThreads,
              std::function<void(MARLOK::CMarlok*, int64_t)> onRecord, std::function<void(MARLOK::CMarlok*)> onEnd)
        : m_rec(std::move(rec))
    {
        MARLOK::CMarlok::SetDefaultDecoderThreadsForTest(decoderThreads);
        MARLOK::CMarlok::SetReadHookForTest(std::move(onRecord));
        MARLOK::CMarlok::SetReadEndHookForTest(std::move(onEnd));
    }
    ~ReadHooks()
    {
        m_rec->Release();
        MARLOK::CMarlok::SetReadHookForTest(nullptr);
        MARLOK::CMarlok::SetReadEndHookForTest(nullptr);
        MARLOK::CMarlok::SetDefaultDecoderThreadsForTest(0);
    }
    ReadHooks(const ReadHooks&) = delete;
    ReadHooks& operator=(const ReadHooks&) = delete;

private:
    std::shared_ptr<GrowingRecording> m_rec;
};

class DamagedProgram : public ::testing::Test {
protected:
    void TearDown() override
    {
        panel.reset();
        screen.reset();
        EXPECT_TRUE(program.Stop());
    }

    // Starts the program on path (a folder or a file, as the command line
    // names it), on a screen of the given size.
    void Start(const QString& path, int screenWidth = 1280, int screenHeight = 800)
    {
        InProcessProgram::Options options;
        options.folder = path;
        options.tools = NullMapToolFactories();
        options.formats = formats;
        options.screenWidth = screenWidth;
        options.screenHeight = screenHeight;
        ASSERT_TRUE(program.Start(options));
        program.Window()->show();
        QApplication::setActiveWindow(program.Window());
        screen = program.Area()->GetScreen();
        panel = program.Pane()->GetPanel();
    }

    void WaitListed(size_t items)
    {
        ASSERT_TRUE(PumpUntil([&] { return panel->GetGraphicListItems()->size() == items && !panel->IsFillPending(); },
                              kWaitMs))
            << "the folder was not listed";
        panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    }

    // A double click on the day of Car01 in the tree.
    void PlayDay(const wchar_t* day)
    {
        CSFTreeCtrl* tree = panel->GetTreeCtrl();
        HTREEITEM item = TreeChild(tree, TreeChild(tree, nullptr, L"Car01"), day);
        ASSERT_NE(item, nullptr);
        POINT at{10, 10};
        panel->OnTreeItemDbClick(item, at, 6);
    }

    CSFVideoWindow* Video() { return screen->GetVideoWindow(); }

    // The day's recording of Car01 in the folder rec (made here): 50 counter
    // pictures at 10 a second, a key frame every 10, B-frames that are
    // references too. Returns its path.
    QString MakeCounterDay(const QString& rec)
    {
        const QString mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
        const QString dav = rec + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120005.dav");
        if (!QDir().mkpath(rec) || !MakeCounter(mp4, 50, 10, 10, true) ||
            !MakeDav(mp4, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}))
            return QString();
        return dav;
    }

    // A recording still being written while it plays: the counter day of
    // Car01 (MakeCounterDay, five key-frame groups of ten pictures) in a
    // folder of its own, its file holding its first `written` groups; the
    // program started on the folder and the day double clicked: waits until
    // the recording plays. The hooks go in before the program starts.
    void PlayWhileWritten(size_t written, const std::shared_ptr<GrowingRecording>& rec,
                          const std::function<void()>& hooks)
    {
        const QString folder = program.TempPath() + QStringLiteral("/rec");
        const QString dav = MakeCounterDay(folder);
        ASSERT_FALSE(dav.isEmpty());
        ASSERT_NO_FATAL_FAILURE(rec->Make(dav, ReadAll(dav), written));
        hooks();
        Start(folder);
        WaitListed(1);
        PlayDay(L"2024-05-01");
        WaitPlaying(dav);
    }

    // Clicks the snapshot button with the snapshots going to a folder of
    // their own as BMP; the path of the picture written, empty when none is.
    QString Snapshot()
    {
        const QString snaps = program.TempPath() + QStringLiteral("/snaps/");
        if (!QDir().mkpath(snaps))
            return QString();
        const std::wstring oldPath = g_config.SnapPath;
        const int oldFormat = g_config.SnapFormat;
        g_config.SnapPath = snaps.toStdWString();
        g_config.SnapFormat = 0;
        QTest::mouseClick(dynamic_cast<QWidget*>(screen->GetTopToolBarScreen()->GetSnapButton()), Qt::LeftButton);
        const QStringList pictures = WaitForFiles(snaps, QStringLiteral("*.bmp"), 1, kWaitMs);
        g_config.SnapPath = oldPath;
        g_config.SnapFormat = oldFormat;
        return pictures.isEmpty() ? QString() : snaps + pictures.front();
    }

    // A folder for recordings of Car01, and the two-second counter they are
    // made from.
    QString CounterFolder(QString* mp4)
    {
        const QString rec = program.TempPath() + QStringLiteral("/rec");
        *mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
        return QDir().mkpath(rec) && MakeCounter(*mp4, 50, 25) ? rec : QString();
    }

    // The counter as Car01's recording from start ("yyyy-MM-dd hh:mm:ss"),
    // named as the recorder names it; empty on failure.
    static QString CounterDav(const QString& rec, const QString& mp4, const QString& start)
    {
        const QDateTime from = QDateTime::fromString(start, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        const QString compact = QStringLiteral("yyyyMMddhhmmss");
        const QString path =
            rec +
            QStringLiteral("/Car01_ch1_main_%1_%2.dav").arg(from.toString(compact), from.addSecs(2).toString(compact));
        return MakeDav(mp4, path, {QStringLiteral("--start"), start}) ? path : QString();
    }

    // Whether the notice popup is up with a line that names the file and
    // says it cannot be played.
    static bool SaysUnplayable(const QString& name)
    {
        auto notifier = CMessageNotifier::GetInstance();
        CSFListCtrl* list = notifier->GetList();
        if (!list || !notifier->GetDialog() || !notifier->GetDialog()->IsDlgVisible())
            return false;
        for (int row = 0; row < notifier->GetRowCount(); ++row) {
            wchar_t line[1024] = {};
            list->GetItemText(row, 0, line, 1024);
            const QString said = QString::fromWCharArray(line);
            if (said.contains(name) && said.contains(QStringLiteral("cannot be played")))
                return true;
        }
        return false;
    }

    QImage FocusedPicture() { return progtest::FocusedPicture(*screen); }

    bool FocusedRecord(_QUERY_FILE_INFO& out) { return progtest::FocusedRecord(*screen, out); }

    // Waits until the focused window plays path and shows a picture.
    void WaitPlaying(const QString& path)
    {
        ASSERT_TRUE(PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                return FocusedRecord(r) && r.path == path.toStdWString() && FrameShown(FocusedPicture()) >= 0;
            },
            kWaitMs))
            << path.toStdString() << " does not play";
    }

    void Click(int id) { ClickPlayBar(*screen, id); }

    int PauseWhenStill() { return progtest::PauseWhenStill(*screen, kWaitMs); }

    // Clicks a single-frame button; the frame shown once the picture changed
    // from frame.
    int StepFrom(int frame, int button)
    {
        Click(button);
        int now = frame;
        PumpUntil(
            [&] {
                now = FrameShown(FocusedPicture());
                return now >= 0 && now != frame;
            },
            kWaitMs);
        return now;
    }

    InProcessProgram program;
    std::list<std::wstring> formats{L".dav", L".mp4"};  // the file types the program lists
    std::shared_ptr<CPlayWinManagerEventImp> screen;
    std::shared_ptr<CFileListEventImp> panel;
};

}  // namespace

// One record dated ten years ahead, a picture that the stream shows before
// the record ahead of it in the file. Paused, Previous Frame and Next Frame
// walk across it one picture at a time, in stream order both ways.
TEST_F(DamagedProgram, StepsAcrossALoneDamagedTimeKeepStreamOrder)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
    ASSERT_TRUE(MakeCounter(mp4, 50, 10));
    const QString whole = program.TempPath() + QStringLiteral("/whole.dav");
    ASSERT_TRUE(MakeDav(mp4, whole, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
    // The damaged copy: the first video record from the 20th on whose time
    // is earlier than the one before it.
    const std::vector<uint8_t> in = ReadAll(whole);
    std::vector<uint8_t> out;
    int video = 0, damaged = -1;
    int64_t previous = 0, damagedTime = 0;
    std::vector<int64_t> times;
    for (size_t at = 0; at < in.size();) {
        MARLOK::DavRecordView r;
        ASSERT_EQ(MARLOK::ParseDavRecord(in.data() + at, in.size() - at, &r), MARLOK::DavParse::Ok);
        int64_t t = r.header.timeMs;
        if (MARLOK::IsDavVideoType(r.header.type)) {
            times.push_back(t);
            if (damaged < 0 && video >= 20 && t < previous) {
                damaged = video;
                damagedTime = t;
                t += kTenYearsMs;
            }
            previous = r.header.timeMs;
            ++video;
        }
        MARLOK::AppendDavRecord(&out, r.header.type, r.header.flags, r.header.sequence, t, r.payload,
                                r.header.payloadLength);
        at += r.totalSize;
    }
    ASSERT_EQ(video, 50);
    ASSERT_GE(damaged, 0) << "no picture shown before the one ahead of it";
    // Its frame number: the pictures shown before it.
    const int shown =
        static_cast<int>(std::count_if(times.begin(), times.end(), [&](int64_t t) { return t < damagedTime; }));
    const QString dav = rec + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120005.dav");
    ASSERT_TRUE(WriteAll(dav, out));

    Start(rec);
    WaitListed(1);
    PlayDay(L"2024-05-01");
    WaitPlaying(dav);
    int frame = PauseWhenStill();
    ASSERT_GE(frame, 0);
    // To four pictures past the damaged one, back to four before it, and
    // forward past it again: every click moves one picture.
    for (const int target : {shown + 4, shown - 4, shown + 4}) {
        while (frame != target) {
            const int step = target > frame ? 1 : -1;
            const int now = StepFrom(frame, step > 0 ? CPlayBarEventImp::kNextFrame : CPlayBarEventImp::kPrevFrame);
            ASSERT_EQ(now, frame + step) << (step > 0 ? "Next Frame" : "Previous Frame") << " from frame " << frame
                                         << " (the damaged picture is frame " << shown << ")";
            frame = now;
        }
    }
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("damaged_time_steps.png")));
}

// The key frame of picture 20 (of 50, one every 10) is lost: its record
// fails its payload check, or it is zeroed whole together with the stream
// description before it, so that only the records' sequence numbers and the
// groups' length tell. Pictures 20 to 29 cannot be shown. Paused, Next Frame
// from picture 19 shows picture 30 and Previous Frame goes back to 19; every
// other click moves one picture. The snapshot of picture 33 is named as
// frame 33.
class LostKeyFrameProgram : public DamagedProgram, public ::testing::WithParamInterface<bool> {};

TEST_P(LostKeyFrameProgram, ALostKeyFrameIsSteppedOverAndLaterFramesKeepTheirNumbers)
{
    const bool wholeWithDescription = GetParam();
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString dav = MakeCounterDay(rec);
    ASSERT_FALSE(dav.isEmpty());
    {
        std::vector<uint8_t> bytes = ReadAll(dav);
        int keys = 0;
        size_t desc = 0;
        for (size_t at = 0; at < bytes.size();) {
            MARLOK::DavRecordView r;
            ASSERT_EQ(MARLOK::ParseDavRecord(bytes.data() + at, bytes.size() - at, &r), MARLOK::DavParse::Ok);
            if (r.header.type == MARLOK::kDavStreamDesc)
                desc = at;
            if (MARLOK::IsDavVideoType(r.header.type) && (r.header.flags & MARLOK::kDavFlagKey) != 0 && ++keys == 3) {
                if (wholeWithDescription)
                    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(desc),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + r.totalSize), 0);
                else
                    bytes[at + MARLOK::kDavHeaderSize + r.header.payloadLength / 2] ^= 0x5a;
                break;
            }
            at += r.totalSize;
        }
        ASSERT_EQ(keys, 3);
        ASSERT_TRUE(WriteAll(dav, bytes));
    }
    Start(rec);
    WaitListed(1);
    PlayDay(L"2024-05-01");
    WaitPlaying(dav);
    int frame = PauseWhenStill();
    ASSERT_GE(frame, 0);
    ASSERT_TRUE(frame < 20 || frame >= 30) << "picture " << frame << " shown";
    for (const int target : {17, 33, 17, 33}) {
        while (frame != target) {
            const bool next = target > frame;
            const int expected = next ? (frame == 19 ? 30 : frame + 1) : (frame == 30 ? 19 : frame - 1);
            const int now = StepFrom(frame, next ? CPlayBarEventImp::kNextFrame : CPlayBarEventImp::kPrevFrame);
            ASSERT_EQ(now, expected) << (next ? "Next Frame" : "Previous Frame") << " from picture " << frame;
            frame = now;
        }
    }
    const QString picture = Snapshot();
    ASSERT_FALSE(picture.isEmpty()) << "no snapshot written";
    EXPECT_TRUE(picture.endsWith(QStringLiteral("_33.bmp"))) << picture.toStdString() << " is not named as frame 33";
    EXPECT_EQ(FrameShown(QImage(picture)), 33);
    EXPECT_TRUE(Shot(program.Window(), wholeWithDescription ? QStringLiteral("damaged_lost_key_and_description.png")
                                                            : QStringLiteral("damaged_lost_key_frame.png")));
}

INSTANTIATE_TEST_SUITE_P(Records, LostKeyFrameProgram, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& p) {
    return p.param ? "ZeroedWithItsStreamDescription" : "PayloadFailsItsCheck";
});

// The first bytes of the recording are zeroed, as a power cut or a failing
// card leaves the first blocks a recorder writes: its first stream
// description, its first key frame and the three pictures after it in the
// file. Pictures 0 to 9 cannot be shown; every picture shown is numbered as
// the recording numbers it, Next Frame and Previous Frame move one picture,
// and the snapshot of a picture is named with its number.
TEST_F(DamagedProgram, FirstBytesLostKeepTheRecordingsFrameNumbers)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString dav = MakeCounterDay(rec);
    ASSERT_FALSE(dav.isEmpty());
    {
        std::vector<uint8_t> bytes = ReadAll(dav);
        size_t at = 0;
        for (int video = 0; video < 4 && at < bytes.size();) {
            MARLOK::DavRecordView r;
            ASSERT_EQ(MARLOK::ParseDavRecord(bytes.data() + at, bytes.size() - at, &r), MARLOK::DavParse::Ok);
            if (MARLOK::IsDavVideoType(r.header.type))
                ++video;
            at += r.totalSize;
        }
        std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at), 0);
        ASSERT_TRUE(WriteAll(dav, bytes));
    }
    auto label = [&] { return screen->GetPlayManagerUILogic()->GetFrameIDByWindow(Video()->GetCurrentSubWinID()); };

    Start(rec);
    WaitListed(1);
    PlayDay(L"2024-05-01");
    WaitPlaying(dav);
    int frame = PauseWhenStill();
    ASSERT_GE(frame, 10) << "picture " << frame << " shown";
    ASSERT_TRUE(PumpUntil([&] { return label() == frame; }, kWaitMs))
        << "picture " << frame << " is numbered " << label();
    for (const int target : {frame < 14 ? 16 : frame - 3, 11, 13}) {
        while (frame != target) {
            const bool next = target > frame;
            const int now = StepFrom(frame, next ? CPlayBarEventImp::kNextFrame : CPlayBarEventImp::kPrevFrame);
            ASSERT_EQ(now, next ? frame + 1 : frame - 1)
                << (next ? "Next Frame" : "Previous Frame") << " from picture " << frame;
            ASSERT_TRUE(PumpUntil([&] { return label() == now; }, kWaitMs))
                << "picture " << now << " is numbered " << label();
            frame = now;
        }
    }
    const QString picture = Snapshot();
    ASSERT_FALSE(picture.isEmpty()) << "no snapshot written";
    EXPECT_TRUE(picture.endsWith(QStringLiteral("_13.bmp"))) << picture.toStdString() << " is not named as frame 13";
    EXPECT_EQ(FrameShown(QImage(picture)), 13);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("damaged_first_bytes_lost.png")));
}

// The first key-frame record (picture 0 of 50, one every 10) fails its
// payload check, as the first bytes a recorder writes after a power cut may,
// and so does the record of a B-frame that no other picture refers to in the
// third group: pictures 0 to 9 and that one cannot be shown. Another such
// B-frame further on is lost whole, header and all (zeroed): only the
// records' sequence numbers tell. As no other picture refers to them, only
// the lost B-frames are not shown; the pictures after them are, as an
// export holds them. Played and paused, every picture shown is numbered as the
// recording numbers it; Next Frame and Previous Frame go over the pictures
// not shown to their neighbours, and the snapshot of the first picture shown
// after the first lost one is named with that picture's number.
TEST_F(DamagedProgram, LostFirstKeyFrameAndPictureKeepTheRecordingsFrameNumbers)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString dav = MakeCounterDay(rec);
    ASSERT_FALSE(dav.isEmpty());
    int lost = -1;           // the picture of the lost B-frame
    int whole = -1;          // the picture of the B-frame lost whole
    std::set<int> notShown;  // the two
    {
        std::vector<uint8_t> bytes = ReadAll(dav);
        std::vector<size_t> records;
        std::vector<int64_t> times;  // file order
        for (size_t at = 0; at < bytes.size();) {
            MARLOK::DavRecordView r;
            ASSERT_EQ(MARLOK::ParseDavRecord(bytes.data() + at, bytes.size() - at, &r), MARLOK::DavParse::Ok);
            if (MARLOK::IsDavVideoType(r.header.type)) {
                records.push_back(at);
                times.push_back(r.header.timeMs);
            }
            at += r.totalSize;
        }
        ASSERT_EQ(records.size(), 50u);
        std::vector<int64_t> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        // In file order: a reference, the B-frame reference before it, then
        // a B-frame before both that nothing refers to.
        const auto number = [&](size_t i) {
            return static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), times[i]) - sorted.begin());
        };
        for (size_t i = 20; i < times.size() && whole < 0; ++i) {
            if (times[i] < times[i - 1] && times[i - 1] < times[i - 2]) {
                const int n = number(i);
                if (lost < 0 || n >= lost + 4)
                    notShown.insert(n);
                if (lost < 0) {
                    lost = n;
                    bytes[records[i] + MARLOK::kDavHeaderSize + 8] ^= 0x5a;
                } else if (n >= lost + 4) {
                    whole = n;
                    MARLOK::DavRecordView r;
                    ASSERT_EQ(MARLOK::ParseDavRecord(bytes.data() + records[i], bytes.size() - records[i], &r),
                              MARLOK::DavParse::Ok);
                    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(records[i]), r.totalSize, 0);
                }
            }
        }
        ASSERT_GE(lost, 20);
        ASSERT_LE(lost, 40);
        ASSERT_GE(whole, lost + 4);
        ASSERT_LE(whole, 46);
        bytes[records[0] + MARLOK::kDavHeaderSize + 8] ^= 0x5a;
        ASSERT_TRUE(WriteAll(dav, bytes));
    }
    auto label = [&] { return screen->GetPlayManagerUILogic()->GetFrameIDByWindow(Video()->GetCurrentSubWinID()); };

    Start(rec);
    WaitListed(1);
    PlayDay(L"2024-05-01");
    WaitPlaying(dav);
    int frame = PauseWhenStill();
    ASSERT_GE(frame, 10);
    ASSERT_EQ(notShown.count(frame), 0u) << "picture " << frame << " shown";
    ASSERT_TRUE(PumpUntil([&] { return label() == frame; }, kWaitMs))
        << "picture " << frame << " is numbered " << label();
    // The first picture shown after a lost one, and one shown before it.
    const auto shownAfter = [&](int n) {
        while (notShown.count(n) > 0)
            ++n;
        return n;
    };
    const auto shownBefore = [&](int n) {
        while (notShown.count(n) > 0)
            --n;
        return n;
    };
    const int afterLost = shownAfter(lost);
    ASSERT_LT(afterLost, 50);
    // Steps one picture at a time to each target, over the pictures not shown.
    auto stepTo = [&](std::initializer_list<int> targets) {
        for (const int target : targets) {
            while (frame != target) {
                const bool next = target > frame;
                int expected = next ? frame + 1 : frame - 1;
                while (notShown.count(expected) > 0)
                    expected += next ? 1 : -1;
                const int now = StepFrom(frame, next ? CPlayBarEventImp::kNextFrame : CPlayBarEventImp::kPrevFrame);
                ASSERT_EQ(now, expected) << (next ? "Next Frame" : "Previous Frame") << " from picture " << frame;
                ASSERT_TRUE(PumpUntil([&] { return label() == now; }, kWaitMs))
                    << "picture " << now << " is numbered " << label();
                frame = now;
            }
        }
    };
    stepTo({shownAfter(afterLost + 2), shownBefore(lost - 3), afterLost});
    if (HasFatalFailure())
        return;
    const QString picture = Snapshot();
    ASSERT_FALSE(picture.isEmpty()) << "no snapshot written";
    EXPECT_TRUE(picture.endsWith(QStringLiteral("_%1.bmp").arg(afterLost)))
        << picture.toStdString() << " is not named as frame " << afterLost;
    EXPECT_EQ(FrameShown(QImage(picture)), afterLost);
    if (shownAfter(whole) < 50)
        stepTo({shownAfter(whole), shownBefore(whole - 2), shownAfter(whole)});
    else
        stepTo({shownBefore(whole - 2), shownBefore(whole - 4)});
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("damaged_lost_first_key_frame.png")));
}

// A recording whose records after its first two seconds of pictures carry
// bytes but no picture (two million H.264 access-unit delimiters, 128 MiB):
// it plays those pictures, Stop closes its window at once, another recording
// plays at once, and the program closes with the play windows answering (not
// after giving up on them).
TEST_F(DamagedProgram, RecordsWithoutPicturesLeaveTheProgramResponsive)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
    ASSERT_TRUE(MakeCounter(mp4, 100, 25));
    const QString good = rec + QStringLiteral("/Car01_ch1_main_20240502120000_20240502120004.dav");
    ASSERT_TRUE(MakeDav(mp4, good, {QStringLiteral("--start"), QStringLiteral("2024-05-02 12:00:00")}));
    const QString bad = rec + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120004.dav");
    {
        // The records of the good one before its 51st picture, a day earlier.
        constexpr int64_t kDayMs = int64_t{24} * 3600 * 1000;
        const std::vector<uint8_t> in = ReadAll(good);
        std::vector<uint8_t> head;
        int64_t last = 0;
        uint32_t seq = 0;
        int pictures = 0;
        for (size_t at = 0; at < in.size();) {
            MARLOK::DavRecordView r;
            ASSERT_EQ(MARLOK::ParseDavRecord(in.data() + at, in.size() - at, &r), MARLOK::DavParse::Ok);
            at += r.totalSize;
            if (MARLOK::IsDavVideoType(r.header.type) && ++pictures > 50)
                break;
            last = std::max(last, r.header.timeMs - kDayMs);
            seq = r.header.sequence;
            MARLOK::AppendDavRecord(&head, r.header.type, r.header.flags, seq, r.header.timeMs - kDayMs, r.payload,
                                    r.header.payloadLength);
        }
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(head.data()), static_cast<qint64>(head.size())),
                  static_cast<qint64>(head.size()));
        const uint8_t delimiter[] = {0, 0, 0, 1, 9, 0xF0};
        std::vector<uint8_t> chunk;
        constexpr int kRecords = 2000000, kPerChunk = 100000;
        for (int i = 1; i <= kRecords; ++i) {
            MARLOK::AppendDavRecord(&chunk, MARLOK::kDavVideoH264, 0, seq + static_cast<uint32_t>(i), last + 40 * i,
                                    delimiter, sizeof(delimiter));
            if (i % kPerChunk == 0) {
                ASSERT_EQ(f.write(reinterpret_cast<const char*>(chunk.data()), static_cast<qint64>(chunk.size())),
                          static_cast<qint64>(chunk.size()));
                chunk.clear();
            }
        }
    }

    Start(rec);
    WaitListed(2);
    PlayDay(L"2024-05-01");
    WaitPlaying(bad);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("damaged_no_pictures.png")));
    // Its pictures play to the last one, or it has gone on to the next recording.
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            return !FocusedRecord(r) || r.path != bad.toStdWString() || FrameShown(FocusedPicture()) == 49;
        },
        kWaitMs));
    // Stop closes the window.
    Click(CPlayBarEventImp::kStop);
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            return !FocusedRecord(r) && screen->GetPlayManagerUILogic()->GetOpeningCount() == 0;
        },
        kWaitMs))
        << "Stop does not close the window";
    // The other recording plays: its pictures go on.
    PlayDay(L"2024-05-02");
    WaitPlaying(good);
    const int first = FrameShown(FocusedPicture());
    ASSERT_TRUE(PumpUntil([&] { return FrameShown(FocusedPicture()) > first; }, kWaitMs)) << "the picture stands still";
    // The damaged recording again, and the program closes.
    PlayDay(L"2024-05-01");
    WaitPlaying(bad);
    auto frame = program.Frame();
    ASSERT_EQ(frame->Dlg_Close(), 1);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsClosed(); }, kWaitMs));
    const auto page = frame->PageStates().find(PAGE_PLAYWINDOWS);
    EXPECT_TRUE(page != frame->PageStates().end() && page->second == 1) << "the close gave up on the play windows";
}

// A FIFO named like a recording, given on the command line and then dropped
// on the window: the program starts and stays responsive, plays nothing, and
// says it cannot play the file. Nothing writes into the FIFO: an open that
// waited for a writer would wait for ever.
TEST_F(DamagedProgram, AFifoFromTheCommandLineOrADropIsRefused)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString name = QStringLiteral("Car01_ch1_main_20240501120000_20240501120004.dav");
    const QString fifo = rec + QLatin1Char('/') + name;
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The notice popup is up with a line that names the file and says why.
    auto notifier = CMessageNotifier::GetInstance();
    auto refused = [&] { return SaysUnplayable(name); };

    Start(fifo);
    ASSERT_TRUE(PumpUntil(refused, kWaitMs)) << "nothing said about the FIFO on the command line";
    EXPECT_TRUE(
        Shot(static_cast<QWidget*>(notifier->GetDialog()->GetUIWnd()), QStringLiteral("damaged_fifo_notice.png")));
    // The user clears the notices and closes the popup.
    for (const UINT button : {500u, 109u}) {
        auto* w = dynamic_cast<QWidget*>(notifier->GetButton(button));
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
    }
    ASSERT_EQ(notifier->GetRowCount(), 0);
    ASSERT_FALSE(notifier->GetDialog()->IsDlgVisible());
    program.Frame()->OnDlgFileDrop(fifo.toStdWString().c_str());
    ASSERT_TRUE(PumpUntil(refused, kWaitMs)) << "nothing said about the dropped FIFO";
    // The program goes on: nothing plays, and a recording dropped next plays.
    EXPECT_EQ(program.Area()->GetPlayingCount(), 0u);
    const QString mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
    ASSERT_TRUE(MakeCounter(mp4, 50, 25));
    program.Frame()->OnDlgFileDrop(mp4.toStdWString().c_str());
    WaitPlaying(mp4);
}

// A short file that is no recording, given on the command line, at both
// screen scales: its notice names it on a short first line and says why on
// the next; the row is as high as both lines need, so the reason shows
// instead of the name and an ellipsis.
class DamagedNoticeProgram : public DamagedProgram, public ::testing::WithParamInterface<int> {};

TEST_P(DamagedNoticeProgram, TheNoticeOfAShortNameShowsItsReason)
{
    const int scale = GetParam();
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString name = QStringLiteral("text.mp4");
    ASSERT_TRUE(WriteAll(rec + QLatin1Char('/') + name, std::vector<uint8_t>(4096, 0x5a)));
    Start(rec + QLatin1Char('/') + name, 1280 * scale, 800 * scale);
    ASSERT_TRUE(PumpUntil([&] { return SaysUnplayable(name); }, kWaitMs)) << "nothing said about the file";
    auto notifier = CMessageNotifier::GetInstance();
    auto* list = dynamic_cast<QTableWidget*>(notifier->GetList());
    ASSERT_NE(list, nullptr);
    QWidget* popup = static_cast<QWidget*>(notifier->GetDialog()->GetUIWnd());
    Pump(200);
    EXPECT_TRUE(Shot(popup, QStringLiteral("damaged_short_name_notice_%1x.png").arg(scale)));
    const int row = notifier->GetRowCount() - 1;
    ASSERT_GE(row, 0);
    // The height the row's two lines need, laid out as the list paints them.
    QStyleOptionViewItem opt;
    opt.initFrom(list);
    opt.widget = list;
    opt.font = list->font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.features = QStyleOptionViewItem::WrapText;
    opt.rect = QRect(0, 0, list->columnWidth(0), list->rowHeight(row));
    const QModelIndex index = list->model()->index(row, 0);
    EXPECT_TRUE(index.data().toString().contains(name + QStringLiteral("\nThis file cannot be played")))
        << index.data().toString().toStdString();
    const int needed = list->itemDelegate()->sizeHint(opt, index).height();
    EXPECT_GE(needed, 2 * opt.fontMetrics.height());
    EXPECT_GE(list->rowHeight(row), needed) << "the reason under " << name.toStdString() << " is cut";
}

INSTANTIATE_TEST_SUITE_P(Scales, DamagedNoticeProgram, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "x"; });

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }

// An MP4 cut 2.6 s into its first key-frame group without re-encoding: the
// file still holds the group from its key frame, and its edit list leaves out
// the first 13 pictures. Paused and stepped back with Previous Frame to its
// first picture (counter 13), the snapshot taken there is named as frame 0
// of the recording, not as frame 13.
TEST_F(DamagedProgram, AnMp4CutInsideAGroupStartsAtFrameZero)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString snaps = program.TempPath() + QStringLiteral("/snaps/");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(QDir().mkpath(snaps));
    const QString whole = program.TempPath() + QStringLiteral("/counter.mp4");
    ASSERT_TRUE(MakeCounter(whole, 50, 5));
    const QString cut = rec + QStringLiteral("/cut.mp4");
    ASSERT_TRUE(RunTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"),
         QStringLiteral("2.6"), QStringLiteral("-i"), whole, QStringLiteral("-c"), QStringLiteral("copy"), cut}));
    const std::wstring oldPath = g_config.SnapPath;
    const int oldFormat = g_config.SnapFormat;
    g_config.SnapPath = snaps.toStdWString();
    g_config.SnapFormat = 0;
    Start(rec);
    WaitListed(1);
    HTREEITEM item = TreeChild(panel->GetTreeCtrl(), nullptr, L"cut");
    ASSERT_NE(item, nullptr);
    POINT at{10, 10};
    panel->OnTreeItemDbClick(item, at, 6);
    WaitPlaying(cut);
    int frame = PauseWhenStill();
    ASSERT_GE(frame, 13);
    while (frame > 13) {
        const int now = StepFrom(frame, CPlayBarEventImp::kPrevFrame);
        ASSERT_EQ(now, frame - 1) << "Previous Frame from the picture of counter " << frame;
        frame = now;
    }
    QTest::mouseClick(dynamic_cast<QWidget*>(screen->GetTopToolBarScreen()->GetSnapButton()), Qt::LeftButton);
    const QStringList pictures = WaitForFiles(snaps, QStringLiteral("*.bmp"), 1, kWaitMs);
    ASSERT_FALSE(pictures.isEmpty()) << "no snapshot written";
    g_config.SnapPath = oldPath;
    g_config.SnapFormat = oldFormat;
    EXPECT_TRUE(pictures.front().endsWith(QStringLiteral("_00.bmp")))
        << pictures.front().toStdString() << " is not named as the recording's first frame";
    EXPECT_EQ(FrameShown(QImage(snaps + pictures.front())), 13);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("damaged_cut_mp4_first_frame.png")));
}

// A recording whose video records carry bytes but no picture at all (H.264
// access-unit delimiters after the stream description), beside a sound one:
// played from the tree, it ends at once and the notice names it as a file
// that cannot be played; the sound one plays to its end without such a
// notice.
TEST_F(DamagedProgram, ARecordingWithoutAnyPictureIsSaidToBeDamaged)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
    ASSERT_TRUE(MakeCounter(mp4, 25, 25));
    const QString goodName = QStringLiteral("Car01_ch1_main_20240502120000_20240502120001.dav");
    const QString badName = QStringLiteral("Car01_ch1_main_20240501120000_20240501120004.dav");
    const QString good = rec + QLatin1Char('/') + goodName, bad = rec + QLatin1Char('/') + badName;
    ASSERT_TRUE(MakeDav(mp4, good, {QStringLiteral("--start"), QStringLiteral("2024-05-02 12:00:00")}));
    {
        // The good one's records before its first picture, a day earlier,
        // then delimiters, a key frame flag on every 25th.
        constexpr int64_t kDayMs = int64_t{24} * 3600 * 1000;
        const std::vector<uint8_t> in = ReadAll(good);
        std::vector<uint8_t> out;
        int64_t t0 = 0;
        uint32_t seq = 0;
        for (size_t at = 0; at < in.size();) {
            MARLOK::DavRecordView r;
            ASSERT_EQ(MARLOK::ParseDavRecord(in.data() + at, in.size() - at, &r), MARLOK::DavParse::Ok);
            at += r.totalSize;
            t0 = r.header.timeMs - kDayMs;
            seq = r.header.sequence;
            if (MARLOK::IsDavVideoType(r.header.type))
                break;
            MARLOK::AppendDavRecord(&out, r.header.type, r.header.flags, seq, t0, r.payload, r.header.payloadLength);
        }
        const uint8_t delimiter[] = {0, 0, 0, 1, 9, 0xF0};
        for (int i = 0; i < 10000; ++i)
            MARLOK::AppendDavRecord(&out, MARLOK::kDavVideoH264, i % 25 == 0 ? MARLOK::kDavFlagKey : 0,
                                    seq + static_cast<uint32_t>(i), t0 + 40 * i, delimiter, sizeof(delimiter));
        ASSERT_TRUE(WriteAll(bad, out));
    }

    Start(rec);
    WaitListed(2);
    PlayDay(L"2024-05-01");
    ASSERT_TRUE(PumpUntil([&] { return SaysUnplayable(badName); }, kWaitMs)) << "nothing said about the recording";
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("damaged_no_picture_notice.png")));
    // The user clears the notices and closes the popup; the sound one plays
    // to its end and nothing is said about it.
    auto notifier = CMessageNotifier::GetInstance();
    for (const UINT button : {500u, 109u}) {
        auto* w = dynamic_cast<QWidget*>(notifier->GetButton(button));
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
    }
    ASSERT_EQ(notifier->GetRowCount(), 0);
    // The program may have gone on to it by itself when the damaged one
    // ended; the user's double click then opens it again once that open is
    // done, or is refused while it is still opening.
    PlayDay(L"2024-05-02");
    WaitPlaying(good);
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            return screen->GetPlayManagerUILogic()->GetOpeningCount() == 0 &&
                   (!FocusedRecord(r) || r.path != good.toStdWString() || r.ended);
        },
        kWaitMs))
        << "the recording does not end";
    // The damaged one once more, with nothing else opening (a double click
    // on a day while a recording opens is refused as busy): its notice comes
    // after any the sound one's end would have made.
    PlayDay(L"2024-05-01");
    ASSERT_TRUE(PumpUntil([&] { return SaysUnplayable(badName); }, kWaitMs)) << "nothing said the second time";
    EXPECT_FALSE(SaysUnplayable(goodName));
}

// A recorder file: a recording followed by 16 GiB of zeros (a hole of a
// sparse file), and the next recording of the day. Played from the day in
// the tree, the first ends at its last record and the program goes on to the
// next, which starts while little of the zeros has been read (a read of them
// takes many seconds).
TEST_F(DamagedProgram, TheNextRecordingStartsWhereARecorderFilesRecordsEnd)
{
    constexpr uint64_t kZeros = uint64_t{16} << 30;
    QString mp4;
    const QString rec = CounterFolder(&mp4);
    ASSERT_FALSE(rec.isEmpty());
    const QString padded = CounterDav(rec, mp4, QStringLiteral("2024-05-01 12:00:00"));
    const QString next = CounterDav(rec, mp4, QStringLiteral("2024-05-01 12:00:10"));
    ASSERT_FALSE(padded.isEmpty() || next.isEmpty());
    const QByteArray name = QFile::encodeName(padded);
    ASSERT_EQ(::truncate(name.constData(), static_cast<off_t>(QFileInfo(padded).size() + kZeros)), 0);

    Start(rec);
    WaitListed(2);
    const uint64_t before = BytesRead();
    PlayDay(L"2024-05-01");
    WaitPlaying(padded);
    WaitPlaying(next);
    EXPECT_LT(BytesRead() - before, uint64_t{1} << 30) << "the zeros were read before the next recording started";
}

// A recorder file of 50 pictures at 10 a second with 1 MiB of zeros inside it
// before its fourth key frame, picture 30 (blocks a power cut left
// unwritten), and 16 GiB of zeros after its records (a hole of a sparse
// file: the space the recorder allocated ahead). Played from the day in the
// tree, it plays on past the zeros inside and ends, its timeline spans the
// whole recording (5 s, not the 3 s before the zeros), and little of the
// zeros at its end has been read by then.
TEST_F(DamagedProgram, ARecorderFilePlaysOnPastZerosInsideIt)
{
    constexpr uint64_t kInside = uint64_t{1} << 20;
    constexpr uint64_t kTail = uint64_t{16} << 30;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString dav = MakeCounterDay(rec);
    ASSERT_FALSE(dav.isEmpty());
    {
        const std::vector<uint8_t> in = ReadAll(dav);
        size_t at = 0;
        int keys = 0;
        for (size_t p = 0; p < in.size() && at == 0;) {
            MARLOK::DavRecordView r;
            ASSERT_EQ(MARLOK::ParseDavRecord(in.data() + p, in.size() - p, &r), MARLOK::DavParse::Ok);
            if (MARLOK::IsDavVideoType(r.header.type) && (r.header.flags & MARLOK::kDavFlagKey) != 0 && ++keys == 4)
                at = p;
            p += r.totalSize;
        }
        ASSERT_GT(at, 0u) << "no fourth key frame";
        std::vector<uint8_t> out(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
        out.resize(out.size() + kInside, 0);
        out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(at), in.end());
        ASSERT_TRUE(WriteAll(dav, out));
        const QByteArray name = QFile::encodeName(dav);
        ASSERT_EQ(::truncate(name.constData(), static_cast<off_t>(out.size() + kTail)), 0);
    }

    Start(rec);
    WaitListed(1);
    const uint64_t before = BytesRead();
    PlayDay(L"2024-05-01");
    WaitPlaying(dav);
    // What the user sees until the recording ends: the pictures shown, and
    // the main timeline's span once the recording is indexed.
    int last = -1;
    unsigned span = 0;
    auto line = screen->GetMainTimeLinePanel();
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            const bool playing = FocusedRecord(r) && r.path == dav.toStdWString();
            if (playing) {
                last = std::max(last, FrameShown(FocusedPicture()));
                if (r.indexBuilt) {
                    const TimeLineRange range = line->GetCurrentTimeRange();
                    span = range.end - range.start;
                }
            }
            return !playing || r.ended;
        },
        kWaitMs))
        << "the recording does not end";
    EXPECT_GE(last, 30) << "no picture after the zeros inside was shown";
    EXPECT_EQ(span, 5u) << "the timeline does not span the whole recording";
    EXPECT_LT(BytesRead() - before, uint64_t{1} << 30) << "the zeros at the end were read";
}

// A recorder file on a card: 6 s of 25 pictures a second whose last 2 s lie
// behind 1025 MiB of zeros stored inside it (blocks a power cut left
// unwritten), with 1 GiB of zeros stored after its records (the space the
// recorder allocated ahead); a card's file system holds both as data.
// Double-clicked in the file list, it plays on into its last 2 s (pictures
// 100 to 149) to its end, and once it is indexed its timeline spans the
// whole 6 s. The window closes as the recording ends, so which of the last
// pictures the test sees shown last depends on when it looks.
TEST_F(DamagedProgram, ARecorderFileOnACardPlaysItsLastSecondsBehindStoredZeros)
{
    constexpr uint64_t kRun = uint64_t{1025} << 20;
    constexpr uint64_t kTail = uint64_t{1} << 30;
    struct AsOnACard {
        AsOnACard() { MARLOK::CZeroRunLook::SetDataMapUsedForTest(false); }
        ~AsOnACard() { MARLOK::CZeroRunLook::SetDataMapUsedForTest(true); }
    } asOnACard;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    const QString dav = rec + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120006.dav");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(MakeMp4(mp4, 6));
    ASSERT_TRUE(MakeDav(mp4, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
    {
        // The zeros go before the stream description of the key frame 4 s in.
        const std::vector<uint8_t> in = ReadAll(dav);
        size_t cut = 0;
        size_t desc = 0;
        int64_t firstMs = -1;
        for (size_t p = 0; p < in.size() && cut == 0;) {
            MARLOK::DavRecordView r;
            ASSERT_EQ(MARLOK::ParseDavRecord(in.data() + p, in.size() - p, &r), MARLOK::DavParse::Ok);
            if (r.header.type == MARLOK::kDavStreamDesc)
                desc = p;
            if (MARLOK::IsDavVideoType(r.header.type) && (r.header.flags & MARLOK::kDavFlagKey) != 0) {
                if (firstMs < 0)
                    firstMs = r.header.timeMs;
                else if (r.header.timeMs - firstMs >= 4000)
                    cut = desc;
            }
            p += r.totalSize;
        }
        ASSERT_GT(cut, 0u) << "no key frame 4 s in";
        QFile f(dav);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.resize(static_cast<qint64>(cut)) &&
                    f.seek(static_cast<qint64>(cut + kRun)));
        const qint64 rest = static_cast<qint64>(in.size() - cut);
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(in.data() + cut), rest), rest);
        ASSERT_TRUE(f.resize(static_cast<qint64>(in.size() + kRun + kTail)));
    }

    Start(rec);
    ASSERT_TRUE(
        PumpUntil([&] { return panel->GetGraphicListItems()->size() == 1u && !panel->IsFillPending(); }, kWaitMs))
        << "the folder was not listed";
    const int card = panel->GetGraphicListItems()->front().nID;
    POINT at{10, 10};
    panel->OnListItemDbClick(card, at, 6);
    // What the user sees until the recording ends: the number of the
    // picture shown, and the main timeline's span once it is indexed.
    auto playing = [&](_QUERY_FILE_INFO& r) { return FocusedRecord(r) && r.path == dav.toStdWString(); };
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            return playing(r);
        },
        kWaitMs))
        << "its double click plays nothing";
    // The user pauses until the index is built, reads the timeline's span,
    // and plays on to the end.
    Click(CPlayBarEventImp::kPlay);
    int last = -1;
    unsigned span = 0;
    auto line = screen->GetMainTimeLinePanel();
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            return !playing(r) || r.indexBuilt != 0;
        },
        kStoredZerosHangMs))
        << "the index is not built";
    // The timeline takes the index's span a turn of the GUI loop after the
    // index is reported built.
    EXPECT_TRUE(PumpUntil(
        [&] {
            const TimeLineRange range = line->GetCurrentTimeRange();
            span = range.end - range.start;
            return span == 6u;
        },
        kWaitMs))
        << "the timeline spans " << span << " s, not the whole recording's 6 s";
    Click(CPlayBarEventImp::kPlay);
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            if (!playing(r))
                return true;
            last = std::max(last, screen->GetPlayManagerUILogic()->GetFrameIDByWindow(Video()->GetCurrentSubWinID()));
            return r.ended != 0;
        },
        kStoredZerosHangMs))
        << "the recording does not end";
    EXPECT_GE(last, 100) << "no picture of the last seconds behind the zeros was shown";
}

// A recording with 64 GiB of zeros inside it (a hole of a sparse file with
// the records again after it, read as a card's file system holds such zeros:
// as data, since a hole the data map shows is passed without reading it).
// Its index scan reads the whole file, and once
// the records before the zeros are played the decoding thread reads on into
// the zeros for the next one, where it waits for the look past them that
// the scan makes (or makes it). Stop closes the window, the other recording
// plays, the same file again and the program closes without giving up on the
// play windows: each close ends those scans, so the bytes read by the end are
// a small part of the zeros (a scan to their end reads them all, in many
// seconds).
TEST_F(DamagedProgram, ZerosInsideARecordingNeitherHoldCloseNorExit)
{
    constexpr uint64_t kZeros = uint64_t{64} << 30;
    struct AsOnACard {
        AsOnACard() { MARLOK::CZeroRunLook::SetDataMapUsedForTest(false); }
        ~AsOnACard() { MARLOK::CZeroRunLook::SetDataMapUsedForTest(true); }
    } asOnACard;
    QString mp4;
    const QString rec = CounterFolder(&mp4);
    ASSERT_FALSE(rec.isEmpty());
    const QString good = CounterDav(rec, mp4, QStringLiteral("2024-05-02 12:00:00"));
    const QString padded = CounterDav(rec, mp4, QStringLiteral("2024-05-01 12:00:00"));
    ASSERT_FALSE(good.isEmpty() || padded.isEmpty());
    const uint64_t records = static_cast<uint64_t>(QFileInfo(padded).size());
    {
        const std::vector<uint8_t> bytes = ReadAll(padded);
        QFile f(padded);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(static_cast<qint64>(records + kZeros)));
        ASSERT_EQ(f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
                  static_cast<qint64>(bytes.size()));
    }

    const uint64_t before = BytesRead();
    Start(rec);
    WaitListed(2);
    // Plays into the last second before its zeros, until the look past them
    // reads them (the index scan's, or play's reader's: the other waits for
    // it, and the decoder holds back its last pictures until the data ends,
    // which it does not before the zeros end). On a loaded machine the
    // pictures before those can all come late and be skipped, so the
    // picture shown is no measure of how far play has gone.
    auto nearItsEnd = [&] {
        const uint64_t from = BytesRead();
        PlayDay(L"2024-05-01");
        WaitPlaying(padded);
        const int first = FrameShown(FocusedPicture());
        ASSERT_TRUE(PumpUntil([&] { return FrameShown(FocusedPicture()) > first; }, kWaitMs))
            << "the picture stands still";
        ASSERT_TRUE(PumpUntil([&] { return BytesRead() - from > 4 * records + (uint64_t{64} << 20); }, kWaitMs))
            << "the readers do not reach the zeros";
    };
    nearItsEnd();
    Click(CPlayBarEventImp::kStop);
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            return !FocusedRecord(r) && screen->GetPlayManagerUILogic()->GetOpeningCount() == 0;
        },
        kWaitMs))
        << "Stop does not close the window";
    PlayDay(L"2024-05-02");
    WaitPlaying(good);
    const int first = FrameShown(FocusedPicture());
    ASSERT_TRUE(PumpUntil([&] { return FrameShown(FocusedPicture()) > first; }, kWaitMs)) << "the picture stands still";
    EXPECT_LT(BytesRead() - before, kZeros / 2) << "the closed recording's scans went on";

    nearItsEnd();
    auto frame = program.Frame();
    ASSERT_EQ(frame->Dlg_Close(), 1);
    ASSERT_TRUE(PumpUntil([&] { return frame->IsClosed(); }, kWaitMs));
    const auto page = frame->PageStates().find(PAGE_PLAYWINDOWS);
    EXPECT_TRUE(page != frame->PageStates().end() && page->second == 1) << "the close gave up on the play windows";
    EXPECT_TRUE(program.Stop());
    EXPECT_LT(BytesRead() - before, kZeros) << "the scans went on after the program closed";
}

// An AVI of H.264 with B-frames gives its pictures their decode times only.
// Paused, every picture shown is numbered with its own number (not with its
// place in decode order), Next Frame and Previous Frame move one picture,
// and the snapshot of a picture is named with that picture's number.
TEST_F(DamagedProgram, AnAviWithBFramesNumbersEveryPictureAsItsOwn)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString avi = rec + QStringLiteral("/counter.avi");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(MakeCounter(avi, 50, 10, 10, true));
    auto label = [&] { return screen->GetPlayManagerUILogic()->GetFrameIDByWindow(Video()->GetCurrentSubWinID()); };

    formats.push_back(L".avi");
    Start(rec);
    WaitListed(1);
    HTREEITEM item = TreeChild(panel->GetTreeCtrl(), nullptr, L"counter");
    ASSERT_NE(item, nullptr);
    POINT at{10, 10};
    panel->OnTreeItemDbClick(item, at, 6);
    WaitPlaying(avi);
    int frame = PauseWhenStill();
    ASSERT_GE(frame, 0);
    ASSERT_TRUE(PumpUntil([&] { return label() == frame; }, kWaitMs))
        << "picture " << frame << " is numbered " << label();
    for (const int target : {frame < 25 ? frame + 7 : frame - 7, frame}) {
        while (frame != target) {
            const bool next = target > frame;
            const int now = StepFrom(frame, next ? CPlayBarEventImp::kNextFrame : CPlayBarEventImp::kPrevFrame);
            ASSERT_EQ(now, next ? frame + 1 : frame - 1)
                << (next ? "Next Frame" : "Previous Frame") << " from picture " << frame;
            ASSERT_TRUE(PumpUntil([&] { return label() == now; }, kWaitMs))
                << "picture " << now << " is numbered " << label();
            frame = now;
        }
    }
    const int last = StepFrom(frame, CPlayBarEventImp::kNextFrame);
    ASSERT_TRUE(PumpUntil([&] { return label() == last; }, kWaitMs))
        << "picture " << last << " is numbered " << label();
    const QString picture = Snapshot();
    ASSERT_FALSE(picture.isEmpty()) << "no snapshot written";
    EXPECT_TRUE(picture.endsWith(QStringLiteral("_%1.bmp").arg(last, 2, 10, QLatin1Char('0'))))
        << picture.toStdString() << " is not named as frame " << last;
    EXPECT_EQ(FrameShown(QImage(picture)), last);
}

// A piece copied out of a recording (50 pictures at 10 a second, a key
// frame every 5) from the first record of a P-frame in its seventh group on,
// a byte copy cut at a record three seconds into it: it is a recording of
// its own, whose first record's sequence number counts the records before
// it. The pictures shown are numbered from its own first picture, and so is
// the snapshot.
TEST_F(DamagedProgram, APieceCutAtAPictureRecordNumbersFromItsOwnFirstPicture)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
    const QString dav = rec + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120005.dav");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(MakeCounter(mp4, 50, 10, 5, true));
    ASSERT_TRUE(MakeDav(mp4, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
    int earliest = -1;  // the earliest picture in the piece: piece frame 1 (frame 0 is its lost key frame's place)
    {
        std::vector<uint8_t> bytes = ReadAll(dav);
        std::vector<int64_t> times;
        size_t from = 0;
        int keys = 0;
        bool cut = false;
        int64_t earliestMs = INT64_MAX;
        for (size_t at = 0; at < bytes.size();) {
            MARLOK::DavRecordView r;
            ASSERT_EQ(MARLOK::ParseDavRecord(bytes.data() + at, bytes.size() - at, &r), MARLOK::DavParse::Ok);
            if (MARLOK::IsDavVideoType(r.header.type)) {
                times.push_back(r.header.timeMs);
                const bool key = (r.header.flags & MARLOK::kDavFlagKey) != 0;
                keys += key ? 1 : 0;
                if (keys == 7 && !key && !cut) {
                    cut = true;
                    from = at;
                }
                if (cut && keys == 7)
                    earliestMs = std::min(earliestMs, r.header.timeMs);
            }
            at += r.totalSize;
        }
        ASSERT_TRUE(cut);
        std::sort(times.begin(), times.end());
        earliest = static_cast<int>(std::lower_bound(times.begin(), times.end(), earliestMs) - times.begin());
        ASSERT_GE(earliest, 30);
        ASSERT_TRUE(
            WriteAll(dav, std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end())));
    }
    const int offset = earliest - 1;  // recording frame of the piece's frame 0
    auto label = [&] { return screen->GetPlayManagerUILogic()->GetFrameIDByWindow(Video()->GetCurrentSubWinID()); };

    Start(rec);
    WaitListed(1);
    PlayDay(L"2024-05-01");
    WaitPlaying(dav);
    int frame = PauseWhenStill();
    ASSERT_GT(frame, offset) << "picture " << frame << " shown";
    ASSERT_TRUE(PumpUntil([&] { return label() == frame - offset; }, kWaitMs))
        << "picture " << frame << " is numbered " << label() << ", not " << frame - offset;
    const int target = frame > 45 ? frame - 3 : frame + 3;
    while (frame != target) {
        const bool next = target > frame;
        const int now = StepFrom(frame, next ? CPlayBarEventImp::kNextFrame : CPlayBarEventImp::kPrevFrame);
        ASSERT_EQ(now, next ? frame + 1 : frame - 1)
            << (next ? "Next Frame" : "Previous Frame") << " from picture " << frame;
        ASSERT_TRUE(PumpUntil([&] { return label() == now - offset; }, kWaitMs))
            << "picture " << now << " is numbered " << label() << ", not " << now - offset;
        frame = now;
    }
    const QString picture = Snapshot();
    ASSERT_FALSE(picture.isEmpty()) << "no snapshot written";
    EXPECT_TRUE(picture.endsWith(QStringLiteral("_%1.bmp").arg(frame - offset, 2, 10, QLatin1Char('0'))))
        << picture.toStdString() << " is not named as frame " << frame - offset;
    EXPECT_EQ(FrameShown(QImage(picture)), frame);
}

// A recording still being written while it plays, as a recorder writes it
// (50 pictures at 10 a second, a key frame every 10): the program opens it
// with its first two groups written, and the recorder appends each next
// group's records once play's reader has come to the last group written,
// with nothing after the last record written. Play goes on to what the file
// holds, every picture numbered as its own (and a snapshot of one), and the
// timeline grows with the pictures shown, from the 2 s of the open; at the
// end the window closes. The user pauses once play stands at picture 39,
// where the reader waits for the pause, and looks at the last picture where
// the reader waits at the end (a decoder of one thread gives out each picture
// as its record goes in, so play stands where the reader waits; a busy
// machine may skip late pictures before).
TEST_F(DamagedProgram, PicturesWrittenWhileARecordingPlaysKeepTheirNumbers)
{
    auto rec = std::make_shared<GrowingRecording>();
    std::unique_ptr<ReadHooks> hooks;
    ASSERT_NO_FATAL_FAILURE(PlayWhileWritten(2, rec, [&] {
        hooks = std::make_unique<ReadHooks>(
            rec, 1,
            [rec](MARLOK::CMarlok*, int64_t ms) {
                const size_t written = rec->Written();
                if (written < rec->Groups() && ms >= rec->FirstMs(written - 1))
                    rec->WriteNext();
                if (ms >= rec->FirstMs(4))
                    rec->Hold(1);
            },
            [rec](MARLOK::CMarlok*) {
                if (rec->Written() == rec->Groups())
                    rec->Hold(2);
            });
    }));
    const QString dav = rec->Path();
    auto label = [&] { return screen->GetPlayManagerUILogic()->GetFrameIDByWindow(Video()->GetCurrentSubWinID()); };
    int last = -1;
    unsigned span = 0;
    bool closed = false;
    auto line = screen->GetMainTimeLinePanel();
    auto look = [&] {
        _QUERY_FILE_INFO r;
        closed = !FocusedRecord(r) || r.path != dav.toStdWString();
        if (closed)
            return;
        last = std::max(last, FrameShown(FocusedPicture()));
        const TimeLineRange range = line->GetCurrentTimeRange();
        span = std::max(span, range.end - range.start);
    };
    // Watches the pictures and the timeline until the reader waits at the
    // stop (0: none) and the pictures shown before it are drawn, or the
    // window closes.
    auto watch = [&](int stop) {
        return PumpUntil(
            [&] {
                look();
                if (closed || stop == 0 || !rec->HeldAt(stop))
                    return closed;
                Pump(300);
                look();
                return true;
            },
            kWaitMs);
    };
    ASSERT_TRUE(watch(1)) << "play stays at picture " << last;
    ASSERT_FALSE(closed) << "the window closed at picture " << last << " with " << rec->Written() * 10
                         << " pictures written";
    EXPECT_EQ(rec->Written(), rec->Groups());
    const int frame = PauseWhenStill();
    rec->Release(1);
    ASSERT_GE(frame, 20) << "no picture written after the open shows";
    ASSERT_TRUE(PumpUntil([&] { return label() == frame; }, kWaitMs))
        << "picture " << frame << " is numbered " << label();
    const QString picture = Snapshot();
    ASSERT_FALSE(picture.isEmpty()) << "no snapshot written";
    EXPECT_TRUE(picture.endsWith(QStringLiteral("_%1.bmp").arg(frame)))
        << picture.toStdString() << " is not named as frame " << frame;
    EXPECT_EQ(FrameShown(QImage(picture)), frame);
    // Played on, play goes past the pause into the last group and the
    // timeline grows to the file's length; at the end the window closes.
    Click(CPlayBarEventImp::kPlay);
    ASSERT_TRUE(watch(2)) << "play stays at picture " << last;
    ASSERT_FALSE(closed) << "the window closed at picture " << last << " of 50";
    EXPECT_GE(last, 40) << "play stands at picture " << last << " of 50, paused at " << frame;
    EXPECT_GE(span, 4u) << "the timeline does not grow with the recording";
    rec->Release(2);
    EXPECT_TRUE(watch(0) && closed) << "the window stays open at the end, at picture " << last;
}

// A recorder writing a recording with B pictures a second at a time, at its
// own pace (50 pictures at 10 a second, a key frame every 15, so that every
// other write ends inside a group, before B pictures of the pictures it
// holds), listed when its file holds the first
// second and double clicked at once. Play follows the writes: the pictures
// shown never go back, the window stays open while the recorder writes, and
// play's reader comes to the end of the whole file; paused there (the
// reader held at the end), the picture shown is numbered as its own, and
// played on, the window closes at the end.
TEST_F(DamagedProgram, ARecordingWrittenASecondAtATimePlaysToItsLastPicture)
{
    const QString folder = program.TempPath() + QStringLiteral("/rec");
    const QString mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
    const QString dav = folder + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120005.dav");
    ASSERT_TRUE(QDir().mkpath(folder) && MakeCounter(mp4, 50, 10, 15, true) &&
                MakeDav(mp4, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
    const std::vector<uint8_t> bytes = ReadAll(dav);
    // Where each second's writes end: after the first picture record of the
    // next second, in the file's order, so that the pictures before it that
    // are decoded after it (B pictures) come with the next write.
    std::vector<size_t> ends;
    int64_t firstMs = INT64_MIN;
    for (size_t at = 0; at < bytes.size();) {
        MARLOK::DavRecordView r;
        ASSERT_EQ(MARLOK::ParseDavRecord(bytes.data() + at, bytes.size() - at, &r), MARLOK::DavParse::Ok);
        at += r.totalSize;
        if (MARLOK::IsDavVideoType(r.header.type)) {
            if (firstMs == INT64_MIN)
                firstMs = r.header.timeMs;
            if (r.header.timeMs - firstMs >= static_cast<int64_t>(ends.size() + 1) * 1000 && ends.size() < 4)
                ends.push_back(at);
        }
    }
    ends.push_back(bytes.size());
    ASSERT_EQ(ends.size(), 5u);
    ASSERT_TRUE(WriteAll(dav, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(ends[0]))));

    std::atomic<bool> stop{false};
    // Play's reader, at the end of the file once the recorder has stopped
    // (written), waits there until the test has looked (only a failing test
    // reaches the bound). Shared with the layer's hook, which may outlive
    // the test's body.
    struct EndHold {
        std::atomic<bool> written{false};
        std::mutex m;
        std::condition_variable changed;
        bool waiting = false, released = false;
        void Release()
        {
            {
                std::lock_guard<std::mutex> lk(m);
                released = true;
            }
            changed.notify_all();
        }
        bool Waiting()
        {
            std::lock_guard<std::mutex> lk(m);
            return waiting;
        }
    };
    const auto hold = std::make_shared<EndHold>();
    std::atomic<bool>& written = hold->written;
    MARLOK::CMarlok::SetReadEndHookForTest([hold](MARLOK::CMarlok*) {
        if (!hold->written)
            return;
        std::unique_lock<std::mutex> lk(hold->m);
        hold->waiting = !hold->released;
        hold->changed.wait_for(lk, std::chrono::milliseconds(kWaitMs), [&] { return hold->released; });
        hold->waiting = false;
    });
    struct Unhook {
        std::shared_ptr<EndHold> hold;
        ~Unhook()
        {
            hold->Release();
            MARLOK::CMarlok::SetReadEndHookForTest(nullptr);
        }
    } unhook{hold};
    Start(folder);
    WaitListed(1);
    const auto from = std::chrono::steady_clock::now();
    std::thread recorder([&] {
        for (size_t k = 1; k < ends.size() && !stop; ++k) {
            std::this_thread::sleep_until(from + std::chrono::seconds(k));
            QFile f(dav);
            const qint64 more = static_cast<qint64>(ends[k] - ends[k - 1]);
            if (!f.open(QIODevice::Append) ||
                f.write(reinterpret_cast<const char*>(bytes.data() + ends[k - 1]), more) != more)
                return;
        }
        written = true;
    });
    struct Join {
        std::thread& t;
        std::atomic<bool>& stop;
        ~Join()
        {
            stop = true;
            t.join();
        }
    } join{recorder, stop};
    PlayDay(L"2024-05-01");
    WaitPlaying(dav);

    auto label = [&] { return screen->GetPlayManagerUILogic()->GetFrameIDByWindow(Video()->GetCurrentSubWinID()); };
    int last = -1;
    std::string back, behind;
    bool closed = false, closedWritten = false;
    // Watches the pictures until done() holds or the window closes: they
    // never go back, nor are they numbered as one before them.
    auto watch = [&](const std::function<bool()>& done) {
        return PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                if (!FocusedRecord(r) || r.path != dav.toStdWString()) {
                    closed = true;
                    closedWritten = written;
                    return true;
                }
                const int now = FrameShown(FocusedPicture());
                if (now >= 0 && now < last && back.size() < 300)
                    back += " picture " + std::to_string(now) + " after " + std::to_string(last) + ";";
                // The number shown is the layer's, which is at or past the
                // picture drawn: never behind it.
                const int number = label();
                if (now >= 0 && number < now && behind.size() < 300)
                    behind += " picture " + std::to_string(now) + " as " + std::to_string(number) + ";";
                last = std::max(last, now);
                return done();
            },
            kWaitMs);
    };
    ASSERT_TRUE(watch([&] { return hold->Waiting(); })) << "play's reader did not come to the end";
    ASSERT_FALSE(closed) << "the window closed at picture " << last << " before the recorder stopped";
    // Paused where play's reader waits at the end once the recorder has
    // stopped: the picture shown is numbered as its own.
    const int frame = PauseWhenStill();
    hold->Release();
    ASSERT_GE(frame, 0);
    EXPECT_TRUE(PumpUntil([&] { return label() == frame; }, kWaitMs))
        << "picture " << frame << " is numbered " << label();
    Click(CPlayBarEventImp::kPlay);
    EXPECT_TRUE(watch([] { return false; }) && closed) << "the window stays open at picture " << last;
    EXPECT_TRUE(closedWritten);
    EXPECT_TRUE(back.empty()) << back;
    EXPECT_TRUE(behind.empty()) << behind;
    EXPECT_GE(last, frame);
}

// The same recording written on while it plays, by a decoder that reads far
// ahead of the picture shown (sixteen threads: fifteen pictures). The
// recorder writes each next group only once play's reader has met the end
// of what the file held, a second and more before play shows that end: play
// goes on into each group at the end of what it had read. With four groups
// written the reader waits at their end until the user has paused; the
// recorder then writes the last group: the timeline's end and the card's
// length grow to the file's, and a press on the timeline in the part written
// after the open shows its pictures.
TEST_F(DamagedProgram, ARecordingWrittenOnWhileItPlaysGrowsOnItsTimelineAndCard)
{
    auto rec = std::make_shared<GrowingRecording>();
    std::unique_ptr<ReadHooks> hooks;
    ASSERT_NO_FATAL_FAILURE(PlayWhileWritten(2, rec, [&] {
        hooks = std::make_unique<ReadHooks>(rec, 16, nullptr, [rec](MARLOK::CMarlok*) {
            if (rec->Written() + 1 < rec->Groups())
                rec->WriteNext();
            else
                rec->Hold(1);
        });
    }));
    const QString dav = rec->Path();
    int last = -1;
    auto plays = [&] {
        _QUERY_FILE_INFO r;
        return FocusedRecord(r) && r.path == dav.toStdWString();
    };
    // Until the reader waits at the end of the fourth group: play went on
    // at the end of each group before (a busy machine may skip late
    // pictures on the way).
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (!plays())
                return true;
            last = std::max(last, FrameShown(FocusedPicture()));
            return rec->HeldAt(1);
        },
        kWaitMs))
        << "play stays at picture " << last;
    ASSERT_TRUE(plays()) << "the window closed at picture " << last << " with " << rec->Written() * 10
                         << " pictures written";
    PauseWhenStill();
    rec->Release(1);
    ASSERT_TRUE(plays()) << "play ended at picture " << last << " with " << rec->Written() * 10
                         << " pictures written";
    ASSERT_TRUE(rec->WriteNext());

    // The whole recording's length: the card's and the timeline's.
    auto line = screen->GetMainTimeLinePanel();
    unsigned span = 0;
    std::wstring card;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const TimeLineRange range = line->GetCurrentTimeRange();
            span = range.end - range.start;
            card.clear();
            for (const auto& item : *panel->GetGraphicListItems()) {
                if (item.strFilePath.Path() == dav.toStdWString() && item.nValue4 != 0)
                    card = item.strTime;
            }
            return span >= 5 && card == L"00:00:05";
        },
        kWaitMs))
        << "the timeline spans " << span << " s and the card reads " << QString::fromStdWString(card).toStdString()
        << " with the recording's 5 s written";
    // The timeline counts whole seconds: the press is at second 4.
    ClickMainTimeLine(*screen, 0.85);
    int shown = -1;
    EXPECT_TRUE(PumpUntil(
        [&] {
            shown = FrameShown(FocusedPicture());
            return shown >= 40 && shown <= 45;
        },
        kWaitMs))
        << "a press at 4.25 s shows picture " << shown;
    EXPECT_TRUE(plays());
}

// A recording whose key-frame groups vary in length, as a recorder that
// starts a group at each change of scene makes: 50 pictures at 10 a second,
// key frames at pictures 0, 10 and 15, then a group of 35. Two B-frames that
// no other picture refers to, next to each other in the file, are lost whole
// (zeroed) in the long group, past the time its next key frame would have
// had at the group before's length: only the records' sequence numbers tell.
// They are not taken for a lost key frame, and as no other picture refers
// to them they hide no other: every picture of the group before and after
// them is shown with its own number (an export holds them too). Next Frame
// and Previous Frame go over the two to their neighbours.
TEST_F(DamagedProgram, TwoLostBFramesInALongGroupHideNoOtherPicture)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString mp4 = program.TempPath() + QStringLiteral("/counter.mp4");
    const QString dav = rec + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120005.dav");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"),
                                                   QStringLiteral("error"),
                                                   QStringLiteral("-y"),
                                                   QStringLiteral("-f"),
                                                   QStringLiteral("lavfi"),
                                                   QStringLiteral("-i"),
                                                   QStringLiteral("color=c=black:size=320x240:rate=10"),
                                                   QStringLiteral("-frames:v"),
                                                   QStringLiteral("50"),
                                                   QStringLiteral("-vf"),
                                                   QStringLiteral("format=yuv420p,geq=lum='30+4*N':cb=128:cr=128"),
                                                   QStringLiteral("-c:v"),
                                                   QStringLiteral("libx264"),
                                                   QStringLiteral("-g"),
                                                   QStringLiteral("50"),
                                                   QStringLiteral("-keyint_min"),
                                                   QStringLiteral("5"),
                                                   QStringLiteral("-sc_threshold"),
                                                   QStringLiteral("0"),
                                                   QStringLiteral("-forced-idr"),
                                                   QStringLiteral("1"),
                                                   QStringLiteral("-force_key_frames"),
                                                   QStringLiteral("0,1,1.5"),
                                                   QStringLiteral("-x264-params"),
                                                   QStringLiteral("bframes=3:b-pyramid=normal"),
                                                   QStringLiteral("-pix_fmt"),
                                                   QStringLiteral("yuv420p"),
                                                   mp4}));
    ASSERT_TRUE(MakeDav(mp4, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
    int lostFirst = -1, lostLast = -1;  // the pictures of the two B-frames lost
    std::set<int> notShown;             // they
    {
        std::vector<uint8_t> bytes = ReadAll(dav);
        std::vector<size_t> records;
        std::vector<int64_t> times;  // file order
        int keys = 0;
        for (size_t at = 0; at < bytes.size();) {
            MARLOK::DavRecordView r;
            ASSERT_EQ(MARLOK::ParseDavRecord(bytes.data() + at, bytes.size() - at, &r), MARLOK::DavParse::Ok);
            if (MARLOK::IsDavVideoType(r.header.type)) {
                records.push_back(at);
                times.push_back(r.header.timeMs);
                keys += (r.header.flags & MARLOK::kDavFlagKey) != 0 ? 1 : 0;
            }
            at += r.totalSize;
        }
        ASSERT_EQ(records.size(), 50u);
        ASSERT_EQ(keys, 3);
        std::vector<int64_t> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        auto number = [&](size_t i) {
            return static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), times[i]) - sorted.begin());
        };
        // In file order a reference, the B-frame reference before it, then
        // the two B-frames around that one, from picture 25 on.
        size_t i = 2;
        while (i + 1 < times.size() && !(number(i) >= 25 && times[i - 1] < times[i - 2] && times[i] < times[i - 1] &&
                                         times[i + 1] < times[i - 2]))
            ++i;
        ASSERT_LT(i + 1, times.size());
        lostFirst = std::min(number(i), number(i + 1));
        lostLast = std::max(number(i), number(i + 1));
        ASSERT_GE(lostFirst, 25);
        ASSERT_LE(lostLast, 45);
        notShown = {lostFirst, lostLast};
        for (const size_t k : {i, i + 1}) {
            MARLOK::DavRecordView r;
            ASSERT_EQ(MARLOK::ParseDavRecord(bytes.data() + records[k], bytes.size() - records[k], &r),
                      MARLOK::DavParse::Ok);
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(records[k]), r.totalSize, 0);
        }
        ASSERT_TRUE(WriteAll(dav, bytes));
    }
    auto label = [&] { return screen->GetPlayManagerUILogic()->GetFrameIDByWindow(Video()->GetCurrentSubWinID()); };

    Start(rec);
    WaitListed(1);
    PlayDay(L"2024-05-01");
    WaitPlaying(dav);
    int frame = PauseWhenStill();
    ASSERT_GE(frame, 0);
    ASSERT_EQ(notShown.count(frame), 0u) << "picture " << frame << " shown";
    int lastShown = 49;
    while (notShown.count(lastShown) > 0)
        --lastShown;
    ASSERT_EQ(lastShown, 49);
    for (const int target : {lastShown, 15, lostLast + 1}) {
        while (frame != target) {
            const bool next = target > frame;
            int expected = next ? frame + 1 : frame - 1;
            while (notShown.count(expected) > 0)
                expected += next ? 1 : -1;
            const int now = StepFrom(frame, next ? CPlayBarEventImp::kNextFrame : CPlayBarEventImp::kPrevFrame);
            ASSERT_EQ(now, expected) << (next ? "Next Frame" : "Previous Frame") << " from picture " << frame;
            ASSERT_TRUE(PumpUntil([&] { return label() == now; }, kWaitMs))
                << "picture " << now << " is numbered " << label();
            frame = now;
        }
    }
}
