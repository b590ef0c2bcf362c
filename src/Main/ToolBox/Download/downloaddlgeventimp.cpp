/*
 * Searches a recorder's disks for records, shows them in pages, filters them and passes the ticked
 * ones to the owner for download. Disk counting and record searches run as tasks on the ML_PLAY
 * loop through the manager; the results enter through SetDiskNum and SetRecordList. The whole
 * result stays in m_allRecords, while m_records is the filtered view that ShowPage cuts into
 * pages. Ticks are kept by file path, not by row, so they outlast page turns and a filter that
 * finds something. From the start of a record search until SetRecordList, m_searching turns
 * further searches away.
 */
#include "ToolBox/Download/downloaddlgeventimp.h"

#include <QString>
#include <QWidget>
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cwchar>

#include "FileList/channelselecteventimp.h"
#include "ToolBox/Download/calendardlgeventimp.h"
#include "ToolBox/Download/downloadnames.h"
#include "ToolBox/Download/tooldialogskin.h"
#include "base/sfmessageloopmanager.h"
#include "base/sftask.h"
#include "services/dialogskin.h"
#include "services/folderhelpers.h"
#include "services/recordertime.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "services/uisizescale.h"
#include "ui/sffactory.h"
#include "ui/sfliststyles.h"
#include "ui/sfpicturectrl.h"
#include "ui/sfstatic.h"
#include "ui/sfstyles.h"

using namespace TessaroBase;
using SF_SOFT_BASE::CSFDateTime;

namespace {

constexpr UINT kCloseId = 109;
constexpr UINT kListId = 380;
constexpr UINT kSearchId = 381;
constexpr UINT kFilterId = 383;
constexpr UINT kPrevId = 384;
constexpr UINT kNextId = 385;
constexpr UINT kDownloadId = 386;
constexpr UINT kDiskId = 387;
constexpr UINT kTypeId = 389;
constexpr UINT kPageEditId = 390;
constexpr UINT kTimeId = 391;
constexpr UINT kChannelId = 401;
// These two are notification codes of the list, not control ids; the message map pairs them with
// kListId.
constexpr UINT kRowCheck = 10;
constexpr UINT kAllCheck = 11;
// Window size at scale 1; users multiply it by the UI scale.
constexpr int kWidth = 810;
constexpr int kHeight = 620;

// The dashed form is for the list columns only. The time field uses RangeText with slashes, the
// form the filter can parse.
std::wstring TimeText(const CSFDateTime& t)
{
    wchar_t text[40] = {};
    std::swprintf(text, 40, L"%4d-%02d-%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
                  t.GetMinute(), t.GetSecond());
    return text;
}

}  // namespace

// FilterSearch and the calendar's SetRangeText scan exactly this layout, so a change of separators
// or field order must be made in all three places. With four-digit years the text is 19 + 1 + 19 =
// 39 characters, well inside the buffer.
std::wstring CDownloadDlgEventImp::RangeText(const CSFDateTime& a, const CSFDateTime& b)
{
    wchar_t text[64] = {};
    std::swprintf(text, 64, L"%04d/%02d/%02d %02d:%02d:%02d-%04d/%02d/%02d %02d:%02d:%02d", a.GetYear(), a.GetMonth(),
                  a.GetDay(), a.GetHour(), a.GetMinute(), a.GetSecond(), b.GetYear(), b.GetMonth(), b.GetDay(),
                  b.GetHour(), b.GetMinute(), b.GetSecond());
    return text;
}

// The disk box, the time field and the page field are missing here because their events come in
// through OnSelectChangedEx, EDIT_OnEditclicked and edit_FocusOutEvent.
SF_BEGIN_MSGMAP(CDownloadDlgEventImp)
SF_ON_NOTIFY(kRowCheck, kListId, OnListRowCheck)
SF_ON_NOTIFY(kAllCheck, kListId, OnListCheckAll)
SF_ON_COMMAND(kCloseId, OnBtnClose)
SF_ON_COMMAND(kSearchId, OnBtnSearchDisk)
SF_ON_COMMAND(kFilterId, FilterSearch)
SF_ON_COMMAND(kPrevId, OnBtnPrevPage)
SF_ON_COMMAND(kNextId, OnBtnNextPage)
SF_ON_COMMAND(kDownloadId, OnBtnStartDownload)
SF_ON_COMMAND(kChannelId, OnBtnChannel)
SF_END_MSGMAP()

