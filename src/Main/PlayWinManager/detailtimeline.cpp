/*
 * Shows a progress panel with a time row per playing window and turns clicks on it into seeks or
 * into opening other disk records. Ranges and play times come in from the host and go to m_rows,
 * which draws on the panel; clicks go back out through the weakly held host. When a click lands
 * outside a window's record, the matching record is opened and the time waits in m_pendingSeeks
 * until UpdateChannel reports that record's range. Creation comes first: the panel, m_rows and the
 * button exist only after OnCreate.
 */
#include "PlayWinManager/detailtimeline.h"

#include "PlayWinManager/bottompanelview.h"

#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sfbutton.h"
#include "ui/sffactory.h"
#include "ui/sfstyles.h"
#include "video/sfvideofactory.h"

#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kChangeButtonId = 164;

// Builds the "x,y,width,height" text the panel layout takes: Rect(140, 0, 653, 70) gives
// "140,0,653,70".
std::wstring Rect(int x, int y, int w, int h)
{
    return std::to_wstring(x) + L"," + std::to_wstring(y) + L"," + std::to_wstring(w) + L"," + std::to_wstring(h);
}

}  // namespace

SF_BEGIN_MSGMAP(CDetailTimeLineEventImp)
SF_ON_COMMAND(kChangeButtonId, SwitchToMainTimeLine)
SF_END_MSGMAP()

std::shared_ptr<CDetailTimeLineEventImp> CDetailTimeLineEventImp::Create(std::weak_ptr<IPlayWinTimeLineHost> owner)
{
    // InitView passes this object to the view as its event handler, so it runs on the finished
    // object and not from the constructor.
    auto line = std::make_shared<CDetailTimeLineEventImp>(std::move(owner));
    line->InitView();
    return line;
}

CDetailTimeLineEventImp::~CDetailTimeLineEventImp()
{
    delete m_viewWidget.data();
}

int CDetailTimeLineEventImp::InitView()
{
    m_view = CreateBottomPanelView(this, m_owner);
    m_viewWidget = static_cast<QWidget*>(GetUIWnd());
    return 0;
}

int CDetailTimeLineEventImp::OnCreate()
{
    m_panel = SFCreatePlayProgressPanel(this);
    m_panel->SetLanguage(g_LanguageId.load());
    // A starting size only; OnSize replaces it with the view's real one.
    RECT rect{0, 0, 960, 50};
    m_panel->Create(0, L"", 0x50000000, &rect, GetUIWnd(), kPanelId);
    m_panel->ShowWindow(1);
    // Row calls reach the panel through m_rows, so it is rebuilt here as soon as the panel exists.
    m_rows = CDetailTimeLinePanel(m_panel);

    m_changeButton = SFCreateButton(nullptr);
    ImageButtonStyle style;
    style.strNormal = L"btn_multi-axis_n.png";
    style.strHover = L"btn_multi-axis_h.png";
    style.strPressed = L"btn_multi-axis_p.png";
    style.strDisabled = L"btn_multi-axis_d.png";
    m_changeButton->SetSkin(&style);
    m_changeButton->Create(L"", 0x10010000, RECT{0, 0, 9, 12}, GetUIWnd(), kChangeButtonId);
    m_changeButton->SetToolTipText(Translate(L"Change Timeline"));
    return 1;
}

