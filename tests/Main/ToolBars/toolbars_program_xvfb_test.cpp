// The tool bars and popups in the whole program, in one process on real
// loops: four recordings play in four windows, and the pictures a person
// looks at are saved at both screen scales (the top tool bar, the tool-box
// popup over its button, the colour and split popups, the information
// dialog). The tool-box bar's Video Cut opens the real cut dialog over the
// main window and pauses the window it cuts; with emulated recorder disks
// listed, the tool box asks the file list for the disk's type and its
// Formatting runs the file list's format.
#include <QApplication>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "../support/inprocessprogram.h"
#include "../support/playstate.h"
#include "../support/programtestmain.h"
#include "../support/recorderdisks.h"
#include "nullmapview.h"
#include <gtest/gtest.h>

#include "FileList/filelist.h"
#include "PlayWinManager/cutvideodlg.h"
#include "PlayWinManager/maintimeline.h"
#include "PlayWinManager/playwinmanager_uilogic.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "ToolBox/Download/formatdlgeventimp.h"
#include "ToolBox/Transcode/transcodedlgeventimp.h"
#include "filelistpane.h"
#include "mainframe.h"
#include "playareascreen.h"
#include "services/configmanager.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "sfqtbutton.h"
#include "showsettingdlgeventimp.h"
#include "splitdlgeventimp.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "toptoolbareventimp.h"
#include "ui/sfcombobox.h"
#include "ui/sfdialog.h"
#include "ui/sfview.h"
#include "videoinfodlgeventimp.h"

using namespace progtest;

namespace {

QWidget* WidgetOf(CSFDialog* dialog) { return static_cast<QWidget*>(dialog->GetUIWnd()); }

// The main window's picture with every shown popup drawn where it stands
// (the popups are windows of their own).
QImage Compose(QWidget* main, const std::vector<QWidget*>& popups)
{
    QImage image = main->grab().toImage();
    QPainter p(&image);
    const QPoint origin = main->mapToGlobal(QPoint(0, 0));
    for (QWidget* popup : popups) {
        if (popup->isVisible())
            p.drawImage(popup->mapToGlobal(QPoint(0, 0)) - origin, popup->grab().toImage());
    }
    return image;
}

bool Save(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("ORVANE_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(dir);
    return image.save(dir + QLatin1Char('/') + name);
}

// A picture shows more than its background: the share of sampled pixels
// that differ from the most common one.
double Drawn(const QImage& image)
{
    std::map<QRgb, int> count;
    int total = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            ++count[image.pixel(x, y) & 0xffffff];
            ++total;
        }
    }
    int most = 0;
    for (const auto& c : count) most = std::max(most, c.second);
    return total ? 1.0 - static_cast<double>(most) / total : 0.0;
}


// The program over a folder of four channels of one recorder (.dav, 8 s),
// all four playing in windows 0..3 after a double click on their day.
class FourPlaying {
public:
    bool Start(int screenWidth, int screenHeight)
    {
        const QString rec = program.TempPath() + QStringLiteral("/rec");
        const QString mp4 = program.TempPath() + QStringLiteral("/clip.mp4");
        if (!QDir().mkpath(rec) || !MakeMp4(mp4, 8)) return false;
        for (int ch = 1; ch <= 4; ++ch) {
            const QString name =
                QStringLiteral("Car01_ch%1_main_20240305100000_20240305100800.dav").arg(ch);
            if (!MakeDav(mp4, rec + QLatin1Char('/') + name,
                         {QStringLiteral("--start"), QStringLiteral("2024-03-05 10:00:00"), QStringLiteral("--channel"),
                          QString::number(ch)}))
                return false;
        }
        InProcessProgram::Options options;
        options.folder = rec;
        options.tools = NullMapToolFactories();
        options.screenWidth = screenWidth;
        options.screenHeight = screenHeight;
        if (!program.Start(options)) return false;
        area = program.Area();
        screen = area->GetScreen();
        auto panel = program.Pane()->GetPanel();
        if (!PumpUntil([&]() { return panel->GetGraphicListItems()->size() == 4u && !panel->IsFillPending(); },
                       180000))
            return false;
        // Repeat One: a window whose 8 s recording ends plays it again, so the
        // four play at once however long the machine takes to open them all.
        panel->Menu_OnAction(150);
        panel->RADIO_OnClicked(1, CFileListEventImp::ID_TREEMODE, POINT{0, 0});
        CSFTreeCtrl* tree = panel->GetTreeCtrl();
        HTREEITEM day = TreeChild(tree, TreeChild(tree, nullptr, L"Car01"), L"2024-03-05");
        if (!day) return false;
        POINT at{10, 10};
        panel->OnTreeItemDbClick(day, at, 6);
        if (PumpUntil([&]() { return area->GetPlayingCount() == 4u; }, kHangMs))
            return true;
        state = DescribePlay(*screen->GetPlayManagerUILogic());
        return false;
    }
    void Stop()
    {
        screen.reset();
        area.reset();
        EXPECT_TRUE(program.Stop());
    }

