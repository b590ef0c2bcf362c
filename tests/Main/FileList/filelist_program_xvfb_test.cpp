// The whole program in one process, on real loops and real recordings: a
// folder of two devices x four channels over two days, plus an MP4, is
// listed into the file list (thumbnails and tree, PNGs); a double click on a
// day plays its four channels in four windows (PNG); deleting a playing
// segment with OK closes its window and forgets the file, which stays on disk
// (PNG).
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <iterator>
#include <map>
#include <thread>
#include <atomic>
#include <future>


#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include "../support/programtestmain.h"
#include <gtest/gtest.h>

#include "Config/config.h"
#include "marlok/marlok.h"
#include "zerorunlook.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "files/filemanager.h"
#include "filelistpane.h"
#include "mainframe.h"
#include "mainframe_helplogic.h"
#include "mainframe_uilogic.h"
#include "playareascreen.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"
#include "toolbareventimp.h"
#include "toptoolbareventimp.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "sfqtgraphiclist.h"
#include "sfqtgraphicslistitem.h"
#include "sfqttreectrl.h"

using namespace progtest;

namespace {

// The thumbnail record of the file whose path ends in tail; null when none.
const tagGListItem_Info* ThumbnailEndingIn(CFileListEventImp& panel, const QString& tail)
{
    for (const auto& item : *panel.GetGraphicListItems()) {
        if (QString::fromStdWString(item.strFilePath.Path()).endsWith(tail)) return &item;
    }
    return nullptr;
}

// The folder (made) with count empty files named by the rule: Car01's four
// channels in ten-minute segments, day after day from 1 March 2024.
void MakeEmptyRecordings(const QString& folder, int count)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < count; ++i) {
        const int day = 1 + i / 576;
        const int channel = 1 + i % 4;
        const int segment = i / 4 % 144;
        const QString name =
            QString::asprintf("Car01_ch%d_main_202403%02d%02d%02d00_202403%02d%02d%02d59.dav", channel, day,
                              segment / 6, segment % 6 * 10, day, segment / 6, segment % 6 * 10 + 9);
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
}

// The program started on a folder, once count recordings are listed.
void StartOnFolder(InProcessProgram& program, const QString& rec, int count)
{
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil(
        [&] { return !panel->IsFillPending() && panel->GetGraphicListItems()->size() == static_cast<size_t>(count); },
        120000))
        << "the folder was not listed";
}

// The program started on a folder of count empty recordings (made), once
// all of them are listed.
void StartOnEmptyRecordings(InProcessProgram& program, int count)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_NO_FATAL_FAILURE(MakeEmptyRecordings(rec, count));
    ASSERT_NO_FATAL_FAILURE(StartOnFolder(program, rec, count));
}

// A recording of seconds of the test picture, made as rec/name in the
// program's folder (rec made too); its path.
void MakeRecordingIn(InProcessProgram& program, const QString& name, int seconds, QString* path)
{
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, seconds));
    *path = rec + QLatin1Char('/') + name;
    ASSERT_TRUE(MakeDav(mp4, *path));
}

// A key pressed on a widget, as the keyboard delivers it.
void PressKey(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

}  // namespace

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
    EXPECT_TRUE(PumpUntil(
        [&]() {
            for (const auto& item : *panel->GetGraphicListItems()) {
                if (!item.nValue3 || !item.nValue4) return false;
            }
            return true;
        },
        kHangMs))
        << "not every thumbnail got its picture and duration";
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

