// Video Cut in the whole program, on real loops and real recordings covering
// 10:00:00 to 10:03:00 (320x240, a key frame each second): two local ".dav"
// channels played from the file list, then two channels of an emulated
// recorder disk (records of 100 s: a cut joins two of a channel) listed
// through Extern Disk and played from its record list.
// The real cut dialog, opened over the play-window screen as the tool-box bar
// opens it, cuts 10:01:00 to 10:02:00 into DAV, AVI and MP4, of the current
// window and of all channels. Every file covers the range from the key frame
// at or before its start (the second and later files of an all-channel cut
// as well); a picture of the dialog at "Complete" is saved.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include <gtest/gtest.h>

#include "cutcoverage.h"
#include "timelinetestenv.h"

#include "FileList/filelist.h"
#include "PlayWinManager/cutvideodlg.h"
#include "PlayWinManager/maintimeline.h"
#include "PlayWinManager/playareatimelinehost.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "filelistpane.h"
#include "marlok/filesystemmodule.h"
#include "marlok/recdisk.h"
#include "playareascreen.h"
#include "services/servicehooks.h"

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

class CutProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = program.TempPath();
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
        ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"), args));
        MARLOK::CFileSystemModule::SetDiskFolders({disks.toStdString()});
        MARLOK::CFileSystemModule::SetMountsRoot((root + QStringLiteral("/no-mounts")).toStdString());
        MARLOK::recdisk::Rescan();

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
        ASSERT_TRUE(PumpUntil([&] { return panel->GetGraphicListItems()->size() == 2u && !panel->IsFillPending(); },
                              180000))
            << "the folder was not listed";

        // The cut dialog over the play-window screen, as the tool-box bar makes
        // it; the dialog holds its host weakly (the screen keeps its own).
        host = std::make_shared<CPlayAreaTimeLineHost>(screen);
        dlg = CCutVideoDlgEventImp::Create(host, program.Window());
        dlg->SetPlayUILogic(screen->GetPlayManagerUILogic());
        dlg->SetFolderChooser([this](std::wstring& folder) {
            folder = out.toStdWString();
            return 1;
        });
        std::weak_ptr<CFileListEventImp> list = panel;
        dlg->SetDiskRecordSource([list] {
            std::vector<ExportDiskRecord> records;
            auto p = list.lock();
            if (!p)
                return records;
            for (const tagListRecordInfo& r : p->GetExternRecordList()) {
                ExportDiskRecord e;
                e.channel = r.nChannel;
                e.size = r.nSize;
                e.start = static_cast<uint32_t>(r.stStart.GetTime());
                e.end = static_cast<uint32_t>(r.stEnd.GetTime());
                e.path = r.strPath;
                e.typeCode = r.nRecordType;
                e.typeName = p->GetRecordTypeName(r.strPath);
                e.canCut = r.nCuttable;
                records.push_back(e);
            }
            return records;
        });
    }

    void TearDown() override
    {
        dlg.reset();
        host.reset();
        panel.reset();
        screen.reset();
        area.reset();
        EXPECT_TRUE(program.Stop());
        SetNotifyHook({});
        SetMsgBoxHook(nullptr);
    }

    // What the tool-box bar does when the user checks Video Cut: the current
    // window's range, the channel choice, cut mode.
    void OpenCutMode()
    {
        // (The bar reads the range of the main timeline.)
        const TimeLineRange range = screen->GetMainTimeLinePanel()->GetCurrentTimeRange();
        ASSERT_TRUE(range.valid);
        const int window = range.window;
        const int start = static_cast<int>(range.start), end = static_cast<int>(range.end);
        ASSERT_GE(window, 0);
        ASSERT_LT(start, end);
        dlg->SetCutWindow(window);
        dlg->EnableChannelSelect(screen->GetPlayManagerUILogic()->IsSynPlay() != 0);
        // Over the main window, at 3/5 of the room across and 2/5 down.
        const QRect main = program.Window()->geometry();
        auto* dialog = dynamic_cast<QWidget*>(dlg->GetDlg());
        ASSERT_NE(dialog, nullptr);
        dlg->GetDlg()->MoveWindow(main.x() + (main.width() - dialog->width()) * 3 / 5,
                                  main.y() + (main.height() - dialog->height()) * 2 / 5, dialog->width(),
                                  dialog->height());
        dlg->GetDlg()->ShowWindow(1);
        dlg->SetCutRange(0, window, start, end, 0.0f, 1.0f);
        dlg->SetCutState(1);
        dlg->PausePlayback(true);
    }

    // OK on 10:01:00 to 10:02:00 into type (0 DAV, 1 AVI, 2 MP4); the names
    // of the files made.
    QStringList Cut(const QString& folder, int type, bool all)
    {
        out = root + QStringLiteral("/out/") + folder;
        QDir().mkpath(out);
        OpenCutMode();
        SetCtrl(dlg->GetStartTimeCtrl(), static_cast<int>(kFrom));
        SetCtrl(dlg->GetEndTimeCtrl(), static_cast<int>(kTo));
        dlg->GetExportTypeCombo()->SetCurSel(type);
        dlg->GetChannelCombo()->SetCurSel(all ? 1 : 0);
        dlg->OnBtnCutVideo();
        EXPECT_TRUE(PumpUntil([&] { return dlg->GetCutState() == 4 || dlg->GetCutState() == 5; }, 120000));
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

    // What plays where, and the messages shown (failure output).
    std::string Describe()
    {
        QStringList text;
        for (const auto& r : screen->GetPlayManagerUILogic()->GetWindowPlayRecords())
            text << QStringLiteral("%1=%2").arg(r.first).arg(QString::fromStdWString(r.second.path));
        text << QStringLiteral("playing %1").arg(area->GetPlayingCount());
        for (const std::wstring& m : messages)
            text << QString::fromStdWString(m);
        return text.join(QStringLiteral("; ")).toStdString();
    }

    InProcessProgram program;
    QString root, mp4, out;
    QStringList local;
    std::vector<int64_t> keys;
    std::vector<std::wstring> messages;
    std::shared_ptr<CPlayAreaScreen> area;
    std::shared_ptr<CPlayWinManagerEventImp> screen;
    std::shared_ptr<CFileListEventImp> panel;
    std::shared_ptr<CPlayAreaTimeLineHost> host;
    std::shared_ptr<CCutVideoDlgEventImp> dlg;
};

}  // namespace