    InProcessProgram program;
    std::shared_ptr<CPlayAreaScreen> area;
    std::shared_ptr<CPlayWinManagerEventImp> screen;
    std::string state;  // what the windows did when they did not all play
};

struct ScreenSize {
    int width, height;
};

class ToolBarsProgram : public ::testing::TestWithParam<ScreenSize> {};

TEST_P(ToolBarsProgram, PicturesWithFourRecordingsPlaying)
{
    const ScreenSize size = GetParam();
    const QString tag = QStringLiteral("%1x%2").arg(size.width).arg(size.height);
    FourPlaying run;
    ASSERT_TRUE(run.Start(size.width, size.height)) << "four windows do not play: " << run.state;
    QWidget* window = run.program.Window();
    auto screen = run.screen;
    Pump(1500);  // pictures settle in the four windows

    // The top tool bar shows "Play" and the focused window's file.
    auto top = screen->GetTopToolBarScreen();
    QWidget* topWidget = static_cast<QWidget*>(top->GetView()->GetUIWnd());
    ASSERT_TRUE(topWidget->isVisible());
    const QImage topBar = topWidget->grab().toImage();
    EXPECT_TRUE(Save(topBar, QStringLiteral("toolbars_program_top_%1.png").arg(tag)));
    EXPECT_GT(Drawn(topBar), 0.01) << "the bar shows its texts and tools";

    // The tool-box popup over its button, with the play area around it.
    auto bar = screen->GetToolBoxBar();
    auto popup = bar->GetToolBoxDlg();
    bar->OnToolBoxClicked();
    Pump(200);
    QWidget* popupWidget = WidgetOf(popup->GetDialog());
    ASSERT_TRUE(popupWidget->isVisible());
    const QWidget* button = dynamic_cast<QWidget*>(bar->GetToolBoxButton());
    ASSERT_TRUE(button);
    const QPoint buttonAt = button->mapTo(window, QPoint(0, 0));
    const QRect around = QRect(popupWidget->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                               popupWidget->size())
                             .united(QRect(buttonAt, button->size()))
                             .adjusted(-120, -60, 120, 40)
                             .intersected(window->rect());
    EXPECT_TRUE(Save(Compose(window, {popupWidget}).copy(around),
                     QStringLiteral("toolbars_program_toolbox_%1.png").arg(tag)));
    bar->OnToolBoxClicked();
    EXPECT_FALSE(popupWidget->isVisible());

    // The colour popup, then the split popup, from their buttons.
    QWidget* colour = WidgetOf(screen->GetShowSettingDlg()->GetDialog());
    QWidget* split = WidgetOf(screen->GetSplitDlg()->GetDialog());
    for (auto [id, popupWnd, name] :
         {std::make_tuple(int(CPlayWinManagerEventImp::kAdjust), colour, QStringLiteral("colour")),
          std::make_tuple(int(CPlayWinManagerEventImp::kInnerSplit), split, QStringLiteral("split"))}) {
        screen->GetRadio(id)->SetCheck(1);
        screen->RADIO_OnClicked(1, id, POINT{1, 1});
        Pump(200);
        ASSERT_TRUE(popupWnd->isVisible()) << name.toStdString();
        EXPECT_GT(Drawn(popupWnd->grab().toImage()), 0.05) << name.toStdString() << " shows its controls";
        const QRect place = QRect(popupWnd->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)),
                                  popupWnd->size())
                                .adjusted(-80, -60, 80, 80)
                                .intersected(window->rect());
        EXPECT_TRUE(Save(Compose(window, {popupWnd}).copy(place),
                         QStringLiteral("toolbars_program_%1_%2.png").arg(name, tag)));
        screen->GetRadio(id)->SetCheck(0);
        screen->RADIO_OnClicked(0, id, POINT{1, 1});
        Pump(100);
    }

    // The information dialog of the focused window, as its menu asks for
    // it: the play loop reads the numbers, the dialog runs modally.
    auto info = screen->GetVideoInfoDlg();
    QWidget* infoWidget = WidgetOf(info->GetDialog());
    bool grabbed = false;
    double infoDrawn = 0;
    QString path, shownPath;
    int textHeight = 0;
    QRect pathField;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        if (!infoWidget->isVisible() || grabbed) return;
        QApplication::processEvents();
        infoDrawn = Drawn(infoWidget->grab().toImage());
        grabbed = Save(Compose(window, {infoWidget}), QStringLiteral("toolbars_program_info_%1.png").arg(tag));
        auto* field = dynamic_cast<CSFQTButton*>(info->GetPathField());
        if (field) {
            path = field->text();
            shownPath = field->ShownText();
            textHeight = field->GetTextHeight(field->width());
            pathField = field->geometry();
        }
        info->GetDialog()->MFCCancel();
    });
    watch.start(50);
    auto ui = screen->GetPlayManagerUILogic();
    const int focused = screen->GetVideoWindow()->GetCurrentSubWinID();
    ui->PopVideoInfoDlg(focused);
    EXPECT_TRUE(PumpUntil([&]() { return grabbed && !infoWidget->isVisible(); }, kHangMs))
        << "the information dialog of window " << focused << (infoWidget->isVisible() ? " shows" : " does not show")
        << (grabbed ? ", its picture was taken" : ", no picture taken") << "; " << DescribePlay(*ui);
    watch.stop();
    EXPECT_GT(infoDrawn, 0.05) << "the dialog shows its numbers";
    // The recording's path is wider than its field: it shows whole, on as
    // many lines as the field is high, inside the window.
    EXPECT_TRUE(path.endsWith(QStringLiteral(".dav"))) << path.toStdString();
    EXPECT_EQ(shownPath.toStdString(), path.toStdString());
    EXPECT_GT(textHeight, infoWidget->fontMetrics().height()) << "the path takes one line";
    EXPECT_LE(textHeight, pathField.height());
    EXPECT_TRUE(infoWidget->rect().contains(pathField)) << pathField.bottom();

    run.Stop();
}