// A folder of 4,608 recordings in a folder per day (two devices, four
// channels, 144 segments a day, four days), opened at the start with the
// tree picked as the view before the listing comes: the tree fills in
// slices, and a timer of the program gets its turn between any two of them
// (at most one more may run straight from the listing's arrival); the
// devices it fills stay closed until it is done. Then the tree shows every
// recording in order, each device and day open, every row laid out in sight
// of a scroll.
TEST(FileListProgram, TheTreeFillsInSlicesBetweenWhichTimersRun)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    constexpr int kDevices = 2;
    constexpr int kDays = 4;
    constexpr int kSegments = 144;
    for (int day = 1; day <= kDays; ++day) {
        const QString folder = rec + QString::asprintf("/2024-03-%02d", day);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int device = 1; device <= kDevices; ++device) {
            for (int ch = 1; ch <= 4; ++ch) {
                for (int seg = 0; seg < kSegments; ++seg) {
                    QFile f(folder + QString::asprintf("/Car%02d_ch%d_main_202403%02d%02d%02d00_202403%02d%02d%02d59.dav",
                                                       device, ch, day, seg / 6, seg % 6 * 10, day, seg / 6,
                                                       seg % 6 * 10 + 9));
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                }
            }
        }
    }
    constexpr int kFiles = kDevices * kDays * 4 * kSegments;

    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    auto panel = program.Pane()->GetPanel();
    program.Window()->show();
    QTest::mouseClick(dynamic_cast<QWidget*>(panel->m_pTreeModeRadio), Qt::LeftButton);
    auto* tree = dynamic_cast<CSFQTTreeCtrl*>(panel->m_pTreeCtrl);
    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(tree->isVisible());

    QTimer tick;
    tick.setInterval(0);
    int slicesAtTick = panel->GetFillSliceCount();
    int mostSlicesBetweenTicks = 0;
    // The rows in sight of each tick that were neither the closed devices
    // nor the whole listing.
    std::vector<int> partlyOpen;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const int now = panel->GetFillSliceCount();
        mostSlicesBetweenTicks = std::max(mostSlicesBetweenTicks, now - slicesAtTick);
        slicesAtTick = now;
        if (!panel->IsFillPending()) return;
        int rows = 0;
        for (QTreeWidgetItem* row = tree->topLevelItem(0); row != nullptr; row = tree->itemBelow(row)) ++rows;
        if (rows > kDevices && rows != kFiles + kDevices * (1 + kDays * (1 + 4))) partlyOpen.push_back(rows);
    });
    tick.start();
    ASSERT_TRUE(PumpUntil(
        [&] { return !panel->IsFillPending() && panel->GetGraphicListItems()->size() == static_cast<size_t>(kFiles); },
        kHangMs))
        << "the folder was not listed";
    tick.stop();
    EXPECT_GT(panel->GetFillSliceCount(), 2) << "the listing did not take several slices";
    EXPECT_LE(mostSlicesBetweenTicks, 2) << "fill slices ran back to back while a timer was due";
    // Until the listing is in, the devices stay closed: rows added under open
    // ones would have the view lay out every row in sight again each slice.
    EXPECT_TRUE(partlyOpen.empty()) << "the tree showed a part of the listing open, first " << partlyOpen.front()
                                    << " rows";

    // Every row in order, in sight: the rows below one another from the top
    // are the devices, their days, channels and segments, all open.
    std::vector<std::wstring> expected;
    for (int device = 1; device <= kDevices; ++device) {
        expected.push_back(QString::asprintf("Car%02d", device).toStdWString());
        for (int day = 1; day <= kDays; ++day) {
            expected.push_back(QString::asprintf("2024-03-%02d", day).toStdWString());
            for (int ch = 1; ch <= 4; ++ch) {
                expected.push_back(QString::asprintf("Channel%d_main", ch).toStdWString());
                for (int seg = 0; seg < kSegments; ++seg) {
                    expected.push_back(QString::asprintf("%2d:%02d:00-%2d:%02d:59", seg / 6, seg % 6 * 10, seg / 6,
                                                         seg % 6 * 10 + 9)
                                           .toStdWString());
                }
            }
        }
    }
    std::vector<std::wstring> shown;
    QTreeWidgetItem* last = nullptr;
    for (QTreeWidgetItem* row = tree->topLevelItem(0); row != nullptr; row = tree->itemBelow(row)) {
        shown.push_back(row->text(0).toStdWString());
        last = row;
    }
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(shown == expected) << "the rows in sight are not the recordings in order";
    ASSERT_NE(last, nullptr);
    tree->scrollToBottom();
    QApplication::processEvents();
    const QRect lastRow = tree->visualItemRect(last);
    EXPECT_TRUE(lastRow.top() >= 0 && lastRow.bottom() < tree->viewport()->height())
        << "the last recording is not in sight at the bottom";
    panel.reset();
    EXPECT_TRUE(program.Stop());
}

