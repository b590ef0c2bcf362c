// The whole program in one process: the tool box's record download dialog
// over a recorder disk made by mkrecdisk. Its channel popup (the Channel
// button) and its calendar popup (a click on the time-range field) choose
// what the Filter button keeps; PNGs of the dialog with each popup.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <vector>

#include "../../ToolBars/nullmapview.h"
#include "../../support/inprocessprogram.h"
#include "../../support/programtestmain.h"
#include "../../support/recorderdisks.h"
#include "../support/toolboxprogram.h"
#include <gtest/gtest.h>

#include "FileList/channelselecteventimp.h"
#include "ToolBox/Download/calendardlgeventimp.h"
#include "ToolBox/Download/downloaddlgeventimp.h"
#include "services/servicehooks.h"
#include "sfqtlistctrl.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "ui/sfdatetimectrl.h"

using namespace progtest;

namespace {

constexpr int kWaitMs = 180000;

QWidget* Widget(void* wnd) { return static_cast<QWidget*>(wnd); }

QAbstractButton* ButtonOf(QWidget* window, const QString& text, const QString& tip = QString())
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if ((!text.isEmpty() && b->text() == text) || (!tip.isEmpty() && b->toolTip() == tip)) return b;
    }
    return nullptr;
}

void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2)); }

// A check box is hit on its indicator, at its left.
void Tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2)); }

std::wstring Cell(CSFListCtrl* list, int row, int column)
{
    wchar_t text[300] = {};
    list->GetItemText(row, column, text, 300);
    return text;
}

// The channels (column 1) and begin times (column 2) the list shows.
std::vector<std::wstring> Shown(CSFListCtrl* list)
{
    std::vector<std::wstring> rows;
    for (int r = 0; r < list->GetItemCount(); ++r) rows.push_back(Cell(list, r, 1) + L" " + Cell(list, r, 2));
    return rows;
}

}  // namespace

