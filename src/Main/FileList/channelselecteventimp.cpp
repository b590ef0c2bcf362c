/*
 * Builds a hidden popup dialog around a two-column check list and keeps its own record of the
 * checked rows beside the list control. A factory function stores the owner and then runs
 * InitWindow, which creates the dialog; Dlg_OnInitDialog makes the list and OnDlgSize fits it to
 * the window. SetChannels sets the stored channels and FillChannelList the visible rows, so both
 * need the same vector to agree. Check clicks arrive through the message map and change
 * m_mapCheckedRows, which GetCheckedChannels turns back into channel numbers.
 */
#include "channelselecteventimp.h"

#include <QString>

#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfstyles.h"

// 402 is kListId, the id the list is created with; a change of one without the other cuts the list
// off from both handlers.
SF_BEGIN_MSGMAP(CChannelSelectEventImp)
    SF_ON_NOTIFY(10, 402, OnRowCheck)
    SF_ON_NOTIFY(11, 402, OnHeaderCheck)
SF_END_MSGMAP()

namespace {

std::wstring ChannelRowText(int channel)
{
    // The number follows the translated word directly; the row is built
    // with arg, never with a format taken from a translation.
    return QStringLiteral("%1%2").arg(TranslateQ(L"Channel")).arg(channel).toStdWString();
}

}  // namespace

CChannelSelectEventImp::~CChannelSelectEventImp()
{
    // The list belongs to the dialog, which belongs to the popup.
    m_pChannelList = nullptr;
    // Qt cannot reset the raw m_pDialog when a parent deletes the dialog, so the QPointer decides
    // whether there is still something to destroy.
    if (m_dialogObject) SFDestroyDialog(m_pDialog);
    m_pDialog = nullptr;
}

std::shared_ptr<CChannelSelectEventImp> CreateChannelSelect(const std::shared_ptr<ISFViewEvent>& owner)
{
    // The constructor is private, which rules out std::make_shared; this friend function calls new
    // itself.
    std::shared_ptr<CChannelSelectEventImp> popup(new CChannelSelectEventImp());
    popup->m_wpOwner = owner;
    // InitWindow takes the parent widget from the stored owner, so the owner has to be set first.
    popup->InitWindow();
    return popup;
}

std::shared_ptr<CChannelSelectEventImp> CreateChannelSelect(const std::shared_ptr<ISFDialogEvent>& owner)
{
    std::shared_ptr<CChannelSelectEventImp> popup(new CChannelSelectEventImp());
    popup->m_wpDialogOwner = owner;
    popup->InitWindow();
    return popup;
}

void FillFilterPopupStyle(DialogStyle& style)
{
    style.strBgImage = L"Frame.png";
    style.strFillImage = L"bg_layout.png";
    style.strFillColor = L"000000";
    style.strTopLeft = L"0,0,10,10";
    style.strTop = L"30,0,1,1";
    style.strTopRight = L"146,0,10,10";
    style.strLeftUpper = L"0,37,1,1";
    style.strLeft = L"0,37,1,1";
    style.strLeftLower = L"0,37,1,1";
    style.strBottomLeft = L"0,54,10,10";
    style.strBottom = L"10,54,1,10";
    style.strBottomRight = L"146,54,10,10";
    style.strRightLower = L"155,27,1,30";
    style.strRight = L"155,27,1,10";
    style.strRightUpper = L"155,27,1,30";
    style.strFontSize = L"11";
    style.strColor1 = L"333333";
    style.strColor2 = L"999999";
    style.strTitleAlign = L"left";
    style.nFlag = 0;
}

// The view owner is tried first, then the dialog owner; with neither alive the dialog gets no
// parent. The window is left hidden, and callers reach it through GetDialog. Sizes grow with the
// scale: at scale 2 it is 490 by 360.
void CChannelSelectEventImp::InitWindow()
{
    DialogStyle style;
    FillFilterPopupStyle(style);
    QWidget* parent = nullptr;
    if (auto owner = m_wpOwner.lock())
        parent = static_cast<QWidget*>(owner->GetUIWnd());
    else if (auto dialogOwner = m_wpDialogOwner.lock())
        parent = static_cast<QWidget*>(dialogOwner->GetUIWnd());
    m_pDialog = SFCreateDialog(this, parent, Qt::WindowFlags(3));
    m_dialogObject = dynamic_cast<QObject*>(m_pDialog);
    m_pDialog->SetSkin(&style);
    m_pDialog->SetDrawBackGround(1);
    m_pDialog->Create(L"", parent);
    m_pDialog->ModifyDlgStyleEx(0, 8, 0);
    const int s = GetUiSizeScale();
    m_pDialog->MoveWindow(0, 0, 245 * s, 180 * s);
    m_pDialog->ShowWindow(0);
}

