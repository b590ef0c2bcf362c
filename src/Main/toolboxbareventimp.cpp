/*
 * Builds the strip with the Video Cut toggle and the ToolBox button and reacts to both. The
 * factory makes the object first and its window second, because creating the window runs OnCreate,
 * which builds the controls, the popup and the cut dialog. A ToolBox click places the popup above
 * its button and switches its visibility. A click on the toggle either enters cut mode, after
 * checking disk mode, time range and file type, or leaves it; refusals after the dialog check end
 * in RefuseCut, which puts dialog, playback and toggle back.
 */
#include "toolboxbareventimp.h"

#include <QWidget>
#include <algorithm>
#include <cwctype>

#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "toolbarskin.h"
#include "toolbarusage.h"
#include "toolboxdlgeventimp.h"
#include "ui/sfdialog.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"
#include "video/sfvideowindow.h"

SF_BEGIN_MSGMAP(CToolBoxBarEventImp)
SF_ON_COMMAND(CToolBoxBarEventImp::kIdToolBox, OnToolBoxClicked)
SF_END_MSGMAP()

std::shared_ptr<CToolBoxBarEventImp> CreateToolBoxBar(const std::shared_ptr<IToolBarOwner>& owner,
                                                      const ToolDialogFactories* factories)
{
    if (!owner)
        return nullptr;
    std::shared_ptr<CToolBoxBarEventImp> bar(new CToolBoxBarEventImp(owner));
    // Lent to OnCreate, which runs inside InitView, and cleared right after, so the bar keeps no
    // pointer to a structure that belongs to the caller.
    bar->m_factories = factories;
    bar->InitView(owner->GetUIWnd());
    bar->m_factories = nullptr;
    return bar;
}

CToolBoxBarEventImp::CToolBoxBarEventImp(std::weak_ptr<IToolBarOwner> owner) : m_owner(std::move(owner)) {}

CToolBoxBarEventImp::~CToolBoxBarEventImp()
{
    // The popup and the cut dialog have windows under the bar's: they go
    // first, then the view, whose sink this is.
    m_toolBoxDlg.reset();
    m_cutVideoDlg.reset();
    delete static_cast<QWidget*>(GetUIWnd());
}

void CToolBoxBarEventImp::InitView(void* parentWnd)
{
    m_view = SFCreateView(this);
    m_view->SetBackground(L"bg_monitor.png");
    // Creating the view runs OnCreate, which needs the shared pointer to
    // this bar for its children.
    m_view->Create(nullptr, L"ToolBoxBar", 0x50000000u, RECT{0, 0, 400, 40}, parentWnd, 104);
}

int CToolBoxBarEventImp::OnCreate()
{
    void* wnd = GetUIWnd();
    m_videoCut = SFCreateRadioBox(this);
    ImageRadioBox cutSkin;
    FillToggleImages(cutSkin, L"btn_shear");
    m_videoCut->SetSkin(&cutSkin);
    m_videoCut->Create(L"", 0x10030000u, RECT{0, 0, 31, 31}, wnd, kIdVideoCut);
    m_videoCut->SetToolTipText(Translate(L"Video Cut"));

    m_toolBox = SFCreateButton(nullptr);
    ImageButtonStyle boxSkin;
    FillButtonImages(boxSkin, L"btn_toolbox");
    m_toolBox->SetSkin(&boxSkin);
    m_toolBox->Create(L"", 0x10010000u, RECT{0, 0, 31, 31}, wnd, kIdToolBox);
    m_toolBox->SetToolTipText(Translate(L"ToolBox"));

    // Works only because CreateToolBoxBar already holds the bar in a shared_ptr when the view is
    // created; in the constructor this call would throw.
    std::shared_ptr<CToolBoxBarEventImp> self = shared_from_this();
    m_toolBoxDlg = CreateToolBoxDlg(self, m_factories);
    // The cut dialog reaches the play windows and the export side through
    // the play-window screen, which makes it; it unchecks this bar's toggle
    // through the screen when cut mode ends.
    if (std::shared_ptr<IToolBarOwner> owner = m_owner.lock())
        m_cutVideoDlg = owner->CreateCutVideoDlg(wnd);
    return 1;
}

void CToolBoxBarEventImp::OnSize(UINT, int, int cy)
{
    // A size event that comes before OnCreate has made the controls has nothing to place.
    if (!m_videoCut)
        return;
    const int s = GetUiSizeScale();
    const int side = ScaledSize(19, s);
    const int x = ScaledSize(10, s);
    // Centres the 19-unit controls vertically and drops the fraction. At scale 1 and cy = 40, y is
    // 10 (from 10.5), the toggle stands at x = 10 and the ToolBox button at 10 + 19 + 10 = 39.
    const int y = static_cast<int>((cy - 19.0 * s) / 2);
    m_videoCut->MoveWindow(x, y, side, side);
    m_toolBox->MoveWindow(static_cast<int>(x + side + 10.0 * s), y, side, side);
}

void CToolBoxBarEventImp::UncheckVideoCut()
{
    if (m_videoCut)
        m_videoCut->SetCheck(0);
}

void CToolBoxBarEventImp::SetVideoCutCheck(bool checked)
{
    if (m_videoCut)
        m_videoCut->SetCheck(checked ? 1 : 0);
}

bool CToolBoxBarEventImp::IsVideoCutChecked() { return m_videoCut && m_videoCut->GetCheck() != 0; }