TEST(DownloadProgram, ChannelAndCalendarPopupsChooseWhatTheFilterKeeps)
{
    InProcessProgram program;
    const QString root = program.TempPath();
    const QString mp4 = root + QStringLiteral("/clip.mp4");
    // Long enough to be listed: records of 128 units or less are dropped.
    ASSERT_TRUE(MakeMp4(mp4, 8));
    // Channels 1 and 3 as the dialog numbers them: 12:00 and 13:00 on
    // channel 1, 13:30 on channel 3.
    const QString record = QStringLiteral("channel=%1,type=1,file=%2,start=2024-05-01 %3");
    ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"),
                        {QStringLiteral("--name"), QStringLiteral("Disk_101"), root + QStringLiteral("/disks/d0"),
                         QStringLiteral("--record"), record.arg(0).arg(mp4, QStringLiteral("12:00:00")),
                         QStringLiteral("--record"), record.arg(0).arg(mp4, QStringLiteral("13:00:00")),
                         QStringLiteral("--record"), record.arg(2).arg(mp4, QStringLiteral("13:30:00"))}));
    UseRecorderDisks(root + QStringLiteral("/disks"), root);

    InProcessProgram::Options options;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    std::vector<std::wstring> boxes;
    SetMsgBoxHook([&](const wchar_t* text, const wchar_t*, int) {
        boxes.emplace_back(text ? text : L"");
        return 1;
    });

    auto bar = ToolBoxBarOf(program);
    ASSERT_NE(bar, nullptr);
    auto toolBox = bar->GetToolBoxDlg();
    ASSERT_NE(toolBox, nullptr);
    auto dlg = toolBox->GetDownloadDlg();
    ASSERT_NE(dlg, nullptr);
    QWidget* window = Widget(dlg->GetUIWnd());
    CSFDialog* channelPopup = dlg->GetChannelPopup()->GetDialog();
    CSFDialog* calendarPopup = dlg->GetCalendarPopup()->GetDialog();
    CSFListCtrl* list = dlg->GetList();

    const auto inDialog = [&]() {
        // The search face: SearchDisk lists disk 0's records.
        auto* search = dynamic_cast<QWidget*>(dlg->GetSearchButton());
        ASSERT_NE(search, nullptr);
        Click(search);
        ASSERT_TRUE(PumpUntil([&] { return dlg->GetFace() == 1 && !dlg->IsSearching(); }, kWaitMs));
        ASSERT_EQ(Shown(list), (std::vector<std::wstring>{L"1 2024-05-01 12:00:00", L"1 2024-05-01 13:00:00",
                                                          L"3 2024-05-01 13:30:00"}));
        const std::wstring fullRange = dlg->GetFilterTimeText();
        EXPECT_EQ(fullRange.substr(0, 21), L"2024/05/01 12:00:00-2");

        // Channel button: the popup opens under it with a checked row per
        // channel, ascending.
        auto* channelButton = dynamic_cast<QWidget*>(dlg->GetChannelButton());
        ASSERT_NE(channelButton, nullptr);
        Click(channelButton);
        ASSERT_TRUE(channelPopup->IsDlgVisible());
        QWidget* channelWindow = Widget(dlg->GetChannelPopup()->GetUIWnd());
        const QPoint under = channelButton->mapToGlobal(QPoint(0, channelButton->height()));
        EXPECT_EQ(channelWindow->frameGeometry().topLeft(), under) << "not under the Channel button";
        auto* rows = dynamic_cast<CSFQTListCtrl*>(dlg->GetChannelPopup()->GetList());
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->GetItemCount(), 2);
        EXPECT_EQ(Cell(rows, 0, 1), L"Channel1");
        EXPECT_EQ(Cell(rows, 1, 1), L"Channel3");
        ASSERT_NE(rows->RowCheckBox(0), nullptr);
        EXPECT_TRUE(rows->RowCheckBox(0)->isChecked());
        EXPECT_TRUE(rows->RowCheckBox(1)->isChecked());
        Pump(200);
        EXPECT_TRUE(Shot(channelWindow, QStringLiteral("download_program_channels.png")));
        // Channel 1 is unticked; the button closes the popup.
        Tick(rows->RowCheckBox(0));
        EXPECT_FALSE(rows->RowCheckBox(0)->isChecked());
        Click(channelButton);
        EXPECT_FALSE(channelPopup->IsDlgVisible());
        QAbstractButton* filter = dynamic_cast<QAbstractButton*>(dlg->GetFilterButton());
        ASSERT_NE(filter, nullptr);
        Click(filter);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }, kWaitMs));
        EXPECT_EQ(boxes.back(), L"Filter Search Done.");
        EXPECT_EQ(Shown(list), std::vector<std::wstring>{L"3 2024-05-01 13:30:00"});

        // Channel 1 ticked again; the calendar opens on the field's range.
        Click(channelButton);
        Tick(rows->RowCheckBox(0));
        Click(channelButton);
        auto* timeEdit = dynamic_cast<QWidget*>(dlg->GetTimeEdit());
        ASSERT_NE(timeEdit, nullptr);
        Click(timeEdit);
        ASSERT_TRUE(calendarPopup->IsDlgVisible());
        auto calendar = dlg->GetCalendarPopup();
        EXPECT_EQ(calendar->GetRangeText(), fullRange);
        auto* begin = dynamic_cast<QDateTimeEdit*>(calendar->GetBeginPicker());
        auto* end = dynamic_cast<QDateTimeEdit*>(calendar->GetEndPicker());
        ASSERT_NE(begin, nullptr);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(begin->dateTime(), QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0)));
        // 12:30 to 13:10: the begin's minutes stepped up with the arrow key,
        // the end set outright.
        begin->setFocus();
        begin->setCurrentSection(QDateTimeEdit::MinuteSection);
        for (int i = 0; i < 30; ++i) QTest::keyClick(begin, Qt::Key_Up);
        end->setDateTime(QDateTime(QDate(2024, 5, 1), QTime(13, 10, 0)));
        EXPECT_EQ(begin->dateTime(), QDateTime(QDate(2024, 5, 1), QTime(12, 30, 0)));
        Pump(200);
        EXPECT_TRUE(Shot(Widget(calendar->GetUIWnd()), QStringLiteral("download_program_calendar.png")));
        QAbstractButton* ok = dynamic_cast<QAbstractButton*>(calendar->GetOkButton());
        ASSERT_NE(ok, nullptr);
        Click(ok);
        EXPECT_FALSE(calendarPopup->IsDlgVisible());
        EXPECT_EQ(dlg->GetFilterTimeText(), L"2024/05/01 12:30:00-2024/05/01 13:10:00");
        boxes.clear();
        Click(filter);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }, kWaitMs));
        EXPECT_EQ(boxes.back(), L"Filter Search Done.");
        EXPECT_EQ(Shown(list), std::vector<std::wstring>{L"1 2024-05-01 13:00:00"});
        Pump(200);
        EXPECT_TRUE(Shot(window, QStringLiteral("download_program_filtered.png")));

        // A second click on the field closes the calendar; Close closes the
        // dialog with its popups.
        Click(timeEdit);
        EXPECT_TRUE(calendarPopup->IsDlgVisible());
        Click(timeEdit);
        EXPECT_FALSE(calendarPopup->IsDlgVisible());
        Click(timeEdit);
        Click(channelButton);
        QAbstractButton* close = ButtonOf(window, QString(), QStringLiteral("Close"));
        ASSERT_NE(close, nullptr);
        Click(close);
        EXPECT_FALSE(channelPopup->IsDlgVisible());
        EXPECT_FALSE(calendarPopup->IsDlgVisible());
    };
    // The dialog's entry is hidden in the tool box; its command opens the
    // dialog modally on the search face.
    ASSERT_FALSE(dynamic_cast<QWidget*>(toolBox->GetDownloadButton())->isVisibleTo(Widget(toolBox->GetUIWnd())));
    ASSERT_TRUE(RunModalTool(*bar, CToolBoxDlgEventImp::kIdDownload, dlg->GetDialog(), inDialog))
        << "the dialog never showed";
    EXPECT_FALSE(dlg->GetDialog()->IsDlgVisible());

    SetMsgBoxHook(nullptr);
    dlg.reset();
    toolBox.reset();
    bar.reset();
    EXPECT_TRUE(program.Stop());
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
