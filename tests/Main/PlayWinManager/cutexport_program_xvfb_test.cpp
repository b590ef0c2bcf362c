// Video Cut in the whole program, on real loops and real recordings covering
// 10:00:00 to 10:03:00 (320x240, a key frame each second): two local ".dav"
// channels played from the file list, then two channels of an emulated
// recorder disk (records of 100 s: a cut joins two of a channel) listed
// through Extern Disk and played from its record list.
// The program's own cut dialog, opened by the tool-box bar's Video Cut, cuts
// 10:01:00 to 10:02:00 into DAV, AVI and MP4, of the current window and of
// all channels: a local recording of one window into DAV or AVI through the
// export engine, everything else through the file list's cut job. Every file
// covers the range from the key frame at or before its start (the second and
// later files of an all-channel cut as well); a picture of the dialog at
// "Complete" is saved. JPEG and BMP take a picture a second of a local
// recording through the engine; an AVI of a recording whose picture size
// changes is split into parts unless the setting OneAviFile keeps it whole; a
// full disk fails an export and leaves no file, and a folder without room
// is refused at OK. Cancel stops a running cut of
// either route and leaves no file; while a cut copies from the disk the file
// list takes no other job; while an export's range is being found on a slow
// file, a double click in the file list plays.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <QImage>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "../ToolBars/nullmapview.h"
#include "../support/boundedtool.h"
#include "../support/clockstep.h"
#include "../support/inprocessprogram.h"
#include "../support/programtestmain.h"
#include "../support/recorderdisks.h"
#include <gtest/gtest.h>

#include "cutcoverage.h"
#include "otherdevice.h"
#include "timelinetestenv.h"

#include "FileList/filelist.h"
#include "PlayWinManager/cutvideodlg.h"
#include "PlayWinManager/detailtimeline.h"
#include "PlayWinManager/maintimeline.h"
#include "PlayManager/playmanager.h"
#include "PlayWinManager/playwinmanager_playlogic.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "ToolBox/Download/downloadmanager.h"
#include "ToolBox/Download/downloadpathdlgeventimp.h"
#include "base/sfcopyrange.h"
#include "base/sfmessageloopmanager.h"
#include "base/sfoutputfile.h"
#include "base/sftask.h"
#include "filelistpane.h"
#include "video/sfvideowindow.h"
#include "marlok/filesystemmodule.h"
#include "marlok/marlok.h"
#include "marlok/recdisk.h"
#include "marlok/recordread.h"
#include "playareascreen.h"
#include "recordershapes.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "toolboxbareventimp.h"
#include "ui/sfdialog.h"

using namespace progtest;

namespace {

int64_t At(int h, int m, int s)
{
    return QDateTime(QDate(2024, 5, 1), QTime(h, m, s)).toSecsSinceEpoch();
}

const int64_t kFrom = At(10, 1, 0);
const int64_t kTo = At(10, 2, 0);
constexpr double kFrame = 0.04;  // 25 frames a second

using tltest::SetCtrl;

std::wstring TreeText(CSFTreeCtrl* t, HTREEITEM item)
{
    wchar_t buf[256] = {};
    t->GetTreeItemText(item, buf, 256);
    return buf;
}

HTREEITEM Child(CSFTreeCtrl* t, HTREEITEM parent, const std::wstring& text)
{
    for (HTREEITEM i = parent ? t->GetChildItem(parent) : t->GetRootItem(); i; i = t->GetNextSiblingItem(i))
        if (TreeText(t, i) == text)
            return i;
    return nullptr;
}

// Damage a recording as a power cut or a failing card leaves it, at its
// first record from atMs on: kept the same size, the first picture record
// that is not a key frame zeroed whole (insert 0), or insert bytes of zeros
// put in before that record. False when the file holds no such record.
bool DamageRecordAt(const QString& path, int64_t atMs, int insert)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = static_cast<size_t>(bytes.size());
    for (size_t off = 0; off < size;) {
        MARLOK::DavRecordView rec;
        if (MARLOK::ParseDavRecord(data + off, size - off, &rec) != MARLOK::DavParse::Ok)
            return false;
        if (rec.header.timeMs >= atMs && MARLOK::IsDavVideoType(rec.header.type) &&
            !(rec.header.flags & MARLOK::kDavFlagKey)) {
            if (insert > 0)
                bytes.insert(static_cast<int>(off), QByteArray(insert, '\0'));
            else
                bytes.replace(static_cast<int>(off), static_cast<int>(rec.totalSize),
                              QByteArray(static_cast<int>(rec.totalSize), '\0'));
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
        }
        off += rec.totalSize;
    }
    return false;
}

// Zeroes a recording's records in place from the stream description at or
// after fromMs up to the one at or after toMs. False when it holds no such
// stream descriptions.
bool ZeroGroups(QByteArray* bytes, int64_t fromMs, int64_t toMs)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes->constData());
    const size_t size = static_cast<size_t>(bytes->size());
    size_t begin = size;
    for (size_t off = 0; off < size;) {
        MARLOK::DavRecordView rec;
        if (MARLOK::ParseDavRecord(data + off, size - off, &rec) != MARLOK::DavParse::Ok)
            return false;
        if (rec.header.type == MARLOK::kDavStreamDesc && begin == size && rec.header.timeMs >= fromMs)
            begin = off;
        if (rec.header.type == MARLOK::kDavStreamDesc && begin != size && rec.header.timeMs >= toMs) {
            bytes->replace(static_cast<int>(begin), static_cast<int>(off - begin),
                           QByteArray(static_cast<int>(off - begin), '\0'));
            return true;
        }
        off += rec.totalSize;
    }
    return false;
}

// Writes the recordings of an MP4 clip made for each start time (davwrite's
// --start), one after the other, into target, zerosBetween zero bytes
// between them.
bool JoinDavs(const QString& mp4, const QStringList& starts, const QString& target, int zerosBetween = 0)
{
    QFile joined(target);
    if (!joined.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < starts.size(); ++i) {
        const QString part = target + QStringLiteral(".part");
        QFile dav(part);
        if (!MakeDav(mp4, part, {QStringLiteral("--start"), starts[i]}) || !dav.open(QIODevice::ReadOnly))
            return false;
        if ((i > 0 && joined.write(QByteArray(zerosBetween, '\0')) != zerosBetween) || joined.write(dav.readAll()) <= 0)
            return false;
        dav.close();
        QFile::remove(part);
    }
    return true;
}

// The program's flushes of finished outputs, as the medium sees them: each
// data or folder flush with the path it was made on and what the cut dialog
// showed at that moment; the data flush fails with g_syncError when that is
// set.
struct Sync {
    std::string kind;  // "data" or "folder"
    std::string path;
    std::wstring shown;  // the dialog's progress text (empty: not looked at)
};
std::mutex g_syncLock;
std::vector<Sync> g_syncs;  // guarded by g_syncLock
std::atomic<int> g_syncError{0};
// The dialog looked at by the flushes while set; g_shownDlg is read and
// written on the GUI thread only.
std::atomic<bool> g_lookAtFlush{false};
std::shared_ptr<CCutVideoDlgEventImp> g_shownDlg;

// What the dialog shows now, its percent read from the export engine as its
// poll reads it (the poll's own turn may come much later).
std::wstring ShownNow()
{
    if (!g_shownDlg)
        return std::wstring();
    if (g_shownDlg->GetCutState() == 3) {
        auto* window = static_cast<QWidget*>(g_shownDlg->GetDlg()->GetUIWnd());
        for (QTimer* poll : window->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (poll->isActive())
                QMetaObject::invokeMethod(poll, "timeout", Qt::DirectConnection);
        }
    }
    return g_shownDlg->GetProgressText();
}

// What the dialog shows at a flush: the flushing thread waits while the GUI
// loop handles what was posted to it before (a percent the job reported),
// then reads the dialog.
std::wstring ShownAtFlush()
{
    if (!g_lookAtFlush.load())
        return std::wstring();
    if (QThread::currentThread() == qApp->thread())
        return ShownNow();
    auto shown = std::make_shared<std::promise<std::wstring>>();
    std::future<std::wstring> answer = shown->get_future();
    SF_POST_TASK(TessaroBase::ML_MAIN, TessaroBase::MakePlainTask([shown] { shown->set_value(ShownNow()); }),
                 "shown at flush", "test");
    if (answer.wait_for(std::chrono::milliseconds(kHangMs)) != std::future_status::ready)
        return L"(the GUI loop did not answer within the hang bound)";
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return L"(the GUI loop ended first)";
    }
}