INSTANTIATE_TEST_SUITE_P(Scales, ToolBarsProgram,
                         ::testing::Values(ScreenSize{1280, 800}, ScreenSize{2560, 1600}),
                         [](const ::testing::TestParamInfo<ScreenSize>& p) {
                             return std::to_string(p.param.width) + "x" + std::to_string(p.param.height);
                         });

TEST(ToolBarsProgramCut, VideoCutOpensTheCutDialogOverTheMainWindowAndPausesTheWindow)
{
    FourPlaying run;
    ASSERT_TRUE(run.Start(1280, 800)) << "four windows do not play: " << run.state;
    auto screen = run.screen;
    QWidget* window = run.program.Window();
    auto bar = screen->GetToolBoxBar();
    auto cut = screen->GetCutVideoDlg();
    ASSERT_TRUE(cut) << "the bar holds the real cut dialog";
    ASSERT_EQ(bar->GetCutVideoDlg(), std::static_pointer_cast<ICutModeDlg>(cut));

    // The user focuses window 1: its cell takes the keyboard focus, as a
    // click gives it.
    CSFVideoWindow* grid = screen->GetVideoWindow();
    const int first = grid->GetCurrentSubWinID();
    auto focusCell = [&](int index) {
        QWidget* play = static_cast<QWidget*>(grid->GetSubWinHandle(index));
        QApplication::setActiveWindow(window);
        play->parentWidget()->setFocus(Qt::MouseFocusReason);
        return PumpUntil([&]() { return grid->GetCurrentSubWinID() == grid->GetSubWinIDByIndex(index); }, kHangMs);
    };
    ASSERT_TRUE(focusCell(1));
    const int focus = grid->GetCurrentSubWinID();
    ASSERT_NE(focus, first);
    EXPECT_EQ(cut->GetCutWindow(), focus) << "the cut dialog follows the focus";
    auto timeLine = screen->GetMainTimeLinePanel();
    auto rangeReady = [&]() {
        const TimeLineRange r = timeLine->GetCurrentTimeRange();
        return r.valid && r.window == grid->GetCurrentSubWinID() && r.start != r.end;
    };
    ASSERT_TRUE(PumpUntil(rangeReady, 180000)) << "the main timeline has no range for the window";
    const TimeLineRange range = timeLine->GetCurrentTimeRange();
    auto paused = [&](int w) {
        _QUERY_FILE_INFO r;
        return run.area->FindWindowPlayRecord(w, r) && r.paused;
    };
    auto clickVideoCut = [&](int checked) {
        bar->GetVideoCutToggle()->SetCheck(checked);
        bar->RADIO_OnClicked(checked, CToolBoxBarEventImp::kIdVideoCut, POINT{1, 1});
    };
    QWidget* dlg = WidgetOf(cut->GetDlg());

    window->move(140, 90);
    Pump(100);
    clickVideoCut(1);
    Pump(200);
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_TRUE(bar->IsVideoCutChecked());
    EXPECT_EQ(cut->GetCutState(), 1);

    RECT main{}, own{};
    run.program.Frame()->GetDialog()->GetDlgWindowRect(&main);
    cut->GetDlg()->GetDlgWindowRect(&own);
    const int wm = main.right - main.left + 1, hm = main.bottom - main.top + 1;
    const int wc = own.right - own.left + 1, hc = own.bottom - own.top + 1;
    EXPECT_EQ(own.left, main.left + (wm - wc) * 3 / 5);
    EXPECT_EQ(own.top, main.top + (hm - hc) * 2 / 5);

    // The range of the window stands in the dialog's two times.
    _SF_SYSTEMTIME d{}, t{};
    cut->GetStartTimeCtrl()->GetDate(&d);
    cut->GetStartTimeCtrl()->GetTime(&t);
    EXPECT_EQ(SF_SOFT_BASE::CSFDateTime(d.wYear, d.wMonth, d.wDay, t.wHour, t.wMinute, t.wSecond).GetTime(),
              static_cast<int32_t>(range.start));
    cut->GetEndTimeCtrl()->GetDate(&d);
    cut->GetEndTimeCtrl()->GetTime(&t);
    EXPECT_EQ(SF_SOFT_BASE::CSFDateTime(d.wYear, d.wMonth, d.wDay, t.wHour, t.wMinute, t.wSecond).GetTime(),
              static_cast<int32_t>(range.end));

    // The cut window pauses; the others play on.
    EXPECT_TRUE(PumpUntil([&]() { return paused(focus); }, 180000)) << "the cut window still plays";
    EXPECT_EQ(cut->IsPausedByCut(), 1);
    EXPECT_FALSE(paused(first));
    Pump(300);
    EXPECT_TRUE(Save(Compose(window, {dlg}), QStringLiteral("toolbars_program_videocut.png")));

    // Unchecked: cut mode ends, the dialog hides, the window plays again.
    clickVideoCut(0);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(cut->GetCutState(), 0);
    EXPECT_TRUE(PumpUntil([&]() { return !paused(focus); }, 180000)) << "the cut window stays paused";

    // Cancel in the dialog ends cut mode too, and unchecks the bar's toggle.
    clickVideoCut(1);
    ASSERT_TRUE(dlg->isVisible());
    cut->CloseCutMode();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(bar->IsVideoCutChecked()) << "the dialog unchecks the toggle through the screen";
    EXPECT_TRUE(PumpUntil([&]() { return !paused(focus); }, 180000));

    // The file list ends cut mode when it deletes files (its host's call).
    clickVideoCut(1);
    ASSERT_TRUE(dlg->isVisible());
    EXPECT_TRUE(run.program.Pane()->IsVideoCutChecked());
    run.program.Pane()->CloseCutMode();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(bar->IsVideoCutChecked());
    EXPECT_FALSE(run.program.Pane()->IsVideoCutChecked());
    EXPECT_TRUE(PumpUntil([&]() { return !paused(focus); }, 180000));

    // OK cuts the window's recording into the chosen folder (a local DAV of
    // one window: through the export engine, which names it "@..."); the
    // dialog comes back with "Complete".
    const QString out = run.program.TempPath() + QStringLiteral("/cuts");
    ASSERT_TRUE(QDir().mkpath(out));
    cut->SetFolderChooser([&](std::wstring& folder) {
        folder = out.toStdWString();
        return 1;
    });
    clickVideoCut(1);
    ASSERT_TRUE(dlg->isVisible());
    cut->OnBtnCutVideo();
    ASSERT_TRUE(PumpUntil([&]() { return cut->GetCutState() == 4 || cut->GetCutState() == 5; }, 180000))
        << "the cut never ends";
    EXPECT_EQ(cut->GetCutState(), 4);
    EXPECT_EQ(cut->GetProgressText(), L"Complete");
    EXPECT_TRUE(dlg->isVisible());
    const QStringList written = QDir(out).entryList({QStringLiteral("@*.dav")}, QDir::Files);
    ASSERT_EQ(written.size(), 1) << written.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(QFileInfo(out + QLatin1Char('/') + written[0]).size(), 0);
    cut->CloseCutMode();
    EXPECT_TRUE(PumpUntil([&]() { return !paused(focus); }, 180000));

    // A focus move ends cut mode and lets the window it paused play on.
    clickVideoCut(1);
    ASSERT_TRUE(PumpUntil([&]() { return paused(focus); }, 180000));
    ASSERT_TRUE(focusCell(2));
    const int third = grid->GetCurrentSubWinID();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(bar->IsVideoCutChecked());
    EXPECT_EQ(cut->GetCutWindow(), third);
    EXPECT_TRUE(PumpUntil([&]() { return !paused(focus); }, 180000)) << "the window left in cut mode stays paused";

    // Closing a window ends the cut mode opened for it, and only that one.
    ASSERT_TRUE(PumpUntil(rangeReady, 180000));
    clickVideoCut(1);
    ASSERT_TRUE(dlg->isVisible());
    run.area->CloseFiles(0, first);
    Pump(300);
    EXPECT_TRUE(dlg->isVisible()) << "another window closed";
    run.area->CloseFiles(0, third);
    EXPECT_TRUE(PumpUntil([&]() { return !dlg->isVisible() && !bar->IsVideoCutChecked(); }, 180000));
    EXPECT_EQ(cut->GetCutState(), 0);

    cut.reset();
    run.Stop();
}