std::shared_ptr<CDownloadDlgEventImp> CDownloadDlgEventImp::Create(std::weak_ptr<IDownloadDlgOwner> owner,
                                                                   void* parentWnd)
{
    assert(OnGuiThread());
    // The manager needs a weak pointer to this object, which exists only once a shared pointer
    // owns it, so the manager is made here and not in the constructor.
    std::shared_ptr<CDownloadDlgEventImp> self(new CDownloadDlgEventImp(std::move(owner)));
    // The dialog's own manager replies to the dialog.
    self->m_manager = CDownloadManager::Create(std::weak_ptr<IDownloadManagerReply>(self));
    if (!self->CreateDlg(parentWnd))
        return nullptr;
    // The filter popups, child windows of the dialog's.
    self->m_channelPopup = CreateChannelSelect(std::shared_ptr<ISFDialogEvent>(self));
    // The calendar asks this dialog for its window to use as parent, so CreateDlg must have
    // succeeded first.
    self->m_calendar = CCalendarDlgEventImp::Create(self);
    // A missing calendar fails the whole creation, while a missing channel popup is tolerated: the
    // methods that use it test for null.
    if (!self->m_calendar)
        return nullptr;
    return self;
}

CDownloadDlgEventImp::~CDownloadDlgEventImp()
{
    // The popups' windows are children of the dialog's: they go first.
    m_calendar.reset();
    m_channelPopup.reset();
    // Also reached after a failed CreateDlg, when there may be no window to destroy.
    if (GetUIWnd() != nullptr)
        SFDestroyDialog(m_dlg);
}

bool CDownloadDlgEventImp::CreateDlg(void* parentWnd)
{
    const int s = GetUiSizeScale();
    m_dlg = CreateToolDialog(this, parentWnd, L"Download", TranslateString(L"Download").c_str(), kWidth * s, kHeight * s,
                             false, 8 * s);
    if (m_dlg == nullptr)
        return false;
    // The list is made in Dlg_OnInitDialog, so a null here means the controls were not built and
    // Layout must not run.
    if (m_list == nullptr)
        return false;
    // OnDlgSize skips sizes that arrive before the list exists, so the first layout is done
    // explicitly.
    Layout(kWidth * s, kHeight * s);
    EnableControls(0);
    return true;
}

int CDownloadDlgEventImp::Dlg_OnInitDialog(bool create)
{
    // The list pointer doubles as the mark that the controls exist; a second call builds nothing.
    if (!create || m_list != nullptr)
        return 1;
    void* wnd = GetUIWnd();
    // Controls start with this placeholder rectangle and get their real places from Layout.
    const RECT zero{0, 0, 10, 10};
    m_close = SFCreateButton(this);
    m_close->Create(L"", 0x50010000, zero, wnd, kCloseId);
    SkinToolButton(m_close, L"btn_close");
    m_close->SetToolTipText(TranslateString(L"Close").c_str());

    m_picture = SFCreatePictureCtrl(nullptr);
    m_picture->Create(L"", 0x50010000, zero, wnd, static_cast<UINT>(-1));
    m_picture->SetImage(L"download_picture.png");
    m_picture->SetDrawPicture(1);
    m_search = SFCreateButton(this);
    m_search->Create(TranslateString(L"SearchDisk").c_str(), 0x50010000, zero, wnd, kSearchId);
    SkinToolButton(m_search, L"download search_button");

    m_disks = SFCreateComboBox(this);
    m_disks->Create(0x50010000, zero, wnd, kDiskId);
    ImageComboBoxStyle comboStyle;
    FillToolComboStyle(comboStyle);
    m_disks->SetSkin(&comboStyle);
    m_channel = SFCreateButton(this);
    m_channel->Create(TranslateString(L"Channel").c_str(), 0x50010000, zero, wnd, kChannelId);
    SkinToolButton(m_channel, L"btn_pass");
    m_types = SFCreateComboBox(this);
    m_types->Create(0x50010000, zero, wnd, kTypeId);
    m_types->SetSkin(&comboStyle);
    m_time = SFCreateEditCtrl(this);
    m_time->Create(0x50010000, zero, wnd, kTimeId);
    m_time->SetSkin(L"bg_input box.png");
    m_time->SetReadOnly(1);  // the calendar popup fills it
    // The field starts with a range that parses, from now to now, until a search result replaces
    // it.
    const CSFDateTime now = CSFDateTime::Now();
    m_time->SetWindowTextW(RangeText(now, now).c_str());
    m_filter = SFCreateButton(this);
    m_filter->Create(TranslateString(L"Filter").c_str(), 0x50010000, zero, wnd, kFilterId);
    SkinToolButton(m_filter, L"btn_little");

    m_list = SFCreateListCtrl(this);
    m_list->Create(0x50010000, zero, wnd, kListId, false);
    ListCtrlStyle listStyle;
    FillToolListStyle(listStyle, GetUiSizeScale());
    m_list->SetSkin(&listStyle);
    BuildColumns();

    m_prev = SFCreateButton(this);
    m_prev->Create(L"", 0x50010000, zero, wnd, kPrevId);
    SkinToolButton(m_prev, L"first page");
    m_prev->SetToolTipText(TranslateString(L"PrePage").c_str());
    m_next = SFCreateButton(this);
    m_next->Create(L"", 0x50010000, zero, wnd, kNextId);
    SkinToolButton(m_next, L"last page");
    m_next->SetToolTipText(TranslateString(L"NextPage").c_str());
    m_pageEdit = SFCreateEditCtrl(this);
    m_pageEdit->Create(0x50010000, zero, wnd, kPageEditId);
    m_pageEdit->InputNumberOnly();
    // Pages are shown counting from 1, while m_page counts from 0.
    m_pageEdit->SetWindowTextW(L"1");
    m_pageLabel = SFCreateStatic(nullptr);
    m_pageLabel->Create(L" / 1", 0x50010000, zero, wnd, static_cast<UINT>(-1));
    m_pageLabel->SetTextColor(0xFFFFFF);
    m_searchingLabel = SFCreateStatic(nullptr);
    m_searchingLabel->Create(TranslateString(L"Searching,please wait..."), 0x50010000, zero, wnd,
                             static_cast<UINT>(-1));
    m_searchingLabel->SetTextColor(0xFFFFFF);
    // EnableControls does not touch this label: OnBtnReSearch shows it, and SetRecordList and
    // OnBtnClose hide it.
    m_searchingLabel->ShowWindow(0);
    m_download = SFCreateButton(this);
    m_download->Create(TranslateString(L"StartDownload").c_str(), 0x50010000, zero, wnd, kDownloadId);
    SkinToolButton(m_download, L"btn_little");
    return 1;
}

