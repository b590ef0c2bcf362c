/*
 * Keeps ten layout texts and lets the user edit one at a time on a preview grid. The texts are
 * loaded before the dialog is created, because building the slot radios reads them. A click or
 * arrow key goes through SelectSlot to ShowSlot, which puts the slot's text into the preview and
 * its head into the spinners; OnLayoutChanged takes the preview's text back into the selected
 * slot. A slot's control id minus kFirstSlot is its index in m_layouts, m_slotRadios and
 * kSlotIcons. OK and Cancel report to the chooser through the weak m_owner.
 */
#include "PlayWinManager/customlayoutdlgeventimp.h"

#include "PlayWinManager/layoutbareventimp.h"
#include "PlayWinManager/multilayoutdlgeventimp.h"
#include "PlayWinManager/playareaskins.h"
#include "PlayWinManager/playwinmanagereventimp.h"
#include "services/customlayoutcheck.h"
#include "services/customlayoutfile.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sfvaluestyles.h"
#include "video/defaultlayouts.h"
#include "video/sfvideofactory.h"

#include <QWidget>

#include <cstdio>
#include <vector>

namespace {

// In slot order: index 0 belongs to radio id 221. SetSlotIcon adds "_h.png" or "_n.png" to the
// entry.
const wchar_t* const kSlotIcons[CCustomLayoutDlgEventImp::kSlotCount] = {
    L"layout 1", L"layout 4", L"layout 6", L"layout 8", L"layout 9",
    L"layout 13", L"layout 16", L"layout 20", L"layout 25", L"layout 36"};

// Turns a null default into an empty string, since a std::string must not be built from a null
// pointer.
std::string DefaultText(int slot)
{
    const char* text = VideoWindowDefaultLayout(slot);
    return text ? text : "";
}

// Both skins cut the same image, but at scale 2 the title strips are 72 pixels high instead of 36,
// so the border pieces below them start at 73 instead of 37. Any scale other than 2 takes the
// second set.
DialogStyle EditorSkin(int s)
{
    if (s == 2) {
        return PlayAreaDialogSkin(
            {L"DlgBackgorund.png", nullptr, L"tile", L"000000", L"0,0,10,72", L"tile", L"30,0,1,72", L"stretch",
             L"76,0,10,72", nullptr, L"0,73,1,1", nullptr, L"0,73,1,1", nullptr, L"0,73,1,1", nullptr, L"0,75,10,10",
             nullptr, L"10,75,30,10", nullptr, L"76,75,10,10", nullptr, L"85,73,1,1", nullptr, L"85,73,1,1", nullptr,
             L"85,73,1,1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, L"Tahoma", L"11", nullptr,
             L"333333", L"999999", nullptr, nullptr, nullptr, L"left", L"10,0,1000,36"},
            1, L"0,0,-1,-1");
    }
    return PlayAreaDialogSkin(
        {L"DlgBackgorund.png", nullptr, L"tile", L"000000", L"0,0,10,36", L"tile", L"30,0,1,36", L"stretch",
         L"76,0,10,36", nullptr, L"0,37,1,30", nullptr, L"0,37,1,30", nullptr, L"0,37,1,30", nullptr, L"0,75,10,10",
         nullptr, L"10,75,30,10", nullptr, L"76,75,10,10", nullptr, L"85,37,1,30", nullptr, L"85,37,1,30", nullptr,
         L"85,37,1,30", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, L"Tahoma", L"11", nullptr,
         L"333333", L"999999", nullptr, nullptr, nullptr, L"left", L"10,0,1000,36"},
        1, L"0,0,-1,-1");
}

}  // namespace

// The numbers equal kDefaultButton (234) and kCloseButton (109); keep them in step when an id
// changes.
SF_BEGIN_MSGMAP(CCustomLayoutDlgEventImp)
SF_ON_COMMAND(234, OnBtnDefault)
SF_ON_COMMAND(109, OnBtnClose)
SF_END_MSGMAP()