TEST_F(CutProgram, LocalAndDiskRecordingsCutIntoEveryTypeOneAndAllChannels)
{
    // Local: the day of the vehicle in the tree; its two channels play.
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    CSFTreeCtrl* tree = panel->GetTreeCtrl();
    HTREEITEM car = Child(tree, nullptr, L"Car01");
    ASSERT_NE(car, nullptr);
    HTREEITEM day = Child(tree, car, L"2024-05-01");
    ASSERT_NE(day, nullptr);
    POINT at{10, 10};
    panel->OnTreeItemDbClick(day, at, 6);
    ASSERT_TRUE(PumpUntil([&] { return area->GetPlayingCount() == 2u; }, 180000)) << "two windows do not play";
    Pump(500);
    CutEveryWay(QStringLiteral("local"), false);

    // Extern Disk: the disk is counted and searched; a double click on the
    // first record plays its batch, one record of each channel.
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }, 180000));
    panel->OnBtnReSearch();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !panel->IsDiskSearching() && !panel->IsScreenshotSearching() &&
                   panel->GetExternRecordList().size() == 4u;
        },
        30000))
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
        30000))
        << "the disk batch does not play: " << Describe();
    Pump(500);
    CutEveryWay(QStringLiteral("disk"), true);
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
        30000));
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

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