// Column 0 holds the check boxes and columns 1 to 6 the texts. ShowPage fills them by these
// numbers, so a new or moved heading needs the same change there and in the percentages of
// SizeColumns.
void CDownloadDlgEventImp::BuildColumns()
{
    m_list->DeleteAllColumns();
    ImageRadioBox check;
    m_list->InsertColumnCheck(0, check);
    const wchar_t* heads[6] = {L"Channel Name", L"Begin Time", L"End Time", L"Size", L"File Path", L"Type"};
    for (int i = 0; i < 6; ++i) {
        m_list->InsertColumn(i + 1, TranslateString(heads[i]).c_str(), 0, 0, -1);
        m_list->SetColumnTextAlign(i + 1, 4 | 1);
    }
    // The 28 is the margin of 14 on both sides that Layout leaves around the list.
    SizeColumns((kWidth - 28) * GetUiSizeScale());
}

void CDownloadDlgEventImp::SizeColumns(int listWidth)
{
    // The check boxes take 35; the rest is shared out by these percentages.
    const int s = GetUiSizeScale();
    // At scale 1 a list 782 wide leaves 782 - 35 - 2 = 745, and a 21 percent column gets 156. The
    // percentages add up to 99 and the division rounds down, so the columns together stay narrower
    // than the list.
    const int rest = listWidth - 35 * s - 2 * s;
    const int percent[6] = {14, 21, 21, 8, 25, 10};
    SetListColumnWidth(m_list, 0, 35 * s);
    for (int i = 0; i < 6; ++i)
        SetListColumnWidth(m_list, i + 1, rest * percent[i] / 100);
}

void CDownloadDlgEventImp::OnDlgSize(UINT type, int& width, int& height)
{
    (void)type;
    if (m_list)
        Layout(width, height);
}

