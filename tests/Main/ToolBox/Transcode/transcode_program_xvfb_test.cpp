// The whole program in one process: four recordings of the opened folder
// are transcoded to MP4 from the tool box's transcode window, through the
// play area's tool-bar owner, the file list's transcode job and the record
// download manager. Every row ends "Transcode Success" and every target is
// an MP4 of its source's length that shows each of its pictures, a target
// named with 230 bytes too; a PNG of the window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QWidget>
#include <set>
#include <utility>
#include <vector>

#include "../../ToolBars/nullmapview.h"
#include "../../support/boundedtool.h"
#include "../../support/inprocessprogram.h"
#include "../../support/programtestmain.h"
#include "../support/toolboxprogram.h"
#include <gtest/gtest.h>

#include "PlayWinManager/playwinmanagereventimp.h"
#include "ToolBox/Transcode/transcodedlgeventimp.h"
#include "filelistpane.h"
#include "marlok/davformat.h"
#include "playareascreen.h"
#include "recordershapes.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"

using namespace progtest;

namespace {

// ffprobe's container duration and format name; -1 and "" when unreadable.
std::pair<double, QString> Probe(const QString& path)
{
    const ToolRun run = RunBounded(QStringLiteral("ffprobe"),
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                    QStringLiteral("format=duration,format_name"), QStringLiteral("-of"),
                                    QStringLiteral("default=nw=1"), path});
    if (!run.ok) {
        ADD_FAILURE() << run.failure;
        return {-1.0, QString()};
    }
    double duration = -1.0;
    QString format;
    for (const QString& line : QString::fromUtf8(run.output).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("duration="))) duration = line.mid(9).toDouble();
        if (line.startsWith(QStringLiteral("format_name="))) format = line.mid(12);
    }
    return {duration, format};
}

struct Record {
    int offset;
    MARLOK::DavRecordHeader header;
};

// A recording's records as they stand one after the other.
std::vector<Record> Records(const QByteArray& bytes)
{
    std::vector<Record> recs;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    for (size_t off = 0; off < static_cast<size_t>(bytes.size());) {
        MARLOK::DavRecordView r;
        if (MARLOK::ParseDavRecord(data + off, static_cast<size_t>(bytes.size()) - off, &r) != MARLOK::DavParse::Ok ||
            !r.payload)
            break;
        recs.push_back({static_cast<int>(off), r.header});
        off += r.totalSize;
    }
    return recs;
}

