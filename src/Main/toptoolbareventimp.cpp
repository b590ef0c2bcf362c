/*
 * Builds the strip above the video: a state text and file name on the left, a snapshot button and
 * three toggles on the right. CreateTopToolBar constructs the bar and then its view, and OnCreate
 * fills the view with controls that start disabled. SetPlayState pushes a window's state into the
 * controls and the video window, while clicks go the other way, through RADIO_OnClicked or
 * SnapPicture, to the owner. The owner is held weakly and locked for each use, so a click after it
 * has gone does nothing.
 */
#include "toptoolbareventimp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <cassert>

#include "base/sffile.h"
#include "services/appdirs.h"
#include "services/configmanager.h"
#include "services/folderhelpers.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "toolbarskin.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstatic.h"
#include "ui/sfstyles.h"
#include "video/sfvideowindow.h"

namespace {

// A path stays in m_issued until 64 later ones have been handed out, which keeps the list and its
// linear search short.
constexpr size_t kIssuedKept = 64;

void Prompt(const wchar_t* text) { ShowMsgBox(Translate(text), Translate(L"Prompt"), 0); }

}  // namespace

// The snapshot button is created without a sink, so its click arrives here as a command. The
// toggles take the bar as their sink and report to RADIO_OnClicked instead.
SF_BEGIN_MSGMAP(CTopToolBarEventImp)
SF_ON_COMMAND(CTopToolBarEventImp::kIdSnap, SnapPicture)
SF_END_MSGMAP()

std::shared_ptr<CTopToolBarEventImp> CreateTopToolBar(const std::shared_ptr<IToolBarOwner>& owner)
{
    if (!owner)
        return nullptr;
    // The view is made in a second step, once the shared pointer owns the bar, and becomes a child
    // of the owner's window. A null owner gives a null bar.
    std::shared_ptr<CTopToolBarEventImp> bar(new CTopToolBarEventImp(owner));
    bar->InitView(owner->GetUIWnd());
    return bar;
}

CTopToolBarEventImp::CTopToolBarEventImp(std::weak_ptr<IToolBarOwner> owner)
    : m_owner(std::move(owner)), m_freeSpace(&SF_SOFT_BASE::CSFFile::GetDiskFreeSpace)
{
}

CTopToolBarEventImp::~CTopToolBarEventImp()
{
    // The view is a child of the owner's widget: it goes with the bar, which
    // is its sink.
    delete static_cast<QWidget*>(GetUIWnd());
}

void CTopToolBarEventImp::InitView(void* parentWnd)
{
    m_view = SFCreateView(this);
    m_view->SetBGClr(0x181818u);
    m_view->SetFrameClr(0x1D1D1Du, 0, 1);
    m_view->Create(L"", L"", WS_VISIBLE | 0x40000000u, RECT{0, 0, 400, 40}, parentWnd, 0);
}

CSFRadioBox* CTopToolBarEventImp::MakeToggle(UINT id, const wchar_t* stem, const wchar_t* tip)
{
    CSFRadioBox* toggle = SFCreateRadioBox(this);
    ImageRadioBox skin;
    FillToggleImages(skin, stem);
    toggle->SetSkin(&skin);
    toggle->Create(L"", WS_VISIBLE | 0x00010000u, RECT{0, 0, 16, 16}, GetUIWnd(), id);
    toggle->SetToolTipText(Translate(tip));
    return toggle;
}

int CTopToolBarEventImp::OnCreate()
{
    const int s = GetUiSizeScale();
    void* wnd = GetUIWnd();
    m_stateText = SFCreateStatic(nullptr);
    m_stateText->Create(TranslateString(L"Ready"), WS_VISIBLE | 0x00010000u, RECT{0, 0, 30, 25}, wnd,
                        static_cast<UINT>(-1));
    m_stateText->SetTextColor(0xFFFFFF);
    m_stateText->SetTextAlignFlag(6);
    m_stateText->SetTextSize(ScaledSize(12, s));

    m_fileName = SFCreateButton(nullptr);
    m_fileName->Create(Translate(L""), WS_VISIBLE | 0x00010000u, RECT{0, 0, 30, 25}, wnd, static_cast<UINT>(-1));
    m_fileName->SetTextColor(0xFFFFFF);
    m_fileName->SetTextAlign(0x8024);
    m_fileName->SetTooltipEnable(1);

    m_snap = SFCreateButton(nullptr);
    ImageButtonStyle snapSkin;
    FillButtonImages(snapSkin, L"btn_videosnap");
    m_snap->SetSkin(&snapSkin);
    m_snap->Create(L"", WS_VISIBLE | 0x00010000u, RECT{0, 0, 16, 16}, wnd, kIdSnap);
    m_snap->SetToolTipText(Translate(L"Snap"));

    m_shooting = MakeToggle(kIdShooting, L"btn_continuous", L"Continuous Shooting");
    m_zoom = MakeToggle(kIdZoom, L"btn_local-amplification", L"Amplification");
    m_drag = MakeToggle(kIdDrag, L"btn_drag", L"Drag");
    m_stateKey = L"Ready";
    // Must come after the three toggles are made: EnableButtons tests only m_snap and then uses
    // all of them.
    EnableButtons(false);
    return 1;
}