// Every image the tool bars and popups name is in both skin folders the
// program ships (a missing one draws as a blank or a stand-in mark).
TEST(ToolBarsProgramSkin, EveryImageIsInBothSkinFolders)
{
    QStringList names = {QStringLiteral("Frame.png"),         QStringLiteral("bg_layout.png"),
                         QStringLiteral("bg_monitor.png"),    QStringLiteral("ToolBoxDlg_bg.png"),
                         QStringLiteral("bg_ToolBox.png"),    QStringLiteral("DlgBackgorund.png"),
                         QStringLiteral("btn_close_n.png"),   QStringLiteral("btn_close_h.png"),
                         QStringLiteral("btn_close_p.png"),   QStringLiteral("bg_time_noal.png")};
    for (const char* stem : {"btn_videosnap", "btn_continuous", "btn_local-amplification", "btn_drag", "btn_shear",
                             "btn_toolbox", "btn_brush", "btn_map", "split0", "split3", "split5", "btn_common 02",
                             "spiner_up", "spiner_down"}) {
        for (const char* state : {"_n", "_h", "_p", "_d"})
            names << QLatin1String(stem) + QLatin1String(state) + QStringLiteral(".png");
    }
    for (int i = 1; i <= 4; ++i) names << QStringLiteral("slider_speed%1.png").arg(i, 2, 10, QLatin1Char('0'));
    for (const char* folder : {"/Skin/", "/Skin/4K/"}) {
        for (const QString& name : names)
            EXPECT_TRUE(QFileInfo::exists(QStringLiteral(ORVANE_BIN_DIR) + QLatin1String(folder) + name))
                << folder << name.toStdString();
    }
}