// A folder of 6,000 recordings (empty files named by the rule) opened at the
// start: the tree and the thumbnails fill in slices while the first
// thumbnails are made; no GUI task runs the whole fill.
TEST(FileListProgram, ALargeFolderFillsInSlicesWhileItsThumbnailsAreMade)
{
    InProcessProgram program;
    constexpr int kFiles = 6000;
    ASSERT_NO_FATAL_FAILURE(StartOnEmptyRecordings(program, kFiles));
    auto panel = program.Pane()->GetPanel();
    EXPECT_LE(panel->GetLongestFillSlice(), 2 * CFileListEventImp::kFillChunk);
    // The thumbnails are made one after another from the first.
    EXPECT_TRUE(PumpUntil([&] { return panel->GetGraphicListItems()->front().nValue3 != 0; }, 180000));

    // Scrolled to the end, the list shows the last recordings; a click on a
    // card there selects it, its delete button removes that recording from
    // the thumbnails and the tree.
    auto* list = dynamic_cast<CSFQTGraphicList*>(panel->GetGraphicList());
    ASSERT_NE(list, nullptr);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QList<CSFQTGraphicsListItem*> shown = list->cards();
    ASSERT_GE(shown.size(), 2);
    const std::wstring lastPath = panel->GetGraphicListItems()->back().strFilePath.Path();
    EXPECT_EQ(shown.back()->info().strFilePath, lastPath);
    CSFQTGraphicsListItem* card = shown[shown.size() - 2];
    const std::wstring gone = card->info().strFilePath.Path();
    const auto at = [&](QPoint inCard) { return list->mapFromScene(card->mapToScene(QPointF(inCard))); };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at(QPoint(40, 20)));
    EXPECT_TRUE(card->selected());
    QTest::mouseMove(list->viewport(), at(card->buttonRect().center()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at(card->buttonRect().center()));
    EXPECT_TRUE(PumpUntil([&] { return panel->GetGraphicListItems()->size() == static_cast<size_t>(kFiles - 1); },
                          kHangMs));
    EXPECT_EQ(panel->FindThumbnailOfPath(gone), nullptr);
    EXPECT_EQ(list->GetItemNumber(), kFiles - 1);
    EXPECT_EQ(list->IsItemExist(gone), 0);
    EXPECT_EQ(list->cards().back()->info().strFilePath, lastPath);
    int segments = 0;
    const GroupFileListPtr all = panel->CollectAllFiles();
    for (const _GROUP_FILE_INFO& day : *all)
        for (const auto& channel : day.mapChannels) segments += static_cast<int>(channel.second.size());
    EXPECT_EQ(segments, kFiles - 1);
    panel.reset();
    EXPECT_TRUE(program.Stop());
}

// A recording with a long name that does not follow the rule, listed after
// 1,200 that do: its row comes last in the tree, far below the rows in view,
// and the tree's column is still wide enough for its whole text.
TEST(FileListProgram, TheTreeColumnFitsALongNameListedLast)
{
    InProcessProgram program;
    constexpr int kFiles = 1200;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_NO_FATAL_FAILURE(MakeEmptyRecordings(rec, kFiles));
    const QString longName =
        QStringLiteral("Recording kept from the front camera of the second bus on the night route, copied twice");
    QFile longFile(rec + QLatin1Char('/') + longName + QStringLiteral(".dav"));
    ASSERT_TRUE(longFile.open(QIODevice::WriteOnly));
    longFile.close();
    ASSERT_NO_FATAL_FAILURE(StartOnFolder(program, rec, kFiles + 1));
    auto panel = program.Pane()->GetPanel();

    auto* tree = dynamic_cast<CSFQTTreeCtrl*>(panel->GetTreeCtrl());
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* last = tree->topLevelItem(tree->topLevelItemCount() - 1);
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->text(0), longName);
    // The text comes after the row's check box and icon.
    const auto needed = [&] {
        const QRect row = tree->visualItemRect(last);
        const QRect check = tree->CheckIndicatorRect(CSFQTTreeCtrl::HandleOf(last));
        return check.right() - row.left() + last->icon(0).actualSize(tree->iconSize()).width() +
               QFontMetrics(tree->font()).horizontalAdvance(longName);
    };
    EXPECT_TRUE(PumpUntil([&] { return tree->visualItemRect(last).width() >= needed(); }, kHangMs))
        << "row " << tree->visualItemRect(last).width() << " px, its text needs " << needed();
    panel.reset();
    EXPECT_TRUE(program.Stop());
}

