/*
 * Builds the row of play controls and turns clicks into calls on the owner's play commands.
 * Buttons arrive through the message map, toggles through RADIO_OnClicked and the volume through
 * SF_OnSliderPos; each locks the weak owner first and gives up if it is gone. Most actions are
 * refused while files are opening, but a stop is remembered and retried on a timer. In the other
 * direction, SetButtonState shows a state decided elsewhere without sending play commands. The
 * speed comes from the current window's play record, not from the label.
 */
#include "PlayWinManager/playbar.h"

#include "PlayWinManager/maintimeline.h"
#include "PlayWinManager/playareausage.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "PlayWinManager/playareaskins.h"
#include "ui/sfvaluestyles.h"

#include <QTimer>

namespace {

// SpeedText indexes this table up to kMaxSpeed, so it needs at least kMaxSpeed + 1 entries. The
// entry at kNormalSpeed has to read 1X to agree with SpeedFactor, which counts its doublings from
// there.
const wchar_t* const kSpeedLabels[] = {L"1/64X", L"1/32X", L"1/16X", L"1/8X", L"1/4X", L"1/2X", L"1X",
                                       L"2X",    L"4X",    L"8X",    L"16X",  L"32X",  L"64X"};

RECT Rect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }

}  // namespace

// The numbers must equal the ids that OnCreate gives the buttons; nothing else ties a button to
// its handler. Toggles and the slider are absent because they report to this object directly as
// their sink.
SF_BEGIN_MSGMAP(CPlayBarEventImp)
SF_ON_COMMAND(196, OnSFBtnPlayFromStart)
SF_ON_COMMAND(181, OnSFBtnStop)
SF_ON_COMMAND(182, OnSFBtnPrevFrame)
SF_ON_COMMAND(183, OnSFBtnNextFrame)
SF_ON_COMMAND(190, OnSFBtnSpeedDown)
SF_ON_COMMAND(191, OnSFBtnSpeedUp)
SF_END_MSGMAP()

std::shared_ptr<CPlayBarEventImp> CPlayBarEventImp::Create(std::weak_ptr<CPlayWinManagerEventImp> owner)
{
    auto bar = std::make_shared<CPlayBarEventImp>(std::move(owner));
    // Kept out of the constructor because creating the view calls back into OnCreate, which needs
    // a finished object. Going through make_shared also gives the bar the shared owner that
    // weak_from_this relies on in StopWindow.
    bar->CreateView();
    return bar;
}

CPlayBarEventImp::CPlayBarEventImp(std::weak_ptr<CPlayWinManagerEventImp> owner) : m_owner(std::move(owner)) {}

CPlayBarEventImp::~CPlayBarEventImp() = default;

int CPlayBarEventImp::CreateView()
{
    auto owner = m_owner.lock();
    m_view = PlayAreaMakeBarView(this, L"PlayBar", Rect(0, 0, 400, 40),
                                 owner && owner->GetView() ? owner->GetView()->GetUIWnd() : nullptr, 104);
    return 0;
}