std::string FdPath(int fd)
{
    char link[64], path[4096] = {};
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

int RecordedDataSync(int fd)
{
    const std::wstring shown = ShownAtFlush();
    {
        std::lock_guard<std::mutex> l(g_syncLock);
        g_syncs.push_back({"data", FdPath(fd), shown});
    }
    if (const int error = g_syncError.load()) {
        errno = error;
        return -1;
    }
    return ::fdatasync(fd);
}

int RecordedFolderSync(int fd)
{
    const std::wstring shown = ShownAtFlush();
    {
        std::lock_guard<std::mutex> l(g_syncLock);
        g_syncs.push_back({"folder", FdPath(fd), shown});
    }
    return ::fsync(fd);
}

// Holds a loop once hops more of its tasks have run: the task posts itself
// again hops times, then waits until held is ready.
void PostHoldAfter(int32_t loop, int hops, std::shared_future<void> held)
{
    SF_POST_TASK(loop, TessaroBase::MakePlainTask([loop, hops, held] {
                     if (hops > 0)
                         PostHoldAfter(loop, hops - 1, held);
                     else
                         held.wait();
                 }),
                 "hold", "test");
}

static QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CutProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = program.TempPath();
        outBase = root + QStringLiteral("/out");
        const QString rec = root + QStringLiteral("/rec");
        ASSERT_TRUE(QDir().mkpath(rec));
        mp4 = root + QStringLiteral("/clip.mp4");
        ASSERT_TRUE(MakeMp4(mp4, 180));
        for (int ch = 1; ch <= 2; ++ch) {
            const QString dav = rec + QStringLiteral("/Car01_ch%1_main_20240501100000_20240501100300.dav").arg(ch);
            ASSERT_TRUE(MakeDav(mp4, dav,
                                {QStringLiteral("--start"), QStringLiteral("2024-05-01 10:00:00"),
                                 QStringLiteral("--channel"), QString::number(ch - 1)}));
            local << dav;
        }
        int listed = 2;
        if (sizeChange) {
            // A third vehicle whose camera changes from 320x240 to 640x480 at
            // 10:01:30 (two recordings one after the other in one file).
            const QString small = root + QStringLiteral("/small.mp4"), large = root + QStringLiteral("/large.mp4");
            ASSERT_TRUE(MakeMp4(small, 90));
            ASSERT_TRUE(MakeMp4(large, 60, QStringLiteral("640x480")));
            const QString a = root + QStringLiteral("/a.dav"), b = root + QStringLiteral("/b.dav");
            ASSERT_TRUE(MakeDav(small, a, {QStringLiteral("--start"), QStringLiteral("2024-05-01 10:00:00")}));
            ASSERT_TRUE(MakeDav(large, b, {QStringLiteral("--start"), QStringLiteral("2024-05-01 10:01:30")}));
            QFile joined(rec + QStringLiteral("/Car02_ch1_main_20240501100000_20240501100230.dav"));
            QFile first(a), second(b);
            ASSERT_TRUE(joined.open(QIODevice::WriteOnly) && first.open(QIODevice::ReadOnly) &&
                        second.open(QIODevice::ReadOnly));
            ASSERT_GT(joined.write(first.readAll()), 0);
            ASSERT_GT(joined.write(second.readAll()), 0);
            joined.close();
            listed = 3;
        }
        if (bigRecording) {
            // A third vehicle at 1.5 Mbit/s: two minutes of it are about 20 MiB.
            const QString big = root + QStringLiteral("/big.mp4");
            ASSERT_TRUE(MakeMp4(big, 180, QStringLiteral("320x240"),
                                {QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-b:v"),
                                 QStringLiteral("1500k")}));
            ASSERT_TRUE(MakeDav(big, rec + QStringLiteral("/Car03_ch1_main_20240501100000_20240501100300.dav"),
                                {QStringLiteral("--start"), QStringLiteral("2024-05-01 10:00:00")}));
            ++listed;
        }
        if (reusedFile) {
            // A third vehicle whose recorder reused its file in place: a 60 s
            // recording from 12:00 written over the start of a 20 s one from
            // 11:00, whose records stay behind its end, the first of them cut
            // off mid-record.
            ASSERT_NO_FATAL_FAILURE(MakeNewerAndOlder(numberedOn ? QStringLiteral("2024-05-01 12:30:00")
                                                                 : QStringLiteral("2024-05-01 11:00:00")));
            const QString a = root + QStringLiteral("/newer.dav"), b = root + QStringLiteral("/older.dav");
            QFile reused(rec + QStringLiteral("/Car04_ch1_main_20240501120000_20240501120100.dav"));
            QFile first(a), second(b);
            ASSERT_TRUE(reused.open(QIODevice::WriteOnly) && first.open(QIODevice::ReadOnly) &&
                        second.open(QIODevice::ReadOnly));
            // The newer recording's records of 12:00:20 to 12:00:30 zeroed
            // in place, as a card's lost blocks leave them.
            QByteArray newerBytes = first.readAll();
            const auto bytesOf = [](const QByteArray& x) { return std::vector<uint8_t>(x.begin(), x.end()); };
            const uint32_t newerLast = recordershapes::LastSequence(bytesOf(newerBytes));
            ASSERT_TRUE(ZeroGroups(&newerBytes, At(12, 0, 20) * 1000, At(12, 0, 30) * 1000));
            ASSERT_GT(reused.write(newerBytes), 0);
            QByteArray olderBytes = second.readAll();
            if (numberedOn) {
                // Records are numbered per file: those of the older recording
                // behind the newer one's end go on from its last number.
                const std::vector<uint8_t> on = recordershapes::Renumbered(bytesOf(olderBytes), newerLast + 1);
                olderBytes = QByteArray(reinterpret_cast<const char*>(on.data()), static_cast<int>(on.size()));
            }
            ASSERT_GT(reused.write(olderBytes.mid(5000)), 0);
            reused.close();
            ++listed;
        }
        if (twoRecordings) {
            // A fourth vehicle whose file holds two recordings, 60 s from
            // 12:00 and 60 s from 12:05, with a card's zeros between them.
            const QString clip = root + QStringLiteral("/minute.mp4");
            ASSERT_TRUE(MakeMp4(clip, 60));
            ASSERT_TRUE(JoinDavs(clip, {QStringLiteral("2024-05-01 12:00:00"), QStringLiteral("2024-05-01 12:05:00")},
                                 rec + QStringLiteral("/Car05_ch1_main_20240501120000_20240501120600.dav"), 1 << 20));
            ++listed;
        }
        if (clockAhead) {
            // A fifth vehicle whose recorder's clock jumped an hour ahead at
            // 12:00:30: 30 s from 12:00:00, then 30 s from 13:00:30.
            const QString half = root + QStringLiteral("/half.mp4");
            ASSERT_TRUE(MakeMp4(half, 30));
            ASSERT_TRUE(JoinDavs(half, {QStringLiteral("2024-05-01 12:00:00"), QStringLiteral("2024-05-01 13:00:30")},
                                 rec + QStringLiteral("/Car06_ch1_main_20240501120000_20240501130100.dav")));
            ++listed;
        }
        if (clockSetBack) {
            // Another vehicle whose recorder's clock was set back an hour at
            // 12:00:30 of a 60 s recording from 12:00: on the timeline it
            // plays 12:00:00 to 12:01:00.
            ASSERT_NO_FATAL_FAILURE(MakeSteppedRecording(
                QStringLiteral("newer.mp4"), 60, rec + QStringLiteral("/Car07_ch1_main_20240501120000_20240501120100.dav"),
                At(12, 0, 30), -3600));
            ++listed;
        }
        if (clockSteps) {
            // Two more vehicles whose recorders' clocks stepped in a 60 s
            // recording from 12:00: set back 10 s at 12:00:30 (its 12:00:20
            // to 12:00:30 recorded twice; the timeline plays 12:00:00 to
            // 12:01:10), and set back an hour at 12:00:30 and set right at
            // 12:00:46 (11:00:30 to 11:00:46 between).
            const QString clip = root + QStringLiteral("/newer.mp4");
            ASSERT_TRUE(MakeMp4(clip, 60));
            const QString back10 = rec + QStringLiteral("/Car09_ch1_main_20240501120000_20240501120110.dav");
            ASSERT_TRUE(MakeDav(clip, back10, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
            ASSERT_TRUE(StepClock(back10, At(12, 0, 30) * 1000, -10 * 1000));
            const QString backAndRight = rec + QStringLiteral("/Car10_ch1_main_20240501120000_20240501120100.dav");
            ASSERT_TRUE(
                MakeDav(clip, backAndRight, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
            ASSERT_TRUE(StepClock(backAndRight, At(12, 0, 30) * 1000, -3600 * 1000));
            ASSERT_TRUE(StepClock(backAndRight, At(11, 0, 46) * 1000, 3600 * 1000));
            // A vehicle of two channels whose second one's clock was set
            // back an hour at 12:00:30: the timelines of its windows show
            // the same range at other recorder times.
            for (int ch = 1; ch <= 2; ++ch) {
                const QString dav = rec + QStringLiteral("/Car11_ch%1_main_20240501120000_20240501120100.dav").arg(ch);
                ASSERT_TRUE(MakeDav(clip, dav,
                                    {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00"),
                                     QStringLiteral("--channel"), QString::number(ch - 1)}));
                if (ch == 2) {
                    ASSERT_TRUE(StepClock(dav, At(12, 0, 30) * 1000, -3600 * 1000));
                }
            }
            listed += 4;
        }
        if (stepAmidGroup) {
            // A vehicle whose recorder (no B pictures) set its clock back
            // 10 s amid a group: at its picture 762 (12:00:30.48), so that
            // the pictures after the step decode from the key frame before it.
            const QString clip = root + QStringLiteral("/flat.mp4");
            ASSERT_TRUE(MakeMp4(clip, 60, QStringLiteral("320x240"), {QStringLiteral("-bf"), QStringLiteral("0")}));
            const QString dav = rec + QStringLiteral("/Car13_ch1_main_20240501120000_20240501120050.dav");
            ASSERT_TRUE(MakeDav(clip, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
            ASSERT_TRUE(StepClock(dav, At(12, 0, 30) * 1000 + 480, -10 * 1000, true));
            ++listed;
        }
        if (longStepBack) {
            // A vehicle whose recorder's clock was set back 30 s at 12:00:40
            // of a 150 s recording from 12:00 (its 12:00:10 to 12:00:40
            // recorded twice; the timeline plays 12:00:00 to 12:02:30).
            ASSERT_NO_FATAL_FAILURE(MakeSteppedRecording(
                QStringLiteral("long.mp4"), 150, rec + QStringLiteral("/Car12_ch1_main_20240501120000_20240501120200.dav"),
                At(12, 0, 40), -30));
            ++listed;
        }
        if (cutOffOnARecord || cutOffAFifth) {
            // A vehicle whose recorder reused its file: a recording from
            // 12:00 cut off inside its key frame of 12:00:10, written over by
            // an older one's records from 11:00:05 so that the key frame's
            // length ends where one of them begins (or, cut off a fifth of
            // the way into it, runs on over the older group's first records).
            ASSERT_NO_FATAL_FAILURE(MakeNewerAndOlder(QStringLiteral("2024-05-01 11:00:00")));
            const QString a = root + QStringLiteral("/newer.dav"), b = root + QStringLiteral("/older.dav");
            QFile first(a), second(b);
            ASSERT_TRUE(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
            const QByteArray x = first.readAll(), y = second.readAll();
            const auto cutOff =
                cutOffAFifth ? recordershapes::CutOffAFifthIntoAKeyFrame : recordershapes::CutOffOnARecord;
            const std::vector<uint8_t> bytes =
                cutOff(std::vector<uint8_t>(x.begin(), x.end()), At(12, 0, 10) * 1000,
                       std::vector<uint8_t>(y.begin(), y.end()), At(11, 0, 5) * 1000);
            ASSERT_FALSE(bytes.empty());
            QFile reused(rec + QStringLiteral("/Car08_ch1_main_20240501120000_20240501120100.dav"));
            ASSERT_TRUE(reused.open(QIODevice::WriteOnly));
            ASSERT_EQ(reused.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
                      static_cast<qint64>(bytes.size()));
            reused.close();
            ++listed;
        }
        keys = cutcover::ReadDavTimes(local[0].toStdString()).keys;
        ASSERT_GE(keys.size(), 170u);

        // The recorder disk: the same two channels, in records of 100 s, so
        // that the cut joins two records of each channel.
        const QString disks = root + QStringLiteral("/disks");
        ASSERT_TRUE(QDir().mkpath(disks));
        QStringList args{QStringLiteral("--name"), QStringLiteral("Disk_101"), QStringLiteral("--segment"),
                         QStringLiteral("100"), disks + QStringLiteral("/d1")};
        for (int ch = 0; ch < 2; ++ch)
            args << QStringLiteral("--record")
                 << QStringLiteral("channel=%1,type=1,file=%2,start=2024-05-01 10:00:00").arg(ch).arg(mp4);
        if (secondDiskRecording) {
            // A second recording of the first channel, 60 s from 10:00:30 in
            // other colours: its record's recorder times overlap the first's.
            otherClip = root + QStringLiteral("/other.mp4");
            ASSERT_TRUE(MakeMp4(otherClip, 60, QStringLiteral("320x240"),
                                {QStringLiteral("-vf"), QStringLiteral("hue=h=180")}));
            args << QStringLiteral("--record")
                 << QStringLiteral("channel=0,type=1,file=%1,start=2024-05-01 10:00:30").arg(otherClip);
            ++diskRecords;
        }
        ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"), args));
        UseRecorderDisks(disks, root);

        InProcessProgram::Options options;
        options.folder = rec;
        options.tools = NullMapToolFactories();
        ASSERT_TRUE(program.Start(options));
        // The user's answers (the program's own message boxes would wait for a click).
        SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int) {
            messages.emplace_back(text ? text : L"");
            return 1;
        });
        SetNotifyHook([this](const wchar_t* text, bool) { messages.emplace_back(text ? text : L""); });
        program.Window()->show();
        area = program.Area();
        screen = area->GetScreen();
        panel = program.Pane()->GetPanel();
        ASSERT_TRUE(PumpUntil(
            [&] { return panel->GetGraphicListItems()->size() == static_cast<size_t>(listed) && !panel->IsFillPending(); },
            180000))
            << "the folder was not listed";

        // The program's own cut dialog; the folder dialog answers with out.
        dlg = screen->GetCutVideoDlg();
        ASSERT_TRUE(dlg);
        dlg->SetFolderChooser([this](std::wstring& folder) {
            folder = out.toStdWString();
            return 1;
        });
    }

    void TearDown() override
    {
        if (!mounted.isEmpty())
            ::umount2(mounted.constData(), MNT_DETACH);
        dlg.reset();
        panel.reset();
        screen.reset();
        area.reset();
        EXPECT_TRUE(program.Stop());
        SetNotifyHook({});
        SetMsgBoxHook(nullptr);
    }

    // The user checks Video Cut on the tool-box bar: the dialog opens with
    // the current window's range.
    void OpenCutMode()
    {
        // Until the window's time range is known the button says so: the
        // user waits for the timeline.
        ASSERT_TRUE(PumpUntil(
            [&] {
                const TimeLineRange range = screen->GetMainTimeLinePanel()->GetCurrentTimeRange();
                return range.end != 0 && range.start != range.end;
            },
            kHangMs))
            << Describe();
        auto bar = screen->GetToolBoxBar();
        bar->GetVideoCutToggle()->SetCheck(1);
        bar->RADIO_OnClicked(1, CToolBoxBarEventImp::kIdVideoCut, POINT{1, 1});
        ASSERT_EQ(dlg->GetCutState(), 1) << Describe();
        ASSERT_TRUE(static_cast<QWidget*>(dlg->GetDlg()->GetUIWnd())->isVisible());
    }

    // The dialog's shown button whose text is text (null when none).
    QAbstractButton* DialogButton(CSFDialog* dialog, const wchar_t* text)
    {
        auto* widget = static_cast<QWidget*>(dialog->GetUIWnd());
        for (QAbstractButton* b : widget->findChildren<QAbstractButton*>()) {
            if (b->isVisible() && b->text() == QString::fromStdWString(TranslateString(text)))
                return b;
        }
        return nullptr;
    }

    // Holds a loop until the returned promise is kept (a job posted there
    // waits meanwhile).
    std::promise<void> Hold(int32_t loop)
    {
        std::promise<void> hold;
        std::shared_future<void> held = hold.get_future().share();
        SF_POST_TASK(loop, TessaroBase::MakePlainTask([held] { held.wait(); }), "hold", "test");
        return hold;
    }

    // Extern Disk searched and its first record's batch (both channels) playing.
    void PlayDiskBatch()
    {
        panel->m_pSourceCombo->SetCurSel(1);
        panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
        ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }, 180000));
        panel->OnBtnReSearch();
        ASSERT_TRUE(PumpUntil(
            [&] {
                return !panel->IsDiskSearching() && !panel->IsScreenshotSearching() &&
                       panel->GetExternRecordList().size() == diskRecords;
            },
            kHangMs))
            << panel->GetExternRecordList().size();
        panel->SetPlayFlag(false);
        panel->OnListDoubleClick(0);
        const std::vector<tagListRecordInfo> listed = panel->GetExternRecordList();
        ASSERT_TRUE(PumpUntil(
            [&] {
                int disk = 0;
                for (const auto& r : screen->GetPlayManagerUILogic()->GetWindowPlayRecords())
                    for (const tagListRecordInfo& l : listed)
                        disk += l.strPath == r.second.path ? 1 : 0;
                return disk == 2 && area->GetPlayingCount() == 2u;
            },
            kHangMs))
            << "the disk batch does not play: " << Describe();
        Pump(500);
    }

    // A recording of seconds (clip, in the test's folder) into the recorder
    // file dav from 12:00, its clock stepped by shift seconds at the key
    // frame of local time value at.
    void MakeSteppedRecording(const QString& clip, int seconds, const QString& dav, int64_t at, int64_t shift)
    {
        const QString path = root + QLatin1Char('/') + clip;
        ASSERT_TRUE(MakeMp4(path, seconds));
        ASSERT_TRUE(MakeDav(path, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
        ASSERT_TRUE(StepClock(dav, at * 1000, shift * 1000));
    }

    // Each key frame's group in a recording of the own format, in file
    // order: where it begins (its stream description) and where the key
    // frame's record ends.
    static std::vector<std::pair<size_t, size_t>> KeyGroups(const QByteArray& bytes)
    {
        const std::vector<uint8_t> data(bytes.begin(), bytes.end());
        std::vector<std::pair<size_t, size_t>> groups;
        size_t desc = 0;
        for (const recordershapes::Record& r : recordershapes::RecordsOf(data)) {
            if (r.view.header.type == MARLOK::kDavStreamDesc)
                desc = r.at;
            if (MARLOK::IsDavVideoType(r.view.header.type) && (r.view.header.flags & MARLOK::kDavFlagKey))
                groups.emplace_back(desc, r.at + r.view.totalSize);
        }
        return groups;
    }

    // The day of the vehicle double-clicked in the tree: its channels play.
    // The two recordings a reused recorder file is made of: 60 s from 12:00
    // (newer.dav, from newer.mp4) and 20 s from olderStart (older.dav, from
    // older.mp4), in the test's folder.
    void MakeNewerAndOlder(const QString& olderStart)
    {
        const QString newer = root + QStringLiteral("/newer.mp4"), older = root + QStringLiteral("/older.mp4");
        ASSERT_TRUE(MakeMp4(newer, 60));
        ASSERT_TRUE(MakeMp4(older, 20));
        ASSERT_TRUE(MakeDav(newer, root + QStringLiteral("/newer.dav"),
                            {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
        ASSERT_TRUE(MakeDav(older, root + QStringLiteral("/older.dav"), {QStringLiteral("--start"), olderStart}));
    }

    void PlayLocalDay(const wchar_t* vehicle = L"Car01", size_t channels = 2)
    {
        ASSERT_NO_FATAL_FAILURE(DoubleClickDay(vehicle));
        ASSERT_TRUE(PumpUntil([&] { return area->GetPlayingCount() == channels; }, 180000))
            << "the windows do not play: " << Describe();
        // Until the layer has indexed a recording the dialog answers "File
        // analysis is not complete": the user waits.
        for (int window = 0; window < static_cast<int>(channels); ++window)
            ASSERT_TRUE(WaitIndexed(window)) << Describe();
        Pump(500);
    }

    // A double click on the vehicle's day in the tree.
    void DoubleClickDay(const wchar_t* vehicle)
    {
        panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
        CSFTreeCtrl* tree = panel->GetTreeCtrl();
        HTREEITEM car = Child(tree, nullptr, vehicle);
        ASSERT_NE(car, nullptr);
        HTREEITEM day = Child(tree, car, L"2024-05-01");
        ASSERT_NE(day, nullptr);
        POINT at{10, 10};
        panel->OnTreeItemDbClick(day, at, 6);
    }

    // An MP4 cut of the focused window (Cut into folder) decodes to expected.
    void ExpectMp4Cut(const QString& folder, const QStringList& expected)
    {
        const QStringList names = Cut(folder, CCutVideoDlgEventImp::kTypeMp4, false);
        ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
        const QStringList pictures = PictureDigests(out + QLatin1Char('/') + names[0]);
        EXPECT_TRUE(pictures == expected) << pictures.size() << " pictures decode, " << expected.size() << " expected";
    }

    // Cut mode on 10:00:30 to 10:02:30 of the current window into type
    // (0 DAV, 1 AVI) in the folder outBase/folder; OK pressed.
    void StartCut(const QString& folder, int type)
    {
        out = outBase + QLatin1Char('/') + folder;
        ASSERT_TRUE(QDir().mkpath(out));
        OpenCutMode();
        SetCtrl(dlg->GetStartTimeCtrl(), static_cast<int>(At(10, 0, 30)));
        SetCtrl(dlg->GetEndTimeCtrl(), static_cast<int>(At(10, 2, 30)));
        dlg->GetExportTypeCombo()->SetCurSel(type);
        dlg->GetChannelCombo()->SetCurSel(0);
        QAbstractButton* ok = DialogButton(dlg->GetDlg(), L"OK");
        ASSERT_NE(ok, nullptr);
        ok->click();
    }

    // A tmpfs of size (mount's "size=" value) over out/folder, taken away
    // at the end of the test; false (errno set) where mounting is refused.
    bool MountSmallFolder(const QString& folder, const char* size)
    {
        const QString mountPoint = root + QStringLiteral("/out/") + folder;
        if (!QDir().mkpath(mountPoint))
            return false;
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", mountPoint.toLocal8Bit().constData(), "tmpfs", 0, options.c_str()) != 0)
            return false;
        mounted = mountPoint.toLocal8Bit();
        return true;
    }

    QStringList Written() const
    {
        return QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // OK on 10:01:00 to 10:02:00 into type (0 DAV, 1 AVI, 2 MP4); the names
    // of the files made. watch runs at every turn of the GUI loop meanwhile.
    QStringList Cut(const QString& folder, int type, bool all, const std::function<void()>& watch = {})
    {
        out = outBase + QLatin1Char('/') + folder;
        QDir().mkpath(out);
        OpenCutMode();
        SetCtrl(dlg->GetStartTimeCtrl(), static_cast<int>(cutFrom));
        SetCtrl(dlg->GetEndTimeCtrl(), static_cast<int>(cutTo));
        dlg->GetExportTypeCombo()->SetCurSel(type);
        dlg->GetChannelCombo()->SetCurSel(all ? 1 : 0);
        QAbstractButton* ok = DialogButton(dlg->GetDlg(), L"OK");
        EXPECT_NE(ok, nullptr);
        if (ok)
            ok->click();
        EXPECT_TRUE(PumpUntil(
            [&] {
                if (watch)
                    watch();
                return dlg->GetCutState() == 4 || dlg->GetCutState() == 5;
            },
            120000));
        Pump(100);
        EXPECT_EQ(dlg->GetCutState(), 4) << (messages.empty() ? std::string()
                                                                : QString::fromStdWString(messages.back()).toStdString());
        EXPECT_EQ(dlg->GetProgressText(), L"Complete");
        return QDir(out).entryList(QDir::Files, QDir::Name);
    }

    void ExpectCovers(const QString& file, int type)
    {
        const std::string path = (out + QLatin1Char('/') + file).toStdString();
        SCOPED_TRACE(path);
        const int64_t first = cutcover::KeyAtOrBefore(keys, kFrom);
        const int64_t after = cutcover::KeyAfter(keys, kTo);
        ASSERT_GT(first, 0);
        ASSERT_GT(after, 0);
        if (type == 0) {
            const cutcover::DavTimes t = cutcover::ReadDavTimes(path);
            ASSERT_FALSE(t.video.empty());
            EXPECT_EQ(t.video.front(), first);
            EXPECT_EQ(t.keys.front(), t.video.front());
            EXPECT_GE(t.video.back(), kTo * 1000);
            EXPECT_LE(t.video.back(), after);
            return;
        }
        // AVI and MP4: read whole, as long as the span, starting on a key frame.
        const std::string counts = cutcover::Probe(
            "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0", path);
        const int read = std::atoi(counts.c_str());
        EXPECT_GE(read, static_cast<int>((kTo * 1000 - first) / 40)) << counts;
        EXPECT_LE(read, static_cast<int>((after - first) / 40) + 1) << counts;
        const double duration = std::atof(cutcover::Probe("-show_entries format=duration -of csv=p=0", path).c_str());
        EXPECT_GE(duration, (kTo * 1000 - first) / 1000.0 - kFrame);
        EXPECT_LE(duration, (after - first) / 1000.0 + 2 * kFrame);
        const std::string key = cutcover::Probe(
            "-select_streams v:0 -show_frames -read_intervals %+#1 -show_entries frame=key_frame -of csv=p=0", path);
        EXPECT_EQ(key.substr(0, 1), "1") << key;
        if (type != 2)
            return;
        // An MP4 decodes (its edit list followed, as players do) to the
        // recording's pictures from the key frame at or before the start
        // through the key frame after the end, the last one too.
        if (clipPictures.isEmpty())
            clipPictures = PictureDigests(mp4);
        ASSERT_EQ(clipPictures.size(), 180 * 25);
        const int64_t t0 = At(10, 0, 0) * 1000;
        const QStringList expected =
            clipPictures.mid(static_cast<int>((first - t0) / 40), static_cast<int>((after - first) / 40) + 1);
        const QStringList pictures = PictureDigests(QString::fromStdString(path));
        EXPECT_TRUE(pictures == expected)
            << pictures.size() << " pictures decode, the recording's " << expected.size() << " expected";
    }

    // Every type, the current window then all channels.
    void CutEveryWay(const QString& source, bool disk)
    {
        const char* exts[] = {"dav", "avi", "mp4"};
        for (bool all : {false, true}) {
            for (int type = 0; type < 3; ++type) {
                const QString folder = source + (all ? QStringLiteral("-all-") : QStringLiteral("-one-")) +
                                       QLatin1String(exts[type]);
                SCOPED_TRACE(folder.toStdString());
                const QStringList names = Cut(folder, type, all);
                ASSERT_EQ(names.size(), all ? 2 : 1) << names.join(' ').toStdString();
                for (const QString& name : names) {
                    EXPECT_TRUE(name.endsWith(QLatin1Char('.') + QLatin1String(exts[type]))) << name.toStdString();
                    EXPECT_TRUE(name.contains(QStringLiteral("20240501100100_20240501100200"))) << name.toStdString();
                    EXPECT_EQ(name.contains(QStringLiteral("Channel")), disk) << name.toStdString();
                    ExpectCovers(name, type);
                }
                if (source == QStringLiteral("disk") && all && type == 2) {
                    // The dialog at "Complete", over the program.
                    auto* dialog = dynamic_cast<QWidget*>(dlg->GetDlg());
                    ASSERT_NE(dialog, nullptr);
                    EXPECT_TRUE(dialog->isVisible());
                    Pump(300);
                    EXPECT_TRUE(Shot(dialog, QStringLiteral("cut_program_complete.png")));
                    // The screen where the program stands: the dialog over it.
                    const QRect r = program.Window()->frameGeometry();
                    const QPixmap shown =
                        QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
                    EXPECT_TRUE(shown.save(qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath()) +
                                           QStringLiteral("/cut_program_window_complete.png")));
                }
                dlg->CloseCutMode();
                EXPECT_EQ(dlg->GetCutState(), 0);
            }
        }
    }

    // True once the playback layer knows the key frames around the cut range
    // in window's recording (bounded by minutes, for a hang only).
    bool WaitIndexed(int window)
    {
        std::shared_ptr<CPlayManagerUILogic> ui = screen->GetPlayManagerUILogic();
        std::shared_ptr<CPlayManager> manager = ui->GetPlayLogic()->GetPlayManager();
        void* handle = ui->FindHandleByWindow(window);
        if (!handle)
            return false;
        auto at = [](int64_t t) {
            const QDateTime d = QDateTime::fromSecsSinceEpoch(t);
            MARLOK::MARLOK_SYSTEMTIME s{};
            s.year = static_cast<uint16_t>(d.date().year());
            s.month = static_cast<uint16_t>(d.date().month());
            s.day = static_cast<uint16_t>(d.date().day());
            s.hour = static_cast<uint16_t>(d.time().hour());
            s.minute = static_cast<uint16_t>(d.time().minute());
            s.second = static_cast<uint16_t>(d.time().second());
            return s;
        };
        auto state = std::make_shared<std::atomic<int>>(0);  // 0 to ask, 1 known, 2 asked
        // The layer's key frames go by the recorder's times.
        const int64_t from = cutFrom + recordedOffset, to = cutTo + recordedOffset;
        return PumpUntil(
            [&] {
                const int now = state->load();
                if (now == 1)
                    return true;
                if (now == 0) {
                    state->store(2);
                    SF_POST_TASK(TessaroBase::ML_PLAY, TessaroBase::MakePlainTask([=] {
                                     MARLOK::FRAME_POS a{}, b{};
                                     const bool found = manager->GetKeyFramePosByAbsTime(handle, at(from), a) &&
                                                        manager->GetNextKeyFramePosByAbsTime(handle, at(to), b);
                                     state->store(found ? 1 : 0);
                                 }),
                                 "indexed?", "test");
                }
                return false;
            },
            180000);
    }

    // Picture n of the recording (newer.mp4, or clip in the test's folder), as ffmpeg decodes it.
    QImage Frame(int n, const QString& clip = QStringLiteral("newer.mp4"))
    {
        const QString png = root + QStringLiteral("/frame%1.png").arg(n);
        const ToolRun run = RunBounded(QStringLiteral("ffmpeg"),
                                       {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                        QStringLiteral("-y"), QStringLiteral("-i"), root + QLatin1Char('/') + clip,
                                        QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(n),
                                        QStringLiteral("-frames:v"), QStringLiteral("1"), png});
        EXPECT_TRUE(run.ok) << run.failure;
        return QImage(png);
    }

    // Mean difference of two pictures' pixels, per colour (255 when their sizes differ).
    static double Difference(const QImage& a, const QImage& b)
    {
        if (a.isNull() || a.size() != b.size())
            return 255.0;
        const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
        double sum = 0;
        for (int row = 0; row < x.height(); ++row) {
            const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
            const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
            for (int col = 0; col < x.width(); ++col)
                sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                       std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
        return sum / (3.0 * x.width() * x.height());
    }

    // What plays where, and the messages shown (failure output).
    std::string Describe()
    {
        QStringList text;
        for (const auto& r : screen->GetPlayManagerUILogic()->GetWindowPlayRecords())
            text << QStringLiteral("%1=%2").arg(r.first).arg(QString::fromStdWString(r.second.path));
        text << QStringLiteral("playing %1").arg(area->GetPlayingCount());
        text << QStringLiteral("cut state %1").arg(dlg ? dlg->GetCutState() : -1);
        for (const std::wstring& m : messages)
            text << QString::fromStdWString(m);
        return text.join(QStringLiteral("; ")).toStdString();
    }

    bool sizeChange = false;    // the third vehicle, whose picture size changes
    bool bigRecording = false;  // the third vehicle, recorded at a high bitrate
    bool reusedFile = false;    // the third vehicle, a recorder file written over an older recording
    bool numberedOn = false;     // ... whose records, from 12:30, are numbered on from the newer one's last
    bool twoRecordings = false;  // the fourth vehicle, two recordings in one file with zeros between
    bool clockAhead = false;     // the fifth vehicle, a clock that jumps an hour ahead
    bool clockSetBack = false;   // the seventh vehicle, a recorder file whose clock was set back
    bool cutOffOnARecord = false;  // the eighth vehicle, a recording cut off where an older record begins
    bool cutOffAFifth = false;     // ... or a fifth of the way into its key frame
    bool clockSteps = false;     // two vehicles whose clocks were set back 10 s, and back an hour and right again
    bool longStepBack = false;   // a vehicle of 150 s whose clock was set back 30 s
    bool stepAmidGroup = false;  // a vehicle whose clock was set back 10 s amid a group
    bool secondDiskRecording = false;  // the disk's first channel holds a second recording, overlapping
    size_t diskRecords = 4;      // the records the disk lists
    QString otherClip;           // the second recording's clip
    int64_t recordedOffset = 0;  // where the recorder's times of the range lie from the timeline's
    int64_t cutFrom = kFrom;    // the range Cut sets in the dialog
    int64_t cutTo = kTo;
    QByteArray mounted;         // a tmpfs mounted by the test
    InProcessProgram program;
    QString root, mp4, out;
    QString outBase;  // where the cuts' folders are made
    QStringList local;
    QStringList clipPictures;  // MD5s of the recordings' pictures, decoded once when asked
    std::vector<int64_t> keys;
    std::vector<std::wstring> messages;
    std::shared_ptr<CPlayAreaScreen> area;
    std::shared_ptr<CPlayWinManagerEventImp> screen;
    std::shared_ptr<CFileListEventImp> panel;
    std::shared_ptr<CCutVideoDlgEventImp> dlg;
};

}  // namespace

TEST_F(CutProgram, LocalAndDiskRecordingsCutIntoEveryTypeOneAndAllChannels)
{
    // Local: the day of the vehicle in the tree; its two channels play.
    PlayLocalDay();
    CutEveryWay(QStringLiteral("local"), false);

    // Extern Disk: the disk is counted and searched; a double click on the
    // first record plays its batch, one record of each channel.
    PlayDiskBatch();
    CutEveryWay(QStringLiteral("disk"), true);
}

// A recorder-disk record whose recorder's clock was set back 10 s at
// 10:00:30 (its 10:00:20 to 10:00:30 recorded twice), played in a window:
// its 10:00:31 to 10:00:33 as the timeline shows them (recorded at 10:00:21
// to 10:00:23, after the step) cut from the Video Cut dialog into DAV holds
// the record's bytes of play's pictures there, from the group of the key
// frame of the start second through the key frame after the range, none of
// those the recorder dated 10:00:31 to 10:00:33.
TEST_F(CutProgram, ADiskRecordPlayedInAWindowCutsWhatItsTimelineShows)
{
    // The first record of each channel (10:00:00 to 10:01:39 on the disk).
    std::vector<QByteArray> stepped;
    QDirIterator it(root + QStringLiteral("/disks/d1"), {QStringLiteral("*.dav")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString record = it.next();
        if (cutcover::ReadDavTimes(record.toStdString()).video.front() > At(10, 0, 30) * 1000)
            continue;
        ASSERT_TRUE(StepClock(record, At(10, 0, 30) * 1000, -10 * 1000));
        stepped.push_back(ReadAll(record));
    }
    ASSERT_EQ(stepped.size(), 2u);

    PlayDiskBatch();
    cutFrom = At(10, 0, 31);
    cutTo = At(10, 0, 33);
    const QStringList names = Cut(QStringLiteral("disk-step"), CCutVideoDlgEventImp::kTypeDav, false);
    ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
    const QByteArray cut = ReadAll(out + QLatin1Char('/') + names[0]);
    bool plays = false;
    for (const QByteArray& bytes : stepped) {
        // One key frame a second from the record's start: seconds 31 to 33
        // are its 31st to 33rd groups, the group after them ends the cut.
        const std::vector<std::pair<size_t, size_t>> groups = KeyGroups(bytes);
        ASSERT_GE(groups.size(), 35u);
        const size_t begin = groups[31].first, end = groups[34].second;
        plays = plays || cut == bytes.mid(static_cast<int>(begin), static_cast<int>(end - begin));
    }
    EXPECT_TRUE(plays) << cut.size() << " bytes, not the record's of the range as play shows it";
}

// Recordings damaged before the cut's range, as a power cut or a failing
// card leaves them, still play: a megabyte of zeros where a record should
// begin and a picture record zeroed, at 10:00:45. Their cuts read over the
// damage as play does: the local channels into MP4 and the disk's records
// into DAV and MP4 (the file list's cut job) complete and hold the range.
TEST_F(CutProgram, CutsOfRecordingsDamagedBeforeTheRangeComplete)
{
    const int64_t damageMs = At(10, 0, 45) * 1000;
    ASSERT_TRUE(DamageRecordAt(local[0], damageMs, 1 << 20));
    ASSERT_TRUE(DamageRecordAt(local[1], damageMs, 0));
    int damaged = 0;
    QDirIterator it(root + QStringLiteral("/disks/d1"), {QStringLiteral("*.dav")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString record = it.next();
        if (cutcover::ReadDavTimes(record.toStdString()).video.front() <= damageMs)
            damaged += DamageRecordAt(record, damageMs, damaged == 0 ? 1 << 20 : 0) ? 1 : 0;
    }
    ASSERT_EQ(damaged, 2) << "the first record of each channel";

    PlayLocalDay();
    QStringList names = Cut(QStringLiteral("damaged-local-mp4"), 2, true);
    ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
    for (const QString& name : names)
        ExpectCovers(name, 2);
    dlg->CloseCutMode();

    PlayDiskBatch();
    for (int type : {0, 2}) {
        SCOPED_TRACE(type);
        names = Cut(QStringLiteral("damaged-disk-%1").arg(type), type, true);
        ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
        for (const QString& name : names)
            ExpectCovers(name, type);
        dlg->CloseCutMode();
    }
}

// Cuts into a folder on another file system than the recordings' (a stick
// or a second drive), in every type: a local recording of one window (DAV
// and AVI through the export engine) and a recorder-disk record of all
// channels (the file list's cut job) write there the bytes they write beside
// the recordings.
TEST_F(CutProgram, CutsIntoAnotherFileSystemKeepTheirBytes)
{
    std::string why;
    const std::string other = otherdevice::Folder(root.toStdString(), "cut", &why);
    if (other.empty())
        GTEST_SKIP() << why;
    auto cutBesideAndAway = [&](const QString& source, bool all) {
        const char* exts[] = {"dav", "avi", "mp4"};
        for (int type = 0; type < 3; ++type) {
            const QString folder = source + QLatin1Char('-') + QLatin1String(exts[type]);
            SCOPED_TRACE(folder.toStdString());
            outBase = root + QStringLiteral("/out");
            const QStringList beside = Cut(folder, type, all);
            const QString besideFolder = out;
            dlg->CloseCutMode();
            outBase = QString::fromStdString(other);
            const QStringList away = Cut(folder, type, all);
            dlg->CloseCutMode();
            ASSERT_EQ(away.size(), all ? 2 : 1) << away.join(' ').toStdString();
            ASSERT_EQ(beside.size(), away.size()) << beside.join(' ').toStdString();
            for (int i = 0; i < away.size(); ++i) {
                QFile a(out + QLatin1Char('/') + away[i]), b(besideFolder + QLatin1Char('/') + beside[i]);
                ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << away[i].toStdString();
                const QByteArray bytes = a.readAll();
                EXPECT_GT(bytes.size(), 0) << away[i].toStdString();
                EXPECT_TRUE(bytes == b.readAll())
                    << away[i].toStdString() << " differs from " << beside[i].toStdString();
            }
        }
    };
    PlayLocalDay();
    cutBesideAndAway(QStringLiteral("local"), false);
    PlayDiskBatch();
    cutBesideAndAway(QStringLiteral("disk"), true);
}

// A recorder-disk cut runs in the file list's job slot with its progress
// dialog: a download meanwhile is refused; the progress dialog's Cancel
// stops the cut (the play loop held, so the copy cannot finish first), ends
// cut mode and leaves no file; the next cut runs to its end.
TEST_F(CutProgram, CancelStopsADiskCutThatHoldsTheFileListsJobSlot)
{
    PlayDiskBatch();
    auto pane = program.Pane();
    std::shared_ptr<CDownloadManager> manager = pane->GetDownloadManager();
    StartCut(QStringLiteral("disk-cancel"), 1);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDownloadState() == 3; }, kHangMs))
        << "the cut does not take the file list's job slot: " << Describe();
    std::promise<void> hold = Hold(TessaroBase::ML_PLAY);
    std::shared_ptr<CDownloadPathDlgEventImp> progress;
    auto progressShown = [&] {
        progress = pane->GetDownloadProgressDlg();
        return progress && static_cast<QWidget*>(progress->GetDialog()->GetUIWnd())->isVisible();
    };
    if (!PumpUntil(progressShown, kHangMs)) {
        hold.set_value();
        FAIL() << "no progress dialog";
    }
    QWidget* progressWidget = static_cast<QWidget*>(progress->GetDialog()->GetUIWnd());
    const std::wstring row = progress->GetRowText(0);
    EXPECT_TRUE(row == TranslateString(L"Wait") || (!row.empty() && row.back() == L'%'))
        << QString::fromStdWString(row).toStdString();
    EXPECT_TRUE(Shot(progressWidget, QStringLiteral("cut_program_disk_progress.png")));

    // The user ticks a record and asks for a download: refused, no dialog.
    auto* list = dynamic_cast<QAbstractScrollArea*>(panel->m_pRecordList);
    bool ticked = false;
    for (QCheckBox* box : list ? list->findChildren<QCheckBox*>() : QList<QCheckBox*>()) {
        if (!ticked && list->viewport()->isAncestorOf(box) && !box->isChecked()) {
            box->click();
            ticked = true;
        }
    }
    EXPECT_FALSE(panel->CheckedRecords().empty());
    messages.clear();
    QTimer refuseDialogs;  // a dialog that opens would be a download that started
    bool dialogOpened = false;
    QObject::connect(&refuseDialogs, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogOpened = true;
            modal->reject();
        }
    });
    refuseDialogs.start(20);
    panel->OnBtnDownload();
    refuseDialogs.stop();
    EXPECT_FALSE(dialogOpened);
    EXPECT_EQ(messages.empty() ? std::wstring() : messages.back(),
              TranslateString(L"The video is in operation, please wait"));

    QAbstractButton* cancel = DialogButton(progress->GetDialog(), L"Cancel");
    EXPECT_NE(cancel, nullptr);
    if (cancel)
        cancel->click();
    EXPECT_FALSE(progressWidget->isVisible());
    hold.set_value();
    ASSERT_TRUE(PumpUntil([&] { return !manager->IsBusy() && panel->GetDownloadState() == 0; }, kHangMs))
        << "the cut did not stop";
    // The layer ends its job (and removes what it was writing) on the play
    // loop after the queue has let go.
    EXPECT_TRUE(PumpUntil([&] { return Written().isEmpty(); }, kHangMs))
        << "a stopped cut leaves " << Written().join(' ').toStdString();
    EXPECT_EQ(dlg->GetCutState(), 0);
    EXPECT_FALSE(screen->GetToolBoxBar()->IsVideoCutChecked());

    // The slot is free again: the next cut ends with "Complete".
    StartCut(QStringLiteral("disk-after"), 0);
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCutState() == 4 || dlg->GetCutState() == 5; }, 120000)) << Describe();
    EXPECT_EQ(dlg->GetCutState(), 4) << Describe();
    EXPECT_EQ(Written().size(), 1);
    dlg->CloseCutMode();
}