// A folder of 2,000 recordings: only the cards in view and a page around
// them are probed for their thumbnails; scrolled to the end, the cards shown
// there are probed, and the middle of the list never is.
TEST(FileListProgram, OnlyTheCardsNearTheViewAreProbed)
{
    InProcessProgram program;
    constexpr int kFiles = 2000;
    ASSERT_NO_FATAL_FAILURE(StartOnEmptyRecordings(program, kFiles));
    auto panel = program.Pane()->GetPanel();
    auto* list = dynamic_cast<CSFQTGraphicList*>(panel->GetGraphicList());
    ASSERT_NE(list, nullptr);
    // No card is left to probe, every probe has ended (its card has its
    // picture) and so has every card in view.
    const auto viewProbed = [&] {
        if (panel->NextThumbnailToProbe() != nullptr) return false;
        for (const tagGListItem_Info& item : *panel->GetGraphicListItems()) {
            if (item.nValue1 != 0 && item.nValue3 == 0) return false;
        }
        for (CSFQTGraphicsListItem* card : list->cards()) {
            const tagGListItem_Info* item = panel->FindThumbnailOfPath(card->info().strFilePath.Path());
            if (!item || item->nValue3 == 0) return false;
        }
        return true;
    };
    const auto probedCount = [&] {
        int probed = 0;
        for (const tagGListItem_Info& item : *panel->GetGraphicListItems()) probed += item.nValue1 != 0 ? 1 : 0;
        return probed;
    };
    const auto probed = [&](size_t index) {
        auto it = panel->GetGraphicListItems()->begin();
        std::advance(it, static_cast<std::ptrdiff_t>(index));
        return it->nValue1 != 0;
    };
    ASSERT_TRUE(PumpUntil(viewProbed, kHangMs)) << "the cards in view were not probed";
    const int page = list->cards().size();
    ASSERT_GE(page, 2);
    EXPECT_TRUE(probed(0));
    EXPECT_TRUE(probed(static_cast<size_t>(2 * page - 1))) << "the page below the view is probed too";
    EXPECT_FALSE(probed(static_cast<size_t>(2 * page))) << "a card two pages away was probed";
    EXPECT_EQ(probedCount(), 2 * page);

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    ASSERT_TRUE(PumpUntil(viewProbed, kHangMs)) << "the cards scrolled to were not probed";
    EXPECT_TRUE(probed(kFiles - 1));
    EXPECT_TRUE(probed(static_cast<size_t>(kFiles - 2 * page))) << "the page above the view is probed too";
    EXPECT_FALSE(probed(kFiles / 2)) << "the middle of the list was probed";
    EXPECT_LE(probedCount(), 4 * page + 2);
    EXPECT_NE(panel->GetGraphicListItems()->front().nValue3, 0) << "the first cards lost their pictures";
    panel.reset();
    EXPECT_TRUE(program.Stop());
}

namespace {

// The titles of the cards of a recordings folder holding empty files of the
// given names, as the program shows them at its default size.
QStringList CardTitlesOf(const QStringList& names)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    EXPECT_TRUE(QDir().mkpath(rec));
    for (const QString& name : names) EXPECT_TRUE(QFile(rec + QLatin1Char('/') + name).open(QIODevice::WriteOnly));
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    if (!program.Start(options)) {
        ADD_FAILURE() << "the program did not start";
        return {};
    }
    auto panel = program.Pane()->GetPanel();
    const size_t count = static_cast<size_t>(names.size());
    EXPECT_TRUE(PumpUntil([&] { return !panel->IsFillPending() && panel->GetGraphicListItems()->size() == count; },
                          180000));
    auto* list = dynamic_cast<CSFQTGraphicList*>(panel->GetGraphicList());
    QStringList titles;
    if (list) {
        QApplication::processEvents();
        for (CSFQTGraphicsListItem* card : list->cards()) {
            titles << card->titleText();
            EXPECT_LT(card->titleText().size(), card->name().size() - 4) << "the card shows the whole name";
        }
    }
    EXPECT_EQ(titles.size(), names.size());
    panel.reset();
    EXPECT_TRUE(program.Stop());
    return titles;
}

}  // namespace

// One channel's recordings that start at the same time on two days: their
// cards, too narrow for the whole names, still read apart by the day and
// show the whole start time.
TEST(FileListProgram, CardsOfOneChannelOnTwoDaysReadApart)
{
    const QStringList titles = CardTitlesOf({QStringLiteral("Fleet7Bus12_ch3_main_20240501120000_20240501121000.dav"),
                                             QStringLiteral("Fleet7Bus12_ch3_main_20240502120000_20240502121000.dav")});
    ASSERT_EQ(titles.size(), 2);
    EXPECT_NE(titles[0].toStdString(), titles[1].toStdString());
    for (const QString& day : {QStringLiteral("0501_120000"), QStringLiteral("0502_120000")})
        EXPECT_EQ(titles.filter(day).size(), 1) << titles.join(QLatin1Char(' ')).toStdString();
}

// Two vehicles whose names differ only in their middle: their cards read
// apart, each keeping where its vehicle's name differs.
TEST(FileListProgram, CardsOfVehiclesThatDifferInTheMiddleReadApart)
{
    const QStringList titles = CardTitlesOf({QStringLiteral("Van_North_01_ch1_main_20240501100000_20240501100500.dav"),
                                             QStringLiteral("Van_South_01_ch1_main_20240501100000_20240501100500.dav")});
    ASSERT_EQ(titles.size(), 2);
    EXPECT_NE(titles[0].toStdString(), titles[1].toStdString());
    for (const QString& part : {QStringLiteral("No"), QStringLiteral("So")})
        EXPECT_EQ(titles.filter(part).size(), 1) << titles.join(QLatin1Char(' ')).toStdString();
}