// Places the controls of both faces at once, hidden or not, so EnableControls can switch faces
// without a new layout. It uses the controls without null tests, so they must have been built.
void CDownloadDlgEventImp::Layout(int width, int height)
{
    const int s = GetUiSizeScale();
    const int title = 35 * s;
    m_close->MoveWindow(width - 27 * s, (title - 16 * s) / 2, 16 * s, 16 * s);
    // The picture sits 40 above the middle. At scale 1 and height 620 it spans 190 to 350, and the
    // search button starts at 385.
    m_picture->MoveWindow((width - 160 * s) / 2, (height - 160 * s) / 2 - 40 * s, 160 * s, 160 * s);
    m_search->MoveWindow((width - 130 * s) / 2, (height + 160 * s) / 2 - 5 * s, 130 * s, 50 * s);
    const int row = title + 33 * s;
    // The filter row runs left to right through x. At scale 1 the boxes start at 14, 176, 280, 434
    // and 728, and the last ends at 796, which leaves 14 of the 810 free on the right.
    int x = 14 * s;
    m_disks->MoveWindow(x, row, 120 * s, 20 * s);
    x += 120 * s + 42 * s;
    m_channel->MoveWindow(x, row, 90 * s, 20 * s);
    x += 90 * s + 14 * s;
    m_types->MoveWindow(x, row, 140 * s, 20 * s);
    x += 140 * s + 14 * s;
    // One higher and two taller than its 20-high neighbours, so their middles line up.
    m_time->MoveWindow(x, row - s, 280 * s, 22 * s);
    x += 280 * s + 14 * s;
    m_filter->MoveWindow(x, row - s, 68 * s, 22 * s);
    // At scale 1 and height 620 the list runs from 35 + 33 + 35 = 103 down to 560, and the page
    // controls start at 575.
    const int listTop = row + 35 * s;
    const int listBottom = height - 60 * s;
    m_list->MoveWindow(14 * s, listTop, width - 28 * s, listBottom - listTop);
    SizeColumns(width - 28 * s);
    const int bottom = listBottom + 15 * s;
    m_pageEdit->MoveWindow(width - 220 * s, bottom, 50 * s, 25 * s);
    m_pageLabel->MoveWindow(width - 165 * s, bottom, 50 * s, 25 * s);
    m_prev->MoveWindow(width - 110 * s, bottom, 40 * s, 25 * s);
    m_next->MoveWindow(width - 70 * s, bottom, 40 * s, 25 * s);
    m_download->MoveWindow(14 * s, bottom, 130 * s, 28 * s);
    m_searchingLabel->MoveWindow(330 * s, 300 * s, 200 * s, 30 * s);
}

// Switches between the search face (0) and the result face (any other value) by showing and hiding
// controls, not by enabling them. The close button belongs to both faces and is left alone.
void CDownloadDlgEventImp::EnableControls(int face)
{
    m_face = face;
    const int search = face == 0 ? 1 : 0;
    const int result = face == 0 ? 0 : 1;
    m_picture->ShowWindow(search);
    m_search->ShowWindow(search);
    for (CSFButton* b : {m_channel, m_filter, m_prev, m_next, m_download})
        b->ShowWindow(result);
    m_disks->ShowWindow(result);
    m_types->ShowWindow(result);
    m_time->ShowWindow(result);
    m_list->ShowWindow(result);
    m_pageEdit->ShowWindow(result);
    m_pageLabel->ShowWindow(result);
}

// The calendar's OK ends here. Only the field changes; the list follows when the filter button is
// pressed.
void CDownloadDlgEventImp::SetFilterTimeText(const std::wstring& text) { m_time->SetWindowTextW(text.c_str()); }

std::wstring CDownloadDlgEventImp::GetFilterTimeText() const
{
    wchar_t text[256] = {};
    m_time->GetWindowTextW(text, 256);
    return text;
}

// A click on the time field toggles the calendar. The field is read-only, so its text is changed
// through the popup or by a new search result.
void CDownloadDlgEventImp::EDIT_OnEditclicked(UINT id)
{
    if (id != kTimeId || !m_calendar || !m_owner.lock())
        return;
    CSFDialog* popup = m_calendar->GetDialog();
    if (popup->IsDlgVisible()) {
        popup->ShowWindow(0);
        return;
    }
    // Below the filter row, its left edge 260 left of the filter button's.
    const int s = GetUiSizeScale();
    RECT filter{};
    m_filter->GetBTNWindowRect(&filter);
    RECT own{};
    popup->GetDlgWindowRect(&own);
    // Only the position changes; the size is taken from the popup's own rectangle.
    popup->MoveWindow(filter.left - 260 * s, filter.bottom + 5 * s, own.right - own.left, own.bottom - own.top);
    // If the text does not parse, SetRangeText leaves the pickers at their former values and the
    // popup opens with those.
    const std::wstring range = GetFilterTimeText();
    if (!range.empty())
        m_calendar->SetRangeText(range);
    popup->ShowWindow(1);
}

// Works as a toggle like the time field: a press while the popup is visible hides it and puts the
// plain caption back on the button.
void CDownloadDlgEventImp::OnBtnChannel()
{
    if (!m_channelPopup || !m_channelPopup->GetDialog() || !m_owner.lock())
        return;
    CSFDialog* popup = m_channelPopup->GetDialog();
    if (popup->IsDlgVisible()) {
        m_channel->SetWindowTextW(TranslateString(L"Channel").c_str());
        popup->ShowWindow(0);
        return;
    }
    RECT button{};
    m_channel->GetBTNWindowRect(&button);
    RECT own{};
    popup->GetDlgWindowRect(&own);
    popup->MoveWindow(button.left, button.bottom + 1, own.right - own.left, own.bottom - own.top);
    popup->ShowWindow(1);
}

void CDownloadDlgEventImp::HidePopups()
{
    if (m_channelPopup && m_channelPopup->GetDialog())
        m_channelPopup->GetDialog()->ShowWindow(0);
    // No test of the dialog pointer is needed, since a calendar is returned by its Create only
    // with a window made.
    if (m_calendar)
        m_calendar->GetDialog()->ShowWindow(0);
}