int CPlayBarEventImp::OnCreate()
{
    // Taken from GetUIWnd because m_view is not assigned yet: this runs inside
    // PlayAreaMakeBarView, before it returns.
    void* parent = GetUIWnd();
    // A placeholder size for the controls; OnSize gives them their real places.
    const RECT r = Rect(0, 0, 20, 20);
    auto makeButton = [&](const std::wstring& stem, int id, const wchar_t* tip) {
        CSFButton* b = SFCreateButton(nullptr);
        ImageButtonStyle style = PlayAreaButtonSkin(stem);
        b->SetSkin(&style);
        b->Create(L"", 0x10010000, r, parent, static_cast<UINT>(id));
        b->SetTooltipEnable(1);
        b->SetToolTipText(Translate(tip));
        return b;
    };
    auto makeRadio = [&](ImageRadioBox style, int id, const wchar_t* tip, DWORD ws = 0x10010000) {
        CSFRadioBox* b = SFCreateRadioBox(this);
        b->SetSkin(&style);
        b->Create(L"", ws, r, parent, static_cast<UINT>(id));
        b->SetTooltipEnable(1);
        b->SetToolTipText(Translate(tip));
        b->SetCheck(0);
        return b;
    };

    m_playFromStartButton = makeButton(L"btn_start", kPlayFromStart, L"Play From Start");
    // Created but not shown, and OnSize gives it no place; the code that enables it still needs
    // the object.
    m_playFromStartButton->ShowWindow(0);
    m_synchroRadio = makeRadio(PlayAreaRadioSkin({L"btn_syn_check.png", L"btn_syn_p.png", L"btn_syn_p.png", L"btn_syn_n.png",
                                          L"btn_syn_p.png", L"btn_syn_p.png", L"btn_syn_d.png", L"btn_syn_d.png"}),
                               kSynchro, L"Synchro", 0x10030000);
    m_reverseRadio = makeRadio(PlayAreaToggleSkin(L"btn_playback"), kReverse, L"Reverse");
    // Spelled out rather than built from one stem, because checked and unchecked use two picture
    // families, and so do the two disabled states.
    m_playRadio = makeRadio(PlayAreaRadioSkin({L"btn_parse_n.png", L"btn_parse_h.png", L"btn_parse_p.png", L"btn_pla_n.png",
                                       L"btn_pla_h.png", L"btn_pla_p.png", L"btn_parse_d.png", L"btn_pla_d.png"}),
                            kPlay, L"Play");
    m_stopButton = makeButton(L"btn_stop", kStop, L"Stop");
    m_prevFrameButton = makeButton(L"btn_prev", kPrevFrame, L"Previous Frame");
    m_nextFrameButton = makeButton(L"btn_next", kNextFrame, L"Next Frame");
    m_repeatRadio = makeRadio(PlayAreaToggleSkin(L"btn_repeat"), kRepeat, L"Repeat One");
    // Hidden, yet it keeps its slot in OnSize.
    m_repeatRadio->ShowWindow(0);
    m_groupPlayRadio = makeRadio(PlayAreaToggleSkin(L"btn_Videoplayback"), kGroupPlay, L"Group play");
    // Hidden until SetGroupPlayState shows it.
    m_groupPlayRadio->ShowWindow(0);
    m_speedDownButton = makeButton(L"btn_rate-last", kSpeedDown, L"Speed Down");

    m_speedLabel = SFCreateStatic(nullptr);
    m_speedLabel->Create(L"1X", 0x10010000, r, parent, static_cast<UINT>(-1));
    m_speedLabel->SetTextAlignFlag(37);
    m_speedLabel->SetTextColor(0xD0D0D0u);
    m_speedLabel->SetTextSize(14 * GetUiSizeScale());

    m_speedUpButton = makeButton(L"btn_rate-next", kSpeedUp, L"Speed Up");
    m_muteRadio = makeRadio(PlayAreaRadioSkin({L"btn_volume_n.png", L"btn_volume_n.png", L"btn_volume_h.png",
                                       L"btn_silence_h.png", L"btn_silence_h.png", L"btn_silence_h.png",
                                       L"btn_volume_n.png", L"btn_silence_n.png"}),
                            kMute, L"Mute");
    // Checked means that sound is on, so the bar starts unmuted.
    m_muteRadio->SetCheck(1);

    m_volumeSlider = SFCreateSliderCtrl(this);
    ImageSliderStyle slider = PlayTimeSliderStyle(GetUiSizeScale());
    m_volumeSlider->SetSkin(&slider);
    m_volumeSlider->Create(0x10010000, Rect(0, 0, 80, 14), parent, kVolume, SLIDER_RESPONSE_NORMAL);
    m_volumeSlider->SetTooltipEnable(1, 1, 0);
    m_volumeSlider->SetRange(0, 100, 0);
    m_volumeSlider->SetPos(50);

    // Has to come after all the controls are made, since EnableControls uses them without null
    // tests. Play, mute, group play and the volume slider are not among those it disables.
    EnableControls(false);
    return 1;
}