// A recorder file ends in the zeros it allocated ahead (16 GiB of them here):
// its card reads the length of its records, as the card of the same
// recording without them does, though a card's probe never builds an index.
TEST(FileListProgram, ACardOfARecordingEndingInZerosReadsItsLength)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 8));
    const QString clean = rec + QStringLiteral("/Car01_ch1_main_20240305100000_20240305100800.dav");
    const QString tailed = rec + QStringLiteral("/Car01_ch2_main_20240305100000_20240305100800.dav");
    ASSERT_TRUE(MakeDav(mp4, clean));
    ASSERT_TRUE(MakeDav(mp4, tailed));
    QFile tail(tailed);
    ASSERT_TRUE(tail.resize(tail.size() + (qint64{16} << 30)));

    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 2u && !panel->IsFillPending(); },
                          kHangMs))
        << "the folder was not listed";
    ASSERT_TRUE(PumpUntil(
        [&]() {
            for (const auto& item : *panel->GetGraphicListItems()) {
                if (!item.nValue3 || !item.nValue4) return false;
            }
            return true;
        },
        kHangMs))
        << "not every thumbnail got its picture and length";
    std::map<QString, std::wstring> lengths;
    for (const auto& item : *panel->GetGraphicListItems())
        lengths[QString::fromStdWString(item.strFilePath.Path())] = item.strTime;
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_EQ(lengths[clean], L"00:00:08");
    EXPECT_EQ(lengths[tailed], lengths[clean]);
    EXPECT_TRUE(program.Stop());
}

// Recorder files on a card: each ends in the zeros its recorder allocated
// ahead (64 MiB, 256 MiB, 1 GiB, 16 GiB), which a card's file system holds
// as data, and each read of the card takes 5 ms. The file list fills with
// their cards, and every card shows its picture and its length, as the card
// of the same recording without the zeros does.
TEST(FileListProgram, CardsOfRecorderFilesOnASlowCardShowTheirPictureAndLength)
{
    InProcessProgram program;
    QString clean;
    ASSERT_NO_FATAL_FAILURE(
        MakeRecordingIn(program, QStringLiteral("Car01_ch1_main_20240305100000_20240305100800.dav"), 8, &clean));
    const QString rec = QFileInfo(clean).path();
    const qint64 tails[] = {qint64{64} << 20, qint64{256} << 20, qint64{1} << 30, qint64{16} << 30};
    int channel = 2;
    for (const qint64 tail : tails) {
        const QString tailed =
            rec + QStringLiteral("/Car01_ch%1_main_20240305100000_20240305100800.dav").arg(channel++);
        ASSERT_TRUE(QFile::copy(clean, tailed));
        QFile f(tailed);
        ASSERT_TRUE(f.resize(f.size() + tail));
    }
    // Zeros held as data, as on a card's file system; each read waits as a
    // card's does.
    MARLOK::CZeroRunLook::SetDataMapUsedForTest(false);
    MARLOK::CMarlok::SetFileReadHookForTest([](uint64_t, size_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 0;
    });
    struct Restore {
        ~Restore()
        {
            MARLOK::CMarlok::SetFileReadHookForTest(nullptr);
            MARLOK::CZeroRunLook::SetDataMapUsedForTest(true);
        }
    } restore;

    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 5u && !panel->IsFillPending(); },
                          kHangMs))
        << "the folder was not listed";
    ASSERT_TRUE(PumpUntil(
        [&]() {
            for (const auto& item : *panel->GetGraphicListItems()) {
                if (!item.nValue3 || !item.nValue4) return false;
            }
            return true;
        },
        kHangMs))
        << "not every card got its picture and length";
    for (const auto& item : *panel->GetGraphicListItems()) {
        SCOPED_TRACE(QString::fromStdWString(item.strFilePath.Path()).toStdString());
        EXPECT_EQ(item.strTime, L"00:00:08");
        EXPECT_FALSE(QString::fromStdWString(item.strPicturePath).contains(QStringLiteral("load failed")));
    }
    EXPECT_TRUE(program.Stop());
}