// First step of a search: the manager counts the disks on the ML_PLAY loop, so the GUI does not
// wait. When disks are reported, SetDiskNum goes on to search the records of the first one.
void CDownloadDlgEventImp::OnBtnSearchDisk()
{
    m_search->SetWindowTextW(TranslateString(L"Searching").c_str());
    m_search->SetToolTipText(TranslateString(L"Searching").c_str());
    EnableControls(0);
    // The task refers to the manager weakly, so a waiting task does not keep it alive after the
    // dialog has gone.
    SF_POST_TASK(ML_PLAY, MakeWeakTask(std::weak_ptr<CDownloadManager>(m_manager), &CDownloadManager::Task_GetExternDiskNum, 1),
                 "&CDownloadManager::Task_GetExternDiskNum", "CDownloadDlgEventImp::OnBtnSearchDisk");
}

void CDownloadDlgEventImp::EnableSearchButton(int state)
{
    (void)state;
    // No disk: the search face stays, ready for another search.
    m_search->SetWindowTextW(TranslateString(L"SearchDisk").c_str());
    m_search->SetToolTipText(TranslateString(L"SearchDisk").c_str());
}

// Turns to the result face, drops what an earlier search left, and starts the record search on the
// first disk. A negative count is treated as no disks.
void CDownloadDlgEventImp::SetDiskNum(int count)
{
    EnableControls(1);
    m_diskCount = count > 0 ? count : 0;
    m_disks->Clear();
    m_diskOfRow.clear();
    ClearRecordList();
    // ClearRecordList leaves the full result in place for later filters, so records of the former
    // disks must be dropped here.
    m_allRecords.clear();
    m_disks->EnableWindow(m_diskCount > 0 ? 1 : 0);
    for (int i = 0; i < m_diskCount; ++i) {
        wchar_t text[64] = {};
        // The name is cut to 49 characters, so with the space, the number and the terminator it
        // fits the 64.
        std::swprintf(text, 64, L"%ls %d", TranslateString(L"Hard Disk").substr(0, 49).c_str(), i);
        m_disks->AddString(text);
        m_diskOfRow.push_back(i);
    }
    // The selection must be set before OnBtnReSearch(-1), which reads the disk from the current
    // row.
    if (m_diskCount > 0)
        m_disks->SetCurSel(0);
    OnBtnReSearch(-1);
    UpdatePageLabel();
}

void CDownloadDlgEventImp::OnSelectChangedEx(int id, int index)
{
    if (id == static_cast<int>(kDiskId))
        OnBtnReSearch(index);
}

// Starts a record search on the disk in the given row; a negative value means the row now
// selected. A row outside m_diskOfRow posts nothing.
void CDownloadDlgEventImp::OnBtnReSearch(int disk)
{
    // One search at a time: m_searching stays set until SetRecordList takes the result, and a
    // request in between only gets the message.
    if (m_searching) {
        ShowMsgBox(Translate(L"Searching,please wait..."), Translate(L"Prompt"), 0);
        return;
    }
    ClearRecordList();
    m_searchingLabel->ShowWindow(1);
    const int row = disk < 0 ? m_disks->GetCurSel() : disk;
    if (row < 0 || static_cast<size_t>(row) >= m_diskOfRow.size())
        return;
    const int number = m_diskOfRow[static_cast<size_t>(row)];
    // Both flags are set before the task is posted, so they are in place however soon the result
    // comes. m_fresh tells ShowPage to rebuild the filters from the new records.
    m_searching = true;
    m_fresh = true;
    SF_POST_TASK(ML_PLAY,
                 MakeWeakTask(std::weak_ptr<CDownloadManager>(m_manager), &CDownloadManager::Task_SearchDiskRecord,
                              number),
                 "&CDownloadManager::Task_SearchDiskRecord", "CDownloadDlgEventImp::OnBtnReSearch");
}

