// The play area in the whole program, in one process on real loops: two
// local recordings (an ordinary one and a fisheye one, 320x240, 60 s) play
// in two windows after a double click on their day in the file list.
//  - A right click on a playing window and its menu's "Property" entry open
//    the video-information dialog with that window's numbers; for a record
//    of an emulated recorder disk the size is the record's own length.
//  - The fisheye and inner-split buttons stand beside the adjust button for
//    the focused window (fisheye for a fisheye recording, inner split for
//    any other); their popups change the window's picture and split.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <atomic>
#include <memory>

#include "../ToolBars/nullmapview.h"
#include "../support/inprocessprogram.h"
#include "../support/programtestmain.h"
#include "../support/recorderdisks.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include <gtest/gtest.h>

#include "FileList/filelist.h"
#include "PlayWinManager/fisheyedlgeventimp.h"
#include "PlayWinManager/layoutbareventimp.h"
#include "PlayWinManager/playbar.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "filelistpane.h"
#include "playareascreen.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "splitdlgeventimp.h"
#include "ui/sfbutton.h"
#include "ui/sfdialog.h"
#include "ui/sfstatic.h"
#include "ui/sfview.h"
#include "videoinfodlgeventimp.h"

using namespace progtest;

namespace {

QWidget* WidgetOf(CSFDialog* dialog) { return static_cast<QWidget*>(dialog->GetUIWnd()); }
QWidget* WidgetOf(CSFRadioBox* radio) { return dynamic_cast<QWidget*>(radio); }

std::wstring TextOf(CSFStatic* label)
{
    wchar_t buf[256] = {};
    label->GetStaticText(buf, 256);
    return buf;
}

std::wstring TextOf(CSFButton* button)
{
    wchar_t buf[600] = {};
    button->GetWindowTextW(buf, 600);
    return buf;
}

// The share of pixels that differ clearly between two pictures of one size.
double Changed(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    int differ = 0, total = 0;
    for (int y = 0; y < a.height(); y += 2) {
        for (int x = 0; x < a.width(); x += 2) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            differ += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60;
            ++total;
        }
    }
    return total ? static_cast<double>(differ) / total : 0.0;
}