// Fills both structures for scale s and view width w. At scale 1 and w = 960 the axis (item 0)
// starts at 140 and is 653 wide, ending at 793, 17 before the day picker at 810. Item 3 ends at w
// - 40, where items 25 and 26 begin, so these offsets have to change together.
void CDetailTimeLineEventImp::BuildSkin(int s, int w, PlayProgressPanelLayout& layout, PlayProgressPanelImages& images)
{
    // Start from defaults, so that the indices left out below do not keep values from the caller's
    // earlier use.
    layout = PlayProgressPanelLayout();
    images = PlayProgressPanelImages();
    if (s == 2) {
        // The day picker and the gap before it are those of scale 1 doubled:
        // the axis ends where they begin.
        layout.items[0] = Rect(312, 0, w - 646, 140);
        layout.items[1] = L"4,20,276,120";
        layout.items[2] = std::to_wstring(w - 300) + L",60,210,40";
        layout.items[3] = Rect(0, 20, w - 80, 140);
        layout.items[4] = L"16,156,258,42";
        const wchar_t* slider[] = {L"10,0,105,28",  L"147,0,105,28", L"272,1,13,26",
                                   L"291,1,15,26", L"311,1,15,26",  L"332,1,13,26"};
        for (int i = 0; i < 6; ++i)
            layout.items[6 + i] = slider[i];
        layout.items[12] = L"56,156,180,42";
        layout.items[25] = Rect(w - 80, 44, 16, 60);
        layout.items[26] = Rect(w - 80, 104, 16, 60);
        layout.items[27] = L"30,166,20,20";
        layout.items[28] = L"246,166,20,20";
    } else {
        layout.items[0] = Rect(140, 0, w - 307, 70);
        layout.items[1] = L"2,10,138,60";
        layout.items[2] = std::to_wstring(w - 150) + L",30,105,20";
        layout.items[3] = Rect(0, 10, w - 40, 70);
        layout.items[4] = L"8,78,129,21";
        const wchar_t* slider[] = {L"5,0,55,14",   L"72,0,55,14",  L"136,1,6,12",
                                   L"144,1,9,12", L"155,1,9,12", L"166,1,6,12"};
        for (int i = 0; i < 6; ++i)
            layout.items[6 + i] = slider[i];
        layout.items[12] = L"28,78,90,21";
        layout.items[25] = Rect(w - 40, 22, 8, 30);
        layout.items[26] = Rect(w - 40, 52, 8, 30);
        layout.items[27] = L"15,83,10,10";
        layout.items[28] = L"123,83,10,10";
    }
    layout.items[5] = L"slider_play-time.png";

    images.items[24] = L"channel_up_n.png";
    images.items[25] = L"channel_up_h.png";
    images.items[26] = L"channel_up_d.png";
    images.items[28] = L"channel_up_d.png";
    images.items[29] = L"channel_down_n.png";
    images.items[30] = L"channel_down_h.png";
    images.items[31] = L"channel_down_d.png";
    images.items[33] = L"channel_down_d.png";
    images.items[35] = L"btn_zoomminus_n.png";
    images.items[36] = L"btn_zoomminus_h.png";
    images.items[37] = L"btn_zoomminus_p.png";
    images.items[39] = L"btn_zoomplus_n.png";
    images.items[40] = L"btn_zoomplus_h.png";
    images.items[41] = L"btn_zoomplus_p.png";
}

void CDetailTimeLineEventImp::OnSize(UINT, int w, int h)
{
    // A size message that comes before OnCreate has nothing to lay out.
    if (!m_panel)
        return;
    RECT rect{0, 0, w - 1, h - 1};
    m_panel->MoveWindowByRect(&rect);
    const int s = GetUiSizeScale();
    PlayProgressPanelLayout layout;
    PlayProgressPanelImages images;
    BuildSkin(s, w, layout, images);
    m_panel->SetSkin(&layout, 0);
    m_panel->SetButtonSkin(&images);
    m_panel->SetPanelFlag(static_cast<float>(s));
    // The button is 19 pixels square at scale 1 and 39 at scale 2, and sits a little above the
    // middle: with h = 100 at scale 1 its top is (100 - 19) / 2 - 5 = 35.
    const int side = 20 * s - 1;
    m_changeButton->MoveWindow(w - 30 * s, (h - side) / 2 - 5 * s, side, side);
}

// Outside recorder-disk mode the reported range becomes the window's row directly. In that mode
// the row also needs the channel, taken from the window's play record; without a record, or with
// channel -1, it returns 0 and a waiting seek stays waiting.
int CDetailTimeLineEventImp::UpdateChannel(ChannelTimeInfo info)
{
    std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock();
    if (!m_panel || info.window < 0)
        return 0;
    if (!owner || !owner->IsRecorderDiskMode()) {
        m_rows.SetWindowTimeRange(info);
        SeekPending(info);
        return 1;
    }
    const std::map<int, _QUERY_FILE_INFO> records = owner->GetWindowPlayRecords();
    const auto record = records.find(info.window);
    if (record == records.end() || record->second.channel == -1)
        return 0;
    const int result = m_rows.UpdateDiskRow(info, record->second.channel, owner->GetExternRecordList());
    SeekPending(info);
    return result;
}

void CDetailTimeLineEventImp::SeekPending(const ChannelTimeInfo& info)
{
    const auto pending = m_pendingSeeks.find(info.window);
    if (pending == m_pendingSeeks.end())
        return;
    // Copied before the erase, which invalidates the iterator. A waiting seek is used up by the
    // first report for its window, whether or not the check below passes, and is already gone if
    // Seek leads to another report.
    const PendingSeek seek = pending->second;
    m_pendingSeeks.erase(pending);
    std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock();
    const unsigned t = static_cast<unsigned>(seek.time);
    // Only the record that was asked for, and only within its own range.
    if (owner && info.fileIndex == seek.recordIndex && info.start <= t && t <= info.end)
        owner->Seek(nullptr, t, info.window);
}

void CDetailTimeLineEventImp::SetChannelTime(int window, int time)
{
    // Zero leaves the row's time as it is; SetWindowPlayTime passes zero on.
    if (time != 0)
        m_rows.SetWindowPlayTime(window, static_cast<unsigned>(time));
}