// A local recording of one window into DAV goes through the export engine:
// the dialog shows the percent while it copies; its Cancel stops the export
// (held on the export loop after its first MiB) and the file goes.
TEST_F(CutProgram, CancelStopsAnEngineExportAndRemovesItsFile)
{
    PlayLocalDay();
    std::promise<void> hold = Hold(TessaroBase::ML_EXPORT);
    StartCut(QStringLiteral("local-cancel"), 0);
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCutState() == 3 || dlg->GetCutState() == 5; }, kHangMs)) << Describe();
    if (dlg->GetCutState() != 3) {
        hold.set_value();
        FAIL() << Describe();
    }
    // Queued behind the hold: the job and its start. Then the hold again once
    // the start, the job's opening and its first chunk have run.
    std::promise<void> again;
    PostHoldAfter(TessaroBase::ML_EXPORT, 2, again.get_future().share());
    hold.set_value();
    auto copied = [&] {
        const QStringList names = Written();
        return names.size() == 1 && QFileInfo(out + QLatin1Char('/') + names[0]).size() == 0x100000;
    };
    if (!PumpUntil(copied, kHangMs)) {
        again.set_value();
        FAIL() << "no partial copy: " << Written().join(' ').toStdString();
    }
    EXPECT_EQ(panel->GetDownloadState(), 0) << "the engine takes no disk job slot";
    // The percent the dialog polls shows the first MiB as the user sees it:
    // on show, and under no other control.
    auto* window = static_cast<QWidget*>(dlg->GetDlg()->GetUIWnd());
    QLabel* shown = nullptr;
    EXPECT_TRUE(PumpUntil(
        [&] {
            shown = nullptr;
            for (QLabel* l : window->findChildren<QLabel*>())
                if (l->isVisible() && l->text().endsWith(QLatin1Char('%')) && l->text() != QStringLiteral("0%"))
                    shown = l;
            return shown != nullptr;
        },
        kHangMs))
        << "no percent on show: " << QString::fromStdWString(dlg->GetProgressText()).toStdString();
    if (shown) {
        const QRect at = shown->geometry();
        bool past = false;
        for (QObject* o : shown->parentWidget()->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            past = past || w == shown;
            if (w && w != shown && past && w->isVisible()) {
                EXPECT_FALSE(w->geometry().intersects(at)) << "the percent is under a " << w->metaObject()->className();
            }
        }
    }
    EXPECT_TRUE(Shot(window, QStringLiteral("cut_program_engine_progress.png")));
    QAbstractButton* cancel = DialogButton(dlg->GetDlg(), L"Cancel");
    EXPECT_NE(cancel, nullptr);
    if (cancel)
        cancel->click();
    again.set_value();
    EXPECT_TRUE(PumpUntil([&] { return Written().isEmpty(); }, kHangMs))
        << "a stopped export leaves " << Written().join(' ').toStdString();
    EXPECT_EQ(dlg->GetCutState(), 0);
    EXPECT_FALSE(screen->GetToolBoxBar()->IsVideoCutChecked());

    // Uninterrupted, the engine writes the range into one "@" file.
    StartCut(QStringLiteral("local-after"), 0);
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCutState() == 4 || dlg->GetCutState() == 5; }, 120000)) << Describe();
    EXPECT_EQ(dlg->GetCutState(), 4) << Describe();
    const QStringList names = Written();
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].startsWith(QStringLiteral("@20240501100030_20240501100230_"))) << names[0].toStdString();
    dlg->CloseCutMode();
}