std::shared_ptr<CCustomLayoutDlgEventImp> CCustomLayoutDlgEventImp::Create(std::weak_ptr<CMultiLayoutDlgEventImp> owner)
{
    auto dlg = std::make_shared<CCustomLayoutDlgEventImp>(std::move(owner));
    dlg->InitDlg();
    return dlg;
}

CCustomLayoutDlgEventImp::CCustomLayoutDlgEventImp(std::weak_ptr<CMultiLayoutDlgEventImp> owner)
    : m_owner(std::move(owner))
{
}

CCustomLayoutDlgEventImp::~CCustomLayoutDlgEventImp()
{
    // Saving reads only m_layouts, so it also works when the dialog could not be created.
    SaveLayouts();
    if (GetUIWnd() != nullptr)
        SFDestroyDialog(m_dialog);
}

// Parses into locals first, so the caller's values stay untouched when fewer than three numbers
// are found. Each output may be null. "2/3/6/..." gives 2 rows, 3 columns and 6 cells; "2/3"
// yields only two numbers and returns false.
bool CCustomLayoutDlgEventImp::ReadLayoutHead(const std::string& text, int* rows, int* columns, int* cells)
{
    int r = 0, c = 0, n = 0;
    if (std::sscanf(text.c_str(), "%d/%d/%d", &r, &c, &n) != 3)
        return false;
    if (rows)
        *rows = r;
    if (columns)
        *columns = c;
    if (cells)
        *cells = n;
    return true;
}

std::string CCustomLayoutDlgEventImp::CheckedSlotText(const std::string& text, int slotIndex)
{
    // Removes any run of trailing CR and LF, so a text read from a file with either kind of line
    // end compares as the bare layout.
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    std::string body = text.substr(0, end);
    // Strictly less keeps one byte for the NUL: at most 11099 characters pass with a buffer of
    // 11100.
    if (body.size() < static_cast<size_t>(kLayoutBufferSize) && IsValidLayoutString(body))
        return body;
    return DefaultText(slotIndex);
}

// Returns 0 on both paths, so success shows only in m_dialog being set.
int CCustomLayoutDlgEventImp::InitDlg()
{
    std::vector<std::string> loaded;
    LoadCustomLayouts(loaded);
    // A short list is filled up with defaults and a long one is cut off: with three loaded texts,
    // slots 3 to 9 take their defaults.
    for (int k = 0; k < kSlotCount; ++k)
        m_layouts[k] = k < static_cast<int>(loaded.size()) ? CheckedSlotText(loaded[k], k) : DefaultText(k);

    const int s = GetUiSizeScale();
    DialogStyle style = EditorSkin(s);
    auto chooser = m_owner.lock();
    // Without a chooser or its dialog the editor is made with no parent.
    QWidget* parent = chooser && chooser->GetDlg() ? static_cast<QWidget*>(chooser->GetDlg()->GetUIWnd()) : nullptr;
    m_dialog = SFCreateDialog(this, parent, Qt::WindowFlags());
    if (!m_dialog)
        return 0;
    m_dialog->SetSkin(&style);
    m_dialog->SetTitleToTopDistance(8 * s);
    m_dialog->Create(L"CustomLayoutDlg", nullptr);
    m_dialog->SetWindowTextW(Translate(L"Custom Layout"));
    m_dialog->MoveWindow(0, 0, 810 * s, 620 * s);
    m_dialog->SetDrawBackGround(1);
    // Stays hidden here; showing it is left to whoever runs the editor.
    m_dialog->ShowWindow(0);
    return 0;
}

// Number and translated word are joined without a space, so six cells give "6" directly followed
// by the word.
std::wstring CCustomLayoutDlgEventImp::SlotLabel(int cells) const
{
    return std::to_wstring(cells) + TranslateString(L"Video");
}