void CPlayBarEventImp::OnSize(UINT, int, int h)
{
    // A size can arrive before OnCreate has finished. The slider is the last control created, so
    // once it exists all the others do too.
    if (!m_volumeSlider)
        return;
    const int s = GetUiSizeScale();
    // Places the row from left to right, with right holding the edge of the last control. At scale
    // 1 and height 40, small is 19 and top is 10; the first toggle runs from 31 to 50, the next
    // from 62 to 81, and Play, 39 wide, from 155 to 194.
    const int small = 20 * s - 1;
    const int top = (h - small) / 2;
    int right = 0 + small;  // the starting square at left 0 holds no control
    auto placeSmall = [&](auto* control) {
        const int left = right + 12 * s;
        RECT rc = Rect(left, top, left + small, top + small);
        control->MoveWindow(&rc);
        right = rc.right;
    };
    // Repeat One, Group play, Synchro, Reverse.
    RECT rc;
    // Hidden toggles are placed as well, so the controls after them don't shift when one is shown
    // or hidden.
    for (CSFRadioBox* radio : {m_repeatRadio, m_groupPlayRadio, m_synchroRadio, m_reverseRadio}) {
        const int left = right + 12 * s;
        rc = Rect(left, top, left + small, top + small);
        radio->MoveWindow(&rc, 0);
        right = rc.right;
    }
    const int big = 40 * s - 1;
    const int bigTop = (h - big) / 2;
    rc = Rect(right + 12 * s, bigTop, right + 12 * s + big, bigTop + big);
    m_playRadio->MoveWindow(&rc, 0);
    right = rc.right;
    placeSmall(m_stopButton);
    placeSmall(m_prevFrameButton);
    placeSmall(m_nextFrameButton);
    placeSmall(m_speedDownButton);
    rc = Rect(right + 5 * s, top, right + 5 * s + 55 * s, top + small);
    m_speedLabel->MoveWindow(&rc);
    right = rc.right;
    // Moves the edge back so that the gap of 12 added by placeSmall comes out as 5. At scale 1 the
    // label ends at 378, right becomes 371 and the button starts at 383.
    right = right - 12 * s + 5 * s;  // Speed Up sits 5 from the label
    placeSmall(m_speedUpButton);
    {
        const int left = right + 12 * s;
        rc = Rect(left, top, left + small, top + small);
        m_muteRadio->MoveWindow(&rc, 0);
        right = rc.right;
    }
    // Centres the lower slider on the small buttons: at scale 1 and height 40 this is 10 + (19 -
    // 14) / 2 = 12.
    const int sliderTop = top + (small - 14 * s) / 2;
    rc = Rect(right + 12 * s, sliderTop, right + 12 * s + 80 * s, sliderTop + 14 * s);
    m_volumeSlider->MoveWindow(&rc);
    m_volumeSlider->ResizeImg(80 * s, 14 * s);
}

std::wstring CPlayBarEventImp::SpeedText(int index)
{
    // Any index outside the table reads 1X, including the -1 that SetSpeedLabel passes for a bad
    // one.
    return index >= 0 && index <= kMaxSpeed ? kSpeedLabels[index] : L"1X";
}

float CPlayBarEventImp::SpeedFactor(int index)
{
    if (index < 0 || index > kMaxSpeed)
        return 1.0f;
    // At most one of the two loops runs. Two steps above kNormalSpeed give 4 and three below give
    // 0.125; powers of two are exact in a float. The factor has no sign, as the direction is sent
    // separately.
    float f = 1.0f;
    for (int i = kNormalSpeed; i < index; ++i)
        f *= 2.0f;
    for (int i = index; i < kNormalSpeed; ++i)
        f /= 2.0f;
    return f;
}

// Called first in the user's handlers, before the owner is checked, so a click counts even if it
// then does nothing. Only the first one in a run is reported.
void CPlayBarEventImp::LogOperation() { ReportPlayAreaUsageOnce("PlayBar"); }

int CPlayBarEventImp::CurrentWindow(const std::shared_ptr<CPlayWinManagerEventImp>& owner) const
{
    // The owner must already be locked and non-null. Without a grid the answer is -1.
    CSFVideoWindow* grid = owner->GetVideoWindow();
    return grid ? grid->GetCurrentSubWinID() : -1;
}

bool CPlayBarEventImp::RefuseWhileOpening(const std::shared_ptr<CPlayWinManagerEventImp>& owner,
                                          CSFRadioBox* toggle, int checked)
{
    auto commands = owner->GetCommands();
    // Missing commands are not a refusal, so callers still have to test for them.
    if (!commands || commands->GetOpeningCount() < 1)
        return false;
    NotifyMsg(Translate(L"This operation can't accomplish as the videos are opening now, please retry later!"),
              true);
    // The click has already changed the toggle, so it is turned back to match what is really
    // playing: checked 1 is set to 0. Plain buttons pass null.
    if (toggle)
        toggle->SetCheck(checked ? 0 : 1);
    return true;
}