void CTopToolBarEventImp::OnSize(UINT, int cx, int cy)
{
    // A size message may come before OnCreate has made the controls; the state text is made first
    // and stands for the rest.
    if (!m_stateText)
        return;
    const int s = GetUiSizeScale();
    const int textW = ScaledSize(50, s), textH = ScaledSize(20, s);
    const int textX = ScaledSize(10, s);
    const int textY = (cy - textH) / 2;
    m_stateText->MoveWindow(textX, textY, textW, textH);
    m_fileName->MoveWindow(textX + textW + ScaledSize(5, s), textY, ScaledSize(500, s), textH);

    const int side = ScaledSize(16, s) - 1;
    const int gap = ScaledSize(12, s);
    const int y = (cy - side) / 2;
    // The four buttons are laid out from the right edge, with one gap left after the last. If
    // scaling changes nothing, side is 15 and gap 12, so a 400 wide bar puts them at 292, 319, 346
    // and 373, the last ending at 388.
    int x = cx - 4 * side - 4 * gap;
    m_snap->MoveWindow(x, y, side, side);
    for (CSFRadioBox* toggle : {m_shooting, m_zoom, m_drag}) {
        x += side + gap;
        toggle->MoveWindow(x, y, side, side);
    }
}

// Gives null for an id that is not a toggle, and for a toggle not yet created; IsButtonChecked
// turns both into 0.
CSFRadioBox* CTopToolBarEventImp::GetToggle(int id) const
{
    switch (id) {
    case kIdShooting:
        return m_shooting;
    case kIdZoom:
        return m_zoom;
    case kIdDrag:
        return m_drag;
    default:
        return nullptr;
    }
}

// A null or empty file name means nothing is playing and selects the Ready text, any other name
// selects Play. The controls are updated even when the owner or its video window is gone. Enabling
// the buttons is separate, through EnableButtons.
void CTopToolBarEventImp::SetPlayState(const wchar_t* fileName, int shooting, int zoom, int drag)
{
    const std::wstring name = fileName ? fileName : L"";
    m_stateKey = name.empty() ? L"Ready" : L"Play";
    if (m_stateText)
        m_stateText->SetStaticText(TranslateString(m_stateKey.c_str()), false);
    if (m_fileName) {
        m_fileName->SetWindowTextW(name.c_str());
        m_fileName->SetToolTipText(PlainToolTip(name).c_str());
    }
    if (m_shooting) {
        m_shooting->SetCheck(shooting);
        m_zoom->SetCheck(zoom);
        m_drag->SetCheck(drag);
    }
    std::shared_ptr<IToolBarOwner> owner = m_owner.lock();
    CSFVideoWindow* video = owner ? owner->GetVideoWindow() : nullptr;
    if (!video)
        return;
    // The video gets one mouse mode at a time: zoom wins if both values are set, and the other
    // mode is switched off explicitly so that none is left over from the state shown before.
    if (zoom) {
        video->SetFrameZoomMode(zoom);
        video->SetDragMode(0);
    } else if (drag) {
        video->SetFrameZoomMode(0);
        video->SetDragMode(drag);
    } else {
        video->SetFrameZoomMode(0);
        video->SetDragMode(0);
    }
}

int CTopToolBarEventImp::IsButtonChecked(int id)
{
    CSFRadioBox* toggle = GetToggle(id);
    return toggle ? toggle->GetCheck() : 0;
}

void CTopToolBarEventImp::EnableButtons(bool on)
{
    if (!m_snap)
        return;
    m_snap->EnableWindow(on ? 1 : 0);
    for (CSFRadioBox* toggle : {m_shooting, m_zoom, m_drag})
        toggle->SetEnabled(on ? 1 : 0);
}