// An index outside the ten slots falls back to the "layout 1" pictures instead of reading past the
// table.
void CCustomLayoutDlgEventImp::SetSlotIcon(int slotIndex, ImageRadioBox& style)
{
    const std::wstring family = slotIndex >= 0 && slotIndex < kSlotCount ? kSlotIcons[slotIndex] : L"layout 1";
    const std::wstring h = family + L"_h.png", n = family + L"_n.png";
    // The skin call takes raw pointers into h and n, so both strings must live until it returns.
    style = PlayAreaRadioSkin({h.c_str(), h.c_str(), h.c_str(), n.c_str(), h.c_str(), h.c_str(), n.c_str(), n.c_str()});
}

// Builds the child controls once the dialog window exists. m_cancelButton is made last on purpose
// of use: OnDlgSize and ResetUIText take it as the sign that all the others are there, so a new
// control belongs before it.
int CCustomLayoutDlgEventImp::Dlg_OnInitDialog(bool create)
{
    if (!create)
        return 1;
    void* parent = GetUIWnd();
    const int s = GetUiSizeScale();
    // Only a starting size for the controls that use it; OnDlgSize gives them their real places.
    const RECT r{0, 0, 20, 20};

    m_closeButton = SFCreateButton(nullptr);
    ImageButtonStyle close = PlayAreaButtonSkin(L"btn_close");
    m_closeButton->SetSkin(&close);
    m_closeButton->Create(L"", 0x10010000, r, parent, kCloseButton);
    m_closeButton->SetTooltipEnable(1);
    m_closeButton->SetToolTipText(Translate(L"Close"));

    for (CSFView** panel : {&m_leftPanel, &m_rightPanel, &m_bottomPanel}) {
        *panel = SFCreateView(nullptr);
        (*panel)->SetBGClr(0x242424u);
        (*panel)->SetFrameClr(0x313131u, 255, 1);
        (*panel)->Create(L"", L"", 0x50000000, r, parent, 0);
    }

    for (int k = 0; k < kSlotCount; ++k) {
        // Stays 0 when the head cannot be read, and the label then shows 0.
        int cells = 0;
        ReadLayoutHead(m_layouts[k], nullptr, nullptr, &cells);
        CSFRadioBox* radio = SFCreateRadioBox(this);
        ImageRadioBox icon;
        SetSlotIcon(k, icon);
        radio->SetSkin(&icon);
        // Ids run from 221 to 230 in slot order, which lets GetSlotRadio turn an id back into an
        // index.
        radio->Create(SlotLabel(cells).c_str(), 0x10010000, r, parent, static_cast<UINT>(kFirstSlot + k));
        radio->SetTextColor(0xffffffu, 0xffffffu);
        radio->SetTextOffset(-90);
        m_slotRadios[k] = radio;
    }

    m_title = SFCreateStatic(nullptr);
    m_title->Create(TranslateString(L"Custom Layout"), 0x10000, RECT{45, 35, 105, 59}, parent, static_cast<UINT>(-1));
    m_title->SetTextAlignFlag(37);
    m_title->SetTextColor(0xffffffu);

    m_preview = SFCreateVideoWindow(1, this, 8, 8);
    ImageVideoWindowStyle preview;
    preview.strNoVideo = L"NoVideo.png";
    preview.strCellBackground = L"3c3c3c";
    preview.strWindowBackground = L"52c813";
    preview.strSelectedBar = L"fa0000";
    preview.strHiddenBar = L"586f1b";
    preview.strSelectedHidden = L"00fa00";
    preview.strFocusFrame = L"38b6ff";
    preview.strBarThickness = L"2";
    preview.strDashThickness = L"2";
    m_preview->SetSkin(&preview);
    m_preview->Create(L"VideoWindowLayout", RECT{0, 0, 400, 400}, parent, 233);

    auto makeButton = [&](const wchar_t* stem, const wchar_t* text, int id, ISFButtonEvent* sink) {
        CSFButton* b = SFCreateButton(sink);
        ImageButtonStyle style = PlayAreaButtonSkin(stem);
        b->SetSkin(&style);
        b->Create(Translate(text), 0x10010000, r, parent, static_cast<UINT>(id));
        b->SetTextColor(0xffffffu);
        return b;
    };
    m_defaultButton = makeButton(L"btn_common 02", L"Default", kDefaultButton, this);

    auto makeLabel = [&](const wchar_t* text) {
        CSFStatic* label = SFCreateStatic(nullptr);
        label->Create(TranslateString(text), 0x10010000, r, parent, static_cast<UINT>(-1));
        label->SetTextAlignFlag(38);
        label->SetTextColor(0xffffffu);
        label->SetTextSize(12 * s);
        return label;
    };
    auto makeSpinner = [&](int id) {
        CSFNumSpiner* spinner = SFCreateNumSpiner(this);
        ImageNumSpinerStyle style;
        style.strBackground = L"spiner_time_normal.png";
        style.strDownNormal = L"spiner_down_n.png";
        style.strDownHover = L"spiner_down_h.png";
        style.strDownPressed = L"spiner_down_p.png";
        style.strDownDisabled = L"spiner_down_d.png";
        style.strUpNormal = L"spiner_up_n.png";
        style.strUpHover = L"spiner_up_h.png";
        style.strUpPressed = L"spiner_up_p.png";
        style.strUpDisabled = L"spiner_up_d.png";
        spinner->SetSkin(&style, static_cast<float>(s));
        spinner->Create(L"", r, parent, static_cast<UINT>(id));
        // Rows and columns are each limited to 1 to 8.
        spinner->SetRange(1, 8);
        return spinner;
    };
    m_rowLabel = makeLabel(L"-Row");
    m_rowsSpinner = makeSpinner(kRowsSpinner);
    m_columnLabel = makeLabel(L"-Column");
    m_columnsSpinner = makeSpinner(kColumnsSpinner);
    // Ids 1 and 2 are the Windows IDOK and IDCANCEL values; they are not in this class's message
    // map.
    m_applyButton = makeButton(L"btn_common 01", L"Apply", 1, this);
    m_cancelButton = makeButton(L"btn_common 02", L"Cancel", 2, this);

    // Slot id 222 is index 1 (222 - 221), the radio highlighted next. The id and that index must
    // be changed together.
    m_currentSlot = 222;
    m_slotRadios[1]->SetBkColor(0xff3e3e3eu, 0xff3e3e3eu);
    m_slotRadios[1]->SetCheck(1);
    // Comes after the preview and both spinners exist, because ShowSlot skips whichever of them is
    // still null.
    ShowSlot(2);
    return 1;
}

