// The whole program in one process, on real loops and real recordings: a
// folder of two devices x four channels over two days, plus an MP4, is
// listed into the file list (thumbnails and tree, PNGs); a double click on a
// day plays its four channels in four windows (PNG); deleting a playing
// segment with OK closes its window and forgets the file, which stays on disk
// (PNG).
#include <QApplication>
#include <QFile>
#include <QWidget>

#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include <gtest/gtest.h>

#include "filelistpane.h"
#include "playareascreen.h"
#include "services/servicehooks.h"

using namespace progtest;

TEST(FileListProgram, ListPlayADayAndDeleteAPlayingSegment)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = rec + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 8));
    QStringList made;
    for (const char* device : {"Car01", "Car02"}) {
        for (int day : {5, 6}) {
            for (int ch = 1; ch <= 4; ++ch) {
                const QString date = QStringLiteral("202403%1").arg(day, 2, 10, QLatin1Char('0'));
                const QString name = QLatin1String(device) + QStringLiteral("_ch") + QString::number(ch) +
                                     QStringLiteral("_main_") + date + QStringLiteral("100000_") + date +
                                     QStringLiteral("100500.dav");
                made << rec + QLatin1Char('/') + name;
                ASSERT_TRUE(MakeDav(mp4, made.back()));
            }
        }
    }
    made << mp4;

    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    QWidget* window = program.Window();
    auto area = program.Area();

    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 17u && !panel->IsFillPending(); },
                          180000))
        << "the folder was not listed";
    // Thumbnails: the probes fill in pictures and durations.
    PumpUntil(
        [&]() {
            for (const auto& item : *panel->GetGraphicListItems()) {
                if (!item.nValue3 || !item.nValue4) return false;
            }
            return true;
        },
        20000);
    EXPECT_TRUE(Shot(window, QStringLiteral("filelist_thumbnails.png")));

    panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    CSFTreeCtrl* tree = panel->GetTreeCtrl();
    HTREEITEM car01 = TreeChild(tree, nullptr, L"Car01");
    ASSERT_NE(car01, nullptr);
    ASSERT_NE(TreeChild(tree, nullptr, L"Car02"), nullptr);
    ASSERT_NE(TreeChild(tree, nullptr, L"clip"), nullptr);
    HTREEITEM day = TreeChild(tree, car01, L"2024-03-05");
    ASSERT_NE(day, nullptr);
    Pump(200);
    EXPECT_TRUE(Shot(window, QStringLiteral("filelist_tree.png")));

    // A double click on the day: its four channels play.
    POINT at{10, 10};
    panel->OnTreeItemDbClick(day, at, 6);
    ASSERT_TRUE(PumpUntil([&]() { return area->GetPlayingCount() == 4u; }, 180000))
        << "four windows do not play";
    Pump(1000);
    EXPECT_TRUE(tree->IsItemHilight(day));
    EXPECT_TRUE(Shot(window, QStringLiteral("filelist_day_playing.png")));

    // Delete a playing segment with OK: its window closes, the file leaves
    // the lists and the model and stays on disk.
    HTREEITEM ch2 = TreeChild(tree, day, L"Channel2_main");
    ASSERT_NE(ch2, nullptr);
    HTREEITEM segment = tree->GetChildItem(ch2);
    ASSERT_TRUE(tree->IsItemHilight(segment));
    tree->SetAllItemCheck(0);
    for (HTREEITEM r = tree->GetRootItem(); r; r = tree->GetNextSiblingItem(r)) tree->SetCheck(r, 0);
    for (HTREEITEM d = tree->GetChildItem(car01); d; d = tree->GetNextSiblingItem(d)) {
        tree->SetCheck(d, 0);
        for (HTREEITEM c = tree->GetChildItem(d); c; c = tree->GetNextSiblingItem(c)) {
            tree->SetCheck(c, 0);
            for (HTREEITEM s = tree->GetChildItem(c); s; s = tree->GetNextSiblingItem(s)) tree->SetCheck(s, 0);
        }
    }
    HTREEITEM car02 = TreeChild(tree, nullptr, L"Car02");
    for (HTREEITEM d = tree->GetChildItem(car02); d; d = tree->GetNextSiblingItem(d)) {
        for (HTREEITEM c = tree->GetChildItem(d); c; c = tree->GetNextSiblingItem(c)) {
            for (HTREEITEM s = tree->GetChildItem(c); s; s = tree->GetNextSiblingItem(s)) tree->SetCheck(s, 0);
        }
    }
    tree->SetCheck(segment, 1);
    int asked = 0;
    SetMsgBoxHook([&asked](const wchar_t*, const wchar_t*, int) {
        ++asked;
        return 1;
    });
    panel->OnBtnDelFile();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(PumpUntil([&]() { return area->GetPlayingCount() == 3u; }, 180000))
        << "the window of the deleted file still plays";
    EXPECT_EQ(TreeChild(tree, day, L"Channel2_main"), nullptr);
    EXPECT_EQ(panel->GetGraphicListItems()->size(), 16u);
    Pump(500);
    EXPECT_TRUE(Shot(window, QStringLiteral("filelist_deleted_playing.png")));
    for (const QString& f : made) EXPECT_TRUE(QFile::exists(f)) << f.toStdString();

    panel.reset();
    area.reset();
    EXPECT_TRUE(program.Stop());
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