// A file as slow as it may be: every read of a recording that the playback
// layer makes on a thread other than play's and the layer's own (the walk
// that finds a cut's range) waits until the gate is opened, as a card's reads
// wait. The gate opens when it goes.
class SlowWalkGate {
public:
    SlowWalkGate()
    {
        MARLOK::CMarlok::SetFileReadHookForTest([s = m_state](uint64_t, size_t) {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            if (std::strncmp(name, "layer-", 6) == 0 || std::strcmp(name, "loop-play") == 0)
                return 0;
            std::unique_lock<std::mutex> lock(s->lock);
            ++s->held;
            s->opened.wait(lock, [&] { return s->open; });
            return 0;
        });
    }
    ~SlowWalkGate()
    {
        Open();
        MARLOK::CMarlok::SetFileReadHookForTest(nullptr);
    }
    SlowWalkGate(const SlowWalkGate&) = delete;
    SlowWalkGate& operator=(const SlowWalkGate&) = delete;

    int Held()
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        return m_state->held;
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_state->lock);
            m_state->open = true;
        }
        m_state->opened.notify_all();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        int held = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// While the range of a Video Cut export is being found on a slow file, a
// double click in the file list answers: the day plays again in its windows,
// and the export whose window closed ends without a file.
TEST_F(CutProgram, ADoubleClickInTheListPlaysWhileACutsRangeIsBeingFound)
{
    PlayLocalDay();
    const std::map<void*, int> before = screen->GetPlayManagerUILogic()->GetHandleWindowMap();
    SlowWalkGate gate;
    StartCut(QStringLiteral("slow-range"), CCutVideoDlgEventImp::kTypeDav);
    ASSERT_TRUE(PumpUntil([&] { return gate.Held() > 0; }, kHangMs)) << "no range is being found: " << Describe();
    ASSERT_EQ(dlg->GetCutState(), 2) << Describe();

    ASSERT_NO_FATAL_FAILURE(DoubleClickDay(L"Car01"));
    EXPECT_TRUE(PumpUntil(
        [&] {
            const std::map<void*, int> now = screen->GetPlayManagerUILogic()->GetHandleWindowMap();
            return now.size() == 2u && std::none_of(now.begin(), now.end(), [&](const std::pair<void* const, int>& p) {
                       return before.count(p.first) != 0;
                   });
        },
        kHangMs))
        << "the double click does not play the day again: " << Describe();
    EXPECT_EQ(dlg->GetCutState(), 0) << Describe();
    EXPECT_FALSE(screen->GetToolBoxBar()->IsVideoCutChecked());
    gate.Open();
    EXPECT_EQ(Written(), QStringList());
}

// A cut of a playing recorder-disk record after its disk went away: the cut
// fails and the file list's disk lists empty, as after a failed download.
TEST_F(CutProgram, ACutWhoseDiskWentAwayClearsTheDiskLists)
{
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }, 180000));
    panel->OnBtnReSearch();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !panel->IsDiskSearching() && !panel->IsScreenshotSearching() &&
                   panel->GetExternRecordList().size() == 4u;
        },
        kHangMs));
    panel->SetPlayFlag(false);
    panel->OnListDoubleClick(0);
    ASSERT_TRUE(PumpUntil([&] { return area->GetPlayingCount() == 2u; }, 180000)) << Describe();
    Pump(500);

    ASSERT_TRUE(QDir(root + QStringLiteral("/disks")).rename(QStringLiteral("d1"), QStringLiteral("d1-gone")));
    out = root + QStringLiteral("/out/gone");
    ASSERT_TRUE(QDir().mkpath(out));
    OpenCutMode();
    SetCtrl(dlg->GetStartTimeCtrl(), static_cast<int>(kFrom));
    SetCtrl(dlg->GetEndTimeCtrl(), static_cast<int>(kTo));
    dlg->GetExportTypeCombo()->SetCurSel(0);
    dlg->GetChannelCombo()->SetCurSel(0);
    dlg->OnBtnCutVideo();
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCutState() == 4 || dlg->GetCutState() == 5; }, 120000));
    EXPECT_EQ(dlg->GetCutState(), 5) << Describe();
    EXPECT_TRUE(PumpUntil([&] { return panel->GetExternRecordList().empty() && panel->GetDiskCount() == 0; }, 180000))
        << "the disk lists stay: " << panel->GetExternRecordList().size() << " records";
    EXPECT_EQ(panel->m_pRecordList->GetItemCount(), 0);
    EXPECT_EQ(panel->m_pDiskCombo->GetCount(), 0);
    dlg->CloseCutMode();
}