bool IsKeyFrame(const MARLOK::DavRecordHeader& h)
{
    return MARLOK::IsDavVideoType(h.type) && (h.flags & MARLOK::kDavFlagKey);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The recording with its records' times moved by shiftMs from the group
// (the stream description before the key frame) at atMs after its start on.
QByteArray Retimed(const QByteArray& bytes, int64_t atMs, int64_t shiftMs)
{
    const std::vector<Record> recs = Records(bytes);
    size_t step = 1;
    while (step < recs.size() &&
           !(IsKeyFrame(recs[step].header) && recs[step].header.timeMs == recs[0].header.timeMs + atMs))
        ++step;
    if (step >= recs.size())
        return QByteArray();
    if (recs[step - 1].header.type == MARLOK::kDavStreamDesc)
        --step;
    QByteArray out = bytes.left(recs[step].offset);
    for (size_t i = step; i < recs.size(); ++i) {
        const MARLOK::DavRecordHeader& h = recs[i].header;
        std::vector<uint8_t> one;
        const auto* payload = reinterpret_cast<const uint8_t*>(bytes.constData()) + recs[i].offset + h.headerLength;
        MARLOK::AppendDavRecord(&one, h.type, h.flags, h.sequence, h.timeMs + shiftMs, payload, h.payloadLength);
        out += QByteArray(reinterpret_cast<const char*>(one.data()), static_cast<int>(one.size()));
    }
    return out;
}

// The tool box's transcode window, as the user opens it from the play
// area, of the program started on folder `rec` writing into `out`, once the
// file list has handed it `files` recordings.
struct TranscodeWindow {
    decltype(ToolBoxBarOf(std::declval<InProcessProgram&>())) bar;
    decltype(bar->GetToolBoxDlg()) toolBox;
    decltype(toolBox->GetTranscodeDlg()) window;

    // Let go of them, the window first, before the program stops.
    void Release()
    {
        window.reset();
        toolBox.reset();
        bar.reset();
    }
};

void OpenTranscodeWindow(InProcessProgram& program, const QString& rec, const QString& out, int files,
                         TranscodeWindow* t)
{
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    g_config.TranscodePath = (out + QLatin1Char('/')).toStdWString();
    t->bar = ToolBoxBarOf(program);
    ASSERT_NE(t->bar, nullptr);
    t->toolBox = t->bar->GetToolBoxDlg();
    ASSERT_NE(t->toolBox, nullptr);
    t->window = t->toolBox->GetTranscodeDlg();
    ASSERT_NE(t->window, nullptr);
    ASSERT_TRUE(PumpUntil([&]() { return t->window->GetFiles().Count() == files; }, 180000))
        << "the transcode window lists " << t->window->GetFiles().Count() << " of the " << files << " recordings";
}

// Inside the window's run: a click on the box above the names ticks the
// whole page, the format of row `format` is picked and the job started.
template <typename Window>
void StartWholePage(Window& window, int format, const wchar_t* ext)
{
    auto* pageBox = dynamic_cast<QWidget*>(window.GetPageBox());
    ASSERT_NE(pageBox, nullptr);
    QTest::mouseClick(pageBox, Qt::LeftButton, Qt::NoModifier, QPoint(5, pageBox->height() / 2));
    Pump(100);
    window.PickFormat(format);
    ASSERT_EQ(window.GetExtension(), ext);
    window.OnBtnStartTranscode();
    ASSERT_TRUE(window.IsTranscoding());
}

// Recorder files holding more than one run of records or a clock step,
// transcoded whole from the tool box's transcode window into the format of
// row `format` (extension ext): a file written over an older recording (whose
// records stay behind its end, the first of them cut off; once with the older
// records numbered on from the newer one's last and its clock half an hour
// ahead), a recording whose clock was set back an hour at 2 s, one whose
// clock jumped an hour ahead at 2 s, and one with a GPS record stamped 1.5 s
// late. Each ends "Transcode Success" and shows every picture of its runs,
// the older recording from its first key frame that stayed whole, none lost
// and none decoded against the other recording's pictures, over the length
// of the pictures it holds; the jump ahead stays in an MP4, and an AVI
// (which stores a gap as skipped frames) closes it up.
void TranscodeRecorderFilesWithClockSteps(int format, const wchar_t* ext)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString out = program.TempPath() + QStringLiteral("/transcoded");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString newerMp4 = program.TempPath() + QStringLiteral("/newer.mp4");
    const QString olderMp4 = program.TempPath() + QStringLiteral("/older.mp4");
    ASSERT_TRUE(MakeMp4(newerMp4, 4));
    ASSERT_TRUE(MakeMp4(olderMp4, 3, QStringLiteral("320x240"), {QStringLiteral("-vf"), QStringLiteral("hflip")}));
    const QString newerDav = program.TempPath() + QStringLiteral("/newer.dav");
    const QString olderDav = program.TempPath() + QStringLiteral("/older.dav");
    const QString aheadDav = program.TempPath() + QStringLiteral("/ahead.dav");
    ASSERT_TRUE(MakeDav(newerMp4, newerDav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
    ASSERT_TRUE(MakeDav(olderMp4, olderDav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 11:00:00")}));
    ASSERT_TRUE(MakeDav(olderMp4, aheadDav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:30:00")}));
    const QByteArray newer = ReadAll(newerDav), older = ReadAll(olderDav);
    const auto bytesOf = [](const QByteArray& b) { return std::vector<uint8_t>(b.begin(), b.end()); };
    const auto arrayOf = [](const std::vector<uint8_t>& b) {
        return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
    };
    const QStringList newerPictures = PictureDigests(newerMp4), olderPictures = PictureDigests(olderMp4);
    ASSERT_EQ(newerPictures.size(), 100);
    ASSERT_EQ(olderPictures.size(), 75);

    // The reused file: the older recording less its first 5,000 bytes behind
    // the newer one; its pictures count from its first key frame kept whole.
    constexpr int kLost = 5000;
    int olderFirst = 0;
    for (const Record& r : Records(older)) {
        if (!MARLOK::IsDavVideoType(r.header.type))
            continue;
        if (IsKeyFrame(r.header) && r.offset >= kLost)
            break;
        ++olderFirst;
    }
    ASSERT_GT(olderFirst, 0) << "the lost bytes take the older recording's first key frame";
    ASSERT_LT(olderFirst, olderPictures.size());
    ASSERT_TRUE(WriteAll(rec + QStringLiteral("/reused.dav"), newer + older.mid(kLost)));
    // The same with the older records numbered on from the newer one's last
    // (records are numbered per file), their clock half an hour ahead.
    const std::vector<uint8_t> aheadOn =
        recordershapes::Renumbered(bytesOf(ReadAll(aheadDav)), recordershapes::LastSequence(bytesOf(newer)) + 1);
    ASSERT_TRUE(WriteAll(rec + QStringLiteral("/numbered on.dav"), newer + arrayOf(aheadOn).mid(kLost)));
    const QByteArray setBack = Retimed(newer, 2000, -3600 * 1000), ahead = Retimed(newer, 2000, 3600 * 1000);
    ASSERT_FALSE(setBack.isEmpty());
    ASSERT_TRUE(WriteAll(rec + QStringLiteral("/clock set back.dav"), setBack));
    ASSERT_TRUE(WriteAll(rec + QStringLiteral("/clock ahead.dav"), ahead));
    // A GPS record stamped 1.5 s late before the picture of 2.2 s.
    const std::vector<uint8_t> lateSide =
        recordershapes::WithLateSideRecord(bytesOf(newer), Records(newer)[0].header.timeMs + 2200, 1500);
    ASSERT_FALSE(lateSide.empty());
    ASSERT_TRUE(WriteAll(rec + QStringLiteral("/late side record.dav"), arrayOf(lateSide)));
    constexpr int kFiles = 5;

    TranscodeWindow t;
    ASSERT_NO_FATAL_FAILURE(OpenTranscodeWindow(program, rec, out, kFiles, &t));
    auto& window = t.window;

    CSFDialog* dlg = window->GetDialog();
    const auto inWindow = [&]() {
        const std::vector<HTREEITEM> items = window->GetPageItems();
        ASSERT_EQ(items.size(), static_cast<size_t>(kFiles));
        ASSERT_NO_FATAL_FAILURE(StartWholePage(*window, format, ext));
        ASSERT_EQ(window->GetRowCount(), kFiles);
        ASSERT_TRUE(PumpUntil([&]() { return !window->IsTranscoding(); }, 120000)) << "the job never ended";
        ASSERT_TRUE(PumpUntil([&]() { return program.Pane()->GetPanel()->GetDownloadState() == 0; }, 180000))
            << "the file list's job slot stays taken";
        for (int row = 0; row < kFiles; ++row) {
            const QString target = QString::fromStdWString(window->GetRowText(row, CTranscodeDlgEventImp::kColTarget));
            SCOPED_TRACE(target.toStdString());
            EXPECT_EQ(window->GetRowText(row, CTranscodeDlgEventImp::kColResult), L"Transcode Success");
            const bool numberedOn = target.contains(QStringLiteral("numbered on"));
            const QStringList expected = target.contains(QStringLiteral("reused")) || numberedOn
                                             ? newerPictures + olderPictures.mid(olderFirst)
                                             : newerPictures;
            const QStringList pictures = PictureDigests(target);
            EXPECT_TRUE(pictures == expected) << pictures.size() << " pictures decode, " << expected.size() << " expected";
            // The length players show: one picture after another, none of
            // the run before the step shown again or skipped over by an hour
            // but the jump ahead an MP4 keeps (the older clock half an hour
            // ahead too).
            const double jump = target.contains(QStringLiteral("ahead")) && format != 0 ? 3600.0 : 0.0;
            if (!numberedOn || format == 0) {
                EXPECT_NEAR(Probe(target).first, expected.size() / 25.0 + jump, 0.2);
            }
        }
    };
    ASSERT_TRUE(RunModalTool(*t.bar, CToolBoxDlgEventImp::kIdTranscode, dlg, inWindow)) << "the window never showed";
    t.Release();
    EXPECT_TRUE(program.Stop());
}

// A recording whose key frame of 2 s a bad spot of the card broke,
// transcoded from the tool box's transcode window into the format of row
// `format` (extension ext): the target holds the pictures play shows, every
// one but those of the lost key frame's group, none decoded against a
// picture of another group (a smear).
void TranscodeALostKeyFrame(int format, const wchar_t* ext)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString out = program.TempPath() + QStringLiteral("/transcoded");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 4, QStringLiteral("320x240"), {QStringLiteral("-sc_threshold"), QStringLiteral("0")}));
    const QString dav = program.TempPath() + QStringLiteral("/clip.dav");
    ASSERT_TRUE(MakeDav(mp4, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));
    const QByteArray bytes = ReadAll(dav);
    const std::vector<Record> recs = Records(bytes);
    ASSERT_FALSE(recs.empty());
    const std::vector<uint8_t> lost = recordershapes::WithKeyFrameLost(
        std::vector<uint8_t>(bytes.begin(), bytes.end()), recs[0].header.timeMs + 2000);
    ASSERT_FALSE(lost.empty());
    ASSERT_TRUE(WriteAll(rec + QStringLiteral("/lost key frame.dav"),
                         QByteArray(reinterpret_cast<const char*>(lost.data()), static_cast<int>(lost.size()))));
    const QStringList sourcePictures = PictureDigests(mp4);
    ASSERT_EQ(sourcePictures.size(), 100);
    // The group of 2 s: pictures 50 to 74 (closed groups of 25).
    const QStringList expected = sourcePictures.mid(0, 50) + sourcePictures.mid(75);

    TranscodeWindow t;
    ASSERT_NO_FATAL_FAILURE(OpenTranscodeWindow(program, rec, out, 1, &t));
    auto& window = t.window;

    CSFDialog* dlg = window->GetDialog();
    const auto inWindow = [&]() {
        ASSERT_NO_FATAL_FAILURE(StartWholePage(*window, format, ext));
        ASSERT_TRUE(PumpUntil([&]() { return !window->IsTranscoding(); }, 120000)) << "the job never ended";
        ASSERT_TRUE(PumpUntil([&]() { return program.Pane()->GetPanel()->GetDownloadState() == 0; }, 180000))
            << "the file list's job slot stays taken";
        ASSERT_EQ(window->GetRowCount(), 1);
        EXPECT_EQ(window->GetRowText(0, CTranscodeDlgEventImp::kColResult), L"Transcode Success");
        const QString target = QString::fromStdWString(window->GetRowText(0, CTranscodeDlgEventImp::kColTarget));
        const QStringList pictures = PictureDigests(target);
        int smears = 0;
        for (const QString& p : pictures)
            smears += sourcePictures.contains(p) ? 0 : 1;
        EXPECT_EQ(smears, 0) << "of " << pictures.size() << " pictures in " << target.toStdString();
        EXPECT_TRUE(pictures == expected) << pictures.size() << " pictures decode, " << expected.size() << " expected";
    };
    ASSERT_TRUE(RunModalTool(*t.bar, CToolBoxDlgEventImp::kIdTranscode, dlg, inWindow)) << "the window never showed";
    t.Release();
    EXPECT_TRUE(program.Stop());
}

}  // namespace

TEST(TranscodeProgram, RecorderFilesWithSeveralRunsOfRecordsHoldEveryRun)
{
    TranscodeRecorderFilesWithClockSteps(2, L"mp4");
}

TEST(TranscodeProgram, RecorderFilesWithClockStepsToAviHoldEveryPicture)
{
    TranscodeRecorderFilesWithClockSteps(0, L"avi");
}

TEST(TranscodeProgram, ALostKeyFrameToMp4HoldsThePicturesPlayShows)
{
    TranscodeALostKeyFrame(2, L"mp4");
}

TEST(TranscodeProgram, ALostKeyFrameToAviHoldsThePicturesPlayShows)
{
    TranscodeALostKeyFrame(0, L"avi");
}

TEST(TranscodeProgram, FourListedRecordingsToMp4FromTheToolBox)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    const QString out = program.TempPath() + QStringLiteral("/transcoded");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 3));
    // A recorder's segment (a group in the file list) and three plain files,
    // one with a space in its name and one whose name (and its target's) is
    // 230 bytes long: long, though well within what a folder takes.
    const QString longName = QStringLiteral("side camera ") + QString(214, QLatin1Char('l')) + QStringLiteral(".dav");
    ASSERT_EQ(longName.toUtf8().size(), 230);
    const QStringList sources{rec + QStringLiteral("/Bus12_ch1_main_20240305100000_20240305100003.dav"),
                              rec + QStringLiteral("/front camera.dav"), rec + QStringLiteral("/rear.dav"),
                              rec + QLatin1Char('/') + longName};
    const int count = sources.size();
    for (const QString& s : sources) ASSERT_TRUE(MakeDav(mp4, s));
    const QStringList sourcePictures = PictureDigests(mp4);
    ASSERT_EQ(sourcePictures.size(), 75);

    // The main window's file list hands its recordings to the tool dialogs.
    TranscodeWindow t;
    ASSERT_NO_FATAL_FAILURE(OpenTranscodeWindow(program, rec, out, count, &t));
    auto& window = t.window;

    // Picking the tool in the popup: the window runs modally on its first
    // page; what follows happens inside that run.
    CSFDialog* dlg = window->GetDialog();
    const auto inWindow = [&]() {
        const std::vector<HTREEITEM> items = window->GetPageItems();
        ASSERT_EQ(items.size(), static_cast<size_t>(count));
        // A click on the box above the names ticks the whole page.
        auto* pageBox = dynamic_cast<QWidget*>(window->GetPageBox());
        ASSERT_NE(pageBox, nullptr);
        QTest::mouseClick(pageBox, Qt::LeftButton, Qt::NoModifier, QPoint(5, pageBox->height() / 2));
        Pump(100);
        for (HTREEITEM item : items) EXPECT_EQ(window->GetTree()->GetCheck(item), 1);
        window->PickFormat(2);
        ASSERT_EQ(window->GetExtension(), L"mp4");
        window->OnBtnStartTranscode();
        ASSERT_TRUE(window->IsTranscoding());
        ASSERT_EQ(window->GetRowCount(), count);
        EXPECT_EQ(program.Pane()->GetPanel()->GetDownloadState(), 2) << "the file list's job slot holds the transcode";

        ASSERT_TRUE(PumpUntil([&]() { return !window->IsTranscoding(); }, 120000)) << "the job never ended";
        ASSERT_TRUE(PumpUntil([&]() { return program.Pane()->GetPanel()->GetDownloadState() == 0; }, 180000))
            << "the file list's job slot stays taken";
        std::set<std::wstring> targets;
        for (int row = 0; row < count; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(window->GetRowText(row, CTranscodeDlgEventImp::kColResult), L"Transcode Success");
            EXPECT_EQ(window->GetRowText(row, CTranscodeDlgEventImp::kColPercent), L"100%");
            const QString target = QString::fromStdWString(window->GetRowText(row, CTranscodeDlgEventImp::kColTarget));
            EXPECT_TRUE(target.startsWith(out + QLatin1Char('/'))) << target.toStdString();
            EXPECT_TRUE(target.endsWith(QStringLiteral(".mp4"))) << target.toStdString();
            const auto probed = Probe(target);
            EXPECT_NEAR(probed.first, 3.0, 1.0) << target.toStdString();
            EXPECT_TRUE(probed.second.contains(QStringLiteral("mp4"))) << probed.second.toStdString();
            // Every picture of the recording shows, the last one too.
            const QStringList pictures = PictureDigests(target);
            EXPECT_TRUE(pictures == sourcePictures)
                << pictures.size() << " pictures decode, the source's " << sourcePictures.size() << " expected";
            targets.insert(target.toStdWString());
        }
        EXPECT_EQ(targets.size(), static_cast<size_t>(count));
        EXPECT_EQ(targets.count((out + QLatin1Char('/') + longName.chopped(4) + QStringLiteral(".mp4")).toStdWString()), 1u)
            << "the long name's target";
        // The targets alone: no temporary file is left beside them.
        EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), count)
            << QDir(out).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
        for (const QString& s : sources) EXPECT_TRUE(QFileInfo(s).size() > 0) << s.toStdString();
        EXPECT_FALSE(window->IsTranscoding());
        EXPECT_TRUE(window->IsStartEnabled());
        Pump(300);
        EXPECT_TRUE(Shot(static_cast<QWidget*>(dlg->GetUIWnd()), QStringLiteral("transcode_program.png")));

        // The file list's one job slot: while a record download holds it, Start
        // is refused for every row and the window is idle at once; its Stop then
        // leaves the download alone.
        auto panel = program.Pane()->GetPanel();
        panel->SetDownloadState(1);
        std::vector<std::wstring> messages;
        SetMsgBoxHook([&messages](const wchar_t* text, const wchar_t*, int) {
            messages.emplace_back(text);
            return 1;
        });
        window->OnBtnStartTranscode();
        EXPECT_FALSE(window->IsTranscoding());
        ASSERT_EQ(window->GetRowCount(), count);
        for (int row = 0; row < count; ++row) {
            EXPECT_EQ(window->GetRowText(row, CTranscodeDlgEventImp::kColResult), L"Transcode Fail") << row;
        }
        EXPECT_EQ(messages, std::vector<std::wstring>{L"The video is in operation, please wait"});
        window->StopTranscode();
        Pump(100);
        EXPECT_EQ(panel->GetDownloadState(), 1) << "the window's Stop ended a record download";
        panel->SetDownloadState(0);
        SetMsgBoxHook(nullptr);
        panel.reset();
    };
    ASSERT_TRUE(RunModalTool(*t.bar, CToolBoxDlgEventImp::kIdTranscode, dlg, inWindow)) << "the window never showed";
    EXPECT_FALSE(dlg->IsDlgVisible());
    t.Release();
    EXPECT_TRUE(program.Stop());
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