// Loads the selected slot into the preview and the spinners. The fallback is the row and column
// number shown when the slot's head cannot be read; the text itself goes to the preview either
// way.
void CCustomLayoutDlgEventImp::ShowSlot(int fallback)
{
    if (m_currentSlot < kFirstSlot || m_currentSlot > kLastSlot)
        return;
    // A copy, so the text stays whole even if a callback such as OnLayoutChanged rewrites the slot
    // during the calls below.
    const std::string text = m_layouts[m_currentSlot - kFirstSlot];
    int rows = fallback, columns = fallback;
    if (!ReadLayoutHead(text, &rows, &columns, nullptr)) {
        rows = fallback;
        columns = fallback;
    }
    // The preview is loaded before the spinners are set, so a spinner change reported from here
    // meets the new slot's grid and not the former one.
    if (m_preview)
        m_preview->SetDefaultLayout(LAYOUT_CUSTOM, text.c_str());
    if (m_rowsSpinner)
        m_rowsSpinner->SetCurrentNum(rows);
    if (m_columnsSpinner)
        m_columnsSpinner->SetCurrentNum(columns);
}

// Lays everything out from the dialog size and the UI scale. At scale 1 and 810 by 620 the side
// panels span y 36 to 564, the bottom panel 564 to 619, and the bottom controls start at y 578.
void CCustomLayoutDlgEventImp::OnDlgSize(UINT, int& width, int& height)
{
    if (!m_cancelButton)
        return;
    const int s = GetUiSizeScale();
    const int W = width, H = height;
    const int t = 35 * s, b = 528 * s;
    const int side = 16 * s - 1;
    // Centres the button in the 35 unit title band: at scale 1 the side is 15, so it runs from y
    // 10 to 25.
    RECT rc{W - 27 * s, (t - side) / 2, W - 27 * s + side, (t - side) / 2 + side};
    m_closeButton->MoveWindow(&rc);
    rc = RECT{0, t + 1, 169 * s, t + 1 + b};
    m_leftPanel->MoveWindow(&rc);
    rc = RECT{169 * s, t + 1, W - 1, t + 1 + b};
    m_rightPanel->MoveWindow(&rc);
    for (int k = 0; k < kSlotCount; ++k) {
        // Slots are 48 units apart and 47 high, leaving a one unit gap at scale 1. There the first
        // starts at y 61 and the last at 61 + 9 * 48 = 493, ending at 540, still inside the left
        // panel.
        const int top = t + 26 * s + 48 * s * k;
        rc = RECT{s, top, s + 167 * s, top + 47 * s};
        m_slotRadios[k]->MoveWindow(&rc, 0);
        // Replaces the unscaled offset given when the radio was created.
        m_slotRadios[k]->SetTextOffset(-90 * s);
    }
    // Starts one pixel right of and below the right panel's corner, so that strip of the panel
    // stays uncovered.
    rc = RECT{169 * s + 1, t + 2, W - 1, t + 1 + b};
    m_preview->MoveWindow(&rc);
    rc = RECT{0, t + 1 + b, W - 1, H - 1};
    m_bottomPanel->MoveWindow(&rc);
    const int y = t + 1 + b + 14 * s;
    rc = RECT{14 * s, y, 82 * s, y + 22 * s};
    m_defaultButton->MoveWindow(&rc);
    // Counts back from the right edge: two buttons of 68, a gap of 10 and a margin of 15. At width
    // 810 and scale 1, Apply spans 649 to 717 and Cancel 727 to 795.
    const int a = W - 136 * s - 10 * s - 15 * s;
    rc = RECT{a, y, a + 68 * s, y + 22 * s};
    m_applyButton->MoveWindow(&rc);
    const int c = rc.right + 10 * s;
    rc = RECT{c, y, c + 68 * s, y + 22 * s};
    m_cancelButton->MoveWindow(&rc);
    RECT row{176 * s, y, 226 * s, y + 20 * s};
    m_rowLabel->MoveWindow(&row);
    RECT rows{row.right + 12 * s, y, row.right + 12 * s + 68 * s, y + 20 * s};
    m_rowsSpinner->MoveWindow(&rows);
    // Each control is placed from the right edge of the one before it, so a wider row label moves
    // the rest along. At scale 1 the column label spans 336 to 386.
    RECT col{rows.right + 30 * s, y, rows.right + 30 * s + (row.right - row.left), y + 20 * s};
    m_columnLabel->MoveWindow(&col);
    RECT cols{col.right + 12 * s, y, col.right + 12 * s + 68 * s, y + 20 * s};
    m_columnsSpinner->MoveWindow(&cols);
}

