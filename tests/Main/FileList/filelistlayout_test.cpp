// The panel's rectangles at size scale 1 and 2, with and without the search
// row, and the controls placed by OnSize.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QWidget>

#include "filelisttestsupport.h"
#include "filelistlayout.h"
#include "ui/sfstatic.h"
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
        // The recorder-disk pane scales with the text, but for the widths
        // that follow the panel.
        {"disk combo", &FileListLayout::diskCombo, {3, 30, 232, 58}, {3, 61, 164, 117}},
        {"disk search", &FileListLayout::diskSearchBtn, {232, 30, 298, 58}, {164, 61, 296, 117}},
        {"record list", &FileListLayout::recordList, {3, 63, 297, 424}, {3, 127, 297, 147}},
        {"download", &FileListLayout::downloadBtn, {3, 429, 113, 454}, {3, 157, 223, 207}},
        {"filter tab", &FileListLayout::filterTabBtn, {5, 461, 293, 491}, {5, 221, 293, 281}},
        {"position tab", &FileListLayout::positionTabBtn, {295, 461, 583, 491}, {295, 221, 583, 281}},
        {"channel button", &FileListLayout::channelBtn, {73, 501, 297, 525}, {146, 301, 297, 349}},
        {"filter search", &FileListLayout::filterSearchBtn, {56, 663, 223, 688}, {112, 625, 299, 675}},
        {"reset", &FileListLayout::resetBtn, {203, 663, 303, 688}, {259, 625, 459, 675}},
        {"position search", &FileListLayout::positionSearchBtn, {28, 657, 272, 687}, {56, 614, 244, 674}},
    };
    const FileListLayout one = ComputeFileListLayout(300, 700, 1.0, false);
    const FileListLayout two = ComputeFileListLayout(300, 700, 2.0, false);
    for (const RectCase& c : cases) {
        ExpectRect(one.*(c.field), c.atScale1, c.name, 1);
        ExpectRect(two.*(c.field), c.atScale2, c.name, 2);
    }
    // A time's label above it, the date and the time across the pane (at
    // scale 2 on a pane of twice the width).
    ExpectRect(one.beginTimeLabel, RECT{4, 561, 297, 579}, "begin label", 1);
    ExpectRect(one.beginDateEdit, RECT{4, 581, 195, 606}, "begin date", 1);
    ExpectRect(one.endTimeCtrl, RECT{197, 631, 297, 656}, "end time", 1);
    const FileListLayout wide = ComputeFileListLayout(600, 1400, 2.0, false);
    ExpectRect(wide.beginDateEdit, RECT{8, 1161, 393, 1211}, "begin date", 2);
    ExpectRect(wide.endTimeCtrl, RECT{397, 1261, 597, 1311}, "end time", 2);
    EXPECT_EQ(one.thumbItemWidth, 298);
    EXPECT_EQ(one.thumbItemHeight, 65);
    EXPECT_EQ(two.thumbItemHeight, 130);
    const int widths[7] = {30, 60, 140, 140, 85, 132, 85};
    const int widths2[7] = {60, 120, 280, 280, 170, 117, 170};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(one.columnWidths[i], widths[i]) << i;
        EXPECT_EQ(two.columnWidths[i], widths2[i]) << i;
    }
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

