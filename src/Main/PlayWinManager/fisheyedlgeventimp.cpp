/*
 * Runs a popup with two levels of radios, install type and display mode, and passes the chosen
 * pair to the owner's commands. A click goes through RADIO_OnClicked, which updates the check
 * marks and then calls ApplyFishEyeMode; a state set from outside comes in through
 * SetFishEyeState. Both paths end in SetFisheyeParameter. The table kModes ties radio ids, images
 * and mode numbers together, and the layout, the lookups and the check marks all rely on its
 * order. The install type is read back from the radios, while the display mode is kept in
 * m_currentSubMode and so outlasts the controls.
 */
#include "PlayWinManager/fisheyedlgeventimp.h"

#include "PlayWinManager/playareaskins.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "services/translate.h"
#include "services/uisizescale.h"

#include <QWidget>

namespace {

// One display-mode radio: its control id, the image stem for its skin and the mode number sent to
// SetFisheyeParameter.
struct ModeRadio {
    int id;
    const wchar_t* stem;
    int mode;
};

// Rows must stay in id order without gaps, because ModeOfRadio indexes by id - kFirstMode. The
// same mode may occur in several panels (21 is at 279, 286 and 293), so a mode finds its radio
// only together with an install type.
const ModeRadio kModes[24] = {
    {273, L"radio_submode0", 1},  {274, L"radio_submode1", 4},   {275, L"radio_submode2", 5},
    {276, L"radio_submode3", 19}, {277, L"radio_submode4", 9},   {278, L"radio_submode5", 7},
    {279, L"radio_submode6", 21}, {280, L"radio_submode7", 10},  {281, L"radio_submode8", 12},
    {282, L"radio_submode9", 13}, {283, L"radio_submode0", 1},   {284, L"radio_submode11", 3},
    {285, L"radio_submode12", 8}, {286, L"radio_submode13", 21}, {287, L"radio_submode14", 11},
    {288, L"radio_submode15", 14}, {289, L"radio_submode0", 1},  {290, L"radio_submode1", 4},
    {291, L"radio_submode2", 5},  {292, L"radio_submode5", 7},   {293, L"radio_submode6", 21},
    {294, L"radio_submode7", 10}, {295, L"radio_submode8", 12},  {296, L"radio_submode9", 13},
};

// First and last display-mode radio of an install radio's panel.
void PanelRange(int installRadio, int* first, int* last)
{
    // Any id other than the side or floor radio gets the top panel's range.
    if (installRadio == CFishEyeDlgEventImp::kSideMount) {
        *first = 283;
        *last = 288;
    } else if (installRadio == CFishEyeDlgEventImp::kFloorMount) {
        *first = 289;
        *last = 296;
    } else {
        *first = 273;
        *last = 282;
    }
}

}  // namespace

SF_BEGIN_MSGMAP(CFishEyeDlgEventImp)
SF_END_MSGMAP()

std::shared_ptr<CFishEyeDlgEventImp> CFishEyeDlgEventImp::Create(std::weak_ptr<CPlayWinManagerEventImp> owner)
{
    auto dlg = std::make_shared<CFishEyeDlgEventImp>(std::move(owner));
    dlg->InitDlg();
    return dlg;
}

CFishEyeDlgEventImp::CFishEyeDlgEventImp(std::weak_ptr<CPlayWinManagerEventImp> owner) : m_owner(std::move(owner)) {}

CFishEyeDlgEventImp::~CFishEyeDlgEventImp()
{
    // The dialog was created with this object as its event sink, so it is destroyed before the
    // members its callbacks use.
    if (GetUIWnd() != nullptr)
        SFDestroyDialog(m_dialog);
}