// Gives null for an id outside 221 to 230, and also for a slot whose radio is not made yet, so
// callers can use it as a range check.
CSFRadioBox* CCustomLayoutDlgEventImp::GetSlotRadio(int id) const
{
    return id >= kFirstSlot && id <= kLastSlot ? m_slotRadios[id - kFirstSlot] : nullptr;
}

CSFNumSpiner* CCustomLayoutDlgEventImp::GetSpinner(int id) const
{
    return id == kRowsSpinner ? m_rowsSpinner : (id == kColumnsSpinner ? m_columnsSpinner : nullptr);
}

std::string CCustomLayoutDlgEventImp::GetCurrentLayout() const
{
    if (m_currentSlot < kFirstSlot || m_currentSlot > kLastSlot)
        return std::string();
    return m_layouts[m_currentSlot - kFirstSlot];
}

std::string CCustomLayoutDlgEventImp::GetSlotText(int slotIndex) const
{
    return slotIndex >= 0 && slotIndex < kSlotCount ? m_layouts[slotIndex] : std::string();
}

// Keeps exactly one slot checked: a click that would uncheck the selected radio, or hits it again,
// only sets the check back and does not reload the preview.
void CCustomLayoutDlgEventImp::RADIO_OnClicked(int checked, int id, POINT)
{
    CSFRadioBox* radio = GetSlotRadio(id);
    if (!radio)
        return;
    if (!checked || id == m_currentSlot) {
        radio->SetCheck(1);
        return;
    }
    SelectSlot(id);
}