// JPEG and BMP in the dialog's type list: a picture of each second of the
// range from a local recording, named after its time, at the recording's
// size; the dialog's percent reads 100 % only once they are written. A
// recorder-disk record cannot give pictures: the dialog says so.
TEST_F(CutProgram, PicturesOfEachSecondOfALocalRecording)
{
    PlayLocalDay();
    struct Case {
        int type;
        const char* ext;
    } cases[] = {{CCutVideoDlgEventImp::kTypeJpeg, "jpg"}, {CCutVideoDlgEventImp::kTypeBmp, "bmp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        // The percents shown while the pictures are made, with the number of
        // pictures written when each was first shown.
        std::vector<std::pair<std::wstring, int>> shown;
        const QStringList names = Cut(QStringLiteral("pictures-") + QLatin1String(c.ext), c.type, false, [&] {
            const std::wstring text = dlg->GetProgressText();
            if (dlg->GetCutState() == 3 && (shown.empty() || shown.back().first != text))
                shown.emplace_back(text, static_cast<int>(Written().size()));
        });
        for (const auto& at : shown) {
            if (at.first == L"100%") {
                EXPECT_GE(at.second, 61) << "100 % shown with " << at.second << " pictures written";
            }
        }
        // 10:01:00 to 10:02:00, one a second; the last key frame's second may
        // add one.
        ASSERT_GE(names.size(), 61) << names.join(' ').toStdString();
        EXPECT_LE(names.size(), 62) << names.join(' ').toStdString();
        for (int i = 0; i < names.size(); ++i) {
            const QDateTime t = QDateTime::fromSecsSinceEpoch(kFrom + i);
            EXPECT_EQ(names[i], t.toString(QStringLiteral("yyyyMMddHHmmss.")) + QLatin1String(c.ext));
        }
        for (const QString& name : {names.front(), names.back()}) {
            const QImage picture(out + QLatin1Char('/') + name);
            EXPECT_EQ(picture.size(), QSize(320, 240)) << name.toStdString();
        }
        // "Open Path" shows the pictures' folder.
        EXPECT_EQ(QFileInfo(QString::fromStdWString(dlg->GetExportFilePath())).absolutePath(), out);
        dlg->CloseCutMode();
    }

    PlayDiskBatch();
    out = root + QStringLiteral("/out/disk-pictures");
    ASSERT_TRUE(QDir().mkpath(out));
    OpenCutMode();
    SetCtrl(dlg->GetStartTimeCtrl(), static_cast<int>(kFrom));
    SetCtrl(dlg->GetEndTimeCtrl(), static_cast<int>(kTo));
    dlg->GetExportTypeCombo()->SetCurSel(CCutVideoDlgEventImp::kTypeJpeg);
    messages.clear();
    QAbstractButton* ok = DialogButton(dlg->GetDlg(), L"OK");
    ASSERT_NE(ok, nullptr);
    ok->click();
    Pump(300);
    EXPECT_EQ(messages, std::vector<std::wstring>{TranslateString(L"This format is not supported by the cut!")});
    EXPECT_EQ(dlg->GetCutState(), 1);
    EXPECT_EQ(Written(), QStringList());
    dlg->CloseCutMode();
}

class CutProgramSizeChange : public CutProgram {
protected:
    CutProgramSizeChange() { sizeChange = true; }
    void TearDown() override
    {
        g_config.OneAviFile = true;
        CutProgram::TearDown();
    }
};

// An AVI of a range in which the camera's picture size changes: with the
// setting OneAviFile off the export goes on in "name(1).avi" at the new size;
// on, it stays one file.
TEST_F(CutProgramSizeChange, AnAviIsSplitWhereThePictureSizeChangesUnlessKeptWhole)
{
    PlayLocalDay(L"Car02", 1);
    g_config.OneAviFile = false;
    QStringList parts = Cut(QStringLiteral("split"), CCutVideoDlgEventImp::kTypeAvi, false);
    ASSERT_EQ(parts.size(), 2) << parts.join(' ').toStdString();
    // The first part, then the one split off at the new size.
    std::sort(parts.begin(), parts.end(), [](const QString& a, const QString& b) { return a.size() < b.size(); });
    const QString base = parts[0].left(parts[0].size() - 4);
    EXPECT_TRUE(base.startsWith(QStringLiteral("@20240501100100_20240501100200_"))) << parts[0].toStdString();
    EXPECT_EQ(parts[1], base + QStringLiteral("(1).avi"));
    const char* sizes[] = {"320,240", "640,480"};
    for (int i = 0; i < 2; ++i) {
        const std::string path = (out + QLatin1Char('/') + parts[i]).toStdString();
        EXPECT_EQ(cutcover::Probe("-select_streams v:0 -show_entries stream=width,height -of csv=p=0", path),
                  std::string(sizes[i]) + "\n");
        const std::string counts = cutcover::Probe(
            "-count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0", path);
        EXPECT_GE(std::atoi(counts.c_str()), 25 * 25) << parts[i].toStdString();  // about 30 s each
    }
    dlg->CloseCutMode();

    g_config.OneAviFile = true;
    const QStringList whole = Cut(QStringLiteral("whole"), CCutVideoDlgEventImp::kTypeAvi, false);
    EXPECT_EQ(whole.size(), 1) << whole.join(' ').toStdString();
    dlg->CloseCutMode();
}

// A disk that fills up while the engine writes (a file-size limit makes
// every write past 1 MiB fail, as a full disk does): the export fails with
// its message, cut mode ends and no part of the file stays; DAV and AVI.
TEST_F(CutProgram, AFullDiskFailsAnExportAndLeavesNoFile)
{
    PlayLocalDay();
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const sighandler_t previous = ::signal(SIGXFSZ, SIG_IGN);
    for (int type : {CCutVideoDlgEventImp::kTypeDav, CCutVideoDlgEventImp::kTypeAvi}) {
        SCOPED_TRACE(type);
        messages.clear();
        struct rlimit small = saved;
        small.rlim_cur = 0x100000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        StartCut(QStringLiteral("full-%1").arg(type), type);
        const bool ended = PumpUntil([&] { return !messages.empty() && dlg->GetCutState() == 0; }, 120000);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        ASSERT_TRUE(ended) << Describe();
        EXPECT_EQ(messages.back(), TranslateString(L"Create file failed, export failed!"));
        EXPECT_TRUE(PumpUntil([&] { return Written().isEmpty(); }, kHangMs)) << Written().join(' ').toStdString();
        EXPECT_FALSE(screen->GetToolBoxBar()->IsVideoCutChecked());
    }
    ::signal(SIGXFSZ, previous);
    // With room again the same export completes.
    StartCut(QStringLiteral("room"), CCutVideoDlgEventImp::kTypeDav);
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCutState() == 4 || dlg->GetCutState() == 5; }, 120000)) << Describe();
    EXPECT_EQ(dlg->GetCutState(), 4) << Describe();
    EXPECT_EQ(Written().size(), 1);
    dlg->CloseCutMode();
}

// A failing card under the recordings: every read (the playback layer's and
// the kernel's copies) that touches the page at g_cardPage fails with
// g_cardError, and with g_cardPulled every read from that page on does.
std::atomic<uint64_t> g_cardPage{UINT64_MAX};
std::atomic<int> g_cardError{EIO};
std::atomic<bool> g_cardPulled{false};

int CardRead(uint64_t at, size_t size)
{
    const uint64_t page = g_cardPage.load();
    const bool hit = g_cardPulled.load() ? at + size > page : at < page + 4096 && at + size > page;
    return hit ? g_cardError.load() : 0;
}

ssize_t CardCopy(int fdIn, off64_t* offIn, int fdOut, off64_t* offOut, size_t len, unsigned int flags)
{
    const off64_t at = offIn ? *offIn : ::lseek64(fdIn, 0, SEEK_CUR);
    if (const int err = CardRead(static_cast<uint64_t>(at), len)) {
        errno = err;
        return -1;
    }
    return ::copy_file_range(fdIn, offIn, fdOut, offOut, len, flags);
}

class FailingCard {
public:
    FailingCard(uint64_t page, int error, bool pulled)
    {
        g_cardPage = page;
        g_cardError = error;
        g_cardPulled = pulled;
        MARLOK::CMarlok::SetFileReadHookForTest(CardRead);
        SF_SOFT_BASE::SetCopyFileRangeCall(CardCopy);
    }
    ~FailingCard()
    {
        SF_SOFT_BASE::SetCopyFileRangeCall(nullptr);
        MARLOK::CMarlok::SetFileReadHookForTest(nullptr);
        g_cardPage = UINT64_MAX;
    }
    FailingCard(const FailingCard&) = delete;
    FailingCard& operator=(const FailingCard&) = delete;
};

// A page a failing card cannot read inside the range (10:01:30 or so) is
// passed by a DAV cut as play passes it: the file is written, holds the
// range, and is the recording's bytes with that page passed. A card pulled
// at that page still fails the cut and leaves no file.
TEST_F(CutProgram, ADavCutPassesAnUnreadablePageButACardPulledFailsIt)
{
    PlayLocalDay();
    const QByteArray recordings[] = {ReadAll(local[0]), ReadAll(local[1])};
    const uint64_t page = static_cast<uint64_t>(recordings[0].size() / 2) / 4096 * 4096;
    {
        const FailingCard card(page, EIO, false);
        const QStringList names = Cut(QStringLiteral("bad-page"), CCutVideoDlgEventImp::kTypeDav, false);
        ASSERT_EQ(names.size(), 1) << Describe();
        const QByteArray cut = ReadAll(out + QLatin1Char('/') + names[0]);
        ASSERT_GT(cut.size(), 4096);
        bool found = false;
        for (const QByteArray& recording : recordings) {
            const int start = recording.indexOf(cut.left(4096));
            if (start < 0)
                continue;
            found = true;
            ASSERT_LT(static_cast<uint64_t>(start), page);
            ASSERT_GT(static_cast<uint64_t>(start + cut.size()), page + 4096) << "the page lies inside the cut";
            QByteArray expected = recording.mid(start, cut.size());
            // Those bytes, whole, hold the range.
            QFile whole(out + QStringLiteral("/whole.dav"));
            ASSERT_TRUE(whole.open(QIODevice::WriteOnly) && whole.write(expected) == expected.size());
            whole.close();
            ExpectCovers(QStringLiteral("whole.dav"), 0);
            expected.replace(static_cast<int>(page) - start, 4096,
                             QByteArray(4096, static_cast<char>(MARLOK::kUnreadableFill)));
            EXPECT_TRUE(cut == expected) << "the cut is not the recording's bytes with the page passed";
        }
        EXPECT_TRUE(found) << "the cut begins with bytes of neither recording";
        dlg->CloseCutMode();
    }
    for (const int error : {ENODEV, ENOENT}) {
        SCOPED_TRACE(error);
        const FailingCard card(page, error, true);
        messages.clear();
        StartCut(QStringLiteral("pulled-%1").arg(error), CCutVideoDlgEventImp::kTypeDav);
        ASSERT_TRUE(PumpUntil([&] { return !messages.empty() && dlg->GetCutState() == 0; }, 120000)) << Describe();
        // The pulled card is met where the range's last records are read,
        // before anything is written.
        EXPECT_EQ(messages.back(), TranslateString(L"No File, export failed!"));
        EXPECT_TRUE(PumpUntil([&] { return Written().isEmpty(); }, kHangMs)) << Written().join(' ').toStdString();
    }
}

// A recording with a page a failing card cannot read, met by play's own
// reading (its index passed it): the window's recording is analysed all the
// same, and its DAV cut is written, the page passed.
TEST_F(CutProgram, AWindowWhoseIndexPassedAnUnreadablePageIsCut)
{
    const QByteArray recording = ReadAll(local[0]);
    const uint64_t page = static_cast<uint64_t>(recording.size() / 2) / 4096 * 4096;
    const FailingCard card(page, EIO, false);
    PlayLocalDay();
    const QStringList names = Cut(QStringLiteral("bad-page-indexed"), CCutVideoDlgEventImp::kTypeDav, false);
    ASSERT_EQ(names.size(), 1) << Describe();
    const QByteArray cut = ReadAll(out + QLatin1Char('/') + names[0]);
    EXPECT_TRUE(cut.contains(QByteArray(4096, static_cast<char>(MARLOK::kUnreadableFill))))
        << "the cut does not hold the page passed";
    dlg->CloseCutMode();
}

class CutProgramFlushes : public CutProgram {
protected:
    void SetUp() override
    {
        SF_SOFT_BASE::OutputSyncCalls calls;
        calls.dataSync = RecordedDataSync;
        calls.folderSync = RecordedFolderSync;
        SF_SOFT_BASE::SetOutputSyncCalls(calls);
        CutProgram::SetUp();
    }
    void TearDown() override
    {
        g_lookAtFlush = false;
        g_shownDlg.reset();
        CutProgram::TearDown();
        SF_SOFT_BASE::SetOutputSyncCalls(SF_SOFT_BASE::OutputSyncCalls());
        g_syncError = 0;
    }
    static std::vector<Sync> Syncs()
    {
        std::lock_guard<std::mutex> l(g_syncLock);
        return g_syncs;
    }
    static void ClearSyncs()
    {
        std::lock_guard<std::mutex> l(g_syncLock);
        g_syncs.clear();
    }
};

// "100%" and "Complete" come only after the cut's file was flushed to the
// medium beside its name and the folder after the move: a stick pulled at
// that moment keeps the whole file. Each flush looks at what the dialog
// shows right then (the percent the job said, however soon the flush
// follows). Local DAV and AVI go through the export engine, the disk's DAV
// and MP4 through the file list's cut job.
TEST_F(CutProgramFlushes, ACutSaysDoneOnlyOnceItsFileIsOnTheMedium)
{
    struct Case {
        bool disk;
        int type;
        const char* folder;
    } cases[] = {{false, CCutVideoDlgEventImp::kTypeDav, "flush-local-dav"},
                 {false, CCutVideoDlgEventImp::kTypeAvi, "flush-local-avi"},
                 {true, CCutVideoDlgEventImp::kTypeDav, "flush-disk-dav"},
                 {true, CCutVideoDlgEventImp::kTypeMp4, "flush-disk-mp4"}};
    bool diskPlaying = false;
    PlayLocalDay();
    const std::wstring complete = TranslateString(L"Complete");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        if (c.disk && !diskPlaying) {
            PlayDiskBatch();
            diskPlaying = true;
        }
        ClearSyncs();
        const std::string folder = (root + QStringLiteral("/out/") + QLatin1String(c.folder)).toStdString();
        // How many flushes had been made when the dialog first said the cut
        // was done.
        size_t atDone = 0;
        bool seen = false;
        g_shownDlg = dlg;
        g_lookAtFlush = true;
        const QStringList names = Cut(QLatin1String(c.folder), c.type, false, [&] {
            if (!seen && (dlg->GetProgressText() == L"100%" || dlg->GetCutState() == 4)) {
                seen = true;
                atDone = Syncs().size();
            }
        });
        g_lookAtFlush = false;
        g_shownDlg.reset();
        ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
        ASSERT_TRUE(seen);
        const std::vector<Sync> syncs = Syncs();
        size_t data = syncs.size(), moved = syncs.size();
        for (size_t i = 0; i < syncs.size(); ++i) {
            const std::string& path = syncs[i].path;
            if (syncs[i].kind == "data" && data == syncs.size() && path.rfind(folder + "/.", 0) == 0 &&
                path.find(".part") != std::string::npos)
                data = i;  // the temporary file beside the name, before the move
            if (syncs[i].kind == "folder" && path == folder && data < i && moved == syncs.size())
                moved = i;
        }
        EXPECT_LT(data, atDone) << "no flush of the file before it was said done";
        EXPECT_LT(moved, atDone) << "no flush of the folder after the move before it was said done";
        for (size_t i = 0; i <= moved && i < syncs.size(); ++i) {
            EXPECT_TRUE(syncs[i].shown != L"100%" && syncs[i].shown != complete)
                << "the dialog said \"" << QString::fromStdWString(syncs[i].shown).toStdString() << "\" at the "
                << syncs[i].kind << " flush of " << syncs[i].path << ", before the file was on the medium";
        }
        const std::string final = folder + "/" + names[0].toStdString();
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(final)));
        dlg->CloseCutMode();
    }
}

// A medium that refuses the flush (a stick pulled, a write error the page
// cache only reports then): the cut fails instead of saying "Complete", and
// neither the name nor a temporary file stays; both routes.
TEST_F(CutProgramFlushes, ARefusedFlushFailsTheCutAndLeavesNoFile)
{
    struct Case {
        bool disk;
        int type;
        const char* folder;
    } cases[] = {{false, CCutVideoDlgEventImp::kTypeDav, "refused-local-dav"},
                 {false, CCutVideoDlgEventImp::kTypeAvi, "refused-local-avi"},
                 {true, CCutVideoDlgEventImp::kTypeDav, "refused-disk-dav"},
                 {true, CCutVideoDlgEventImp::kTypeMp4, "refused-disk-mp4"}};
    bool diskPlaying = false;
    PlayLocalDay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        if (c.disk && !diskPlaying) {
            PlayDiskBatch();
            diskPlaying = true;
        }
        messages.clear();
        g_syncError = EIO;
        StartCut(QLatin1String(c.folder), c.type);
        bool completed = false;
        const bool ended = PumpUntil(
            [&] {
                completed = completed || dlg->GetCutState() == 4 || dlg->GetProgressText() == L"100%";
                return dlg->GetCutState() == 5 || (dlg->GetCutState() == 0 && !messages.empty()) || completed;
            },
            120000);
        g_syncError = 0;
        ASSERT_TRUE(ended) << Describe();
        EXPECT_FALSE(completed) << "a cut whose flush failed said it was done";
        EXPECT_TRUE(PumpUntil([&] { return Written().isEmpty(); }, kHangMs)) << Written().join(' ').toStdString();
        dlg->CloseCutMode();
    }
}