// The screen rectangle of a widget.
QRect OnScreen(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

class PlayAreaProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = program.TempPath();
        const QString rec = root + QStringLiteral("/rec");
        ASSERT_TRUE(QDir().mkpath(rec));
        mp4 = root + QStringLiteral("/clip.mp4");
        ASSERT_TRUE(MakeMp4(mp4, 60));
        plain = rec + QStringLiteral("/Car01_ch1_main_20240501100000_20240501100100.dav");
        fisheye = rec + QStringLiteral("/Car01_ch2_main_20240501100000_20240501100100.dav");
        ASSERT_TRUE(MakeDav(mp4, plain,
                            {QStringLiteral("--start"), QStringLiteral("2024-05-01 10:00:00"),
                             QStringLiteral("--channel"), QStringLiteral("0")}));
        // A top-mounted lens over the whole picture.
        ASSERT_TRUE(MakeDav(mp4, fisheye,
                            {QStringLiteral("--start"), QStringLiteral("2024-05-01 10:00:00"),
                             QStringLiteral("--channel"), QStringLiteral("1"), QStringLiteral("--fisheye"),
                             QStringLiteral("1,1,160,120,120,180")}));

        // An emulated recorder disk with one record of the same clip.
        disks = root + QStringLiteral("/disks");
        ASSERT_TRUE(QDir().mkpath(disks));
        ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"),
                            {QStringLiteral("--name"), QStringLiteral("Disk_101"), QStringLiteral("--segment"),
                             QStringLiteral("100"), disks + QStringLiteral("/d1"), QStringLiteral("--record"),
                             QStringLiteral("channel=0,type=1,file=%1,start=2024-05-01 10:00:00").arg(mp4)}));
        UseRecorderDisks(disks, root);

        InProcessProgram::Options options;
        options.folder = rec;
        options.tools = NullMapToolFactories();
        ASSERT_TRUE(program.Start(options));
        SetMsgBoxHook([this](const wchar_t* text, const wchar_t*, int) {
            messages.emplace_back(text ? text : L"");
            return 1;
        });
        SetNotifyHook([this](const wchar_t* text, bool) { messages.emplace_back(text ? text : L""); });
        program.Window()->show();
        area = program.Area();
        screen = area->GetScreen();
        grid = screen->GetVideoWindow();
        panel = program.Pane()->GetPanel();
        ASSERT_TRUE(PumpUntil([&] { return panel->GetGraphicListItems()->size() == 2u && !panel->IsFillPending(); },
                              kHangMs))
            << "the folder was not listed";
    }

    void TearDown() override
    {
        panel.reset();
        screen.reset();
        area.reset();
        EXPECT_TRUE(program.Stop());
        SetNotifyHook({});
        SetMsgBoxHook(nullptr);
    }

    // The day of the vehicle double-clicked in the tree: both channels play.
    void PlayBoth()
    {
        panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
        CSFTreeCtrl* tree = panel->GetTreeCtrl();
        HTREEITEM day = TreeChild(tree, TreeChild(tree, nullptr, L"Car01"), L"2024-05-01");
        ASSERT_NE(day, nullptr);
        POINT at{10, 10};
        panel->OnTreeItemDbClick(day, at, 6);
        ASSERT_TRUE(PumpUntil([&] { return area->GetPlayingCount() == 2u; }, kHangMs)) << "two windows do not play";
    }

    // The cell index that plays path (-1: none).
    int CellOf(const QString& path)
    {
        for (int i = 0; i < 36; ++i) {
            _QUERY_FILE_INFO r;
            const int id = grid->GetSubWinIDByIndex(i);
            if (id >= 0 && area->FindWindowPlayRecord(id, r) && QString::fromStdWString(r.path) == path)
                return i;
        }
        return -1;
    }

    // Waits until every task posted to the play loop so far has run.
    void FlushPlayLoop()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        ASSERT_TRUE(SF_POST_TASK(TessaroBase::ML_PLAY, TessaroBase::MakePlainTask([done] { done->store(true); }),
                                 "test", "FlushPlayLoop"));
        ASSERT_TRUE(PumpUntil([&] { return done->load(); }, kHangMs)) << "the play loop does not run";
    }

    // The number of the picture the layer shows last in window id.
    int FrameId(int id) { return screen->GetPlayManagerUILogic()->GetFrameIDByWindow(id); }

    QWidget* Cell(int index) { return static_cast<QWidget*>(grid->GetSubWinHandle(index)); }

    // The user clicks into cell index: it takes the focus.
    bool FocusCell(int index)
    {
        QApplication::setActiveWindow(program.Window());
        Cell(index)->parentWidget()->setFocus(Qt::MouseFocusReason);
        return PumpUntil([&] { return grid->GetCurrentSubWinID() == grid->GetSubWinIDByIndex(index); }, kHangMs);
    }

    struct Info {
        bool shown = false;
        std::wstring values[4];
        std::wstring path;
    };

    // A right click on cell index, then "Property" in its menu: what the
    // information dialog shows (its picture saved as shot).
    Info AskProperty(int index, const QString& shot)
    {
        Info got;
        auto dialog = screen->GetVideoInfoDlg();
        QWidget* dialogWidget = WidgetOf(dialog->GetDialog());
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (got.shown || !dialogWidget->isVisible())
                return;
            for (int row = 0; row < 4; ++row)
                got.values[row] = TextOf(dialog->GetValue(row));
            got.path = TextOf(dialog->GetPathField());
            got.shown = true;
            Shot(dialogWidget, shot);
            dialog->GetDialog()->MFCCancel();
        });
        watch.start(20);
        QWidget* cell = Cell(index);
        QTest::mouseClick(cell, Qt::RightButton, Qt::NoModifier, cell->rect().center());
        QMenu* menu = nullptr;
        EXPECT_TRUE(PumpUntil(
            [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr;
            },
            kHangMs))
            << "no menu";
        if (!menu)
            return got;
        QAction* entry = nullptr;
        for (QAction* a : menu->actions())
            entry = a->text() == QString::fromStdWString(TranslateString(L"Property")) ? a : entry;
        EXPECT_NE(entry, nullptr) << "the menu has no information entry";
        if (!entry) {
            menu->close();
            return got;
        }
        EXPECT_TRUE(entry->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
        EXPECT_TRUE(PumpUntil([&] { return got.shown && !dialogWidget->isVisible(); }, kHangMs))
            << "the information dialog did not show";
        return got;
    }

    InProcessProgram program;
    QString root, mp4, plain, fisheye, disks;
    std::vector<std::wstring> messages;
    std::shared_ptr<CPlayAreaScreen> area;
    std::shared_ptr<CPlayWinManagerEventImp> screen;
    CSFVideoWindow* grid = nullptr;
    std::shared_ptr<CFileListEventImp> panel;
};

}  // namespace