// The id must belong to a radio that exists, because the new radio is used without a test;
// RADIO_OnClicked has checked this before the call.
void CCustomLayoutDlgEventImp::SelectSlot(int id)
{
    if (CSFRadioBox* old = GetSlotRadio(m_currentSlot)) {
        old->SetCheck(0);
        old->SetBkColor(0xff242424u, 0xff242424u);
    }
    // Set before ShowSlot, because both ShowSlot and OnLayoutChanged use it to pick the slot. With
    // the old id still in place, the new layout could be stored in the slot just left.
    m_currentSlot = id;
    CSFRadioBox* radio = GetSlotRadio(id);
    radio->SetBkColor(0xff3e3e3eu, 0xff3e3e3eu);
    radio->SetCheck(1);
    ShowSlot(2);
}

// Changes only the preview; the slot's text is written in OnLayoutChanged.
void CCustomLayoutDlgEventImp::OnCurrentNumChanged(UINT id, int value)
{
    if (!m_preview)
        return;
    if (id == kRowsSpinner)
        m_preview->SetRows(value);
    else if (id == kColumnsSpinner)
        m_preview->SetColumns(value);
}

// Copies the preview's state into the selected slot: its cell count into the radio's label and its
// layout text into m_layouts.
void CCustomLayoutDlgEventImp::OnLayoutChanged()
{
    if (!m_preview)
        return;
    const std::wstring label = SlotLabel(m_preview->GetCurrentSubWinCount());
    std::vector<char> buffer(kLayoutBufferSize, 0);
    m_preview->GetLayout(buffer.data(), kLayoutBufferSize);
    // Ends the text within the buffer whatever was written, so the string built from it below
    // cannot run past the end.
    buffer[kLayoutBufferSize - 1] = 0;
    CSFRadioBox* radio = GetSlotRadio(m_currentSlot);
    // A non-null radio also proves that m_currentSlot lies in the slot range, which makes the
    // index below valid.
    if (!radio)
        return;
    radio->SetWindowTextW(label.c_str());
    const std::string text(buffer.data());
    // An empty text keeps what the slot had before.
    if (!text.empty())
        m_layouts[m_currentSlot - kFirstSlot] = text;
}

// Resets all ten slots, not only the selected one. The file is not written here; that waits for
// SaveLayouts.
void CCustomLayoutDlgEventImp::OnBtnDefault()
{
    for (int k = 0; k < kSlotCount; ++k) {
        m_layouts[k] = DefaultText(k);
        if (m_slotRadios[k])
            m_slotRadios[k]->SetWindowTextW(SlotLabel(VideoWindowDefaultLayoutWindows(k)).c_str());
    }
    ShowSlot(1);
}

void CCustomLayoutDlgEventImp::OnBtnClose()
{
    if (m_dialog)
        m_dialog->MFCCancel();
}