void CPlayBarEventImp::SetPlayTooltipAndSteps(int playing, bool hasRecord)
{
    m_playRadio->SetToolTipText(Translate(playing ? L"Pause" : L"Play"));
    // Frame steps belong to a paused picture, so playing disables them. Paused without a record
    // leaves both buttons as they were, because there is no frame to step from.
    if (playing) {
        m_prevFrameButton->EnableWindow(0);
        m_nextFrameButton->EnableWindow(0);
    } else if (hasRecord) {
        m_prevFrameButton->EnableWindow(1);
        m_nextFrameButton->EnableWindow(1);
    }
}

void CPlayBarEventImp::RADIO_OnClicked(int checked, int id, POINT)
{
    LogOperation();
    auto owner = m_owner.lock();
    if (!owner)
        return;
    CSFRadioBox* toggle = GetRadio(id);
    if (RefuseWhileOpening(owner, toggle, checked))
        return;
    auto commands = owner->GetCommands();
    if (!commands)
        return;
    const int w = CurrentWindow(owner);
    _QUERY_FILE_INFO r;
    // Looked up before the switch, so r holds the window's state from before the command. Without
    // a record r must not be relied on.
    const bool hasRecord = commands->FindWindowPlayRecord(w, r);
    switch (id) {
    case kRepeat:
        commands->SetRepeatPlay(checked ? 1 : 0);
        break;
    case kPlay:
        // Checked means playing, so the argument is inverted: checked 1 sends Pause(0).
        commands->Pause(checked ? 0 : 1, w);
        SetPlayTooltipAndSteps(checked, hasRecord);
        break;
    case kSynchro:
        // Synchro excludes playing from the start and repeating, so both are locked while it is
        // on. The repeat mark is cleared when it goes on and is not brought back when it goes off.
        m_playFromStartButton->EnableWindow(checked ? 0 : 1);
        m_repeatRadio->SetEnabled(checked ? 0 : 1);
        if (checked)
            m_repeatRadio->SetCheck(0);
        commands->SetSynPlay(checked ? 1 : 0);
        break;
    case kReverse:
        // The command takes forward, so a checked Reverse sends 0.
        commands->SetPlayDirection(checked ? 0 : 1, w);
        // Sends the same speed again and rewrites the label, whose minus sign follows the Reverse
        // toggle: 2X becomes -2X.
        if (hasRecord)
            ApplySpeed(r.speedIndex, -1);
        break;
    case kMute:
        // Inverted as well: checked is sound on and sends 0.
        commands->SetMutePlay(checked ? 0 : 1);
        m_muteRadio->SetToolTipText(Translate(checked ? L"Mute" : L"Unmute"));
        break;
    case kGroupPlay:
        // The file list's flag runs opposite to the toggle: checked sends 0, unchecked 1.
        if (auto frame = owner->GetMainFrameArea())
            frame->SetFileListPlayFlag(checked ? 0 : 1);
        break;
    default:
        break;
    }
}

void CPlayBarEventImp::SF_OnSliderPos(UINT id, int value)
{
    LogOperation();
    auto owner = m_owner.lock();
    if (id != kVolume || !owner)
        return;
    if (auto commands = owner->GetCommands())
        commands->SetPlayVolume(value);
}

void CPlayBarEventImp::VolumeUp()
{
    int lo = 0, hi = 100;
    m_volumeSlider->GetRange(lo, hi);
    const int pos = m_volumeSlider->GetPos();
    if (pos >= hi)
        return;
    // Clamped to the range, so 95 goes to 100 and not 105. The new position is then passed to the
    // slider handler by hand, so that the player gets it too.
    const int next = pos + 10 > hi ? hi : pos + 10;
    m_volumeSlider->SetPos(next);
    SF_OnSliderPos(kVolume, next);
}

void CPlayBarEventImp::VolumeDown()
{
    int lo = 0, hi = 100;
    m_volumeSlider->GetRange(lo, hi);
    const int pos = m_volumeSlider->GetPos();
    if (pos <= lo)
        return;
    // Clamped at the lower end: 5 goes to 0.
    const int next = pos - 10 < lo ? lo : pos - 10;
    m_volumeSlider->SetPos(next);
    SF_OnSliderPos(kVolume, next);
}