void CDetailTimeLineEventImp::SetWindowPlayTime(int window, unsigned time)
{
    m_rows.SetWindowPlayTime(window, time);
}

void CDetailTimeLineEventImp::ShowCommonCursor(bool on)
{
    if (m_panel)
        m_panel->ShowCutRange(on ? 1 : 0);
}

void CDetailTimeLineEventImp::RemoveChannel(int window)
{
    m_rows.RemoveWindow(window);
    // Once the last window row is gone the panel falls back to the listed records, or to an empty
    // list outside recorder-disk mode.
    if (!m_rows.HasWindowRows())
        ShowListedRecords();
}

void CDetailTimeLineEventImp::ShowListedRecords()
{
    std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock();
    m_rows.ShowListedRecords(owner && owner->IsRecorderDiskMode() ? owner->GetExternRecordList()
                                                                  : std::vector<PlayWinDiskRecord>());
}

void CDetailTimeLineEventImp::OnPositionChanged(unsigned, int row, int recordId, int time, VIDEOCUT_TYPE)
{
    std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock();
    // A channel row stands for no window: nothing plays there to seek.
    if (!owner || recordId == -1 || CDetailTimeLinePanel::IsListedRow(row))
        return;
    const std::map<int, _QUERY_FILE_INFO> records = owner->GetWindowPlayRecords();
    const bool synchro = owner->IsSynchroChecked();
    const std::vector<PlayWinDiskRecord> list = owner->GetExternRecordList();
    // Parallel lists: windows[i] is to open the record at indices[i].
    std::vector<int> indices, windows;
    for (const auto& [window, record] : records) {
        // With synchro on, or with row -1, each window is looked at; otherwise only the clicked
        // one.
        if (!synchro && row != -1 && window != row)
            continue;
        // Both ends count as inside, so a window already playing a record that holds the time
        // keeps it.
        if (record.startTime <= time && time <= record.endTime)
            continue;
        for (size_t i = 0; i < list.size(); ++i) {
            // The first match in list order wins. Example: a window plays channel 2 from 1000 to
            // 2000 and the click is at 2500; a channel 2 record from 2400 to 3000 at index 4 is
            // opened, with {4, 2500} waiting.
            if (list[i].channel == record.channel && list[i].start <= time && time <= list[i].end) {
                indices.push_back(static_cast<int>(i));
                windows.push_back(window);
                // Stored before OpenDiskRecords, so a range reported during that call finds it; a
                // newer click replaces an older one.
                m_pendingSeeks[window] = PendingSeek{static_cast<int>(i), time};
                break;
            }
        }
    }
    if (!indices.empty())
        owner->OpenDiskRecords(indices, windows);
    // A window that opens another record starts it at the clicked time when
    // its range arrives; seeking its old record to a time outside it would
    // only move it to an end.
    const bool rowReopens = std::find(windows.begin(), windows.end(), row) != windows.end();
    if (synchro || (row >= 0 && !rowReopens))
        owner->Seek(nullptr, static_cast<unsigned>(time), row);
}

void CDetailTimeLineEventImp::OnSetHighlight(unsigned, int row)
{
    // Other rows are numbered by window, so the row can be passed on as the window to focus.
    if (CDetailTimeLinePanel::IsListedRow(row))
        return;
    if (std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock())
        owner->SetFocusSubWin(row);
}

void CDetailTimeLineEventImp::OnMouseMoveEvent(unsigned)
{
    if (std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock())
        owner->OnBottomPanelMouseMove();
}

void CDetailTimeLineEventImp::SwitchToMainTimeLine()
{
    std::shared_ptr<IPlayWinTimeLineHost> owner = m_owner.lock();
    // In recorder-disk mode the button does nothing and this panel stays.
    if (!owner || owner->IsRecorderDiskMode())
        return;
    owner->ShowBottomPanel(false);
}

void CDetailTimeLineEventImp::HideChangeButton(bool hide)
{
    if (m_changeButton)
        m_changeButton->ShowWindow(hide ? 0 : 1);
}

bool CDetailTimeLineEventImp::IsChangeButtonShown() const
{
    auto* widget = m_changeButton ? dynamic_cast<QWidget*>(m_changeButton) : nullptr;
    // isHidden reflects the button's own state, so the answer can be true while a parent window is
    // not on screen.
    return widget && !widget->isHidden();
}

void CDetailTimeLineEventImp::SetBackgroundColor(COLORREF colour)
{
    if (m_view)
        m_view->SetBGClr(static_cast<UINT>(colour));
}

void CDetailTimeLineEventImp::ResetUIText()
{
    if (m_panel)
        m_panel->SetLanguage(g_LanguageId.load());
    // The tooltip holds text translated when it was set, so a language change has to set it again.
    if (m_changeButton)
        m_changeButton->SetToolTipText(Translate(L"Change Timeline"));
}
