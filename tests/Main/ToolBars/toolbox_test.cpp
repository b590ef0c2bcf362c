// The tool-box bar and popup: Video Cut, cut eligibility, placement at both
// scales, Formatting, Map, Preview, Watermark Check and Transcode, the format
// dialog's result, GPS forwarding and the tool dialogs' close, offscreen against a recording play-window screen.
#include <QAbstractButton>
#include <QWidget>
#include <cstring>
#include <gtest/gtest.h>

#include "Preview/previewdlgeventimp.h"
#include "ToolBox/Download/formatdlgeventimp.h"
#include "services/uisizescale.h"
#include "toolbarstestenv.h"
#include "toolboxbareventimp.h"
#include "toolboxdlgeventimp.h"
#include "ui/sfdialog.h"
#include "ui/sfstatic.h"
#include "ToolBox/Transcode/transcodedlgeventimp.h"
#include "ToolBox/Watermark/watermarkdlgeventimp.h"

using namespace tbtest;

namespace {

// The tool windows are centred over the fake main window (200, 100, 1200 x 900).
void ExpectCentredOverMainWindow(CSFDialog* dialog)
{
    // The window rectangle includes its right and bottom edges, hence the + 1: 200 to 1399 is 1200
    // wide. A 400 wide dialog has to start at 200 + (1200 - 400) / 2 = 600. The caller sets
    // mainRect to the matching rectangle beforehand.
    RECT own{};
    dialog->GetDlgWindowRect(&own);
    const int w = own.right - own.left + 1, h = own.bottom - own.top + 1;
    EXPECT_EQ(own.left, 200 + (1200 - w) / 2);
    EXPECT_EQ(own.top, 100 + (900 - h) / 2);
}

QRect Geometry(void* widget) { return static_cast<QWidget*>(widget)->geometry(); }

// The control is reached through its interface type, so a dynamic_cast crosses over to its QWidget
// side. It must really be a widget, since the result is used without a check.
template <class T>
QRect GeometryOf(T* control)
{
    return dynamic_cast<QWidget*>(control)->geometry();
}

// Builds a GPS record with the longitude in bytes 4 to 7 and the latitude in bytes 8 to 11, both
// in the machine's byte order. The other bytes stay zero.
VideoGPS Record(int32_t lon, int32_t lat)
{
    VideoGPS r;
    std::memset(r.bytes, 0, sizeof r.bytes);
    std::memcpy(r.bytes + 4, &lon, 4);
    std::memcpy(r.bytes + 8, &lat, 4);
    return r;
}

// Builds a bar with its popup and cut dialog around each test. The members are shared owners, so a
// test or DropBar has to let go of all of them before the dialogs can be destroyed.
class ToolBoxTest : public ToolBarsFixture {
protected:
    void SetUp() override
    {
        ToolBarsFixture::SetUp();
        MakeBar();
    }
    void TearDown() override
    {
        DropBar();
        ToolBarsFixture::TearDown();
    }
    void MakeBar()
    {
        ToolDialogFactories factories;
        factories.mapView = [](QWidget* parent, int) -> IMapPageView* { return new NullMapView(parent); };
        bar = CreateToolBoxBar(screen, &factories);
        ASSERT_TRUE(bar);
        bar->GetView()->MoveWindow(0, 760, 1280, 40);
        popup = bar->GetToolBoxDlg();
        ASSERT_TRUE(popup);
        // Creating the bar makes the screen build the cut dialog and keep it in its cut field. The
        // assertion below checks that the bar holds that same object.
        cut = screen->cut;
        ASSERT_TRUE(cut);
        ASSERT_EQ(bar->GetCutVideoDlg(), cut);
    }
    // The preview answers its close on the loop; then everything goes.
    void DropBar()
    {
        // Returns at once when there is no bar, so TearDown can call it after a test that has
        // already released everything.
        if (!bar)
            return;
        // Entries left from the test would make the wait below end too early. It needs exactly the
        // two answers that this shutdown brings.
        screen->closed.clear();
        popup->ShutdownToolDialogs();
        PumpUntil([&] { return screen->closed.size() == 2; });
        popup.reset();
        cut.reset();
        // The fake screen holds its own reference to the cut dialog, which would otherwise keep it
        // alive beyond the bar.
        screen->cut.reset();
        bar.reset();
        Drain();
    }
    // Plays a user's click: the toggle already shows its new state when the handler is called. A
    // refusal therefore has to uncheck it again.
    void ClickVideoCut(int checked)
    {
        bar->GetVideoCutToggle()->SetCheck(checked);  // the box toggles itself first
        bar->RADIO_OnClicked(checked, CToolBoxBarEventImp::kIdVideoCut, POINT{0, 0});
    }
    void Play(int window, const std::wstring& path)
    {
        _QUERY_FILE_INFO record;
        record.path = path;
        screen->records[window] = record;
    }