int CFishEyeDlgEventImp::InitDlg()
{
    const int s = GetUiSizeScale();
    const bool one = s == 1;
    // The skin entries are positional. Scale 1 uses a title strip 27 high; any other scale uses
    // 54, and the side strips start right below it.
    DialogStyle style = PlayAreaDialogSkin(
        {L"fisheye pop_bg.png", L"bg_layout.png", L"tile", L"000000", one ? L"0,0,10,27" : L"0,0,10,54", L"tile",
         one ? L"30,0,1,27" : L"30,0,1,54", L"stretch", one ? L"190,0,10,27" : L"190,0,10,54", nullptr,
         one ? L"0,27,1,30" : L"0,54,1,30", nullptr, one ? L"0,27,1,1" : L"0,54,1,1", nullptr,
         one ? L"0,27,1,1" : L"0,54,1,1", nullptr, L"0,192,10,10", nullptr, L"10,192,1,10", nullptr,
         L"190,192,10,10", nullptr, one ? L"199,27,1,30" : L"199,54,1,30", nullptr,
         one ? L"199,27,1,10" : L"199,54,1,10", nullptr, one ? L"199,27,1,30" : L"199,54,1,30", nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr, nullptr, L"11", nullptr, L"333333", L"999999", nullptr, nullptr,
         nullptr, L"left", L"10,0,1000,20"},
        1, L"0,0,-1,-1");
    // With the owner or its view gone, the dialog is created without a parent.
    auto owner = m_owner.lock();
    QWidget* parent = owner && owner->GetView() ? static_cast<QWidget*>(owner->GetView()->GetUIWnd()) : nullptr;
    m_dialog = SFCreateDialog(this, parent, Qt::WindowFlags());
    // The result is 0 with or without a dialog, so Create hands out the object either way; later
    // calls test m_dialog.
    if (!m_dialog)
        return 0;
    m_dialog->SetSkin(&style);
    m_dialog->Create(L"", nullptr);
    m_dialog->SetWindowTextW(Translate(L"InstallWay"));
    m_dialog->ModifyDlgStyleEx(0, 8, 0);
    m_dialog->SetTitleToTopDistance(4);
    m_dialog->MoveWindow(0, 0, 200 * s, 202 * s);
    m_dialog->SetDrawBackGround(1);
    m_dialog->SetSizeRoundCorner(L"4,4");
    m_dialog->ShowWindow(0);
    return 0;
}

int CFishEyeDlgEventImp::Dlg_OnInitDialog(bool create)
{
    if (!create)
        return 1;
    void* parent = GetUIWnd();
    const int s = GetUiSizeScale();
    // Makes an unchecked radio that reports its clicks to this object. The 33 by 33 rectangle is a
    // placeholder until OnDlgSize or ShowSubModePanel moves it. The entry in m_radios is what
    // GetRadio finds and what Dlg_Destroy later frees.
    auto makeRadio = [&](int id, const wchar_t* stem) {
        CSFRadioBox* radio = SFCreateRadioBox(this);
        ImageRadioBox style = PlayAreaToggleSkin(stem);
        radio->SetSkin(&style);
        radio->Create(L"", 0x10030000, RECT{0, 0, 33, 33}, parent, static_cast<UINT>(id));
        radio->SetCheck(0);
        m_radios[id] = radio;
        return radio;
    };
    m_topMountRadio = makeRadio(kTopMount, L"radio_topmount");
    m_topMountRadio->SetCheck(1);
    m_floorMountRadio = makeRadio(kFloorMount, L"radio_floormount");
    m_sideMountRadio = makeRadio(kSideMount, L"radio_sidemount");

    m_showWayLabel = SFCreateStatic(nullptr);
    m_showWayLabel->Create(TranslateString(L"ShowWay"), 0x10010000, RECT{0, 0, 100, 26}, parent,
                           static_cast<UINT>(-1));
    m_showWayLabel->SetTextAlignFlag(36);
    m_showWayLabel->SetTextColor(0xffffffu);
    m_showWayLabel->SetBgColor(0x1D1D1Du, 1);
    m_showWayLabel->SetTextSize(12 * s);
    m_showWayLabel->SetTextOffset(12 * s);  // clear of the popup's edge

    // Slot k must hold the radio of kModes[k], as CheckSubMode pairs the two by index.
    for (int k = 0; k < 24; ++k)
        m_subModeRadios[k] = makeRadio(kModes[k].id, kModes[k].stem);
    // One display mode is checked: the one in force.
    m_radios[m_currentSubMode]->SetCheck(1);
    ShowSubModePanel(kTopMount);
    return 1;
}