// Takes a finished search: turns the records into list rows, resets filter, ticks and page, and
// allows the next search.
void CDownloadDlgEventImp::SetRecordList(const std::vector<_FILE_INFO>& records)
{
    m_allRecords.clear();
    for (const _FILE_INFO& r : records) {
        tagListRecordInfo row;
        // Channels count from 0 in the record and from 1 in the list, the popup and the filter.
        row.nChannel = r.channel + 1;
        UnpackRecorderTime(&row.stStart, r.startTime);
        UnpackRecorderTime(&row.stEnd, r.endTime);
        // The path is also the key by which m_ticks remembers a row, so two rows with the same
        // path are ticked together.
        row.strPath = QString::fromStdString(downloadnames::RecordPath(r, false)).toStdWString();
        // The length is unsigned but the row holds an int: 3000000000 becomes 2147483647 instead
        // of a negative size.
        row.nSize = static_cast<int>(std::min<uint32_t>(r.length, INT32_MAX));
        // The event codes of the type table stay as they are.
        row.nRecordType = downloadnames::RecorderType(r) != r.recordType ? r.recordType : r.recordType + 1;
        m_allRecords.push_back(row);
    }
    m_records = m_allRecords;
    m_ticks.clear();
    m_page = 0;
    m_list->ScrollToTop();
    // Must run while m_fresh is still set, or the filters would keep the choices of the former
    // result. The flag is cleared afterwards so that page turns leave the filters alone.
    ShowPage();
    m_searching = false;
    m_fresh = false;
    m_search->SetWindowTextW(TranslateString(L"SearchDisk").c_str());
    m_searchingLabel->ShowWindow(0);
}

std::wstring CDownloadDlgEventImp::TypeName(int code) const
{
    return TranslateString(m_manager->GetRecordTypeName(code).c_str());
}

// Refills the list with the rows of m_page and, for a new result only, also rebuilds the channel,
// type and time filters. The refilled rows carry no ticks; callers that need them run
// RestoreRowChecks afterwards.
void CDownloadDlgEventImp::ShowPage()
{
    const int count = static_cast<int>(m_records.size());
    // m_lastPage is an index from 0. With exactly two pages of records the division gives 2, so
    // the next lines lower it to 1; one record more makes a third page and the 2 stays. An empty
    // list has the single page 0.
    m_lastPage = count / kPageRows;
    if (count > 0 && count % kPageRows == 0)
        --m_lastPage;
    // A smaller result can leave m_page past the end, so it is brought back into range before rows
    // are taken from it.
    m_page = std::max(0, std::min(m_page, m_lastPage));
    m_list->DeleteAllItems();
    const int first = m_page * kPageRows;
    const int rows = std::min(kPageRows, count - first);
    for (int i = 0; i < rows; ++i) {
        const tagListRecordInfo& r = m_records[static_cast<size_t>(first + i)];
        m_list->InsertItem(i, L"");
        m_list->SetItemCheckBox(i);
        m_list->SetItemText(i, 1, std::to_wstring(r.nChannel).c_str());
        m_list->SetItemText(i, 2, TimeText(r.stStart).c_str());
        m_list->SetItemText(i, 3, TimeText(r.stEnd).c_str());
        m_list->SetItemText(i, 4, std::to_wstring(r.nSize).c_str());
        m_list->SetItemText(i, 5, r.strPath.c_str());
        m_list->SetToolTipText(i, 5, r.strPath.c_str());
        m_list->SetItemText(i, 6, TypeName(r.nRecordType).c_str());
    }
    UpdatePageLabel();
    // Page turns and filter runs end here, so the user's filter choices stay as they are.
    if (!m_fresh)
        return;
    // A new result: channels, types and the time range of the filters.
    std::set<int> channels;
    // The set leaves each channel once, in ascending order.
    for (const tagListRecordInfo& r : m_records)
        channels.insert(r.nChannel);
    if (m_channelPopup) {
        const std::vector<int> ascending(channels.begin(), channels.end());
        m_channelPopup->FillChannelList(ascending);
        m_channelPopup->SetChannels(ascending);
    }
    m_types->Clear();
    m_typeOfRow.clear();
    // Row 0 stands for type 0, which DoListFilter takes as no restriction.
    m_types->AddString(TypeName(0).c_str());
    m_typeOfRow.push_back(0);
    // Each type is added once, in the order it first appears. Box and m_typeOfRow grow together,
    // since FilterSearch turns the selected row back into a code by index.
    for (const tagListRecordInfo& r : m_records) {
        if (r.nRecordType != 0 && std::find(m_typeOfRow.begin(), m_typeOfRow.end(), r.nRecordType) == m_typeOfRow.end()) {
            m_types->AddString(TypeName(r.nRecordType).c_str());
            m_typeOfRow.push_back(r.nRecordType);
        }
    }
    m_types->SetCurSel(0);
    m_types->EnableWindow(m_records.empty() ? 0 : 1);
    const CSFDateTime now = CSFDateTime::Now();
    // The range comes from the first row's start and the last row's end, so it covers the whole
    // result only if the records are in time order. The temporary strings live until the call
    // returns, which keeps the c_str pointers valid.
    m_time->SetWindowTextW(m_records.empty() ? RangeText(now, now).c_str()
                                             : RangeText(m_records.front().stStart, m_records.back().stEnd).c_str());
}

// Both numbers are shown counting from 1, so an empty list reads page 1 of /1.
void CDownloadDlgEventImp::UpdatePageLabel()
{
    m_pageLabelText = L"/" + std::to_wstring(m_lastPage + 1);
    m_pageLabel->SetStaticText(m_pageLabelText, false);
    m_pageEdit->SetWindowTextW(std::to_wstring(m_page + 1).c_str());
}