TEST_F(PlayAreaProgram, PropertyInTheWindowMenuShowsItsRecordingLocalAndOnARecorderDisk)
{
    PlayBoth();
    const int cell = CellOf(plain);
    ASSERT_GE(cell, 0);
    // The clicked window is asked, not the focused one.
    ASSERT_TRUE(FocusCell(CellOf(fisheye)));
    Pump(500);
    const Info local = AskProperty(cell, QStringLiteral("playarea_program_property_local.png"));
    ASSERT_TRUE(local.shown);
    EXPECT_EQ(local.values[0], L"320*240");
    EXPECT_EQ(local.values[1], L"25 fps");
    EXPECT_EQ(local.values[3], CPlayManagerUILogic::FormatFileSize(QFileInfo(plain).size()));
    EXPECT_EQ(local.path, plain.toStdWString());

    // An empty cell offers no information.
    int empty = 0;
    while (grid->IsPlayVideo(empty))
        ++empty;
    QTest::mouseClick(Cell(empty), Qt::RightButton, Qt::NoModifier, Cell(empty)->rect().center());
    QMenu* menu = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, kHangMs));
    for (QAction* a : menu->actions()) {
        if (a->text() == QString::fromStdWString(TranslateString(L"Property"))) {
            EXPECT_FALSE(a->isEnabled());
        }
    }
    menu->close();

    // Extern Disk: the record plays; its size is the record's own length
    // (its path names no local file).
    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 1; }, kHangMs));
    panel->OnBtnReSearch();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return !panel->IsDiskSearching() && !panel->IsScreenshotSearching() &&
                   panel->GetExternRecordList().size() == 1u;
        },
        kHangMs));
    const tagListRecordInfo record = panel->GetExternRecordList()[0];
    ASSERT_FALSE(QFileInfo::exists(QString::fromStdWString(record.strPath)));
    panel->OnListDoubleClick(0);
    const QString diskPath = QString::fromStdWString(record.strPath);
    ASSERT_TRUE(PumpUntil([&] { return CellOf(diskPath) >= 0; }, kHangMs)) << "the record does not play";
    Pump(500);
    const Info disk = AskProperty(CellOf(diskPath), QStringLiteral("playarea_program_property_disk.png"));
    ASSERT_TRUE(disk.shown);
    EXPECT_EQ(disk.values[0], L"320*240");
    EXPECT_EQ(disk.values[3], CPlayManagerUILogic::FormatFileSize(static_cast<int64_t>(record.nSize) * 1024));
    EXPECT_EQ(disk.path, record.strPath);
}