void CPlayBarEventImp::OnSFBtnPlayFromStart()
{
    LogOperation();
    auto owner = m_owner.lock();
    if (!owner || RefuseWhileOpening(owner, nullptr, 0))
        return;
    if (auto commands = owner->GetCommands())
        commands->PlayStartHead();
}

void CPlayBarEventImp::OnSFBtnStop()
{
    LogOperation();
    auto owner = m_owner.lock();
    if (!owner)
        return;
    StopWindow(CurrentWindow(owner));
}

void CPlayBarEventImp::StopWindow(int window)
{
    auto owner = m_owner.lock();
    if (!owner)
        return;
    auto commands = owner->GetCommands();
    if (!commands)
        return;
    if (commands->GetOpeningCount() >= 1) {
        // Waits for the openings on a timer, not by re-posting at once: the
        // loop stays idle meanwhile. The window clicked is the one stopped.
        m_pendingStops.insert(window);
        // One timer serves all waiting stops: a further click only adds its window, and the set
        // merges repeated clicks on the same one.
        if (m_stopRetryArmed)
            return;
        m_stopRetryArmed = true;
        // The bar may be gone when the timer fires; a weak pointer turns that into a no-op.
        std::weak_ptr<CPlayBarEventImp> weak = weak_from_this();
        QTimer::singleShot(kStopRetryMs, [weak]() {
            if (auto bar = weak.lock())
                bar->RetryPendingStops();
        });
        return;
    }
    // In synchronous play the given window is not used: the files are closed with window -1, and
    // then synchronous play is switched off.
    if (commands->IsSynPlay()) {
        commands->CloseFiles(nullptr, -1);
        commands->SetSynPlay(0);
    } else {
        commands->CloseFiles(nullptr, window);
    }
}

void CPlayBarEventImp::RetryPendingStops()
{
    // Cleared before the retries, because StopWindow arms a new timer if files are still opening.
    m_stopRetryArmed = false;
    std::set<int> windows;
    // The set is emptied into a local first, since StopWindow may insert into m_pendingStops while
    // this loop runs.
    windows.swap(m_pendingStops);
    for (int w : windows)
        StopWindow(w);
}

void CPlayBarEventImp::OnSFBtnPrevFrame() { StepOrMove(0); }

void CPlayBarEventImp::OnSFBtnNextFrame() { StepOrMove(1); }

void CPlayBarEventImp::StepOrMove(int next)
{
    LogOperation();
    auto owner = m_owner.lock();
    if (!owner || RefuseWhileOpening(owner, nullptr, 0))
        return;
    auto commands = owner->GetCommands();
    if (!commands)
        return;
    // Read at the start, before any call below can close files or switch synchronous play off.
    const int sync = commands->IsSynPlay();
    const int w = CurrentWindow(owner);
    _QUERY_FILE_INFO r;
    if (!commands->FindWindowPlayRecord(w, r))
        return;
    // Play unchecked means paused, where the buttons step one frame. While playing they move to
    // the neighbouring record or file instead, next 1 forwards and 0 backwards.
    if (!m_playRadio->GetCheck()) {
        commands->OneStepPlay(next);
        return;
    }
    auto files = owner->GetFileList();
    if (!files)
        return;
    if (files->IsRecorderDiskMode()) {
        // False means there is nothing to move to, so playback ends the way StopWindow ends it: in
        // synchronous play with window -1 and the mode switched off, otherwise for this record's
        // window only.
        if (!files->AutoPlayNextRecord(next, sync, w)) {
            if (sync) {
                commands->CloseFiles(nullptr, -1);
                commands->SetSynPlay(0);
            } else {
                commands->CloseFiles(nullptr, r.window);
            }
        }
        return;
    }
    const intptr_t item = files->FindTreeItemForFile(r);
    if (sync) {
        // The third argument, 1 here and 0 below, tells the list whether the move is synchronous.
        // A failed move only leaves synchronous play; no file is closed here.
        if (!files->GetNextTreeItem(item, next, 1, r.window, r.speedIndex))
            commands->SetSynPlay(0);
        return;
    }
    // A single-file list finds the neighbour from the record, the tree from the item found above.
    const bool moved = files->IsSingleFileListMode() ? files->GetNextListItem(r, next, r.window)
                                                     : files->GetNextTreeItem(item, next, 0, r.window, r.speedIndex);
    // No neighbour in that direction, so the window's file is closed.
    if (!moved)
        commands->CloseFiles(nullptr, r.window);
}