// Pictures of a local recording cancelled while they are written: by the
// time the dialog has closed cut mode, not one picture or part of one is
// left in the folder (they went at once, not when the converter let go).
TEST_F(CutProgram, CancelledPicturesAreGoneWhenCutModeCloses)
{
    PlayLocalDay();
    StartCut(QStringLiteral("pictures-cancel"), CCutVideoDlgEventImp::kTypeJpeg);
    ASSERT_TRUE(PumpUntil([&] { return Written().size() >= 3 || dlg->GetCutState() >= 4; }, kHangMs)) << Describe();
    ASSERT_EQ(dlg->GetCutState(), 3) << "the pictures ended before the cancel: " << Describe();
    QAbstractButton* cancel = DialogButton(dlg->GetDlg(), L"Cancel");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_EQ(dlg->GetCutState(), 0);
    EXPECT_FALSE(screen->GetToolBoxBar()->IsVideoCutChecked());
    EXPECT_EQ(Written(), QStringList());
}

// A target folder on a small file system (a tmpfs of 64 KiB, far below the
// cut's size): OK is refused with the little-room warning before anything
// runs, no file is left there and cut mode stays open for another folder.
// Mounting needs root, as CI runs.
TEST_F(CutProgram, AFolderWithoutRoomIsRefusedAtOkAndGetsNoFile)
{
    PlayLocalDay();
    const QString folder = QStringLiteral("small");
    if (!MountSmallFolder(folder, "64k"))
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno)
                     << "): the little-room refusal needs root";
    messages.clear();
    StartCut(folder, CCutVideoDlgEventImp::kTypeDav);
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }, kHangMs)) << Describe();
    Pump(500);  // an export that started anyway would move on meanwhile
    EXPECT_EQ(messages, std::vector<std::wstring>{
                            TranslateString(L"There is a few disk space, pertinent operation may be failed!")});
    EXPECT_EQ(dlg->GetCutState(), 1) << Describe();
    EXPECT_TRUE(screen->GetToolBoxBar()->IsVideoCutChecked());
    EXPECT_TRUE(Written().isEmpty()) << Written().join(' ').toStdString();
    dlg->CloseCutMode();
}

class CutProgramBigRecording : public CutProgram {
protected:
    CutProgramBigRecording() { bigRecording = true; }
};

// A folder with more room than the dialog's minimum of 10 MiB but less than
// the cut needs (a tmpfs of 12 MiB; two minutes at 1.5 Mbit/s, about
// 20 MiB): the dialog lets OK through; the export engine refuses a DAV before
// writing anything, and an AVI fails when the folder fills up. Either way the
// user reads the export's failure, cut mode ends and the folder keeps no
// file. Mounting needs root, as CI runs.
TEST_F(CutProgramBigRecording, ACutLargerThanTheFoldersRoomFailsAndLeavesNoFile)
{
    PlayLocalDay(L"Car03", 1);
    const QString folder = QStringLiteral("roomy");
    if (!MountSmallFolder(folder, "12m"))
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno)
                     << "): the engine's room check needs root";
    for (int type : {CCutVideoDlgEventImp::kTypeDav, CCutVideoDlgEventImp::kTypeAvi}) {
        SCOPED_TRACE(type);
        // Every file made in the folder, even one removed again.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0) << std::strerror(errno);
        ASSERT_GE(::inotify_add_watch(watch, mounted.constData(), IN_CREATE), 0) << std::strerror(errno);
        messages.clear();
        StartCut(folder, type);
        ASSERT_TRUE(PumpUntil([&] { return !messages.empty() && dlg->GetCutState() == 0; }, 180000)) << Describe();
        EXPECT_EQ(messages, std::vector<std::wstring>{TranslateString(L"Create file failed, export failed!")})
            << Describe();
        EXPECT_FALSE(screen->GetToolBoxBar()->IsVideoCutChecked());
        EXPECT_TRUE(PumpUntil([&] { return Written().isEmpty(); }, kHangMs)) << Written().join(' ').toStdString();
        alignas(inotify_event) char events[4096];
        const bool created = ::read(watch, events, sizeof events) > 0;
        ::close(watch);
        // A DAV is refused before its file is made; an AVI fails once the
        // folder is full and its file is removed.
        if (type == CCutVideoDlgEventImp::kTypeDav)
            EXPECT_FALSE(created) << "the DAV was started without the room it needs";
        else
            EXPECT_TRUE(created);
    }
}

// The file list's cut job: a range outside the recordings tells the user
// that no recording lies there, with nothing written, and the next cut runs;
// a second cut of the same
// range into the same folder never writes over the first or over a file of
// the user's.
TEST_F(CutProgram, TheFileListsCutFailsOutsideTheRecordingAndNeverOverwrites)
{
    PlayLocalDay();
    out = root + QStringLiteral("/out/outside");
    ASSERT_TRUE(QDir().mkpath(out));
    messages.clear();
    OpenCutMode();
    SetCtrl(dlg->GetStartTimeCtrl(), static_cast<int>(At(9, 0, 0)));
    SetCtrl(dlg->GetEndTimeCtrl(), static_cast<int>(At(9, 1, 0)));
    dlg->GetExportTypeCombo()->SetCurSel(CCutVideoDlgEventImp::kTypeMp4);
    dlg->GetChannelCombo()->SetCurSel(0);
    DialogButton(dlg->GetDlg(), L"OK")->click();
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }, 120000)) << Describe();
    EXPECT_EQ(messages.back(), TranslateString(L"No recording in the time range, export failed!"));
    Pump(300);
    EXPECT_EQ(dlg->GetCutState(), 0) << Describe();
    EXPECT_EQ(Written(), QStringList());
    EXPECT_TRUE(PumpUntil([&] { return panel->GetDownloadState() == 0; }, kHangMs));
    dlg->CloseCutMode();

    const QStringList first = Cut(QStringLiteral("twice"), CCutVideoDlgEventImp::kTypeDav, true);
    ASSERT_EQ(first.size(), 2) << first.join(' ').toStdString();
    dlg->CloseCutMode();
    QFile mine(out + QLatin1Char('/') + first[1]);
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly | QIODevice::Truncate));
    mine.write("user's file");
    mine.close();
    const qint64 firstSize = QFileInfo(out + QLatin1Char('/') + first[0]).size();
    const QStringList second = Cut(QStringLiteral("twice"), CCutVideoDlgEventImp::kTypeDav, true);
    EXPECT_EQ(second.size(), 4) << second.join(' ').toStdString();
    EXPECT_EQ(QFileInfo(out + QLatin1Char('/') + first[0]).size(), firstSize);
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("user's file"));
    dlg->CloseCutMode();
}

// Extern Disk in the file list's source list: the play area shows the
// detail timeline without its button back to the main timeline; Local Disk
// gives the button back.
TEST_F(CutProgram, ExternDiskShowsTheDetailTimeLineWithoutItsChangeButton)
{
    std::shared_ptr<CDetailTimeLineEventImp> detail = screen->GetDetailTimeLinePanel();
    ASSERT_NE(detail, nullptr);
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    Pump(200);
    EXPECT_EQ(screen->IsDetailTimeLineShown(), 1);
    EXPECT_FALSE(detail->IsChangeButtonShown());
    EXPECT_EQ(screen->IsVideoAreaShown(), 1);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("cut_program_extern_disk.png")));
    panel->m_pSourceCombo->SetCurSel(0);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 0);
    Pump(200);
    EXPECT_TRUE(detail->IsChangeButtonShown());
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}

class CutProgramReusedFile : public CutProgram {
protected:
    CutProgramReusedFile()
    {
        reusedFile = true;
        // The zeroed ten seconds close up on the timeline: it shows the
        // recorder's 12:00:40 to 12:00:50 at 12:00:30 to 12:00:40.
        recordedOffset = 10;
        cutFrom = At(12, 0, 30);
        cutTo = At(12, 0, 40);
    }

    // Cuts of the recorder's 12:00:55 to 12:00:59 into DAV and AVI: exactly
    // the newer recording's bytes from the group at groupAt (of 12:00:55) to
    // its end, and exactly its last 125 pictures.
    void ExpectCutsOfTheNewerRecordingsEnd(const QByteArray& newer, int groupAt)
    {
        // Shown ten seconds earlier on the timeline, behind the zeroed
        // seconds closed up.
        cutFrom = At(12, 0, 45);
        cutTo = At(12, 0, 49);
        QStringList names = Cut(QStringLiteral("dav-55"), CCutVideoDlgEventImp::kTypeDav, false);
        ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
        const QByteArray tail = ReadAll(out + QLatin1Char('/') + names[0]);
        EXPECT_TRUE(tail == newer.mid(groupAt)) << tail.size() << " bytes, the newer recording's last "
                                                << newer.size() - groupAt << " expected";
        dlg->CloseCutMode();

        names = Cut(QStringLiteral("avi-55"), CCutVideoDlgEventImp::kTypeAvi, false);
        ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
        const QStringList pictures = PictureDigests(out + QLatin1Char('/') + names[0]);
        const QStringList newerPictures = PictureDigests(root + QStringLiteral("/newer.mp4"));
        ASSERT_EQ(newerPictures.size(), 60 * 25);
        EXPECT_TRUE(pictures == newerPictures.mid(55 * 25))
            << pictures.size() << " pictures decode, the newer recording's last " << 5 * 25 << " expected";
        dlg->CloseCutMode();
    }
};

// A recorder file written over an older recording, played from the tree and
// cut from the Video Cut dialog into MP4 over the recorder's 12:00:40 to
// 12:00:50 (as the timeline shows them): the cut completes and holds exactly
// the newer recording's pictures from the key frame at 12:00:40 through the
// one after the end, none of the older recording's records behind them.
TEST_F(CutProgramReusedFile, ACutHoldsOnlyTheRecordingThatHoldsTheRange)
{
    PlayLocalDay(L"Car04", 1);
    const QStringList newer = PictureDigests(root + QStringLiteral("/newer.mp4"));
    ASSERT_EQ(newer.size(), 60 * 25);
    ExpectMp4Cut(QStringLiteral("reused"), newer.mid(40 * 25, 11 * 25 + 1));
    dlg->CloseCutMode();
}

// The same reused file cut into DAV and AVI from the Video Cut dialog, whose
// export engine copies or converts the byte range of the playing recording,
// each range typed as the timeline shows it (the zeroed seconds closed up):
// the recorder's 12:00:40 to 12:00:50 gives exactly the newer recording's
// bytes from the group of the key frame at 12:00:40 through the key frame
// after 12:00:50; its 12:00:55 to 12:00:59 runs to the newer recording's
// last record and holds none of the older one's behind it (in AVI: exactly
// its last 125 pictures); a range over the closed-up zeros starts at the
// key frame of its start and holds nothing of the zeroed seconds nor of the
// older recording.
// A range past all footage holds nothing: in DAV, AVI and MP4 alike the user
// is told that no recording lies there, and no file is written.
TEST_F(CutProgramReusedFile, AnExportOfTheRangeHoldsOnlyTheRecordingThatHoldsIt)
{
    PlayLocalDay(L"Car04", 1);
    QFile source(root + QStringLiteral("/newer.dav"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray newer = source.readAll();
    // The newer recording's key frames: where each one's group begins and
    // where the key frame's record ends.
    struct Key {
        int64_t timeMs;
        int groupAt, endAt;
    };
    std::vector<Key> newerKeys;
    int desc = -1;
    for (int off = 0; off < newer.size();) {
        MARLOK::DavRecordView rec;
        ASSERT_EQ(MARLOK::ParseDavRecord(reinterpret_cast<const uint8_t*>(newer.constData()) + off,
                                         static_cast<size_t>(newer.size() - off), &rec),
                  MARLOK::DavParse::Ok);
        if (rec.header.type == MARLOK::kDavStreamDesc)
            desc = off;
        if (MARLOK::IsDavVideoType(rec.header.type) && (rec.header.flags & MARLOK::kDavFlagKey))
            newerKeys.push_back(Key{rec.header.timeMs, desc >= 0 ? desc : off, off + static_cast<int>(rec.totalSize)});
        off += static_cast<int>(rec.totalSize);
    }
    const auto atOrBefore = [&](int64_t ms) {
        Key k{};
        for (const Key& key : newerKeys)
            if (key.timeMs <= ms)
                k = key;
        return k;
    };
    const auto after = [&](int64_t ms) {
        for (const Key& key : newerKeys)
            if (key.timeMs > ms)
                return key;
        return Key{};
    };
    const int64_t noon = At(12, 0, 0) * int64_t{1000};

    cutFrom = At(12, 0, 30);
    cutTo = At(12, 0, 40);
    QStringList names = Cut(QStringLiteral("dav-40"), CCutVideoDlgEventImp::kTypeDav, false);
    ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
    const int from40 = atOrBefore(noon + 40000).groupAt, to50 = after(noon + 50999).endAt;
    ASSERT_GT(to50, from40);
    EXPECT_TRUE(ReadAll(out + QLatin1Char('/') + names[0]) == newer.mid(from40, to50 - from40))
        << "the DAV cut of 12:00:40-50 is not the newer recording's bytes of that range";
    dlg->CloseCutMode();

    ExpectCutsOfTheNewerRecordingsEnd(newer, atOrBefore(noon + 55000).groupAt);

    // 12:00:19 to 12:00:21 on the timeline: the recorder's 12:00:19 and,
    // behind the zeros, 12:00:30 and 12:00:31 (one run of records each).
    cutFrom = At(12, 0, 19);
    cutTo = At(12, 0, 21);
    names = Cut(QStringLiteral("dav-zeroed"), CCutVideoDlgEventImp::kTypeDav, false);
    ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
    const cutcover::DavTimes around = cutcover::ReadDavTimes((out + QLatin1Char('/') + names[0]).toStdString());
    ASSERT_FALSE(around.video.empty());
    EXPECT_EQ(around.keys.front(), noon + 19000);
    EXPECT_EQ(std::count_if(around.video.begin(), around.video.end(),
                            [&](int64_t t) { return t < noon + 19000 || (t >= noon + 20000 && t < noon + 30000) ||
                                                    t >= noon + 32000; }),
              0);
    dlg->CloseCutMode();

    // Nothing to export: the user is told so, and the cut mode ends.
    for (const int type :
         {CCutVideoDlgEventImp::kTypeDav, CCutVideoDlgEventImp::kTypeAvi, CCutVideoDlgEventImp::kTypeMp4}) {
        SCOPED_TRACE(type);
        out = outBase + QStringLiteral("/zeroed-%1").arg(type);
        ASSERT_TRUE(QDir().mkpath(out));
        messages.clear();
        OpenCutMode();
        SetCtrl(dlg->GetStartTimeCtrl(), static_cast<int>(At(12, 5, 0)));
        SetCtrl(dlg->GetEndTimeCtrl(), static_cast<int>(At(12, 5, 5)));
        dlg->GetExportTypeCombo()->SetCurSel(type);
        dlg->GetChannelCombo()->SetCurSel(0);
        DialogButton(dlg->GetDlg(), L"OK")->click();
        ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }, 120000)) << Describe();
        // The dialog refuses a DAV or AVI range past the timeline's end before
        // it starts; an MP4's is looked for in the recordings.
        const bool toMp4 = type == CCutVideoDlgEventImp::kTypeMp4;
        EXPECT_EQ(messages.back(), TranslateString(toMp4 ? L"No recording in the time range, export failed!"
                                                       : L"Wrong time,please reset!"));
        Pump(300);
        EXPECT_EQ(Written(), QStringList());
        EXPECT_EQ(dlg->GetCutState(), toMp4 ? 0 : 1);
        dlg->CloseCutMode();
    }
}