TEST_F(PlayAreaProgram, FisheyeAndInnerSplitButtonsFollowTheFocusedWindowAndTheirPopupsAct)
{
    CSFRadioBox* fisheyeButton = screen->GetRadio(CPlayWinManagerEventImp::kFishEye);
    CSFRadioBox* splitButton = screen->GetRadio(CPlayWinManagerEventImp::kInnerSplit);
    QWidget* fisheyeWidget = WidgetOf(fisheyeButton);
    QWidget* splitWidget = WidgetOf(splitButton);
    QWidget* adjust = WidgetOf(screen->GetRadio(CPlayWinManagerEventImp::kAdjust));
    QWidget* layoutBar = static_cast<QWidget*>(screen->GetLayoutBar()->GetView()->GetUIWnd());
    // Nothing plays: neither shows.
    EXPECT_FALSE(fisheyeWidget->isVisible());
    EXPECT_FALSE(splitWidget->isVisible());

    PlayBoth();
    const int plainCell = CellOf(plain), fisheyeCell = CellOf(fisheye);
    ASSERT_GE(plainCell, 0);
    ASSERT_GE(fisheyeCell, 0);

    // The fisheye window focused: the fisheye button alone (a fisheye window
    // is not split), left of the adjust button on its row, clear of it and
    // of the layout bar.
    ASSERT_TRUE(FocusCell(fisheyeCell));
    ASSERT_TRUE(PumpUntil([&] { return fisheyeWidget->isVisible() && fisheyeWidget->isEnabled(); }, kHangMs))
        << "the fisheye button does not show for a fisheye recording";
    EXPECT_FALSE(splitWidget->isVisible()) << "the inner split is offered on a fisheye window";
    EXPECT_EQ(OnScreen(fisheyeWidget).top(), OnScreen(adjust).top());
    EXPECT_LT(OnScreen(fisheyeWidget).right(), OnScreen(adjust).left());
    EXPECT_FALSE(OnScreen(fisheyeWidget).intersects(OnScreen(layoutBar)));
    Shot(program.Window(), QStringLiteral("playarea_program_popup_buttons.png"));

    // Paused, the window keeps its picture; a display mode from the popup
    // changes it. The window's view is laid out for its size first (asked
    // for on the play loop when the window opened): once the play loop has
    // carried it out, the second picture drawn after is in that view.
    FlushPlayLoop();
    const int fisheyeId = grid->GetSubWinIDByIndex(fisheyeCell);
    for (int pictures = 0, seen = FrameId(fisheyeId); pictures < 2; ++pictures) {
        ASSERT_TRUE(PumpUntil([&] { return FrameId(fisheyeId) != seen; }, kHangMs))
            << "the fisheye window does not play";
        seen = FrameId(fisheyeId);
    }
    CSFRadioBox* play = screen->GetPlayBar()->GetRadio(CPlayBarEventImp::kPlay);
    QTest::mouseClick(WidgetOf(play), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil(
        [&] {
            _QUERY_FILE_INFO r;
            return area->FindWindowPlayRecord(fisheyeId, r) && r.paused;
        },
        kHangMs));
    // Once the play loop has carried out the pause, the frame of play that
    // was on its way is drawn and no other follows: the picture holds while
    // the other window plays on.
    FlushPlayLoop();
    const QImage before = Cell(fisheyeCell)->grab().toImage();
    Pump(300);
    ASSERT_LT(Changed(before, Cell(fisheyeCell)->grab().toImage()), 0.01) << "the paused picture moves";
    QTest::mouseClick(fisheyeWidget, Qt::LeftButton);
    auto fisheyeDlg = screen->GetFishEyeDlg();
    ASSERT_TRUE(PumpUntil([&] { return WidgetOf(fisheyeDlg->GetDlg())->isVisible(); }, kHangMs)) << "no fisheye popup";
    QWidget* mode = WidgetOf(fisheyeDlg->GetRadio(274));  // a view below a panorama
    ASSERT_TRUE(mode && mode->isVisible());
    QTest::mouseClick(mode, Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return Changed(before, Cell(fisheyeCell)->grab().toImage()) > 0.2; }, kHangMs))
        << "the window's picture did not change";
    Shot(Cell(fisheyeCell), QStringLiteral("playarea_program_fisheye_mode.png"));

    // The ordinary window focused: the inner split only; the fisheye popup
    // goes with its button.
    ASSERT_TRUE(FocusCell(plainCell));
    EXPECT_TRUE(PumpUntil([&] { return !fisheyeWidget->isVisible(); }, kHangMs));
    EXPECT_FALSE(WidgetOf(fisheyeDlg->GetDlg())->isVisible());
    ASSERT_TRUE(splitWidget->isVisible());
    EXPECT_EQ(OnScreen(splitWidget).top(), OnScreen(adjust).top());
    EXPECT_LT(OnScreen(splitWidget).right(), OnScreen(adjust).left());
    EXPECT_FALSE(OnScreen(splitWidget).intersects(OnScreen(layoutBar)));
    CSFRect rects[5] = {};
    const int plainId = grid->GetSubWinIDByIndex(plainCell);
    grid->GetInnerSplitRect(plainId, rects);
    ASSERT_TRUE(rects[0].IsRectEmpty()) << "split before the user asked";
    QTest::mouseClick(splitWidget, Qt::LeftButton);
    auto splitDlg = screen->GetSplitDlg();
    ASSERT_TRUE(PumpUntil([&] { return WidgetOf(splitDlg->GetDialog())->isVisible(); }, kHangMs)) << "no split popup";
    QTest::mouseClick(WidgetOf(splitDlg->GetRadio(311)), Qt::LeftButton);  // a picture and three views
    EXPECT_TRUE(PumpUntil(
        [&] {
            grid->GetInnerSplitRect(plainId, rects);
            return !rects[0].IsRectEmpty();
        },
        kHangMs))
        << "the window was not split";
    Pump(500);
    Shot(program.Window(), QStringLiteral("playarea_program_inner_split.png"));
}

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv);
}
