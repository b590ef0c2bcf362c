// The panel's rectangles at size scale 1 and 2, with and without the search
// row, and the controls placed by OnSize.
#include <gtest/gtest.h>

#include <QWidget>

#include "filelisttestsupport.h"
#include "filelistlayout.h"
#include "services/uisizescale.h"

namespace {

struct RectCase {
    const char* name;
    RECT FileListLayout::*field;
    RECT atScale1;
    RECT atScale2;
};

void ExpectRect(const RECT& got, const RECT& want, const char* name, int scale)
{
    EXPECT_EQ(got.left, want.left) << name << " s=" << scale;
    EXPECT_EQ(got.top, want.top) << name << " s=" << scale;
    EXPECT_EQ(got.right, want.right) << name << " s=" << scale;
    EXPECT_EQ(got.bottom, want.bottom) << name << " s=" << scale;
}

TEST(FileListLayout, PlainLayoutAt300By700)
{
    const RectCase cases[] = {
        {"source combo", &FileListLayout::sourceCombo, {0, 8, 298, 27}, {0, 16, 296, 55}},
        {"add", &FileListLayout::addRadio, {10, 27, 69, 46}, {20, 55, 139, 94}},
        {"play mode", &FileListLayout::playModeBtn, {213, 27, 232, 46}, {123, 55, 162, 94}},
        {"delete", &FileListLayout::deleteBtn, {242, 27, 261, 46}, {182, 55, 221, 94}},
        {"search", &FileListLayout::searchRadio, {271, 27, 290, 46}, {241, 55, 280, 94}},
        {"list back", &FileListLayout::listBackView, {0, 46, 299, 700}, {0, 94, 298, 700}},
        {"list mode", &FileListLayout::listModeRadio, {0, 47, 149, 71}, {0, 96, 149, 144}},
        {"tree mode", &FileListLayout::treeModeRadio, {150, 47, 299, 71}, {151, 96, 300, 144}},
        {"tree", &FileListLayout::treeCtrl, {0, 71, 298, 699}, {0, 144, 296, 698}},
        // The recorder-disk pane keeps its pixel sizes but for the widths
        // that follow the panel and the rows above it.
        {"disk combo", &FileListLayout::diskCombo, {3, 30, 232, 58}, {3, 58, 164, 86}},
        {"disk search", &FileListLayout::diskSearchBtn, {232, 30, 298, 58}, {164, 58, 296, 86}},
        {"record list", &FileListLayout::recordList, {3, 63, 297, 467}, {3, 91, 297, 439}},
        {"download", &FileListLayout::downloadBtn, {3, 472, 83, 497}, {3, 444, 83, 469}},
        {"filter tab", &FileListLayout::filterTabBtn, {5, 504, 293, 534}, {5, 476, 293, 506}},
        {"position tab", &FileListLayout::positionTabBtn, {295, 504, 583, 534}, {295, 476, 583, 506}},
        {"channel button", &FileListLayout::channelBtn, {84, 544, 297, 568}, {84, 516, 297, 540}},
        {"begin date", &FileListLayout::beginDateEdit, {81, 604, 158, 629}, {81, 576, 158, 601}},
        {"end time", &FileListLayout::endTimeCtrl, {158, 639, 246, 664}, {158, 611, 246, 636}},
        {"filter search", &FileListLayout::filterSearchBtn, {56, 669, 223, 694}, {56, 641, 223, 666}},
        {"reset", &FileListLayout::resetBtn, {203, 669, 303, 694}, {203, 641, 303, 666}},
        {"position search", &FileListLayout::positionSearchBtn, {28, 657, 272, 687}, {28, 657, 272, 687}},
    };
    const FileListLayout one = ComputeFileListLayout(300, 700, 1.0, false);
    const FileListLayout two = ComputeFileListLayout(300, 700, 2.0, false);
    for (const RectCase& c : cases) {
        ExpectRect(one.*(c.field), c.atScale1, c.name, 1);
        ExpectRect(two.*(c.field), c.atScale2, c.name, 2);
    }
    EXPECT_EQ(one.thumbItemWidth, 298);
    EXPECT_EQ(one.thumbItemHeight, 65);
    EXPECT_EQ(two.thumbItemHeight, 130);
    const int widths[7] = {30, 30, 160, 160, 85, 132, 85};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(one.columnWidths[i], widths[i]) << i;
}

TEST(FileListLayout, SearchRowAndTheToggleEnd)
{
    const FileListLayout s1 = ComputeFileListLayout(300, 700, 1.0, true);
    ExpectRect(s1.searchEdit, RECT{2, 47, 296, 67}, "edit", 1);
    ExpectRect(s1.clearBtn, RECT{278, 50, 291, 63}, "clear", 1);
    ExpectRect(s1.listModeRadio, RECT{0, 68, 149, 92}, "list mode", 1);
    ExpectRect(s1.treeModeRadio, RECT{150, 68, 299, 92}, "tree mode", 1);
    ExpectRect(s1.treeCtrl, RECT{0, 92, 298, 700}, "tree", 1);
    // The search toggle ends the tool rows at trunc(50 s).
    const FileListLayout t1 = ComputeFileListLayout(300, 700, 1.0, true, 50);
    ExpectRect(t1.searchEdit, RECT{2, 51, 296, 71}, "edit toggled", 1);
    ExpectRect(t1.listBackView, RECT{0, 50, 299, 700}, "back toggled", 1);
    const FileListLayout s2 = ComputeFileListLayout(300, 700, 2.0, true);
    ExpectRect(s2.searchEdit, RECT{4, 96, 292, 136}, "edit", 2);
    ExpectRect(s2.clearBtn, RECT{255, 102, 282, 129}, "clear", 2);
}

class FileListPlacement : public FileListFixture {};

TEST_F(FileListPlacement, OnSizePlacesTheControlsAndResizeBeforeCreateDoesNothing)
{
    auto* combo = dynamic_cast<QWidget*>(panel->m_pSourceCombo);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->geometry(), QRect(0, 8, 298, 19));
    auto* add = dynamic_cast<QWidget*>(panel->m_pAddRadio);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->geometry(), QRect(10, 27, 59, 19));
    auto* list = dynamic_cast<QWidget*>(panel->m_pGraphicList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->geometry(), QRect(0, 71, 298, 628));
    // The search row keeps its place through a later resize.
    panel->ToggleSearchMode();
    panel->OnSize(0, 300, 700);
    auto* edit = dynamic_cast<QWidget*>(panel->m_pSearchEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->geometry(), QRect(2, 47, 294, 20));
    EXPECT_EQ(list->geometry(), QRect(0, 92, 298, 608));
}
}  // namespace
