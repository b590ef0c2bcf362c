// The index cache in the whole program, with the setting ClearIndexData off
// (the cache kept between runs): a recording played from a double click on
// its day in the file list stores its index; an index stored by an earlier
// version (its header matching the recording) is refused on the next open,
// and the index that open builds is stored in its place; the open after that
// takes it and stores nothing.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>
#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include "../support/programtestmain.h"

#include "FileList/filelist.h"
#include "PlayWinManager/playbar.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "filelistpane.h"
#include "playareascreen.h"
#include "services/configmanager.h"
#include "services/indexcache.h"
#include "ui/sftreectrl.h"
#include "video/sfvideowindow.h"

using namespace progtest;

namespace {

constexpr int kWaitMs = 120000;
// The index data's version field, after the cache file's own header.
constexpr int kVersionAt = static_cast<int>(kIndexHeaderSize) + 4;

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ino_t Inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

int VersionOf(const QByteArray& cache)
{
    return cache.size() > kVersionAt + 1
               ? static_cast<uint8_t>(cache[kVersionAt]) | static_cast<uint8_t>(cache[kVersionAt + 1]) << 8
               : -1;
}

TEST(IndexCacheProgram, AnIndexOfAnEarlierVersionIsStoredAgainAndThenTaken)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 10));
    const QString dav = rec + QStringLiteral("/Car01_ch1_main_20240501120000_20240501120010.dav");
    ASSERT_TRUE(MakeDav(mp4, dav, {QStringLiteral("--start"), QStringLiteral("2024-05-01 12:00:00")}));

    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    g_config.ClearIndexData = false;
    program.Window()->show();
    QApplication::setActiveWindow(program.Window());
    auto screen = program.Area()->GetScreen();
    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(
        PumpUntil([&] { return panel->GetGraphicListItems()->size() == 1 && !panel->IsFillPending(); }, kWaitMs))
        << "the folder was not listed";
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    const QString cache = QString::fromStdWString(GetIndexFilePath(dav.toStdWString()));

    // A double click on the day; the recording plays and its index is built.
    const auto playDay = [&] {
        CSFTreeCtrl* tree = panel->GetTreeCtrl();
        HTREEITEM day = TreeChild(tree, TreeChild(tree, nullptr, L"Car01"), L"2024-05-01");
        ASSERT_NE(day, nullptr);
        POINT at{10, 10};
        panel->OnTreeItemDbClick(day, at, 6);
        ASSERT_TRUE(PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                return screen->GetPlayManagerUILogic()->FindWindowPlayRecord(
                           screen->GetVideoWindow()->GetCurrentSubWinID(), r) &&
                       r.path == dav.toStdWString() && r.indexBuilt == 1;
            },
            kWaitMs))
            << "the recording does not play or is not indexed";
    };
    // Stop on the play bar closes the window.
    const auto stop = [&] {
        auto* w = dynamic_cast<QWidget*>(screen->GetPlayBar()->GetButton(CPlayBarEventImp::kStop));
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton);
        ASSERT_TRUE(PumpUntil(
            [&] {
                _QUERY_FILE_INFO r;
                return !screen->GetPlayManagerUILogic()->FindWindowPlayRecord(
                           screen->GetVideoWindow()->GetCurrentSubWinID(), r) &&
                       screen->GetPlayManagerUILogic()->GetOpeningCount() == 0;
            },
            kWaitMs))
            << "Stop does not close the window";
        Pump(200);
    };

    // The first play stores the index.
    QFile::remove(cache);
    playDay();
    ASSERT_TRUE(PumpUntil([&] { return VersionOf(ReadAll(cache)) > 3; }, kWaitMs)) << "no index stored";
    const QByteArray current = ReadAll(cache);
    stop();

    // The same index as an earlier version stored it: version 3, its check
    // made again, behind the cache's header that matches the recording.
    QByteArray older = current;
    older[kVersionAt] = 3;
    older[kVersionAt + 1] = 0;
    const auto* blob = reinterpret_cast<const Bytef*>(older.constData()) + kIndexHeaderSize;
    const uLong check = crc32(0L, blob, static_cast<uInt>(older.size() - static_cast<int>(kIndexHeaderSize) - 4));
    for (int i = 0; i < 4; ++i)
        older[older.size() - 4 + i] = static_cast<char>(check >> (8 * i));
    {
        QFile f(cache);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(older), older.size());
    }
    ASSERT_TRUE(IsIndexFileValid(dav.toStdWString()));

    // Played again: the refused index is replaced by the one built.
    playDay();
    EXPECT_TRUE(PumpUntil([&] { return ReadAll(cache) == current; }, kWaitMs))
        << "the index of the earlier version is kept (version " << VersionOf(ReadAll(cache)) << ")";
    const ino_t stored = Inode(cache);
    stop();

    // And again: the stored index is taken, nothing is written.
    playDay();
    Pump(500);
    EXPECT_EQ(Inode(cache), stored) << "the index stored again was refused as well";
    EXPECT_TRUE(ReadAll(cache) == current);
    stop();

    screen.reset();
    panel.reset();
    EXPECT_TRUE(program.Stop());
}

}  // namespace

int main(int argc, char** argv) { return RunProgramTests(argc, argv); }