int CChannelSelectEventImp::Dlg_OnInitDialog(bool create)
{
    // A call with create false builds nothing and still answers 1.
    if (!create) return 1;
    const int s = GetUiSizeScale();
    m_pChannelList = SFCreateListCtrl(nullptr);
    m_pChannelList->SetIconSize(20 * s, 20 * s, static_cast<float>(s));
    ListCtrlStyle st;
    st.strImage = L"ListCtrlnew.png";
    const wchar_t* rects[] = {L"0,0,1,27",   L"2,0,2,27",   L"34,34,13,13", L"5,0,13,27", L"34,0,13,14",
                              L"34,14,13,1", L"34,15,13,1", L"34,16,13,1",  L"34,17,13,1", L"34,18,13,1",
                              L"34,19,13,1", L"34,20,13,14"};
    // The bound comes from the array itself, 12 entries here, so strRect must have room for as
    // many as are listed.
    for (size_t i = 0; i < sizeof(rects) / sizeof(rects[0]); ++i) st.strRect[i] = rects[i];
    st.strMode[0] = L"stretch";
    st.strMode[1] = L"tile";
    st.strEvenColor = L"1d1d1d";
    st.strOddColor = L"1d1d1d";
    st.strColor44 = L"393939";
    st.strColor45 = L"ffffff";
    st.strColor46 = L"ffffff";
    st.nValue47 = 13 * s;
    st.nHeaderHeight = 30 * s;
    st.nRowHeight = 30 * s;
    // This rectangle is only a starting size; OnDlgSize replaces it.
    m_pChannelList->Create(0x10010001, RECT{0, 0, 300, 380}, GetUIWnd(), kListId, true);
    m_pChannelList->SetExtendedStyle(32);
    m_pChannelList->SetObjectName(L"ChannelSelectDlg");
    m_pChannelList->SetShowGrid(0);
    m_pChannelList->SetColumnTextAlign(1, 4);
    m_pChannelList->SetColumnTextAlign(0, 5);
    m_pChannelList->SetHeaderViewTextAlignLeft();
    m_pChannelList->SetSkin(&st);
    ImageRadioBox check;
    m_pChannelList->InsertColumnCheck(0, check);
    m_pChannelList->InsertColumn(1, Translate(L"All"), 0, -1, -1);
    m_pChannelList->ShowWindow(1);
    return 1;
}

// Does nothing until the list exists. A width of 245 gives a list 244 wide with columns of 73 and
// 146, both cut down to whole pixels, which leaves 25 free.
void CChannelSelectEventImp::OnDlgSize(UINT /*type*/, int& width, int& height)
{
    if (!m_pChannelList) return;
    m_pChannelList->MoveWindow(0, 0, width - 1, height - 1);
    m_nPopupListWidth = width - 1;
    m_pChannelList->SetColumnWidth(0, static_cast<int>(0.3 * m_nPopupListWidth));
    m_pChannelList->SetColumnWidth(1, static_cast<int>(0.6 * m_nPopupListWidth));
}

int CChannelSelectEventImp::SetChannels(const std::vector<int>& channels)
{
    m_vecChannelNumbers = channels;
    m_mapCheckedRows.clear();
    // The keys are row indexes, not channel numbers: channels 3 and 7 give keys 0 and 1. A row
    // counts as checked when its key is present; the stored 1 is not read.
    for (size_t i = 0; i < channels.size(); ++i) m_mapCheckedRows[static_cast<int>(i)] = 1;
    return static_cast<int>(channels.size());
}

void CChannelSelectEventImp::FillChannelList(std::vector<int> channels)
{
    if (!m_pChannelList) return;
    m_pChannelList->DeleteAllItems();
    m_pChannelList->InsertRow(static_cast<int>(channels.size()));
    for (size_t i = 0; i < channels.size(); ++i) {
        const int row = static_cast<int>(i);
        m_pChannelList->SetItemCheckBox(row);
        m_pChannelList->SetItemText(row, 1, ChannelRowText(channels[i]).c_str());
        m_pChannelList->SetCheck(row, 1);
    }
    m_pChannelList->SetAllCheck();
}

// The map is ordered by key, which gives the row order, and rows beyond the stored channels are
// skipped. With channels 1, 4, 9 and rows 0 and 2 checked, out becomes 1, 9 and the answer is
// false. Without any channels or checked rows the answer is true and out is empty.
bool CChannelSelectEventImp::GetCheckedChannels(std::vector<int>& out) const
{
    out.clear();
    for (const auto& row : m_mapCheckedRows) {
        if (row.first >= 0 && row.first < static_cast<int>(m_vecChannelNumbers.size())) {
            out.push_back(m_vecChannelNumbers[static_cast<size_t>(row.first)]);
        }
    }
    return m_mapCheckedRows.size() == m_vecChannelNumbers.size();
}

// Compares with the rows in the control, where GetCheckedChannels compares with the stored
// channels. Without a list the row count is 0, so an empty map gives true.
bool CChannelSelectEventImp::IsAllChecked() const
{
    const int rows = m_pChannelList ? m_pChannelList->GetItemCount() : 0;
    return static_cast<int>(m_mapCheckedRows.size()) == rows;
}

void CChannelSelectEventImp::ClearChannelList()
{
    if (m_pChannelList) m_pChannelList->DeleteAllItems();
    m_mapCheckedRows.clear();
    m_vecChannelNumbers.clear();
}

void CChannelSelectEventImp::OnRowCheck(NMHDR* record, LRESULT* /*result*/)
{
    if (!record) return;
    const auto* rec = reinterpret_cast<const NMLISTVIEW*>(record);
    // This notification carries the row in iSubItem and the new check state in iItem.
    const int row = rec->iSubItem;
    if (rec->iItem) {
        m_mapCheckedRows[row] = 1;
    } else {
        m_mapCheckedRows.erase(row);
    }
}

void CChannelSelectEventImp::OnHeaderCheck(NMHDR* record, LRESULT* /*result*/)
{
    if (!record || !m_pChannelList) return;
    const auto* rec = reinterpret_cast<const NMLISTVIEW*>(record);
    const int rows = m_pChannelList->GetItemCount();
    // Starting from an empty map means that unticking the header needs no erasing, and ticking it
    // adds exactly the rows now in the control.
    m_mapCheckedRows.clear();
    for (int r = 0; r < rows; ++r) {
        m_pChannelList->SetCheck(r, rec->iItem ? 1 : 0);
        if (rec->iItem) m_mapCheckedRows[r] = 1;
    }
}