// The same reused file's pictures of 12:00:45 to 12:00:55 as the timeline
// shows them, over the boundary between the newer recording and the older
// one behind its end, from the Video Cut dialog into JPEG: each file is
// named after the second at which play's timeline shows its picture, and
// holds the first picture play shows in that second. The newer recording's
// 12:00:55 to 12:00:59 show ten seconds earlier (its zeroed seconds closed
// up); the older recording's first record read (its first 5,000 bytes are
// lost) shows one interval after the newer one's last picture, at
// 12:00:50.000, and the pictures of its group before the first whole key
// frame keep their places there.
TEST_F(CutProgramReusedFile, PicturesOverTheBoundaryAreNamedByTheTimelinesTime)
{
    PlayLocalDay(L"Car04", 1);
    QFile source(root + QStringLiteral("/older.dav"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray older = source.readAll();
    // The first picture record read behind the cut-off one, and the first
    // key frame: the first picture shown.
    int64_t firstMs = -1, keyMs = -1;
    for (int off = 5000; off + static_cast<int>(MARLOK::kDavHeaderSize) <= older.size() && keyMs < 0; ++off) {
        MARLOK::DavRecordView rec;
        if (MARLOK::ParseDavRecord(reinterpret_cast<const uint8_t*>(older.constData()) + off,
                                   static_cast<size_t>(older.size() - off), &rec) != MARLOK::DavParse::Ok ||
            !MARLOK::IsDavVideoType(rec.header.type))
            continue;
        if (firstMs < 0)
            firstMs = rec.header.timeMs;
        if (rec.header.flags & MARLOK::kDavFlagKey)
            keyMs = rec.header.timeMs;
    }
    ASSERT_GE(firstMs, 0);
    ASSERT_GE(keyMs, firstMs);
    const int64_t olderMs = At(11, 0, 0) * int64_t{1000}, boundaryMs = At(12, 0, 50) * int64_t{1000};
    ASSERT_GT(firstMs, olderMs);
    ASSERT_LT(firstMs, olderMs + 2000);

    cutFrom = At(12, 0, 45);
    cutTo = At(12, 0, 55);
    const QStringList names = Cut(QStringLiteral("jpg-boundary"), CCutVideoDlgEventImp::kTypeJpeg, false);
    ASSERT_GE(names.size(), 11) << names.join(' ').toStdString();
    ASSERT_LE(names.size(), 12) << names.join(' ').toStdString();
    QStringList wrong;
    for (int i = 0; i < 11; ++i) {
        const int64_t secondMs = (cutFrom + i) * int64_t{1000};
        const QDateTime second = QDateTime::fromSecsSinceEpoch(cutFrom + i);
        EXPECT_EQ(names[i].toStdString(), second.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + ".jpg");
        // The newer recording's picture n shows at 12:00:00 + 40 n - 10 s;
        // the older one's at 12:00:50 + 40 n - (firstMs - olderMs).
        const bool newer = secondMs < boundaryMs;
        const QString clip = newer ? QStringLiteral("newer.mp4") : QStringLiteral("older.mp4");
        const int64_t sinceFirst =
            newer ? secondMs - At(12, 0, 0) * int64_t{1000} + 10000 : secondMs - boundaryMs + (firstMs - olderMs);
        const int n = std::max(static_cast<int>((sinceFirst + 39) / 40),
                               newer ? 0 : static_cast<int>((keyMs - olderMs) / 40));
        const QImage taken(out + QLatin1Char('/') + names[i]);
        const double own = Difference(taken, Frame(n, clip));
        if (!(own < 10.0 && own < Difference(taken, Frame(n - 1, clip)) && own < Difference(taken, Frame(n + 1, clip))))
            wrong << names[i];
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " of 11 files hold no picture of their second on the timeline: "
                                 << wrong.join(' ').toStdString();
    dlg->CloseCutMode();
}

class CutProgramTwoRecordings : public CutProgram {
protected:
    CutProgramTwoRecordings()
    {
        twoRecordings = true;
        // The zeros between close up on the timeline: the second recording's
        // 12:05:00 to 12:05:10 shows at 12:01:00 to 12:01:10.
        cutFrom = At(12, 0, 50);
        cutTo = At(12, 1, 10);
    }
};

// A file that holds two recordings (12:00 and 12:05, zeros between), cut from
// the Video Cut dialog into MP4 over the recorder's 12:00:50 to 12:05:10 (as
// the timeline shows them, the zeros closed up): the cut holds the
// first recording's part from its key frame at 12:00:50 to its end, then the
// second's from its first key frame through the one after the end, each
// picture its own.
TEST_F(CutProgramTwoRecordings, ACutOverTwoRecordingsHoldsEachOnesPart)
{
    PlayLocalDay(L"Car05", 1);
    const QStringList minute = PictureDigests(root + QStringLiteral("/minute.mp4"));
    ASSERT_EQ(minute.size(), 60 * 25);
    ExpectMp4Cut(QStringLiteral("two"), minute.mid(50 * 25) + minute.mid(0, 10 * 25 + 26));
}

class CutProgramClockAhead : public CutProgram {
protected:
    CutProgramClockAhead() { clockAhead = true; }
};

// A recording whose clock jumped an hour ahead, exported whole from the Video
// Cut dialog into AVI (which stores a gap as skipped frames): the export
// completes, the jump closed up to one frame, and holds every picture of the
// half before the jump, each one its own.
TEST_F(CutProgramClockAhead, AnAviOverAForwardClockJumpCompletes)
{
    PlayLocalDay(L"Car06", 1);
    out = outBase + QStringLiteral("/ahead");
    ASSERT_TRUE(QDir().mkpath(out));
    messages.clear();
    OpenCutMode();  // the window's whole range, as the dialog offers it
    dlg->GetExportTypeCombo()->SetCurSel(CCutVideoDlgEventImp::kTypeAvi);
    dlg->GetChannelCombo()->SetCurSel(0);
    DialogButton(dlg->GetDlg(), L"OK")->click();
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCutState() == 4 || dlg->GetCutState() == 5; }, 120000)) << Describe();
    Pump(100);
    EXPECT_EQ(dlg->GetCutState(), 4) << Describe();
    const QStringList names = Written();
    ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
    const QStringList half = PictureDigests(root + QStringLiteral("/half.mp4"));
    ASSERT_EQ(half.size(), 30 * 25);
    const QStringList pictures = PictureDigests(out + QLatin1Char('/') + names[0]);
    ASSERT_GE(pictures.size(), half.size());
    EXPECT_TRUE(pictures.mid(0, half.size()) == half) << pictures.size() << " pictures decode";
    dlg->CloseCutMode();
}

class CutProgramReusedFileNumberedOn : public CutProgramReusedFile {
protected:
    CutProgramReusedFileNumberedOn() { numberedOn = true; }
};

// The reused file whose older records (from 12:30) are numbered on from the
// newer recording's last: cut from the Video Cut dialog over the recorder's
// 12:00:55 to 12:00:59, the DAV holds exactly the newer recording's bytes from the group
// of 12:00:55 to its end, and the AVI exactly its last 125 pictures: none of
// the older records behind it, though their numbers go on.
TEST_F(CutProgramReusedFileNumberedOn, ACutAtTheNewerRecordingsEndHoldsNoneOfTheOlder)
{
    PlayLocalDay(L"Car04", 1);
    const QByteArray newer = ReadAll(root + QStringLiteral("/newer.dav"));
    const int64_t from = At(12, 0, 55) * int64_t{1000};
    // The group of the last key frame at or before 12:00:55.
    const std::vector<uint8_t> bytes(newer.begin(), newer.end());
    int group = -1, desc = -1;
    for (const recordershapes::Record& r : recordershapes::RecordsOf(bytes)) {
        const MARLOK::DavRecordHeader& h = r.view.header;
        if (h.type == MARLOK::kDavStreamDesc)
            desc = static_cast<int>(r.at);
        if (MARLOK::IsDavVideoType(h.type) && (h.flags & MARLOK::kDavFlagKey) && h.timeMs <= from)
            group = desc;
    }
    ASSERT_GT(group, 0);
    ExpectCutsOfTheNewerRecordingsEnd(newer, group);
}

class CutProgramClockSetBack : public CutProgram {
protected:
    CutProgramClockSetBack()
    {
        clockSetBack = true;
        recordedOffset = -3600;
        cutFrom = At(12, 0, 40);
        cutTo = At(12, 0, 50);
    }
};

// A recorder file whose clock was set back an hour at 12:00:30 plays on a
// timeline of 12:00:00 to 12:01:00. The Video Cut dialog offers that range,
// and 12:00:40 to 12:00:50 as the timeline shows it (recorded at 11:00:40
// to 11:00:50) exports the pictures shown there: in DAV the records from the
// key frame of 11:00:40 through the one after 11:00:50, in AVI and MP4 the
// recording's pictures from its 40th second on.
TEST_F(CutProgramClockSetBack, ARangeAsTheTimelineShowsItExportsItsFootage)
{
    PlayLocalDay(L"Car07", 1);
    OpenCutMode();
    EXPECT_EQ(screen->GetMainTimeLinePanel()->GetCurrentTimeRange().start, At(12, 0, 0));
    EXPECT_EQ(screen->GetMainTimeLinePanel()->GetCurrentTimeRange().end, At(12, 1, 0));
    dlg->CloseCutMode();

    QStringList names = Cut(QStringLiteral("dav"), CCutVideoDlgEventImp::kTypeDav, false);
    ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
    const cutcover::DavTimes dav = cutcover::ReadDavTimes((out + QLatin1Char('/') + names[0]).toStdString());
    const int64_t hourBack = int64_t{3600} * 1000;
    ASSERT_FALSE(dav.video.empty());
    EXPECT_EQ(dav.video.front(), At(12, 0, 40) * 1000 - hourBack);
    EXPECT_EQ(dav.keys.front(), dav.video.front());
    EXPECT_GE(dav.video.back(), At(12, 0, 50) * 1000 - hourBack);
    EXPECT_LE(dav.video.back(), At(12, 0, 52) * 1000 - hourBack);
    dlg->CloseCutMode();

    const QStringList recorded = PictureDigests(root + QStringLiteral("/newer.mp4"));
    ASSERT_EQ(recorded.size(), 60 * 25);
    for (int type : {CCutVideoDlgEventImp::kTypeAvi, CCutVideoDlgEventImp::kTypeMp4}) {
        SCOPED_TRACE(type);
        names = Cut(type == CCutVideoDlgEventImp::kTypeAvi ? QStringLiteral("avi") : QStringLiteral("mp4"), type, false);
        ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
        const QStringList pictures = PictureDigests(out + QLatin1Char('/') + names[0]);
        EXPECT_GE(pictures.size(), 11 * 25);
        EXPECT_TRUE(pictures.mid(0, 11 * 25) == recorded.mid(40 * 25, 11 * 25))
            << pictures.size() << " pictures decode, not the recording's from its 40th second on";
        dlg->CloseCutMode();
    }
}

// With the parameter, cut off a fifth of the way into the key frame, whose
// length then runs on over the older group's stream description and key
// frame; else where one of the older records begins.
class CutProgramCutOffOnARecord : public CutProgram, public ::testing::WithParamInterface<bool> {
protected:
    CutProgramCutOffOnARecord()
    {
        cutOffAFifth = GetParam();
        cutOffOnARecord = !cutOffAFifth;
        cutFrom = At(12, 0, 5);  // indexed inside the newer recording
        cutTo = At(12, 0, 8);
    }
};

// A recorder file whose recording was cut off inside its key frame of
// 12:00:10 and written over from 11:00:05 by an older one: the timeline
// plays the newer recording up to 12:00:09.96, the lost key frame keeps its
// place, and the older one follows from 11:00:05, where play reads on at the
// next record inside the key frame's length. 12:00:08 to 12:00:11 as the
// timeline shows it exports the newer recording's pictures of 12:00:08 to
// 12:00:09.96, then the older one's from 11:00:05 on, in DAV, AVI and MP4.
TEST_P(CutProgramCutOffOnARecord, ACutOverTheCutHoldsBothRecordingsPictures)
{
    PlayLocalDay(L"Car08", 1);
    cutFrom = At(12, 0, 8);
    cutTo = At(12, 0, 11);
    const QStringList newer = PictureDigests(root + QStringLiteral("/newer.mp4"));
    const QStringList older = PictureDigests(root + QStringLiteral("/older.mp4"));
    ASSERT_EQ(newer.size(), 60 * 25);
    ASSERT_EQ(older.size(), 20 * 25);
    for (int type : {CCutVideoDlgEventImp::kTypeDav, CCutVideoDlgEventImp::kTypeAvi, CCutVideoDlgEventImp::kTypeMp4}) {
        SCOPED_TRACE(type);
        const QString folder = type == CCutVideoDlgEventImp::kTypeDav   ? QStringLiteral("dav")
                               : type == CCutVideoDlgEventImp::kTypeAvi ? QStringLiteral("avi")
                                                                        : QStringLiteral("mp4");
        const QStringList names = Cut(folder, type, false);
        ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
        const QString path = out + QLatin1Char('/') + names[0];
        if (type == CCutVideoDlgEventImp::kTypeDav) {
            // The records of both: the newer one's from the key frame of
            // 12:00:08, the older one's from 11:00:05 past 11:00:06 (after
            // the bytes written of the key frame cut off, read past as play
            // reads past them).
            QFile cut(path);
            ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
            const QByteArray got = cut.readAll();
            const auto* data = reinterpret_cast<const uint8_t*>(got.constData());
            const size_t size = static_cast<size_t>(got.size());
            std::vector<int64_t> video, cutKeys;
            for (size_t off = 0; off < size;) {
                MARLOK::DavRecordView rec;
                if (MARLOK::ParseDavRecord(data + off, size - off, &rec) != MARLOK::DavParse::Ok) {
                    off = MARLOK::FindDavMagic(data, size, off + 1);
                    continue;
                }
                if (MARLOK::IsDavVideoType(rec.header.type)) {
                    video.push_back(rec.header.timeMs);
                    if (rec.header.flags & MARLOK::kDavFlagKey)
                        cutKeys.push_back(rec.header.timeMs);
                }
                off += rec.totalSize;
            }
            ASSERT_FALSE(cutKeys.empty());
            EXPECT_EQ(cutKeys.front(), At(12, 0, 8) * 1000);
            const auto has = [&](int64_t ms) { return std::find(video.begin(), video.end(), ms) != video.end(); };
            EXPECT_TRUE(has(At(12, 0, 9) * 1000 + 960));
            EXPECT_TRUE(has(At(11, 0, 5) * 1000));
            EXPECT_TRUE(has(At(11, 0, 6) * 1000 + 960));
            dlg->CloseCutMode();
            continue;
        }
        const QStringList pictures = PictureDigests(path);
        ASSERT_GE(pictures.size(), 2 * 25 + 24) << pictures.size() << " pictures";
        EXPECT_TRUE(pictures.mid(0, 2 * 25) == newer.mid(8 * 25, 2 * 25))
            << "not the newer recording's pictures of 12:00:08 to 12:00:09.96 first";
        EXPECT_TRUE(pictures.mid(2 * 25, 24) == older.mid(5 * 25, 24))
            << "not the older recording's pictures from 11:00:05 on after them";
        dlg->CloseCutMode();
    }
}