void CFishEyeDlgEventImp::OnDlgSize(UINT, int& width, int&)
{
    // The label is made after the three install radios, so once it exists they do too.
    // Display-mode radios still to be made are skipped by ShowSubModePanel.
    if (!m_showWayLabel)
        return;
    const int s = GetUiSizeScale();
    // At scale 1 the side is 33 and the radios start at x 28, 81 and 134; at scale 2 the side is
    // 67.
    const int side = 34 * s - 1;
    int left = 28 * s;
    RECT rc{0, 0, 0, 0};
    for (CSFRadioBox* radio : {m_topMountRadio, m_sideMountRadio, m_floorMountRadio}) {
        rc = RECT{left, 40 * s, left + side, 40 * s + side};
        radio->MoveWindow(&rc, 0);
        left = rc.right + 20 * s;
    }
    // rc still holds the last radio, so the label hangs below the row: at scale 1 it runs from y
    // 88 to 114, above the mode grid at 124.
    RECT label{1 * s, rc.bottom + 15 * s, width - 2 * s, rc.bottom + 15 * s + 26 * s};
    m_showWayLabel->MoveWindow(&label);
    ShowSubModePanel(m_visiblePanel);
}

void CFishEyeDlgEventImp::ShowSubModePanel(int installRadioId)
{
    // Other ids leave the panel as it is. RADIO_OnClicked relies on this, as it passes every
    // clicked id, display-mode radios included.
    if (installRadioId != kTopMount && installRadioId != kSideMount && installRadioId != kFloorMount)
        return;
    m_visiblePanel = installRadioId;
    const int s = GetUiSizeScale();
    const int side = 26 * s - 1;
    int first = 0, last = 0;
    PanelRange(installRadioId, &first, &last);
    // Five radios to a row. At scale 1 each is 25 wide with a gap of 10, giving x 16, 51, 86, 121
    // and 156, and the second row starts at y 159. The ten top-mount radios fill two rows.
    int x = 16 * s, y = 125 * s - 1, inRow = 0;
    for (const ModeRadio& m : kModes) {
        CSFRadioBox* radio = GetRadio(m.id);
        if (!radio)
            continue;
        if (m.id < first || m.id > last) {
            radio->ShowWindow(0);
            continue;
        }
        RECT rc{x, y, x + side, y + side};
        radio->MoveWindow(&rc, 0);
        radio->ShowWindow(1);
        x = rc.right + 10 * s;
        if (++inRow == 5) {
            inRow = 0;
            x = 16 * s;
            y = rc.bottom + 10 * s;
        }
    }
}

void CFishEyeDlgEventImp::Dlg_Destroy()
{
    // m_radios holds install and display-mode radios alike, so this loop frees each one once. The
    // other pointers are second references to them and are only cleared, which makes later calls
    // see null.
    for (auto& r : m_radios)
        SFDestroyRadioBox(r.second);
    m_radios.clear();
    for (CSFRadioBox*& r : m_subModeRadios)
        r = nullptr;
    m_topMountRadio = m_sideMountRadio = m_floorMountRadio = nullptr;
    m_showWayLabel = nullptr;
}

void CFishEyeDlgEventImp::OnDlgKeyDown(UINT, UINT key)
{
    if (key == Qt::Key_Escape)
        HideDlg();
}

void CFishEyeDlgEventImp::HideDlg()
{
    auto owner = m_owner.lock();
    // A popup that is already hidden returns here, so the owner's buttons are left alone.
    if (!owner || !m_dialog || !m_dialog->IsDlgVisible())
        return;
    m_dialog->ShowWindow(0);
    owner->UncheckPopupButtons();
}

CSFRadioBox* CFishEyeDlgEventImp::GetRadio(int id) const
{
    auto it = m_radios.find(id);
    return it == m_radios.end() ? nullptr : it->second;
}

int CFishEyeDlgEventImp::ModeOfRadio(int id)
{
    // Id 276 gives index 3 and so mode 19.
    return id >= kFirstMode && id <= kLastMode ? kModes[id - kFirstMode].mode : 1;
}

// Meant for display-mode ids: whatever lies outside the first two ranges counts as floor mount.
int CFishEyeDlgEventImp::PanelOfRadio(int id)
{
    if (id >= 273 && id <= 282)
        return kTopMount;
    if (id >= 283 && id <= 288)
        return kSideMount;
    return kFloorMount;
}

// Searches only the panel of the install type: mode 21 is radio 286 for type 2 but 293 for type 3.
// A mode the panel lacks gives its first radio, so type 2 with mode 4 gives 283; an install type
// outside 1 to 3 gives 273.
int CFishEyeDlgEventImp::ModeToRadio(int installType, int mode)
{
    if (installType < 1 || installType > 3)
        return 273;
    int first = 0, last = 0;
    PanelRange(installType == 1 ? kTopMount : (installType == 2 ? kSideMount : kFloorMount), &first, &last);
    for (int id = first; id <= last; ++id) {
        if (ModeOfRadio(id) == mode)
            return id;
    }
    return first;
}