// ShowPage inserts fresh rows, so the boxes of this page are set again from the remembered paths.
// The second loop condition stops at the end of a short last page.
void CDownloadDlgEventImp::RestoreRowChecks()
{
    const int first = m_page * kPageRows;
    for (int i = 0; i < kPageRows && first + i < static_cast<int>(m_records.size()); ++i) {
        if (m_ticks.count(m_records[static_cast<size_t>(first + i)].strPath))
            m_list->SetCheck(i, 1);
    }
    m_list->SetAllCheck();
}

void CDownloadDlgEventImp::GoToPage(int page)
{
    // Out-of-range requests land on the nearest page, so callers may pass a typed number
    // unchecked.
    m_page = std::max(0, std::min(page, m_lastPage));
    m_list->ScrollToTop();
    ShowPage();
    RestoreRowChecks();
}

void CDownloadDlgEventImp::OnBtnPrevPage()
{
    if (m_page <= 0) {
        ShowMsgBox(Translate(L"Already The First Page..."), nullptr, 0);
        return;
    }
    GoToPage(m_page - 1);
}

void CDownloadDlgEventImp::OnBtnNextPage()
{
    if (m_page >= m_lastPage) {
        ShowMsgBox(Translate(L"Already The Last Page..."), nullptr, 0);
        return;
    }
    GoToPage(m_page + 1);
}

// Jumps to the typed page when the page field loses focus. With a single page there is nowhere to
// go and the text is ignored.
void CDownloadDlgEventImp::edit_FocusOutEvent(UINT id, wchar_t* text)
{
    if (id != kPageEditId || m_lastPage == 0 || text == nullptr)
        return;
    const std::wstring value = std::wstring(text).substr(0, 19);
    // The field counts from 1: "3" opens page index 2. Text without a number reads as 0, becomes
    // -1 and ends on the first page through the clamp in GoToPage.
    GoToPage(static_cast<int>(std::wcstol(value.c_str(), nullptr, 10)) - 1);
}

void CDownloadDlgEventImp::TickRow(int row, bool checked)
{
    // The row counts within the shown page: row 2 on page index 1 is record kPageRows + 2. The
    // next test drops rows outside the page and rows past the end of a short last page.
    const size_t index = static_cast<size_t>(m_page * kPageRows + row);
    if (row < 0 || row >= kPageRows || index >= m_records.size())
        return;
    if (checked)
        m_ticks.insert(m_records[index].strPath);
    else
        m_ticks.erase(m_records[index].strPath);
    m_list->SetCheck(row, checked ? 1 : 0);
}

// The boxes set here are those of the shown page, but the ticks reach further. Ticking covers the
// records on all pages of the filtered view, and unticking empties the whole set, including
// records the filter hides.
void CDownloadDlgEventImp::TickAll(bool checked)
{
    for (int row = 0; row < kPageRows; ++row)
        m_list->SetCheck(row, checked ? 1 : 0);
    if (!checked) {
        m_ticks.clear();
        return;
    }
    for (const tagListRecordInfo& r : m_records)
        m_ticks.insert(r.strPath);
}

void CDownloadDlgEventImp::OnListRowCheck(NMHDR* header, LRESULT* result)
{
    (void)result;
    // The list sends the row in iSubItem and the new check state in iItem, not the usual meaning
    // of these fields.
    if (const auto* rec = reinterpret_cast<const NMLISTVIEW*>(header))
        TickRow(rec->iSubItem, rec->iItem != 0);
}

void CDownloadDlgEventImp::OnListCheckAll(NMHDR* header, LRESULT* result)
{
    (void)result;
    // Here iItem again carries the check state; there is no row to read.
    if (const auto* rec = reinterpret_cast<const NMLISTVIEW*>(header))
        TickAll(rec->iItem != 0);
}

// Empties the shown view, its ticks and its paging. m_allRecords is kept on purpose, so another
// filter can still be run on the last result.
void CDownloadDlgEventImp::ClearRecordList()
{
    m_list->DeleteAllItems();
    m_records.clear();
    m_ticks.clear();
    m_page = 0;
    m_lastPage = 0;
    UpdatePageLabel();
}