// A recording given at the start (as on the command line) inside a folder of
// 12,000 plays first: its name shows over the play windows while the file
// list still fills, no GUI task runs the whole fill, and once the fill has
// ended its card and its device in the tree show it playing.
TEST(FileListProgram, ARecordingGivenAtTheStartPlaysBeforeItsLargeFolderIsListed)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    constexpr int kFiles = 12000;
    ASSERT_NO_FATAL_FAILURE(MakeEmptyRecordings(rec, kFiles));
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 30));
    const QString name = QStringLiteral("Car02_ch1_main_20240520100000_20240520100030.dav");
    const QString given = rec + QLatin1Char('/') + name;
    ASSERT_TRUE(MakeDav(mp4, given));

    InProcessProgram::Options options;
    options.folder = given;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    auto area = program.Area();
    auto screen = area->GetScreen();
    auto panel = program.Pane()->GetPanel();
    auto shownName = [&] {
        wchar_t text[256] = {};
        screen->GetTopToolBarScreen()->GetFileName()->GetWindowTextW(text, 256);
        return QString::fromWCharArray(text);
    };
    bool filling = false;
    bool namedWhileFilling = false;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const bool pending = panel->IsFillPending();
            filling = filling || pending;
            if (shownName().contains(name)) {
                namedWhileFilling = pending;
                return true;
            }
            return filling && !pending;  // the fill ended first
        },
        180000))
        << "the folder was not listed";
    EXPECT_TRUE(namedWhileFilling) << "the recording waited for the whole fill";
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO played;
            return area->FindWindowPlayRecord(0, played) && played.path == given.toStdWString();
        },
        180000))
        << "the recording does not play";
    ASSERT_TRUE(PumpUntil([&] { return !panel->IsFillPending(); }, 180000));
    EXPECT_LE(panel->GetLongestFillSlice(), 2 * CFileListEventImp::kFillChunk);
    const tagGListItem_Info* card = panel->FindThumbnailOfPath(given.toStdWString());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->nValue5, 1) << "its card is not hilighted";
    HTREEITEM device = TreeChild(panel->GetTreeCtrl(), nullptr, L"Car02");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(panel->GetTreeCtrl()->IsItemHilight(device)) << "its device is not hilighted";
    EXPECT_EQ(panel->GetGraphicListItems()->size(), static_cast<size_t>(kFiles + 1));
    panel.reset();
    screen.reset();
    area.reset();
    EXPECT_TRUE(program.Stop());
}

// A recording named by the rule but kept in the next day's folder (it began
// before midnight) is ungrouped: its thumbnail's double click plays it; Space
// on the focused tree pauses it; deleting its thumbnail while it plays asks,
// closes its window and removes it from the tree and the model.
TEST(FileListProgram, ARecordingFromTheDayBeforeIsPlayedPausedAndDeletedByItsThumbnail)
{
    InProcessProgram program;
    const QString day = program.TempPath() + QStringLiteral("/rec/2024-03-05");
    ASSERT_TRUE(QDir().mkpath(day));
    const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 30));
    const QString lateName = QStringLiteral("Car01_ch1_main_20240304235500_20240305000500");
    const QString late = day + QLatin1Char('/') + lateName + QStringLiteral(".dav");
    ASSERT_TRUE(MakeDav(mp4, late));
    ASSERT_TRUE(MakeDav(mp4, day + QStringLiteral("/Car01_ch1_main_20240305100000_20240305100500.dav")));

    InProcessProgram::Options options;
    options.folder = program.TempPath() + QStringLiteral("/rec");
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    auto area = program.Area();
    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&] { return !panel->IsFillPending() && panel->GetGraphicListItems()->size() == 2u; },
                          180000));
    const tagGListItem_Info* item = ThumbnailEndingIn(*panel, lateName + QStringLiteral(".dav"));
    ASSERT_NE(item, nullptr);
    const int id = item->nID;
    CSFTreeCtrl* tree = panel->GetTreeCtrl();
    ASSERT_NE(TreeChild(tree, nullptr, lateName.toStdWString()), nullptr) << "not an ungrouped file";

    POINT at{10, 10};
    panel->OnListItemDbClick(id, at, 6);
    ASSERT_TRUE(PumpUntil([&] { return area->GetPlayingCount() == 1u; }, 180000)) << "its double click plays nothing";
    ASSERT_TRUE(PumpUntil([&] { return area->IsPlayChecked() == 1; }, 180000));

    // Space with the tree focused: the play-pause shortcut.
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
    auto* treeWidget = dynamic_cast<QWidget*>(tree);
    ASSERT_NE(treeWidget, nullptr);
    treeWidget->setFocus();
    PressKey(treeWidget, Qt::Key_Space);
    EXPECT_TRUE(PumpUntil([&] { return area->IsPlayChecked() == 0; }, 180000)) << "Space did not pause";
    PressKey(treeWidget, Qt::Key_Space);
    EXPECT_TRUE(PumpUntil([&] { return area->IsPlayChecked() == 1; }, 180000)) << "Space did not play again";
    panel->RADIO_OnClicked(1, CFileListEventImp::ID_LISTMODE, POINT{0, 0});

    int asked = 0;
    SetMsgBoxHook([&asked](const wchar_t*, const wchar_t*, int) {
        ++asked;
        return 1;
    });
    panel->OnListItemDelete(id);
    EXPECT_EQ(asked, 1) << "deleting a playing file asked nothing";
    EXPECT_TRUE(PumpUntil([&] { return area->GetPlayingCount() == 0u; }, 180000)) << "its window still plays";
    EXPECT_EQ(TreeChild(tree, nullptr, lateName.toStdWString()), nullptr);
    auto model = program.Frame()->GetUILogic()->GetHelpLogic()->GetFileManager();
    EXPECT_TRUE(PumpUntil([&] { return model->FindNormalFileKey(late.toStdWString().c_str()) == 0; }, 180000))
        << "the model keeps it";
    EXPECT_TRUE(QFile::exists(late));
    Pump(300);
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("filelist_late_recording_deleted.png")));
    panel.reset();
    area.reset();
    EXPECT_TRUE(program.Stop());
}