    std::shared_ptr<CToolBoxBarEventImp> bar;
    std::shared_ptr<CToolBoxDlgEventImp> popup;
    std::shared_ptr<FakeCutDlg> cut;
};

// The text after the last dot must be exactly "dav" in either case. A longer ending such as
// ".dav_" or ".davx" fails, and the dot in the folder of "C:/rec.d/a" doesn't count as an
// extension.
TEST_F(ToolBoxTest, CutEligibilityComparesTheWholeExtension)
{
    struct Case {
        const wchar_t* path;
        bool ok;
    } cases[] = {
        {L"/rec/a.dav", true},         {L"/rec/a.DAV", true},      {L"/rec/a.dav_", false},
        {L"/rec/a.davx", false},       {L"C:/rec.d/a", false},     {L"/rec/noext", false},
        {L"/rec/x.mp4", false},        {L"", false},
    };
    for (const Case& c : cases) {
        // The same bar serves all cases, so messages and records are cleared to keep one case from
        // leaking into the next.
        boxes.clear();
        screen->records.clear();
        Play(0, c.path);
        EXPECT_EQ(bar->CanCutCurrentFile(), c.ok) << QString::fromWCharArray(c.path).toStdString();
        EXPECT_EQ(boxes.size(), c.ok ? 0u : 1u);
        // The size is checked again before the index, as EXPECT_EQ lets the test go on when no box
        // came.
        if (!c.ok && !boxes.empty()) {
            EXPECT_EQ(boxes[0], L"This format is not supported by the cut!");
        }
    }
    // No record in the current window.
    boxes.clear();
    screen->records.clear();
    EXPECT_FALSE(bar->CanCutCurrentFile());
    EXPECT_EQ(boxes.size(), 1u);
}

// Runs through the ways a cut is refused and what the user is told. A disk of type 1 and a wrong
// format bring a message box, an empty or missing range brings a notification whose text depends
// on whether the window plays video, and window -1 is refused without a word.
TEST_F(ToolBoxTest, VideoCutRefusals)
{
    struct Case {
        const char* what;
        bool diskMode;
        int diskType;
        int window, start, end;
        int playsVideo;
        const wchar_t* path;
        std::vector<std::wstring> boxes;
        std::vector<std::wstring> notes;
    } cases[] = {
        {"disk type 1 in recorder-disk mode", true, 1, 0, 100, 200, 1, L"/r/a.dav",
         {L"The hard drive does not support function."}, {}},
        {"empty range, the window plays video", false, 0, 0, 100, 100, 1, L"/r/a.dav", {},
         {L"Failed to clip due to the video time cannot be obtained!"}},
        {"empty range, no video", false, 0, 0, 100, 100, 0, L"/r/a.dav", {},
         {L"Failed to clip due to no video being played in the window!"}},
        {"no end time", false, 0, 0, 100, 0, 0, L"/r/a.dav", {},
         {L"Failed to clip due to no video being played in the window!"}},
        {"no current window, a range", false, 0, -1, 100, 200, 1, L"/r/a.dav", {}, {}},
        {"not a .dav file", false, 0, 0, 100, 200, 1, L"/r/a.mp4", {L"This format is not supported by the cut!"}, {}},
    };
    for (const Case& c : cases) {
        boxes.clear();
        notes.clear();
        usage.clear();
        screen->diskMode = c.diskMode;
        screen->diskType = c.diskType;
        screen->rangeWindow = c.window;
        screen->rangeStart = c.start;
        screen->rangeEnd = c.end;
        screen->video.playsVideo = c.playsVideo;
        screen->records.clear();
        Play(0, c.path);
        // State 9 and the pause are set on purpose to values that a refusal has to undo. With the
        // fake's defaults of 0 and false, the checks below would pass even if nothing had been
        // reset.
        cut->SetCutState(9);
        cut->PausePlayback(true);
        ClickVideoCut(1);
        EXPECT_EQ(boxes, c.boxes) << c.what;
        EXPECT_EQ(notes, c.notes) << c.what;
        EXPECT_FALSE(bar->IsVideoCutChecked()) << c.what;
        EXPECT_FALSE(cut->GetDlg()->IsDlgVisible()) << c.what;
        // The reset is checked only outside disk mode; for the disk case just the messages, the
        // unchecked toggle and the hidden dialog count.
        if (!c.diskMode) {
            EXPECT_EQ(cut->state, 0) << c.what;
            EXPECT_FALSE(cut->paused) << c.what;
        }
    }
}

TEST_F(ToolBoxTest, VideoCutOpensOverTheMovedMainWindowAndPauses)
{
    screen->mainRect = RECT{300, 200, 300 + 1000 - 1, 200 + 700 - 1};
    screen->rangeWindow = 2;
    screen->rangeStart = 1000;
    screen->rangeEnd = 1600;
    screen->synPlay = 1;
    Play(2, L"/rec/ch2.dav");
    ClickVideoCut(1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(notes.empty());
    RECT own{};
    cut->GetDlg()->GetDlgWindowRect(&own);
    const int wc = own.right - own.left + 1, hc = own.bottom - own.top + 1;
    // The dialog takes 3/5 of the free width and 2/5 of the free height. With the fake's 350 x 224
    // that is 300 + 650 * 3 / 5 = 690 from the left and 200 + 476 * 2 / 5 = 390 from the top, the
    // fraction cut off.
    EXPECT_EQ(own.left, 300 + (1000 - wc) * 3 / 5);
    EXPECT_EQ(own.top, 200 + (700 - hc) * 2 / 5);
    EXPECT_TRUE(cut->GetDlg()->IsDlgVisible());
    EXPECT_EQ(cut->window, 2);
    EXPECT_EQ(cut->start, 1000);
    EXPECT_EQ(cut->end, 1600);
    EXPECT_EQ(cut->state, 1);
    EXPECT_TRUE(cut->paused);
    // The fake starts with channelSelect false, so true here shows that the bar has set it, in a
    // run where the screen reports synPlay 1.
    EXPECT_TRUE(cut->channelSelect);
    EXPECT_TRUE(bar->IsVideoCutChecked());

    // The user ends cut mode.
    ClickVideoCut(0);
    EXPECT_FALSE(cut->GetDlg()->IsDlgVisible());
    EXPECT_EQ(cut->state, 0);
    EXPECT_FALSE(cut->paused);
    EXPECT_FALSE(bar->IsVideoCutChecked());
    // Opening and ending cut mode are two clicks, yet one usage entry is expected.
    EXPECT_EQ(usage, std::vector<std::string>{"ToolBox"});
}

TEST_F(ToolBoxTest, PlacementAtBothScales)
{
    for (int s : {1, 2}) {
        // SetUp has built a bar at scale 1. It is dropped and made again after the scale and skin
        // have changed, so that the layout is computed from the new values.
        DropBar();
        SetUiSizeScale(s);
        UseTestSkin(s);
        MakeBar();
        // Layouts run when the windows are shown.
        screen->widget->show();
        bar->GetView()->ShowWindow(1);
        bar->GetView()->MoveWindow(0, 760, 1280, 40 * s);
        popup->GetDialog()->ShowWindow(1);
        const QRect cutRect = GeometryOf(bar->GetVideoCutToggle());
        const QRect boxRect = GeometryOf(bar->GetToolBoxButton());
        // The 19 pixel box is centred in the 40 pixel bar with whole numbers: (40 - 19) / 2 = 10
        // at scale 1, but (80 - 38) / 2 = 21 at scale 2. The y position must thus be computed from
        // scaled sizes, not doubled afterwards.
        EXPECT_EQ(cutRect, QRect(10 * s, (40 * s - 19 * s) / 2, 19 * s, 19 * s)) << s;
        // The button follows the toggle with the same gap of 10 as at the left edge, so it starts
        // at x 39 at scale 1 and 78 at scale 2.
        EXPECT_EQ(boxRect.x(), cutRect.x() + cutRect.width() + 10 * s) << s;
        EXPECT_EQ(boxRect.size(), cutRect.size());

        const QRect popupRect = Geometry(popup->GetDialog()->GetUIWnd());
        // Six tools in 95-pixel columns.
        EXPECT_EQ(popupRect.size(), QSize(570 * s, 98 * s)) << s;
        // A 35 pixel icon in a 95 pixel column leaves (95 - 35) / 2 = 30 on both sides, so the
        // icons start at 30, 125, 220, 315, 410 and 505. The labels fill the column width and
        // begin at 36 + 35 = 71, right below the icons.
        EXPECT_EQ(GeometryOf(popup->GetFormattingButton()), QRect(30 * s, 36 * s, 35 * s, 35 * s)) << s;
        EXPECT_EQ(GeometryOf(popup->GetMapButton()), QRect(125 * s, 36 * s, 35 * s, 35 * s)) << s;
        EXPECT_EQ(GeometryOf(popup->GetPreviewButton()), QRect(220 * s, 36 * s, 35 * s, 35 * s)) << s;
        EXPECT_EQ(GeometryOf(popup->GetFormattingLabel()), QRect(0, 71 * s, 95 * s, 20 * s)) << s;
        EXPECT_EQ(GeometryOf(popup->GetMapLabel()), QRect(95 * s, 71 * s, 95 * s, 20 * s)) << s;
        EXPECT_EQ(GeometryOf(popup->GetPreviewLabel()), QRect(190 * s, 71 * s, 95 * s, 20 * s)) << s;
        EXPECT_EQ(GeometryOf(popup->GetWatermarkButton()), QRect(315 * s, 36 * s, 35 * s, 35 * s)) << s;
        EXPECT_EQ(GeometryOf(popup->GetTranscodeButton()), QRect(410 * s, 36 * s, 35 * s, 35 * s)) << s;
        EXPECT_EQ(GeometryOf(popup->GetScreenshotsButton()), QRect(505 * s, 36 * s, 35 * s, 35 * s)) << s;
    }
}

TEST_F(ToolBoxTest, ToolBoxButtonTogglesThePopupCentredOverIt)
{
    // Moving the host away from the screen's origin makes window and screen coordinates differ, so
    // a mix-up of the two would show in the positions.
    screen->widget->move(100, 50);
    screen->widget->show();
    bar->GetView()->ShowWindow(1);
    CSFDialog* dlg = popup->GetDialog();
    bar->OnToolBoxClicked();
    EXPECT_TRUE(dlg->IsDlgVisible());
    RECT button{};
    bar->GetToolBoxButton()->GetBTNWindowRect(&button);
    RECT own{};
    dlg->GetDlgWindowRect(&own);
    const int wp = own.right - own.left + 1, hp = own.bottom - own.top + 1;
    const int wb = button.right - button.left + 1;
    // The popup is centred over the button and ends 8 pixels above it. With a 570 x 98 popup and a
    // 19 pixel button it starts 275 to the left of the button's left edge and 106 above its top.
    EXPECT_EQ(own.left, button.left - (wp - wb) / 2);
    EXPECT_EQ(own.top, button.top - (hp + 8));
    EXPECT_EQ(Join(screen->calls), "HidePopupDlgs HideMultiLayoutDlg");

    // The click that hides the popup makes the same two calls as the one that opens it: other
    // popups are closed in both directions.
    screen->calls.clear();
    bar->OnToolBoxClicked();
    EXPECT_FALSE(dlg->IsDlgVisible());
    EXPECT_EQ(Join(screen->calls), "HidePopupDlgs HideMultiLayoutDlg");
    EXPECT_TRUE(usage.empty()) << "the button counts no usage";

    bar->OnToolBoxClicked();
    popup->OnDlgKeyDown(0, 0x1000000);
    EXPECT_FALSE(dlg->IsDlgVisible()) << "Escape hides the popup";
}

TEST_F(ToolBoxTest, FormattingOutsideDiskModeCountsHidesThenTells)
{
    popup->GetDialog()->ShowWindow(1);
    // Both start with the value that would be wrong at the notice, so the checks fail if no notice
    // comes. The hook samples them at the moment of the message, which proves the order: count,
    // hide, then tell.
    bool visibleAtNotice = true;
    size_t usageAtNotice = 0;
    onMessage = [&] {
        visibleAtNotice = popup->GetDialog()->IsDlgVisible() != 0;
        usageAtNotice = usage.size();
    };
    popup->OnFormatting();
    EXPECT_EQ(notes, std::vector<std::wstring>{L"Please Select Extern Disk."});
    EXPECT_FALSE(visibleAtNotice);
    EXPECT_EQ(usageAtNotice, 1u);
    EXPECT_EQ(usage, std::vector<std::string>{"ToolBox"});
    EXPECT_TRUE(screen->calls.empty());

    onMessage = nullptr;
    notes.clear();
    // In disk mode the request goes to the screen instead of ending in a notification. The log was
    // empty until here, so the one entry belongs to this call.
    screen->diskMode = true;
    popup->OnFormatting();
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(Join(screen->calls), "ShowFormatDlg");
}

TEST_F(ToolBoxTest, PreviewIsRefusedOnARecorderDiskElseShownOverTheMainWindow)
{
    CSFDialog* preview = popup->GetPreviewDlg()->GetDialog();
    // The popup is shown first, so that its being hidden after the refusal is a change the test
    // can see.
    popup->GetDialog()->ShowWindow(1);
    screen->diskMode = true;
    popup->OnPreview();
    EXPECT_EQ(notes, std::vector<std::wstring>{L"The hard drive does not support function."});
    EXPECT_FALSE(preview->IsDlgVisible());
    EXPECT_FALSE(popup->GetDialog()->IsDlgVisible());
    // A refused preview counts as use of the tool box, and the successful one later adds no second
    // entry.
    EXPECT_EQ(usage, std::vector<std::string>{"ToolBox"});

    notes.clear();
    screen->diskMode = false;
    screen->mainRect = RECT{200, 100, 200 + 1200 - 1, 100 + 900 - 1};
    auto paths = std::make_shared<std::vector<std::wstring>>();
    for (int i = 0; i < 40; ++i)
        paths->push_back(L"/rec/r" + std::to_wstring(i) + L".dav");
    popup->GetPreviewDlg()->InsertFileList(CPathList::Of(*paths));
    // The pages are built while the loops run, so the test waits. Pages are counted from 0: the 40
    // paths make two of them, and the last is 1.
    PumpUntil([&] { return popup->GetPreviewDlg()->GetLastPage() == 1; });
    popup->GetPreviewDlg()->SetPageText(L"2");
    popup->OnPreview();
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(preview->IsDlgVisible());
    ExpectCentredOverMainWindow(preview);
    // The edit holds "2" as the user sees it, which is page 1 counted from 0.
    EXPECT_EQ(popup->GetPreviewDlg()->GetCurrentPage(), 1) << "the page edit is read again (GoToPage)";
    EXPECT_EQ(usage, std::vector<std::string>{"ToolBox"}) << "counted once per run";
    preview->ShowWindow(0);
}

TEST_F(ToolBoxTest, WatermarkIsRefusedOnARecorderDiskElseShownOverTheMainWindow)
{
    CSFDialog* check = popup->GetWaterMarkDlg()->GetDialog();
    popup->GetDialog()->ShowWindow(1);
    screen->diskMode = true;
    popup->OnWatermark();
    EXPECT_EQ(notes, std::vector<std::wstring>{L"The hard drive does not support function."});
    EXPECT_FALSE(check->IsDlgVisible());
    EXPECT_FALSE(popup->GetDialog()->IsDlgVisible());

    notes.clear();
    screen->diskMode = false;
    screen->mainRect = RECT{200, 100, 200 + 1200 - 1, 100 + 900 - 1};
    popup->GetDialog()->ShowWindow(1);
    // A click on the popup's button, through the message map.
    dynamic_cast<QAbstractButton*>(popup->GetWatermarkButton())->click();
    EXPECT_TRUE(notes.empty());
    EXPECT_TRUE(check->IsDlgVisible());
    EXPECT_FALSE(popup->GetDialog()->IsDlgVisible());
    ExpectCentredOverMainWindow(check);
    EXPECT_EQ(usage, std::vector<std::string>{"ToolBox"}) << "counted once per run";
    check->ShowWindow(0);
}

TEST_F(ToolBoxTest, TranscodeRunsModallyOverTheMainWindowAlsoOnARecorderDisk)
{
    CSFDialog* transcode = popup->GetTranscodeDlg()->GetDialog();
    screen->diskMode = true;  // it converts local files: a listed disk does not matter
    screen->mainRect = RECT{200, 100, 200 + 1200 - 1, 100 + 900 - 1};
    popup->GetDialog()->ShowWindow(1);
    bool seen = false;
    // Armed before the click, because the click returns only once the modal run has ended. The
    // dialog is named in case Qt doesn't report it as the active modal widget.
    EndNextModal(2, &seen, transcode->GetUIWnd());
    dynamic_cast<QAbstractButton*>(popup->GetTranscodeButton())->click();
    EXPECT_TRUE(seen) << "the window did not run modally";
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(popup->GetDialog()->IsDlgVisible());
    ExpectCentredOverMainWindow(transcode);
    EXPECT_EQ(usage, std::vector<std::string>{"ToolBox"});
}

// Three different tools share the one key "ToolBox", which is counted a single time. The fixture's
// SetUp resets the counter, so the result doesn't depend on tests that ran earlier.
TEST_F(ToolBoxTest, ToolBoxIsCountedOnceAcrossCutMapAndFormatting)
{
    ClickVideoCut(1);
    EndNextModal(2, nullptr, popup->GetMapDlg()->GetDialog()->GetUIWnd());
    popup->OnMap();
    popup->OnFormatting();
    EXPECT_EQ(usage, std::vector<std::string>{"ToolBox"});
}

TEST_F(ToolBoxTest, MapRunsModallyOverTheMainWindow)
{
    screen->mainRect = RECT{200, 100, 200 + 1200 - 1, 100 + 900 - 1};
    bool seen = false;
    void* map = popup->GetMapDlg()->GetDialog()->GetUIWnd();
    EndNextModal(2, &seen, map);
    popup->OnMap();
    EXPECT_TRUE(seen);
    // After the modal run the main window is brought to the front, and that is the one call the
    // screen sees.
    EXPECT_EQ(Join(screen->calls), "ActivateMainWindow");
    ExpectCentredOverMainWindow(popup->GetMapDlg()->GetDialog());
    EXPECT_EQ(popup->GetMapDlg()->IsActive(), 1);

    // A modal run that cannot start.
    screen->calls.clear();
    // A result of -1 stands for a dialog that could not start: the user gets a notification, and
    // the activation that follows a normal run is left out.
    EndNextModal(-1, nullptr, map);
    popup->OnMap();
    EXPECT_EQ(notes, std::vector<std::wstring>{L"There is not enough system resource!"});
    EXPECT_TRUE(screen->calls.empty()) << "the main window is not activated";
}

TEST_F(ToolBoxTest, FormatDialogResultPassesBackUnchanged)
{
    // The loop covers a failed start and two ordinary results. All three come back as they are,
    // and telling the user about -1 is left to the caller.
    for (int code : {-1, 1, 2}) {
        EndNextModal(code, nullptr, popup->GetFormatDlg()->GetDialog()->GetUIWnd());
        EXPECT_EQ(popup->ShowFormatDlg(1), code);
    }
    EXPECT_TRUE(notes.empty()) << "no message of its own on -1";
}

// A point with either coordinate zero is dropped, whether force is set or not. One with both
// coordinates set and force on is passed to the map.
TEST_F(ToolBoxTest, ZeroCoordinateNeverReachesTheMap)
{
    struct Case {
        int32_t lon, lat;
        bool force;
        bool reaches;
    } cases[] = {
        {0, 0, true, false},
        {0, 31000000, true, false},
        {121000000, 0, true, false},
        {121000000, 0, false, false},
        {0, 31000000, false, false},
        {121000000, 31000000, true, true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the size afterwards is 1 or 0 for this point alone.
        popup->GetMapDlg()->ClearPoints();
        popup->AddGpsPoint(Record(c.lon, c.lat), c.force);
        EXPECT_EQ(popup->GetMapDlg()->GetPoints().size(), c.reaches ? 1u : 0u) << c.lon << "," << c.lat;
    }
}

TEST_F(ToolBoxTest, ToolDialogsAreMadeAndConfirmTheClose)
{
    EXPECT_TRUE(popup->GetPreviewDlg());
    EXPECT_TRUE(popup->GetWaterMarkDlg());
    EXPECT_TRUE(popup->GetTranscodeDlg());
    EXPECT_TRUE(popup->GetFormatDlg());
    EXPECT_TRUE(popup->GetMapDlg());
    EXPECT_TRUE(popup->GetDownloadDlg());
    // The map dialog refers back to the popup as its owner, so both must name the same object.
    EXPECT_EQ(popup->GetMapDlg()->GetOwner(), popup);
    for (CSFDialog* dlg : {popup->GetDialog(), popup->GetPreviewDlg()->GetDialog(),
                           popup->GetFormatDlg()->GetDialog(), popup->GetMapDlg()->GetDialog()})
        EXPECT_FALSE(dlg->IsDlgVisible());

    for (CSFDialog* dlg : {popup->GetWaterMarkDlg()->GetDialog(), popup->GetTranscodeDlg()->GetDialog()})
        EXPECT_FALSE(dlg->IsDlgVisible());

    screen->closed.clear();
    popup->ShutdownToolDialogs();
    // The watermark check answers at once, the preview on a later loop turn.
    EXPECT_EQ(screen->closed, std::vector<int>{4});
    PumpUntil([&] { return screen->closed.size() == 2; });
    EXPECT_EQ(screen->closed, (std::vector<int>{4, 2}));
    // The test takes everything down itself because the dialogs are already shut down. With bar
    // empty, DropBar in TearDown returns at once and doesn't wait for a second pair of answers.
    popup.reset();
    cut.reset();
    screen->cut.reset();
    bar.reset();
    Drain();
}

}  // namespace