void CPlayBarEventImp::OnSFBtnSpeedDown()
{
    StepSpeed(-1);
}

void CPlayBarEventImp::OnSFBtnSpeedUp()
{
    StepSpeed(1);
}

void CPlayBarEventImp::StepSpeed(int step)
{
    LogOperation();
    auto owner = m_owner.lock();
    if (!owner || !owner->GetCommands())
        return;
    _QUERY_FILE_INFO r;
    if (!owner->GetCommands()->FindWindowPlayRecord(CurrentWindow(owner), r))
        return;
    const int index = r.speedIndex + step;
    // Only the limit in the direction of the step is tested. Slowing down from index 0 gives -1,
    // which shows the message and leaves speed and label unchanged.
    if (step < 0 ? index < 0 : index > kMaxSpeed) {
        NotifyMsg(Translate(step < 0 ? L"It's the min speed already!" : L"It's the max speed already!"), true);
        return;
    }
    // -1 lets ApplySpeed pick the current window.
    ApplySpeed(index, -1);
}

float CPlayBarEventImp::SetSpeedLabel(unsigned index)
{
    // The parameter is unsigned, so a negative index cast by the caller becomes a huge number and
    // fails this one test. It then shows 1X and returns 1.0.
    const int i = index > static_cast<unsigned>(kMaxSpeed) ? -1 : static_cast<int>(index);
    // Changes only the text, and sends nothing to the player. The sign comes from the Reverse
    // toggle, so the toggle has to be set before this is called.
    m_speedText = (m_reverseRadio && m_reverseRadio->GetCheck() ? L"-" : L"") + SpeedText(i);
    if (m_speedLabel)
        m_speedLabel->SetStaticText(m_speedText, false);
    return SpeedFactor(i);
}

void CPlayBarEventImp::ApplySpeed(int index, int window)
{
    // The label is updated even when the owner or its commands are gone; only the command is
    // skipped then.
    const float factor = SetSpeedLabel(static_cast<unsigned>(index));
    auto owner = m_owner.lock();
    if (!owner || !owner->GetCommands())
        return;
    if (window == -1)
        window = CurrentWindow(owner);
    owner->GetCommands()->SetPlaySpeed(index, factor, window);
}

void CPlayBarEventImp::EnableControls(bool enable)
{
    const int e = enable ? 1 : 0;
    // Turns the step buttons on or off whatever the play state is; SetPlayTooltipAndSteps is what
    // ties them to playing or paused.
    m_playFromStartButton->EnableWindow(e);
    m_synchroRadio->SetEnabled(e);
    m_reverseRadio->SetEnabled(e);
    m_prevFrameButton->EnableWindow(e);
    m_nextFrameButton->EnableWindow(e);
    m_stopButton->EnableWindow(e);
    m_speedDownButton->EnableWindow(e);
    m_speedUpButton->EnableWindow(e);
    m_repeatRadio->SetEnabled(e);
}

// These three answer 0 while the control doesn't exist yet, so they can be asked before OnCreate
// has run.
int CPlayBarEventImp::IsPlayChecked() { return m_playRadio ? m_playRadio->GetCheck() : 0; }
int CPlayBarEventImp::IsReverseChecked() { return m_reverseRadio ? m_reverseRadio->GetCheck() : 0; }
int CPlayBarEventImp::IsSynchroChecked() { return m_synchroRadio ? m_synchroRadio->GetCheck() : 0; }