// Arrow keys act as a click on the neighbouring slot and stop at the ends: from 221, Up would give
// 220 and is ignored. Escape cancels and Return confirms.
void CCustomLayoutDlgEventImp::OnDlgKeyDown(UINT, UINT key)
{
    switch (key) {
    case Qt::Key_Escape:
        if (m_dialog)
            m_dialog->MFCCancel();
        break;
    case Qt::Key_Up:
        if (m_currentSlot - 1 >= kFirstSlot)
            RADIO_OnClicked(1, m_currentSlot - 1, POINT{1, 1});
        break;
    case Qt::Key_Down:
        if (m_currentSlot + 1 <= kLastSlot)
            RADIO_OnClicked(1, m_currentSlot + 1, POINT{1, 1});
        break;
    case Qt::Key_Return:
        if (m_dialog)
            m_dialog->MFCOK();
        break;
    default:
        break;
    }
}

// Makes the custom layout the chosen one, saves the texts, then tells the menu, the layout bar and
// the chooser.
void CCustomLayoutDlgEventImp::Dlg_OnOK()
{
    // From now on a later Cancel finds the custom layout as the one to keep and returns at once.
    m_restoreLayout = CMultiLayoutDlgEventImp::kCustomRadio;
    // Applied layouts reach the file now, not only when the program ends.
    SaveLayouts();
    // The chooser is held weakly and may be gone, so each step towards the screen is tested and
    // the steps that can still be done are done.
    auto chooser = m_owner.lock();
    auto bar = chooser ? chooser->GetLayoutBar() : nullptr;
    auto screen = bar ? bar->GetPlayWinManager() : nullptr;
    if (screen)
        screen->SetMenuLayoutCheck(531);
    if (bar)
        bar->SetCheckedButton(CMultiLayoutDlgEventImp::kCustomRadio);
    if (chooser)
        chooser->CheckCustomLayout();
}

// Puts back the layout choice from before the editor was opened, not the slot texts: edits are
// already in m_layouts and stay there.
void CCustomLayoutDlgEventImp::Dlg_OnCancel()
{
    // The custom layout was already in use, so there is no other choice to return to.
    if (m_restoreLayout == CMultiLayoutDlgEventImp::kCustomRadio)
        return;
    auto chooser = m_owner.lock();
    if (!chooser)
        return;
    if (m_restoreLayout >= CMultiLayoutDlgEventImp::kFirstRadio && m_restoreLayout < CMultiLayoutDlgEventImp::kCustomRadio) {
        // Goes through the chooser's own click handler with the remembered radio id, as if the
        // user had clicked that layout again.
        chooser->RADIO_OnClicked(1, m_restoreLayout, POINT{1, 1});
        return;
    }
    // No layout was chosen before: nothing to go back to. The custom radio and
    // the quick buttons are cleared and the grid stays as it is.
    chooser->SetCheckedLayout(0);
    if (auto bar = chooser->GetLayoutBar())
        bar->SetCheckedButton(0);
}

bool CCustomLayoutDlgEventImp::SaveLayouts()
{
    // Written in slot order, the order in which InitDlg reads them back by index.
    std::vector<std::string> texts(m_layouts.begin(), m_layouts.end());
    return SaveCustomLayouts(texts);
}

void CCustomLayoutDlgEventImp::ResetUIText()
{
    if (!m_dialog || !m_cancelButton)
        return;
    m_dialog->SetWindowTextW(Translate(L"Custom Layout"));
    m_title->SetStaticText(TranslateString(L"Custom Layout"), false);
    m_closeButton->SetToolTipText(Translate(L"Close"));
    m_defaultButton->SetWindowTextW(Translate(L"Default"));
    m_rowLabel->SetStaticText(TranslateString(L"-Row"), false);
    m_columnLabel->SetStaticText(TranslateString(L"-Column"), false);
    m_applyButton->SetWindowTextW(Translate(L"Apply"));
    m_cancelButton->SetWindowTextW(Translate(L"Cancel"));
    // Carries the last readable count forward: a slot whose head cannot be read shows the count of
    // the slot before it, or 1 when there is none.
    int cells = 1;
    for (int k = 0; k < kSlotCount; ++k) {
        int n = 0;
        if (ReadLayoutHead(m_layouts[k], nullptr, nullptr, &n))
            cells = n;
        m_slotRadios[k]->SetWindowTextW(SlotLabel(cells).c_str());
    }
}