// The transcode window of the tool box hands its job to the file list, whose
// transcode job converts the file through the record download manager and
// reports each row back; the window's Stop never ends another job.
TEST(ToolBarsProgramTranscode, TheToolBoxTranscodeRunsThroughTheFileList)
{
    FourPlaying run;
    ASSERT_TRUE(run.Start(1280, 800)) << "four windows do not play: " << run.state;
    auto popup = run.screen->GetToolBoxBar()->GetToolBoxDlg();
    auto transcode = popup->GetTranscodeDlg();
    auto panel = run.program.Pane()->GetPanel();
    ASSERT_TRUE(PumpUntil([&]() { return transcode->GetFiles().Count() == 4; }, 180000))
        << "the transcode window does not list the main window's files";
    const QString out = run.program.TempPath() + QStringLiteral("/out/");
    ASSERT_TRUE(QDir().mkpath(out));
    const std::wstring oldPath = g_config.TranscodePath;
    g_config.TranscodePath = out.toStdWString();

    transcode->OnItemCheckBoxClick(transcode->GetPageItems().at(0), 0);
    transcode->OnBtnStartTranscode();
    ASSERT_EQ(transcode->GetTargets().size(), 1u);
    const QString target = QString::fromStdWString(transcode->GetTargets()[0]);
    EXPECT_EQ(panel->GetDownloadState(), 2) << "the job takes the file list's job slot";
    ASSERT_TRUE(PumpUntil([&]() { return !transcode->IsTranscoding(); }, 180000)) << "the job never ends";
    EXPECT_EQ(transcode->GetRowText(0, CTranscodeDlgEventImp::kColResult), L"Transcode Success");
    EXPECT_GT(QFileInfo(target).size(), 0) << target.toStdString();
    EXPECT_TRUE(PumpUntil([&]() { return panel->GetDownloadState() == 0; }, 180000)) << "the slot stays taken";

    // A record download holds the slot: the transcode window's Stop leaves it.
    panel->SetDownloadState(1);
    popup->StopTranscode();
    EXPECT_EQ(panel->GetDownloadState(), 1);
    EXPECT_FALSE(panel->IsDownloadStopped());
    panel->SetDownloadState(0);

    g_config.TranscodePath = oldPath;
    panel.reset();
    run.Stop();
}