// Returns 1 for top, 2 for side and 3 for floor. Side is the remaining case, so 2 is also the
// answer while no radios exist.
int CFishEyeDlgEventImp::GetInstallType()
{
    if (m_topMountRadio && m_topMountRadio->GetCheck())
        return 1;
    if (m_floorMountRadio && m_floorMountRadio->GetCheck())
        return 3;
    return 2;
}

int CFishEyeDlgEventImp::GetFishEyeMode() const { return ModeOfRadio(m_currentSubMode); }

void CFishEyeDlgEventImp::CheckInstall(int installRadioId)
{
    if (!m_topMountRadio)
        return;
    m_topMountRadio->SetCheck(installRadioId == kTopMount ? 1 : 0);
    m_sideMountRadio->SetCheck(installRadioId == kSideMount ? 1 : 0);
    m_floorMountRadio->SetCheck(installRadioId == kFloorMount ? 1 : 0);
}

// The id is kept even when the radios are gone, and Dlg_OnInitDialog checks that radio when it
// makes them again. It must be an id from kModes, since the lookup there uses the result without a
// null test.
void CFishEyeDlgEventImp::CheckSubMode(int id)
{
    for (int k = 0; k < 24; ++k) {
        if (m_subModeRadios[k])
            m_subModeRadios[k]->SetCheck(kModes[k].id == id ? 1 : 0);
    }
    m_currentSubMode = id;
}

void CFishEyeDlgEventImp::RADIO_OnClicked(int checked, int id, POINT)
{
    CSFRadioBox* radio = GetRadio(id);
    if (!radio)
        return;
    ShowSubModePanel(id);
    if (!m_owner.lock()) {
        // Nothing is applied without the screen: the click is taken back.
        radio->SetCheck(checked ? 0 : 1);
        return;
    }
    // A click that would uncheck the radio is undone, so the group keeps its one choice, and no
    // command is sent.
    if (!checked) {
        radio->SetCheck(1);
        return;
    }
    // A new install type starts at its panel's first display mode. CheckInstall must come before
    // ApplyFishEyeMode, which reads the type back from the radios: a click on 271 sends type 2
    // with mode 1.
    if (id >= kTopMount && id <= kFloorMount) {
        const int first = id == kTopMount ? 273 : (id == kSideMount ? 283 : 289);
        CheckInstall(id);
        CheckSubMode(first);
        ApplyFishEyeMode(first, 0, 0);
        return;
    }
    // The install type stays as checked: radio 292 under floor mount sends type 3 with mode 7.
    CheckSubMode(id);
    ApplyFishEyeMode(id, 0, 0);
}

// Type 3 with mode 7 resolves to radio 292 and shows the floor panel. The panel switches even
// without an owner, but check marks and command need one. An install type outside 1 to 3 shows the
// top panel and leaves the check marks alone; the command receives the arguments as they came in.
void CFishEyeDlgEventImp::SetFishEyeState(int installType, int mode, int width, int height)
{
    const int r = ModeToRadio(installType, mode);
    ShowSubModePanel(PanelOfRadio(r));
    auto owner = m_owner.lock();
    if (!owner)
        return;
    if (installType >= 1 && installType <= 3) {
        CheckInstall(installType == 1 ? kTopMount : (installType == 2 ? kSideMount : kFloorMount));
        CheckSubMode(r);
    }
    if (auto commands = owner->GetCommands())
        commands->SetFisheyeParameter(installType, mode, width, height);
}

void CFishEyeDlgEventImp::ApplyFishEyeMode(int radioId, int width, int height)
{
    auto owner = m_owner.lock();
    if (!owner)
        return;
    // A radio id below 1 stands for the display mode in force.
    const int mode = ModeOfRadio(radioId < 1 ? m_currentSubMode : radioId);
    if (auto commands = owner->GetCommands())
        commands->SetFisheyeParameter(GetInstallType(), mode, width, height);
}

// Fetches the two texts again in the current language; the radios were created with empty text and
// need nothing here.
void CFishEyeDlgEventImp::ResetUIText()
{
    if (m_dialog)
        m_dialog->SetWindowTextW(Translate(L"InstallWay"));
    if (m_showWayLabel)
        m_showWayLabel->SetStaticText(TranslateString(L"ShowWay"), false);
}