void CToolBoxBarEventImp::OnToolBoxClicked()
{
    std::shared_ptr<IToolBarOwner> owner = m_owner.lock();
    if (!owner || !m_toolBoxDlg)
        return;
    owner->HidePopupDlgs();
    owner->HideMultiLayoutDlg();
    CSFDialog* popup = m_toolBoxDlg->GetDialog();
    if (!popup)
        return;
    RECT own{}, button{};
    popup->GetDlgWindowRect(&own);
    m_toolBox->GetBTNWindowRect(&button);
    // The right and bottom edges are counted as part of the window, hence the + 1 in each size.
    const int wp = own.right - own.left + 1, hp = own.bottom - own.top + 1;
    const int wb = button.right - button.left + 1;
    // Centred over the button with 8 pixels between them. A 570 x 98 popup over a 19 wide button
    // at left 300, top 600 goes to x = 300 - 551 / 2 = 25 and y = 600 - 106 = 494.
    popup->MoveWindow(button.left - (wp - wb) / 2, button.top - (hp + 8), wp, hp);
    popup->ShowWindow(popup->IsDlgVisible() ? 0 : 1);
}

bool CToolBoxBarEventImp::IsCuttablePath(const std::wstring& path)
{
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return false;
    // Anything longer than ".dav" fails the comparison, so "a.DAV" passes while "a.davx" and
    // "a.dav.mp4" do not.
    std::wstring ext = path.substr(dot, 7);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return std::towlower(c); });
    return ext == L".dav";
}

bool CToolBoxBarEventImp::CanCutCurrentFile()
{
    std::shared_ptr<IToolBarOwner> owner = m_owner.lock();
    // Stays empty when the owner is gone or the current window has no record; IsCuttablePath then
    // finds no dot, and the user gets the same message as for a wrong format.
    std::wstring path;
    if (owner) {
        // The map is held in a local, so the iterator stays valid while the path is read.
        const std::map<int, _QUERY_FILE_INFO> records = owner->GetWindowPlayRecords();
        auto it = records.find(owner->GetCurrentWindow());
        if (it != records.end())
            path = it->second.path;
    }
    if (IsCuttablePath(path))
        return true;
    ShowMsgBox(Translate(L"This format is not supported by the cut!"), Translate(L"Prompt"), 0);
    return false;
}

void CToolBoxBarEventImp::RefuseCut()
{
    OnVideoCutClosed(0);
    if (m_cutVideoDlg) {
        m_cutVideoDlg->SetCutState(0);
        m_cutVideoDlg->PausePlayback(false);
    }
    UncheckVideoCut();
}

void CToolBoxBarEventImp::RADIO_OnClicked(int checked, int id, POINT)
{
    // Counted before the checks below, so refused clicks and unchecking count too. The tools in
    // the popup use the same key, and whichever comes first reports it.
    ReportToolBarUsageOnce("ToolBox");
    std::shared_ptr<IToolBarOwner> owner = m_owner.lock();
    if (owner && owner->IsExternDiskMode() && owner->GetExternDiskType(-1) == 1) {
        ShowMsgBox(Translate(L"The hard drive does not support function."), Translate(L"Prompt"), 0);
        UncheckVideoCut();
        return;
    }
    if (!owner || id != static_cast<int>(kIdVideoCut))
        return;
    if (!m_cutVideoDlg) {
        UncheckVideoCut();  // no cut dialog: no cut mode
        return;
    }
    // Unchecking ends cut mode: the dialog is hidden before the mode is closed, then the state is
    // cleared and playback resumes. The toggle is already off, so RefuseCut is not needed.
    if (!checked) {
        OnVideoCutClosed(0);
        if (CSFDialog* dlg = m_cutVideoDlg->GetDlg())
            dlg->ShowWindow(0);
        m_cutVideoDlg->CloseCutMode();
        m_cutVideoDlg->SetCutState(0);
        m_cutVideoDlg->PausePlayback(false);
        return;
    }
    // If the owner fills nothing in, window -1 and end 0 lead to the refusal at the bottom.
    int window = -1, start = 0, end = 0;
    owner->GetCurrentTimeRange(window, start, end);
    // A range without an end time is refused like an empty one: it cannot
    // be cut.
    if (window >= 0 && start != end && end != 0) {
        if (!CanCutCurrentFile()) {
            RefuseCut();
            return;
        }
        OnVideoCutClosed(1);
        if (CSFDialog* dlg = m_cutVideoDlg->GetDlg()) {
            RECT main{}, own{};
            owner->GetMainWindowRect(&main);
            dlg->GetDlgWindowRect(&own);
            const int wm = main.right - main.left + 1, hm = main.bottom - main.top + 1;
            const int wc = own.right - own.left + 1, hc = own.bottom - own.top + 1;
            // From the main window's own position, so that the dialog opens
            // over it wherever it stands.
            dlg->MoveWindow(main.left + (wm - wc) * 3 / 5, main.top + (hm - hc) * 2 / 5, wc, hc);
            m_cutVideoDlg->EnableChannelSelect(owner->IsSynPlay() != 0);
            dlg->ShowWindow(1);
        }
        // Runs even when the cut dialog has no window to show. The range goes in before the state
        // is set to 1 and playback is paused.
        m_cutVideoDlg->SetCutRange(0, window, start, end, 0.0f, 1.0f);
        m_cutVideoDlg->SetCutState(1);
        m_cutVideoDlg->PausePlayback(true);
        SetVideoCutCheck(true);
        return;
    }
    // Explains only a missing or empty time range. A negative window with a usable range, such as
    // 10 to 20, is refused without a message.
    if (end == 0 || start == end) {
        CSFVideoWindow* video = owner->GetVideoWindow();
        const bool playsVideo = video && video->IsPlayVideo(video->GetCurrentSubWinID()) != 0;
        NotifyMsg(Translate(playsVideo ? L"Failed to clip due to the video time cannot be obtained!"
                                       : L"Failed to clip due to no video being played in the window!"),
                  true);
    }
    RefuseCut();
}