INSTANTIATE_TEST_SUITE_P(Where, CutProgramCutOffOnARecord, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? std::string("AFifthIntoTheKeyFrame") : std::string("OnAnOlderRecord");
                         });

class CutProgramAcrossAClockSetBack : public CutProgramClockSetBack {
protected:
    CutProgramAcrossAClockSetBack()
    {
        cutFrom = At(12, 0, 20);
        cutTo = At(12, 0, 40);
    }
};

// 12:00:20 to 12:00:40 as the timeline shows it runs over the step: an MP4
// (and an AVI) cut from the Video Cut dialog holds the recording's pictures
// from its 20th second through its 40th, those recorded before the step and
// those after it one after the other, the MP4's at times that always
// increase.
TEST_F(CutProgramAcrossAClockSetBack, ACutOverTheStepHoldsBothSidesInOrder)
{
    PlayLocalDay(L"Car07", 1);
    const QStringList recorded = PictureDigests(root + QStringLiteral("/newer.mp4"));
    ASSERT_EQ(recorded.size(), 60 * 25);
    for (int type : {CCutVideoDlgEventImp::kTypeMp4, CCutVideoDlgEventImp::kTypeAvi}) {
        SCOPED_TRACE(type);
        const QStringList names =
            Cut(type == CCutVideoDlgEventImp::kTypeAvi ? QStringLiteral("avi") : QStringLiteral("mp4"), type, false);
        ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
        const QString path = out + QLatin1Char('/') + names[0];
        const QStringList pictures = PictureDigests(path);
        EXPECT_GE(pictures.size(), 21 * 25);
        EXPECT_TRUE(pictures.mid(0, 21 * 25) == recorded.mid(20 * 25, 21 * 25))
            << pictures.size() << " pictures decode, not the recording's from its 20th second through its 40th";
        if (type == CCutVideoDlgEventImp::kTypeMp4) {  // an AVI's pictures carry no times of their own
            const QStringList times =
                QString::fromStdString(cutcover::Probe("-select_streams v:0 -show_entries frame=pts_time -of csv=p=0",
                                                       path.toStdString()))
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            EXPECT_EQ(times.size(), pictures.size());
            for (int i = 1; i < times.size(); ++i)
                ASSERT_GT(times[i].toDouble(), times[i - 1].toDouble()) << "picture " << i;
        }
        dlg->CloseCutMode();
    }
}

class CutProgramClockSteps : public CutProgram {
protected:
    CutProgramClockSteps()
    {
        clockSteps = true;
        // Before the steps: the layer's key-frame lookups find them at once.
        cutFrom = At(12, 0, 5);
        cutTo = At(12, 0, 8);
    }

    // The vehicle's recording played, then 12:00:from to 12:00:to as the
    // timeline shows it cut from the Video Cut dialog into DAV, AVI, MP4 and
    // JPEG pictures: each holds play's pictures of those seconds (the
    // recording's pictures from its second `from` on, in file order), from
    // the key frame at the start through, at most, the key frame after the
    // end (which a cut holds, so that the pictures before it decode).
    // `elsewhere`: the recording's second the recorder dated as `from` too,
    // which the pictures must not be. `clip`: the recording's source.
    void ExpectCutsHoldPlaysPictures(const wchar_t* vehicle, const QString& file, int from, int to, int elsewhere,
                                     const QString& clip = QStringLiteral("newer.mp4"))
    {
        ASSERT_NO_FATAL_FAILURE(PlayLocalDay(vehicle, 1));
        cutFrom = At(12, 0, from);
        cutTo = At(12, 0, to);
        const QStringList recorded = PictureDigests(root + QLatin1Char('/') + clip);
        ASSERT_EQ(recorded.size(), 60 * 25);
        const int first = from * 25, count = (to - from + 1) * 25;

        // DAV: the file's bytes from the group of its key frame of the
        // start second (the from-th in file order, one a second) through
        // the key frame after the range.
        const QByteArray bytes = ReadAll(root + QStringLiteral("/rec/") + file);
        const std::vector<std::pair<size_t, size_t>> groups = KeyGroups(bytes);
        ASSERT_EQ(groups.size(), 60u);
        QStringList names = Cut(QStringLiteral("dav"), CCutVideoDlgEventImp::kTypeDav, false);
        ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
        const size_t begin = groups[static_cast<size_t>(from)].first, end = groups[static_cast<size_t>(to + 1)].second;
        EXPECT_TRUE(ReadAll(out + QLatin1Char('/') + names[0]) == bytes.mid(static_cast<int>(begin),
                                                                              static_cast<int>(end - begin)))
            << "the DAV is not the file's records of the range as play shows it";
        dlg->CloseCutMode();

        for (const int type : {CCutVideoDlgEventImp::kTypeAvi, CCutVideoDlgEventImp::kTypeMp4}) {
            SCOPED_TRACE(type);
            names = Cut(type == CCutVideoDlgEventImp::kTypeAvi ? QStringLiteral("avi") : QStringLiteral("mp4"), type,
                        false);
            ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
            const QStringList pictures = PictureDigests(out + QLatin1Char('/') + names[0]);
            EXPECT_TRUE(pictures.mid(0, count) == recorded.mid(first, count) &&
                        (pictures.size() == count ||
                         (pictures.size() == count + 1 && pictures.back() == recorded[first + count])))
                << pictures.size() << " pictures decode, not the recording's " << count << " from its second "
                << from << " on";
            dlg->CloseCutMode();
        }

        // Pictures, one a second, named as the timeline shows them: each is
        // the recording's picture of that second, not the one the recorder
        // dated the same elsewhere.
        names = Cut(QStringLiteral("jpg"), CCutVideoDlgEventImp::kTypeJpeg, false);
        ASSERT_GE(names.size(), to - from + 1) << names.join(' ').toStdString();
        EXPECT_LE(names.size(), to - from + 2) << names.join(' ').toStdString();
        for (int i = 0; i < names.size() && i <= to - from; ++i) {
            const QDateTime second = QDateTime::fromSecsSinceEpoch(At(12, 0, from + i));
            EXPECT_EQ(names[i].toStdString(), second.toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + ".jpg");
        }
        const QImage taken(out + QLatin1Char('/') + names[0]);
        const double own = Difference(taken, Frame(first, clip)), other = Difference(taken, Frame(elsewhere * 25, clip));
        EXPECT_LT(own, 10.0) << "the first picture is not the recording's of its second " << from;
        EXPECT_LT(own * 3, other);
        dlg->CloseCutMode();
    }

};

// A recording whose clock was set back 10 s at 12:00:30 holds the recorder's
// 12:00:20 to 12:00:30 twice. Its 12:00:31 to 12:00:33 as the timeline shows
// them (recorded after the step, at 12:00:21 to 12:00:23) exports the
// pictures play shows there, none of those recorded at the same times
// before the step.
TEST_F(CutProgramClockSteps, ARangeJustAfterASmallStepBackHoldsPlaysPictures)
{
    ExpectCutsHoldPlaysPictures(L"Car09", QStringLiteral("Car09_ch1_main_20240501120000_20240501120110.dav"), 31, 33,
                                21);
}

// A recording whose clock was set back an hour at 12:00:30 and set right at
// 12:00:46: its 12:00:40 to 12:00:50 as the timeline shows them (recorded at
// 11:00:40 to 11:00:45 and 12:00:46 to 12:00:50) exports the pictures play
// shows there, nothing of the seconds around them.
TEST_F(CutProgramClockSteps, ARangeAcrossAForwardJumpHoldsPlaysPictures)
{
    ExpectCutsHoldPlaysPictures(L"Car10", QStringLiteral("Car10_ch1_main_20240501120000_20240501120100.dav"), 40, 50,
                                0);
}

class CutProgramStepAmidAGroup : public CutProgramClockSteps {
protected:
    CutProgramStepAmidAGroup()
    {
        clockSteps = false;
        stepAmidGroup = true;
    }
};

// A recording whose clock was set back 10 s amid its group of 12:00:30, at
// 12:00:30.48: play shows its pictures on at 12:00:30.48 of the timeline.
// 12:00:25 to 12:00:35 cut from the Video Cut dialog holds every one of
// them, those after the step too, which decode from the key frame before
// it; none of the pictures the recorder dated 12:00:25 after the step.
TEST_F(CutProgramStepAmidAGroup, ARangeOverAStepBackAmidAGroupHoldsPlaysPictures)
{
    ExpectCutsHoldPlaysPictures(L"Car13", QStringLiteral("Car13_ch1_main_20240501120000_20240501120050.dav"), 25, 35,
                                35, QStringLiteral("flat.mp4"));
}

class CutProgramOverlappingDiskRecords : public CutProgram {
protected:
    CutProgramOverlappingDiskRecords() { secondDiskRecording = true; }
};

// The disk's first channel holds two recordings whose recorder times overlap
// (10:00:00 on and 10:00:30 on). Its record played in a window, cut from the
// Video Cut dialog over 10:00:35 to 10:00:45 into MP4: the file holds that
// record's pictures only, none of the other recording's.
TEST_F(CutProgramOverlappingDiskRecords, ACutOfARecordPlayedInAWindowHoldsNoOtherRecordsPictures)
{
    PlayDiskBatch();
    const std::vector<tagListRecordInfo> listed = panel->GetExternRecordList();
    int window = -1;
    for (const auto& r : screen->GetPlayManagerUILogic()->GetWindowPlayRecords())
        for (const tagListRecordInfo& l : listed)
            if (l.strPath == r.second.path && l.nChannel == 1)
                window = r.first;
    ASSERT_NE(window, -1) << "no window plays the first channel: " << Describe();
    CSFVideoWindow* video = screen->GetVideoWindow();
    QApplication::setActiveWindow(program.Window());
    for (int i = 0; i < video->GetCurrentSubWinCount() && video->GetCurrentSubWinID() != window; ++i) {
        auto* cell = static_cast<QWidget*>(video->GetSubWinHandle(i));
        ASSERT_NE(cell, nullptr);
        QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, cell->rect().center());
        PumpUntil([&] { return video->GetCurrentSubWinIndex() == i; }, kHangMs);
    }
    ASSERT_EQ(video->GetCurrentSubWinID(), window);

    cutFrom = At(10, 0, 35);
    cutTo = At(10, 0, 45);
    const QStringList names = Cut(QStringLiteral("overlap"), CCutVideoDlgEventImp::kTypeMp4, false);
    ASSERT_EQ(names.size(), 1) << names.join(' ').toStdString();
    const QStringList pictures = PictureDigests(out + QLatin1Char('/') + names[0]);
    const QStringList first = PictureDigests(mp4), second = PictureDigests(otherClip);
    int ofFirst = 0, ofSecond = 0;
    for (const QString& p : pictures) {
        ofFirst += first.contains(p) ? 1 : 0;
        ofSecond += second.contains(p) ? 1 : 0;
    }
    EXPECT_GE(pictures.size(), 11 * 25);
    EXPECT_TRUE(ofFirst == pictures.size() || ofSecond == pictures.size())
        << pictures.size() << " pictures: " << ofFirst << " of the first recording, " << ofSecond << " of the second";
}

class CutProgramPictureSeries : public CutProgramClockSteps {
protected:
    CutProgramPictureSeries()
    {
        clockSteps = false;
        longStepBack = true;
    }
};

// Pictures a minute apart of a recording whose clock was set back 30 s at
// 12:00:40, over the step and after it, as the timeline shows them: each is
// named after its second of the timeline and is the picture play shows
// there, not the one the recorder dated the same elsewhere (the timeline's
// 12:00:45 is the recording's second 45, recorded at 12:00:15; the
// recorder's 12:00:45 is its second 75).
TEST_F(CutProgramPictureSeries, PicturesMinutesApartAreTheTimelinesAcrossAStepBack)
{
    ASSERT_NO_FATAL_FAILURE(PlayLocalDay(L"Car12", 1));
    dlg->SetPictureInterval(60);
    struct Case {
        int from, to;                    // seconds after 12:00:00 on the timeline
        std::vector<int> seconds;        // the recording's seconds the pictures show
        std::vector<int> elsewhere;      // the seconds the recorder dated the same
    };
    const Case cases[] = {{5, 130, {5, 65, 125}, {35, 95, 95}}, {45, 145, {45, 105}, {75, 135}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        cutFrom = At(12, 0, 0) + c.from;
        cutTo = At(12, 0, 0) + c.to;
        const QStringList names = Cut(QStringLiteral("minutes%1").arg(c.from), CCutVideoDlgEventImp::kTypeJpeg, false);
        QStringList expected;
        for (const int second : c.seconds)
            expected << QDateTime::fromSecsSinceEpoch(At(12, 0, 0) + second).toString(QStringLiteral("yyyyMMddHHmmss")) +
                            QStringLiteral(".jpg");
        EXPECT_EQ(names, expected);
        for (int k = 0; k < names.size() && k < static_cast<int>(c.seconds.size()); ++k) {
            SCOPED_TRACE(names[k].toStdString());
            const QImage taken(out + QLatin1Char('/') + names[k]);
            const double own = Difference(taken, Frame(c.seconds[k] * 25, QStringLiteral("long.mp4")));
            const double other = Difference(taken, Frame(c.elsewhere[k] * 25, QStringLiteral("long.mp4")));
            EXPECT_LT(own, 10.0) << "not the recording's picture of its second " << c.seconds[k];
            EXPECT_LT(own * 3, other);
        }
        dlg->CloseCutMode();
    }
}

// Both channels of a vehicle, the second one's clock set back an hour at
// 12:00:30, cut together ("AllChannel") from the Video Cut dialog over
// 12:00:40 to 12:00:50 as the timelines show them: each window's file holds
// the pictures its own window plays there.
TEST_F(CutProgramClockSteps, AnAllChannelCutHoldsEachWindowsOwnPictures)
{
    ASSERT_NO_FATAL_FAILURE(PlayLocalDay(L"Car11", 2));
    cutFrom = At(12, 0, 40);
    cutTo = At(12, 0, 50);
    const QStringList recorded = PictureDigests(root + QStringLiteral("/newer.mp4"));
    ASSERT_EQ(recorded.size(), 60 * 25);
    const int first = 40 * 25, count = 11 * 25;
    for (const int type : {CCutVideoDlgEventImp::kTypeMp4, CCutVideoDlgEventImp::kTypeAvi}) {
        SCOPED_TRACE(type);
        const QStringList names =
            Cut(type == CCutVideoDlgEventImp::kTypeAvi ? QStringLiteral("all-avi") : QStringLiteral("all-mp4"), type,
                true);
        ASSERT_EQ(names.size(), 2) << names.join(' ').toStdString();
        for (const QString& name : names) {
            const QStringList pictures = PictureDigests(out + QLatin1Char('/') + name);
            EXPECT_TRUE(pictures.mid(0, count) == recorded.mid(first, count) &&
                        (pictures.size() == count ||
                         (pictures.size() == count + 1 && pictures.back() == recorded[first + count])))
                << name.toStdString() << ": " << pictures.size()
                << " pictures decode, not the recording's from its 40th second through its 50th";
        }
        dlg->CloseCutMode();
    }
}