// Two emulated recorder disks, of types 0 and 1, listed by the file list.
TEST(ToolBarsProgramDisk, DiskTypeAndFormattingGoThroughTheFileList)
{
    InProcessProgram program;
    const QString root = program.TempPath();
    const QString mp4 = root + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(MakeMp4(mp4, 4));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/disks")));
    // A disk of type 1 holds no records a program may format or cut.
    ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"),
                        {QStringLiteral("--name"), QStringLiteral("Disk_101"), root + QStringLiteral("/disks/d0"),
                         QStringLiteral("--record"),
                         QStringLiteral("channel=0,type=1,file=%1,start=2024-05-01 12:00:00").arg(mp4)}));
    ASSERT_TRUE(RunTool(QStringLiteral(ORVANE_BIN_DIR "/mkrecdisk"),
                        {QStringLiteral("--name"), QStringLiteral("Disk_201"), QStringLiteral("--type"),
                         QStringLiteral("1"), root + QStringLiteral("/disks/d1")}));
    UseRecorderDisks(root + QStringLiteral("/disks"), root);

    InProcessProgram::Options options;
    options.tools = NullMapToolFactories();
    ASSERT_TRUE(program.Start(options));
    std::vector<std::wstring> boxes;
    std::vector<std::wstring> notes;
    SetMsgBoxHook([&](const wchar_t* text, const wchar_t*, int) {
        boxes.emplace_back(text ? text : L"");
        return 1;  // OK to every question
    });
    SetNotifyHook([&](const wchar_t* text, bool) { notes.emplace_back(text ? text : L""); });

    auto screen = program.Area()->GetScreen();
    auto bar = screen->GetToolBoxBar();
    auto owner = bar->GetOwner();
    auto popup = bar->GetToolBoxDlg();
    auto panel = program.Pane()->GetPanel();

    // The record download dialog's records go to the file list's download,
    // which refuses an empty choice and a second job.
    popup->DownloadRecords({});
    EXPECT_EQ(notes, std::vector<std::wstring>{TranslateString(L"No record selected...")});
    notes.clear();

    // Outside recorder-disk mode Formatting only tells.
    popup->OnFormatting();
    EXPECT_EQ(notes, std::vector<std::wstring>{TranslateString(L"Please Select Extern Disk.")});
    EXPECT_EQ(owner->GetExternDiskType(-1), -1) << "no disk listed";

    panel->m_pSourceCombo->SetCurSel(1);
    panel->OnSelectChangedEx(CFileListEventImp::ID_SOURCE, 1);
    ASSERT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 2; }, 180000))
        << "the disks are not listed: " << panel->GetDiskCount() << " "
        << QString::fromStdWString(boxes.empty() ? std::wstring() : boxes.back()).toStdString();
    ASSERT_TRUE(owner->IsExternDiskMode());
    // The disk selected in the list (-1) and each disk by number.
    int typeOneEntry = -1;
    std::vector<int> types;
    for (int entry : {0, 1}) {
        panel->m_pDiskCombo->SetCurSel(entry);
        const int type = owner->GetExternDiskType(-1);
        EXPECT_EQ(type, owner->GetExternDiskType(panel->DiskOfEntry(entry))) << entry;
        types.push_back(type);
        if (type == 1) typeOneEntry = entry;
    }
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int>{0, 1})) << "each disk answers its own type";
    ASSERT_GE(typeOneEntry, 0);

    // The end of a failed transcode of local files leaves the disk lists.
    panel->SetDownloadState(CFileListEventImp::kTranscodeJobState);
    panel->ClearExternDiskList(0);
    EXPECT_EQ(panel->GetDiskCount(), 2);
    panel->SetDownloadState(0);

    // Video Cut on the type-1 disk is refused.
    panel->m_pDiskCombo->SetCurSel(typeOneEntry);
    boxes.clear();
    bar->GetVideoCutToggle()->SetCheck(1);
    bar->RADIO_OnClicked(1, CToolBoxBarEventImp::kIdVideoCut, POINT{1, 1});
    EXPECT_EQ(boxes, std::vector<std::wstring>{TranslateString(L"The hard drive does not support function.")});
    EXPECT_FALSE(bar->IsVideoCutChecked());
    const int typeZeroDisk = panel->DiskOfEntry(1 - typeOneEntry);

    // Formatting: the file list has the tool box's format dialog shown for
    // its two disks; OK on the type-0 disk runs the file list's format.
    auto format = popup->GetFormatDlg();
    QWidget* formatWidget = WidgetOf(format->GetDialog());
    int shownWith = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        if (!formatWidget->isVisible() || shownWith >= 0) return;
        shownWith = format->GetCombo()->GetCount();
        format->GetCombo()->SetCurSel(typeZeroDisk);
        format->OnBtnFormat();
    });
    watch.start(50);
    boxes.clear();
    notes.clear();
    popup->OnFormatting();
    watch.stop();
    EXPECT_EQ(shownWith, 2) << "the format dialog lists the file list's disks";
    EXPECT_FALSE(formatWidget->isVisible());
    ASSERT_TRUE(PumpUntil(
        [&] {
            return std::find(boxes.begin(), boxes.end(), TranslateString(L"FormatSuc, Research the external disk")) !=
                   boxes.end();
        },
        180000))
        << "the file list did not report the format";
    EXPECT_TRUE(notes.empty());
    // The file list starts again from the disk count.
    EXPECT_TRUE(PumpUntil([&] { return panel->GetDiskCount() == 2; }, 180000));

    panel.reset();
    popup.reset();
    owner.reset();
    bar.reset();
    screen.reset();
    SetNotifyHook(nullptr);
    EXPECT_TRUE(program.Stop());
}

}  // namespace

int main(int argc, char** argv)
{
    return RunProgramTests(argc, argv, true);
}