// Closed before a dropped folder has been scanned: the folder is still
// saved for the next start.
TEST(FileListProgram, AFolderNotScannedYetIsSavedAtClose)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    ASSERT_TRUE(QFile(rec + QStringLiteral("/a.mp4")).open(QIODevice::WriteOnly));
    InProcessProgram::Options options;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    {
        // The scan waits behind a held helper loop until the window closed.
        LoopHold hold(TessaroBase::ML_HELPER);
        program.Frame()->OnDlgFileDrop(rec.toStdWString().c_str());
        ASSERT_EQ(program.Frame()->Dlg_Close(), 1);
        const std::wstring folder = (rec + QLatin1Char('/')).toStdWString();
        EXPECT_EQ(g_config.OldPathList, std::vector<std::wstring>{folder});
        EXPECT_EQ(g_config.OldPath, folder + L";");  // as the settings file holds it
    }
    EXPECT_TRUE(program.Stop());
}

// Two play requests for given windows while a file opens: both wait, and
// both play once the opening has ended.
TEST(FileListProgram, RequestsWaitingForOpeningsAllPlay)
{
    InProcessProgram program;
    const QString rec = program.TempPath() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(rec));
    const QString mp4 = rec + QStringLiteral("/one.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 20));
    ASSERT_TRUE(QFile::copy(mp4, rec + QStringLiteral("/two.mp4")));
    InProcessProgram::Options options;
    options.folder = rec;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    auto area = program.Area();
    auto panel = program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&] { return !panel->IsFillPending() && panel->GetGraphicListItems()->size() == 2u; },
                          180000));
    const int one = ThumbnailEndingIn(*panel, QStringLiteral("/one.mp4"))->nID;
    const int two = ThumbnailEndingIn(*panel, QStringLiteral("/two.mp4"))->nID;
    // A file opening: the program is busy.
    area->AddOpeningCount(1);
    POINT first{1, -1};
    POINT second{2, -1};
    panel->OnListItemDbClick(one, first, 6);
    panel->OnListItemDbClick(two, second, 6);
    Pump(300);
    EXPECT_EQ(area->GetPlayingCount(), 0u);
    area->AddOpeningCount(-1);
    ASSERT_TRUE(PumpUntil([&] { return area->GetPlayingCount() == 2u; }, 180000))
        << area->GetPlayingCount() << " of the two waiting requests play";
    _QUERY_FILE_INFO played;
    ASSERT_TRUE(area->FindWindowPlayRecord(1, played));
    EXPECT_TRUE(QString::fromStdWString(played.path).endsWith(QStringLiteral("/one.mp4")));
    ASSERT_TRUE(area->FindWindowPlayRecord(2, played));
    EXPECT_TRUE(QString::fromStdWString(played.path).endsWith(QStringLiteral("/two.mp4")));
    panel.reset();
    area.reset();
    EXPECT_TRUE(program.Stop());
}

// A click on the title bar closes the open tool-box popup.
TEST(FileListProgram, ATitleBarClickClosesTheToolBoxPopup)
{
    InProcessProgram program;
    InProcessProgram::Options options;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    program.Window()->show();
    auto popup = program.Area()->GetScreen()->GetToolBoxBar()->GetToolBoxDlg();
    ASSERT_TRUE(popup);
    auto* popupWidget = static_cast<QWidget*>(popup->GetDialog()->GetUIWnd());
    popup->GetDialog()->ShowWindow(1);
    ASSERT_TRUE(PumpUntil([&] { return popupWidget->isVisible(); }, 180000));
    program.Frame()->GetToolBar()->OnLButtonDown(0, POINT{400, 10});
    EXPECT_TRUE(PumpUntil([&] { return !popupWidget->isVisible(); }, 180000)) << "the tool-box popup stays open";
    EXPECT_TRUE(program.Stop());
}