// The recorder-disk pane with the style sheet's font of each scale (12 px, or
// 24 px on dense displays), as wide as the program makes it in a window of
// 1280 pixels (a fifth): no header, label, button, date or time is cut.
TEST(FileListDiskPane, NoTextIsCutAtEitherScale)
{
    const QString oldSheet = qApp->styleSheet();
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        SetUiSizeScale(scale);
        qApp->setStyleSheet(
            QStringLiteral("QWidget { font-family: \"DejaVu Sans\"; font-size: %1px; }").arg(12 * scale));
        QWidget main;
        main.resize(256 * scale, 700 * scale);
        auto host = std::make_shared<FakeFileListHost>(&main);
        auto panel = CreateFileList(host, std::make_shared<FakeDiskManager>());
        ASSERT_TRUE(panel);
        panel->MoveView(RECT{0, 0, 256 * scale, 700 * scale});
        panel->OnSize(0, 256 * scale, 700 * scale);
        panel->ShowLocalControls(false);
        panel->m_pBeginDateEdit->SetWindowTextW(L"28-12-2024");
        main.show();
        QCoreApplication::processEvents();

        auto* list = dynamic_cast<QTableWidget*>(panel->m_pRecordList);
        ASSERT_NE(list, nullptr);
        // A label too wide for its column goes onto a second line at its
        // spaces: each word fits, and the header holds the two lines.
        const QFontMetrics header(list->horizontalHeader()->font());
        for (int c = 1; c + 1 < list->columnCount(); ++c) {
            const QString label = list->horizontalHeaderItem(c)->text();
            for (const QString& word : label.split(QLatin1Char(' ')))
                EXPECT_LE(header.horizontalAdvance(word) + 8, list->columnWidth(c)) << label.toStdString();
            if (header.horizontalAdvance(label) + 8 > list->columnWidth(c)) {
                EXPECT_TRUE(list->horizontalHeaderItem(c)->textAlignment() & Qt::TextWordWrap);
                EXPECT_GE(list->horizontalHeader()->height(), 2 * header.lineSpacing()) << label.toStdString();
            }
        }
        // The first view shows the check, the channel and the whole begin
        // time beside the scroll bar a page of records brings.
        const QFontMetrics cell(list->font());
        EXPECT_LE(cell.horizontalAdvance(QStringLiteral("2024-12-28 23:59:59")) + 8, list->columnWidth(2));
        EXPECT_LE(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2),
                  list->viewport()->width() -
                      (list->verticalScrollBar()->isVisible() ? 0 : list->verticalScrollBar()->sizeHint().width()));

        auto* date = dynamic_cast<QLineEdit*>(panel->m_pBeginDateEdit);
        ASSERT_NE(date, nullptr);
        EXPECT_LE(date->fontMetrics().horizontalAdvance(date->text()) + 8, date->width());
        for (CSFDateTimeCtrl* t : {panel->m_pBeginTimeCtrl, panel->m_pEndTimeCtrl}) {
            auto* spin = dynamic_cast<QAbstractSpinBox*>(t);
            ASSERT_NE(spin, nullptr);
            EXPECT_LE(spin->sizeHint().width(), spin->width());
        }
        for (CSFStatic* l : {panel->m_pChannelLabel, panel->m_pTypeLabel, panel->m_pBeginTimeLabel,
                             panel->m_pEndTimeLabel}) {
            auto* label = dynamic_cast<QLabel*>(l);
            ASSERT_NE(label, nullptr);
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << label->text().toStdString();
        }
        // And each lies inside the panel.
        for (QWidget* w : std::initializer_list<QWidget*>{
                 date, dynamic_cast<QWidget*>(panel->m_pEndDateEdit), dynamic_cast<QWidget*>(panel->m_pBeginTimeCtrl),
                 dynamic_cast<QWidget*>(panel->m_pEndTimeCtrl), dynamic_cast<QWidget*>(panel->m_pChannelBtn),
                 dynamic_cast<QWidget*>(panel->m_pDownloadBtn), dynamic_cast<QWidget*>(panel->m_pNextPageBtn)}) {
            ASSERT_NE(w, nullptr);
            EXPECT_LE(w->geometry().right(), 256 * scale) << w->metaObject()->className();
        }
        // The Download button's image draws an arrow in its first sixth; the
        // centred text starts after it.
        auto* download = dynamic_cast<QPushButton*>(panel->m_pDownloadBtn);
        ASSERT_NE(download, nullptr);
        const int textWidth = download->fontMetrics().horizontalAdvance(download->text());
        EXPECT_GE((download->width() - textWidth) / 2, download->width() * 28 / 190 + 2);
        panel.reset();
    }
    SetUiSizeScale(1);
    qApp->setStyleSheet(oldSheet);
}
}  // namespace