// Reads the three filters, checks the time text and leaves the matching to DoListFilter. A bad
// range clears the shown list, so no rows stay that do not fit the entered filter.
void CDownloadDlgEventImp::FilterSearch()
{
    std::vector<int> channels;
    // Without a popup there is no channel choice, so all channels pass.
    const bool allChannels = m_channelPopup ? m_channelPopup->GetCheckedChannels(channels) : true;
    const int typeRow = m_types->GetCurSel();
    const int type =
        typeRow > 0 && static_cast<size_t>(typeRow) < m_typeOfRow.size() ? m_typeOfRow[static_cast<size_t>(typeRow)] : 0;
    wchar_t text[256] = {};
    m_time->GetWindowTextW(text, 256);
    const QByteArray utf8 = QString::fromWCharArray(text).toUtf8();
    int v[12] = {};
    // The count of numbers read tells which half is bad. Text that stops after "2024/02/01
    // 10:00:00" gives 6: the begin date is accepted and the end date is reported. A begin date of
    // 2024/02/30 is reported as the begin.
    const int got = std::sscanf(utf8.constData(), "%d/%d/%d %d:%d:%d-%d/%d/%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3],
                                &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]);
    if (got < 3 || !IsValidDate(v[0], v[1], v[2])) {
        ClearRecordList();
        ShowMsgBox(Translate(L"Begin Date Is Wrong!"), nullptr, 0);
        return;
    }
    if (got < 12 || !IsValidDate(v[6], v[7], v[8])) {
        ClearRecordList();
        ShowMsgBox(Translate(L"End Date Is Wrong!"), nullptr, 0);
        return;
    }
    const CSFDateTime start(v[0], v[1], v[2], v[3], v[4], v[5]);
    const CSFDateTime end(v[6], v[7], v[8], v[9], v[10], v[11]);
    // Equal ends are allowed and ask for the records that cover that one second.
    if (start.GetTime() > end.GetTime()) {
        ClearRecordList();
        ShowMsgBox(Translate(L"No Record Is Eligible..."), nullptr, 0);
        return;
    }
    m_records = m_allRecords;
    m_page = 0;
    // Posted to the main loop through a weak pointer, so a waiting filter run does not keep the
    // dialog alive.
    SF_POST_TASK(ML_MAIN,
                 MakeWeakTask(weak_from_this(), &CDownloadDlgEventImp::DoListFilter, allChannels, channels, type,
                              start, end),
                 "&CDownloadDlgEventImp::DoListFilter", "CDownloadDlgEventImp::FilterSearch");
}

// Filters the full result and not the current view, so each run replaces the one before instead of
// narrowing it. A record must pass the channel, type and time tests together.
void CDownloadDlgEventImp::DoListFilter(bool allChannels, std::vector<int> channels, int type, CSFDateTime start,
                                        CSFDateTime end)
{
    std::vector<tagListRecordInfo> kept;
    // A record passes when it overlaps the range. For 10:00:00 to 11:00:00, one that ends at
    // 10:00:00 or starts at 11:00:00 is kept, and one that ends at 09:59:59 is dropped.
    const int32_t from = start.GetTime();
    const int32_t to = end.GetTime();
    for (const tagListRecordInfo& r : m_allRecords) {
        if (!allChannels && std::find(channels.begin(), channels.end(), r.nChannel) == channels.end())
            continue;
        if (type != 0 && r.nRecordType != type)
            continue;
        // Touching ends count.
        if (r.stStart.GetTime() > to || r.stEnd.GetTime() < from)
            continue;
        kept.push_back(r);
    }
    // Clearing the view also drops the ticks, while a run that finds something keeps them.
    if (kept.empty()) {
        ClearRecordList();
        ShowMsgBox(Translate(L"No Record Is Eligible..."), nullptr, 0);
        return;
    }
    m_records = std::move(kept);
    m_page = 0;
    m_list->ScrollToTop();
    ShowPage();
    // Ticks set before this filter run still count, so the new first page must show them.
    RestoreRowChecks();
    ShowMsgBox(Translate(L"Filter Search Done."), nullptr, 0);
}

void CDownloadDlgEventImp::OnBtnStartDownload()
{
    if (m_ticks.empty()) {
        ShowMsgBox(Translate(L"No Record Selected..."), Translate(L"Prompt"), 0);
        return;
    }
    std::shared_ptr<IDownloadDlgOwner> owner = m_owner.lock();
    if (!owner)
        return;
    std::vector<tagListRecordInfo> chosen;
    // Goes through the full result, so ticked records hidden by the current filter are included.
    // The chosen rows follow the order of the result, not the order of ticking.
    for (const tagListRecordInfo& r : m_allRecords) {
        if (m_ticks.count(r.strPath))
            chosen.push_back(r);
    }
    owner->DownloadRecords(chosen);
}

void CDownloadDlgEventImp::OnBtnClose()
{
    // Closing may come in the middle of a search, so the caption and the label are put back to
    // idle before the window is cancelled.
    m_search->SetWindowTextW(TranslateString(L"SearchDisk").c_str());
    m_searchingLabel->ShowWindow(0);
    m_dlg->MFCCancel();
}