// The program started on a folder of three copies of a minute's recording.
// The play loop is busy (as on a loaded machine) from the moment the first
// card's probe opens: the probe's picture reaches the list, its length waits
// behind the busy loop, and the probe's time-out closes the probe before the
// list hears of the length. Once the loop goes on, the close runs before the
// list takes the length report. Every card still reads the recording's
// length and size (PNG).
TEST(FileListProgram, ACardKeepsTheLengthItsProbeReportsAfterItsTimeOut)
{
    InProcessProgram program;
    QString sample;
    ASSERT_NO_FATAL_FAILURE(MakeRecordingIn(program, QStringLiteral("sample.dav"), 60, &sample));
    const QString rec = QFileInfo(sample).path();
    for (const char* copy : {"/second.dav", "/third.dav"})
        ASSERT_TRUE(QFile::copy(sample, rec + QLatin1String(copy)));
    const std::wstring size = QString::asprintf("%0.2fMB", static_cast<double>(QFileInfo(sample).size()) / 1048576.0)
                                  .toStdWString();

    // The first read on the play loop is the first probe's open: the loop is
    // held from then on, behind the probe.
    std::atomic<bool> armed{true};
    std::promise<std::shared_ptr<LoopHold>> heldPromise;
    std::future<std::shared_ptr<LoopHold>> held = heldPromise.get_future();
    MARLOK::CMarlok::SetFileReadHookForTest([&](uint64_t, size_t) {
        if (TessaroBase::CSFMessageLoopManager::GetInstance()->IsInLoopThread(TessaroBase::ML_PLAY) &&
            armed.exchange(false))
            heldPromise.set_value(std::make_shared<LoopHold>(TessaroBase::ML_PLAY));
        return 0;
    });
    struct Restore {
        ~Restore() { MARLOK::CMarlok::SetFileReadHookForTest(nullptr); }
    } restore;
    ASSERT_NO_FATAL_FAILURE(StartOnFolder(program, rec, 3));
    auto panel = program.Pane()->GetPanel();
    const tagGListItem_Info& first = panel->GetGraphicListItems()->front();
    ASSERT_TRUE(PumpUntil([&] { return held.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kHangMs))
        << "no probe read the first card's recording";
    std::shared_ptr<LoopHold> hold = held.get();
    // The picture comes, the length does not, and the time-out closes the probe.
    ASSERT_TRUE(PumpUntil([&] { return first.nValue2 != 0; }, kHangMs)) << "the probe's time-out never came";
    EXPECT_NE(first.nValue3, 0) << "the probe's picture did not come while the play loop was held";
    EXPECT_EQ(first.nValue4, 0) << "the length came while the play loop was held";
    // The loop goes on; the list takes no report before the loop has run
    // what waited behind the hold (the length report, then the close).
    hold->Release();
    std::promise<void> ranPromise;
    std::future<void> ran = ranPromise.get_future();
    SF_POST_TASK(TessaroBase::ML_PLAY, TessaroBase::MakePlainTask([&ranPromise] { ranPromise.set_value(); }), "marker",
                 "ACardKeepsTheLengthItsProbeReportsAfterItsTimeOut");
    ASSERT_EQ(ran.wait_for(std::chrono::milliseconds(kHangMs)), std::future_status::ready);

    // Every probe has been closed (on a loaded machine the others may time
    // out too), and what the probes reported through the play loop before
    // has reached the list; each card reads the recording's length and size.
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (panel->NextThumbnailToProbe() != nullptr) return false;
            for (const auto& item : *panel->GetGraphicListItems()) {
                if (item.nValue2 == 0 || item.nValue3 == 0) return false;
            }
            return true;
        },
        kHangMs))
        << "the probes did not end";
    auto drained = std::make_shared<std::atomic<bool>>(false);
    SF_POST_TASK(TessaroBase::ML_PLAY, TessaroBase::MakePlainTask([drained] {
                     SF_POST_TASK(TessaroBase::ML_MAIN, TessaroBase::MakePlainTask([drained] { *drained = true; }),
                                  "drained", "ACardKeepsTheLengthItsProbeReportsAfterItsTimeOut");
                 }),
                 "drain", "ACardKeepsTheLengthItsProbeReportsAfterItsTimeOut");
    ASSERT_TRUE(PumpUntil([&] { return drained->load(); }, kHangMs)) << "the play loop did not drain";
    QApplication::processEvents();
    auto* list = dynamic_cast<CSFQTGraphicList*>(panel->GetGraphicList());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->cards().size(), 3);
    for (CSFQTGraphicsListItem* card : list->cards()) {
        SCOPED_TRACE(QString::fromStdWString(card->info().strFilePath.Path()).toStdString());
        EXPECT_EQ(card->timeText().toStdString(), "00:01:00");
        EXPECT_EQ(card->sizeText().toStdWString(), size);
    }
    for (const auto& item : *panel->GetGraphicListItems()) EXPECT_EQ(item.strTime, L"00:01:00");
    EXPECT_TRUE(Shot(program.Window(), QStringLiteral("filelist_lengths_after_timeout.png")));
    panel.reset();
    EXPECT_TRUE(program.Stop());
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