void CTopToolBarEventImp::RADIO_OnClicked(int checked, int id, POINT)
{
    std::shared_ptr<IToolBarOwner> owner = m_owner.lock();
    if (!owner)
        return;
    CSFVideoWindow* video = owner->GetVideoWindow();
    // With no video window the index is -1, and it is still passed on to the owner.
    const int window = video ? video->GetCurrentSubWinID() : -1;
    // Runs for both switching zoom on and switching it off, before the toggle itself is handled.
    // The configured trace setting counts only while the owner says a trace can be shown.
    if (id == static_cast<int>(kIdZoom))
        owner->ShowTrace(owner->CanShowTrace() ? g_config.ShowTrace : 0);
    if (checked) {
        switch (id) {
        case kIdShooting:
            // A series into a folder that cannot be written is told now,
            // once, as a snapshot's is, and does not start.
            if (!PrepareWritableFolder(SnapshotFolder(g_config.SnapPath))) {
                // The click may already have checked the toggle, so it is cleared here, and the
                // owner is not told of any series.
                m_shooting->SetCheck(0);
                break;
            }
            m_shooting->SetCheck(1);
            owner->ContinuousShooting(1, 0, window);
            break;
        case kIdZoom:
            m_zoom->SetCheck(1);
            // Zoom and drag exclude each other: checking one clears the other's toggle and its
            // mode in the video window. Continuous shooting is independent of both.
            m_drag->SetCheck(0);
            if (video) {
                video->SetFrameZoomMode(1);
                video->SetDragMode(0);
            }
            owner->SetWindowToolState(1, 0, window);
            break;
        case kIdDrag:
            m_drag->SetCheck(1);
            m_zoom->SetCheck(0);
            if (video) {
                video->SetFrameZoomMode(0);
                video->SetDragMode(1);
            }
            owner->SetWindowToolState(0, 1, window);
            break;
        default:
            break;
        }
        return;
    }
    switch (id) {
    case kIdShooting:
        m_shooting->SetCheck(0);
        owner->ContinuousShooting(0, 0, window);
        break;
    case kIdZoom:
        m_zoom->SetCheck(0);
        if (video)
            video->SetFrameZoomMode(0);
        owner->SetWindowToolState(m_drag->GetCheck(), 0, window);
        break;
    case kIdDrag:
        m_drag->SetCheck(0);
        if (video)
            video->SetDragMode(0);
        owner->SetWindowToolState(0, m_zoom->GetCheck(), window);
        break;
    default:
        break;
    }
}

std::wstring CTopToolBarEventImp::SnapshotFolder(const std::wstring& setting)
{
    return SnapshotFolderOf(setting);
}

// Returns folder plus name if that is free, else the first free numbered variant. The folder must
// already end in a separator, as the two are simply joined.
std::wstring CTopToolBarEventImp::FreeSnapshotPath(const std::wstring& folder, const std::wstring& name,
                                                   const std::deque<std::wstring>& issued)
{
    auto taken = [&issued](const std::wstring& path) {
        if (QFileInfo::exists(QString::fromStdWString(path)))
            return true;
        // A path handed out earlier counts as taken even if its file is not on disk yet, so two
        // quick snapshots with the same name do not get the same path.
        for (const std::wstring& p : issued) {
            if (p == path)
                return true;
        }
        return false;
    };
    std::wstring path = folder + name;
    if (!taken(path))
        return path;
    // Only the last dot starts the extension, so the number goes before it: a.b.jpg becomes
    // a.b(1).jpg, then a.b(2).jpg. A name without a dot gets the number at its end.
    const size_t dot = name.rfind(L'.');
    const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
    const std::wstring ext = dot == std::wstring::npos ? L"" : name.substr(dot);
    for (int n = 1;; ++n) {
        path = folder + stem + L"(" + std::to_wstring(n) + L")" + ext;
        if (!taken(path))
            return path;
    }
}

void CTopToolBarEventImp::SnapPicture()
{
    std::shared_ptr<IToolBarOwner> owner = m_owner.lock();
    if (!owner)
        return;
    CSFVideoWindow* video = owner->GetVideoWindow();
    const int window = video ? video->GetCurrentSubWinID() : -1;
    // Without a video window or a selected sub-window there is nothing to capture, and the click
    // is dropped silently, as it is when the window has no play record.
    if (window < 0)
        return;
    const std::wstring folder = SnapshotFolder(g_config.SnapPath);
    const int time = owner->GetChannelTime(window);
    const int sequence = owner->GetFrameIDByWindow(window);
    _QUERY_FILE_INFO record;
    if (!owner->FindWindowPlayRecord(window, record))
        return;
    // Any non-zero format setting means JPEG, zero means BMP; the same value picks the extension
    // and is passed to the owner, so name and content agree.
    const int imageType = g_config.SnapFormat != 0 ? 1 : 0;
    std::wstring name;
    MakeOutputFileName(record.channel, static_cast<uint32_t>(time), sequence, name,
                       imageType ? L".jpg" : L".bmp");
    if (!PrepareWritableFolder(folder))
        return;
    uint64_t freeBytes = 0;
    const std::string narrow = QFile::encodeName(QString::fromStdWString(folder)).toStdString();
    // A failed query counts as zero free bytes, so unknown space also brings up the warning. The
    // warning does not stop the snapshot.
    if (!m_freeSpace || m_freeSpace(narrow.c_str(), &freeBytes) == 0)
        freeBytes = 0;
    if (freeBytes < kLowSpaceBytes)
        Prompt(L"There is a few disk space, pertinent operation may be failed!");
    const std::wstring path = FreeSnapshotPath(folder, name, m_issued);
    // Recorded before the owner is asked to save, so the next call already sees this path as
    // taken.
    m_issued.push_back(path);
    if (m_issued.size() > kIssuedKept)
        m_issued.pop_front();
    owner->SnapPicture(path, imageType, window);
}