void CPlayBarEventImp::SetButtonState(int id, int state)
{
    auto owner = m_owner.lock();
    _QUERY_FILE_INFO r;
    // Only the play and reverse cases use the record. Without an owner the toggles still change,
    // as though no record were found.
    const bool hasRecord = owner && owner->GetCommands() &&
                           owner->GetCommands()->FindWindowPlayRecord(CurrentWindow(owner), r);
    switch (id) {
    case kRepeat:
        m_repeatRadio->SetCheck(state);
        break;
    case kPlay:
        m_playRadio->SetCheck(state);
        SetPlayTooltipAndSteps(state, hasRecord);
        break;
    case kSynchro:
        m_synchroRadio->SetCheck(state);
        // The same locks as a click on Synchro, but without SetSynPlay, as the state has already
        // been decided elsewhere.
        m_playFromStartButton->EnableWindow(state ? 0 : 1);
        m_repeatRadio->SetEnabled(state ? 0 : 1);
        // Through the timelines' own switches: a recorder disk keeps its
        // detail timeline.
        if (owner && state != 0)
            owner->ShowBottomPanel(true);
        else if (owner)
            owner->SwitchToMainTimeLine();
        break;
    case kReverse:
        m_reverseRadio->SetCheck(state);
        // Only the label needs its sign changed; the speed itself is not sent again. Reverse is
        // set first because the label reads it.
        if (hasRecord)
            SetSpeedLabel(static_cast<unsigned>(r.speedIndex));
        break;
    case kGroupPlay:
        m_groupPlayRadio->SetCheck(state);
        break;
    default:
        break;
    }
}

void CPlayBarEventImp::SetGroupPlayState(bool show)
{
    m_groupPlayRadio->ShowWindow(show ? 1 : 0);
    // Showing and hiding both start from unchecked, and the flag of 1 below is the value a click
    // to unchecked would send.
    m_groupPlayRadio->SetCheck(0);
    if (auto owner = m_owner.lock()) {
        if (auto frame = owner->GetMainFrameArea())
            frame->SetFileListPlayFlag(1);
    }
    // Takes Synchro off on the bar and undoes the two locks that come with it.
    if (m_synchroRadio->GetCheck()) {
        m_synchroRadio->SetCheck(0);
        m_playFromStartButton->EnableWindow(1);
        m_repeatRadio->SetEnabled(1);
    }
}

void CPlayBarEventImp::RetranslateUI()
{
    m_playFromStartButton->SetToolTipText(Translate(L"Play From Start"));
    m_synchroRadio->SetToolTipText(Translate(L"Synchro"));
    m_reverseRadio->SetToolTipText(Translate(L"Reverse"));
    m_stopButton->SetToolTipText(Translate(L"Stop"));
    m_prevFrameButton->SetToolTipText(Translate(L"Previous Frame"));
    m_nextFrameButton->SetToolTipText(Translate(L"Next Frame"));
    m_repeatRadio->SetToolTipText(Translate(L"Repeat One"));
    m_speedDownButton->SetToolTipText(Translate(L"Speed Down"));
    m_speedUpButton->SetToolTipText(Translate(L"Speed Up"));
    m_groupPlayRadio->SetToolTipText(Translate(L"Group play"));
    // The tips of Play and Mute depend on their state, so they are chosen from the current checks
    // instead of being fixed. The step buttons are set again from the play state alone.
    const int playing = m_playRadio->GetCheck();
    m_playRadio->SetToolTipText(Translate(playing ? L"Pause" : L"Play"));
    m_prevFrameButton->EnableWindow(playing ? 0 : 1);
    m_nextFrameButton->EnableWindow(playing ? 0 : 1);
    m_muteRadio->SetToolTipText(Translate(m_muteRadio->GetCheck() ? L"Mute" : L"Unmute"));
}

CSFRadioBox* CPlayBarEventImp::GetRadio(int id) const
{
    // Button ids and unknown ids answer null. RADIO_OnClicked passes the result to
    // RefuseWhileOpening, which accepts null.
    switch (id) {
    case kSynchro: return m_synchroRadio;
    case kReverse: return m_reverseRadio;
    case kPlay: return m_playRadio;
    case kRepeat: return m_repeatRadio;
    case kGroupPlay: return m_groupPlayRadio;
    case kMute: return m_muteRadio;
    default: return nullptr;
    }
}

CSFButton* CPlayBarEventImp::GetButton(int id) const
{
    // The counterpart for push buttons: a toggle's id answers null here.
    switch (id) {
    case kPlayFromStart: return m_playFromStartButton;
    case kStop: return m_stopButton;
    case kPrevFrame: return m_prevFrameButton;
    case kNextFrame: return m_nextFrameButton;
    case kSpeedDown: return m_speedDownButton;
    case kSpeedUp: return m_speedUpButton;
    default: return nullptr;
    }
}

// Answers the text kept by SetSpeedLabel, minus sign included, without asking the control.
std::wstring CPlayBarEventImp::GetSpeedLabelText() const { return m_speedText; }
