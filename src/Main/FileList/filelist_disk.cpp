// The recorder-disk side of the file-list panel: the disk combo, the search
// and its result, the record list with its pages, rows, colours, play marks
// and check marks, and the filter controls as they follow the list.
#include <QCoreApplication>
#include <QDebug>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <set>

#include "channelselecteventimp.h"
#include "filelist.h"
#include "files/diskrecordstore.h"
#include "files/recordorder.h"
#include "screenshotdownloaddlg.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "ui/sfdialog.h"
#include "ui/sfstatic.h"

namespace {

// Takes a recorder disk from the combo to a paged record list. OnBtnReSearch empties the old lists
// and asks the download manager for the disk's records; SetExternDiskVideoList takes the answer,
// builds m_vecRecordList, queues the thumbnail records and has ShowRecordPage fill the rows and
// filter controls. Play marks and check marks are keyed by position in m_vecRecordList, not by row
// on the page, so they lose their meaning when that list is replaced. m_bDiskSearching ties the
// two halves together: it refuses a second search and decides whether an answer is still wanted.
constexpr int kTimePlateChannel = 190;

QString DateTimeText(const SF_SOFT_BASE::CSFDateTime& t)
{
    return QString::asprintf("%4d-%02d-%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(),
                             t.GetMinute(), t.GetSecond());
}

// A tooltip that shows text as it stands, whatever markup it holds.
std::wstring PlainToolTip(const std::wstring& text)
{
    // Qt guesses whether a tooltip is rich text, so the paragraph tag forces that reading and the
    // escaping turns any markup in the text into plain characters. The pre style keeps runs of
    // spaces and stops wrapping.
    return (QStringLiteral("<p style='white-space:pre'>") + QString::fromStdWString(text).toHtmlEscaped() +
            QStringLiteral("</p>"))
        .toStdWString();
}

}  // namespace

// Gives a zero-based page number. With 100 rows a page, 201 records give 2, while 200 divide
// evenly and step back to 1, since page 2 would be empty. No records still give page 0.
int RecordListLastPage(size_t n)
{
    const size_t per = static_cast<size_t>(CFileListEventImp::kRowsPerPage);
    size_t last = n / per;
    if (n != 0 && n % per == 0) --last;
    // The limit is applied before the cast, so a huge count cannot turn into a negative page.
    return static_cast<int>(std::min<size_t>(last, static_cast<size_t>(std::numeric_limits<int>::max())));
}

// Turns the one-based page typed by the user into a zero-based one within the list. With lastPage
// 5, "3" gives 2 and "99" gives 5, while "0", "-4", "2x" and empty text give 0.
int PageFromEditText(const std::wstring& text, int lastPage)
{
    const std::string narrow = QString::fromStdWString(text).trimmed().toStdString();
    if (narrow.empty()) return 0;
    errno = 0;
    char* endp = nullptr;
    const long long value = std::strtoll(narrow.c_str(), &endp, 10);
    if (endp == narrow.c_str() || *endp != '\0') return 0;  // not a number: the first page
    // Out of range saturates at the 64-bit limits, which clamp like any other.
    const long long page = value <= 0 ? 0 : value - 1;
    // A negative lastPage counts as 0, so the result is never below the first page.
    return static_cast<int>(std::min<long long>(std::max<long long>(page, 0), std::max(lastPage, 0)));
}

// Accepts 1 to 31 characters, each an ASCII letter, a digit or a hyphen. The ranges are spelled
// out so that the answer does not depend on the locale, as it would with iswalnum.
bool IsUsablePlate(const std::wstring& plate)
{
    if (plate.empty() || plate.size() > 31) return false;
    return std::all_of(plate.begin(), plate.end(), [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-';
    });
}

// ---------------------------------------------------------------- disks

void CFileListEventImp::AddDiskEntries(int count)
{
    if (!m_pDiskCombo) return;
    for (int i = 0; i < count; ++i) {
        // The entry text is for the eye only: the disk number stays beside it.
        const QString text = QStringLiteral("%1 %2").arg(TranslateQ(L"Hard Disk")).arg(i).left(50);
        m_pDiskCombo->AddString(text.toStdWString().c_str());
        // Pushed once per combo entry, so that an entry's position is also its index here.
        // DiskOfEntry relies on the two staying in step; clear or extend them together.
        m_vecDiskNumbers.push_back(i);
    }
}

// Returns -1 for an entry outside the list, which includes the -1 that stands for no combo or no
// selection.
int CFileListEventImp::DiskOfEntry(int entry) const
{
    if (entry < 0 || static_cast<size_t>(entry) >= m_vecDiskNumbers.size()) return -1;
    return m_vecDiskNumbers[static_cast<size_t>(entry)];
}

// Pending slices are finished first, because a slice run after the clearing would add items of the
// old list again. m_thumbs and m_itemByPath are filled with iterators into m_spGraphicItems, so
// they must be emptied along with it.
void CFileListEventImp::DropDiskThumbnails()
{
    FinishPendingFill();
    if (m_pGraphicList) m_pGraphicList->DeleteAllListItem();
    m_spGraphicItems->clear();
    m_thumbs.Clear();
    m_itemByPath.clear();
}

// Resets the record data but no control; callers empty the list control and refresh the page
// labels themselves.
void CFileListEventImp::ClearRecordState()
{
    m_vecRecordList.clear();
    m_vecAllRecords.clear();
    m_mapRecordGroups.clear();
    m_mapPlayingRecords.clear();
    m_mapCheckedRecords.clear();
    m_nCurPage = 0;
    m_nLastPage = 0;
}

void CFileListEventImp::ClearDiskLists()
{
    if (m_pRecordList) m_pRecordList->DeleteAllItems();
    if (m_pDiskCombo) m_pDiskCombo->ResetContent();
    m_vecDiskNumbers.clear();
    DropDiskThumbnails();
    ClearRecordState();
    m_nDiskCount = 0;
}

// Replaces all disks and starts a search on the first one. A negative count is taken as 0; the
// combo then has no entry and OnBtnReSearch stops after clearing.
void CFileListEventImp::SetExternDiskNum(int count)
{
    ClearDiskLists();
    m_nDiskCount = std::max(count, 0);
    if (m_nDiskCount > 0 && m_pDiskCombo) m_pDiskCombo->EnableWindow(1);
    AddDiskEntries(m_nDiskCount);
    // Must come before OnBtnReSearch, which reads the disk from the selection.
    if (m_nDiskCount > 0 && m_pDiskCombo) m_pDiskCombo->SetCurSel(0);
    OnBtnReSearch();
    // When a search is already running, OnBtnReSearch returns before it touches the labels, so the
    // page numbers reset by ClearDiskLists are shown here.
    UpdatePageLabels();
}

// Unlike SetExternDiskNum, this adds entries without clearing, keeps an existing selection and
// starts no search.
void CFileListEventImp::SetExternDiskNumEx(int count)
{
    m_nDiskCount = std::max(count, 0);
    AddDiskEntries(m_nDiskCount);
    if (m_nDiskCount > 0) {
        if (m_pDiskCombo) {
            m_pDiskCombo->EnableWindow(1);
            if (m_pDiskCombo->GetCurSel() < 0) m_pDiskCombo->SetCurSel(0);
        }
        if (m_pDiskSearchBtn) m_pDiskSearchBtn->EnableWindow(1);
    } else {
        ShowMsgBox(Translate(L"Get Extern Disk Info Failed..."), Translate(L"Prompt"), 0);
    }
}

// The state is that of the search, not of the button: 1 means searching and disables it, any other
// value enables it.
void CFileListEventImp::EnableSearchButton(int state)
{
    if (m_pDiskSearchBtn) m_pDiskSearchBtn->EnableWindow(state == 1 ? 0 : 1);
}

// ---------------------------------------------------------------- search

void CFileListEventImp::OnBtnReSearch()
{
    // Only a running disk search blocks: a local keyword search has its own flag.
    if (m_bDiskSearching) {
        ShowMsgBox(Translate(L"Searching,please wait..."), Translate(L"Prompt"), 0);
        return;
    }
    // Stays set until SetExternDiskScreenshotList brings the pictures, or is taken back below when
    // no disk is selected.
    m_bScreenshotSearching = 1;
    ClearRecordList();
    if (auto host = m_wpMainFrame.lock()) host->CloseFiles(0, -1);
    const int disk = DiskOfEntry(m_pDiskCombo ? m_pDiskCombo->GetCurSel() : -1);
    if (disk < 0) {
        m_bScreenshotSearching = 0;
        return;
    }
    // Set before the request goes out, because SetExternDiskVideoList drops an answer that finds
    // this flag clear.
    m_bDiskSearching = 1;
    EnableSearchButton(1);
    m_pDownloadManager->SearchDiskRecord(disk);
}

void CFileListEventImp::SetExternDiskVideoList(const std::vector<_FILE_INFO>& records)
{
    // Leaving the disk ends its search: an answer that comes after that is
    // for a source no longer shown.
    if (!m_bDiskSearching) {
        qInfo().noquote() << QStringLiteral("Dropped a disk search answer of %1 records: no search runs")
                                 .arg(records.size());
        return;
    }
    m_pRecordStore->AddDiskRecords(records);
    m_nCurPage = 0;
    // These marks are positions in the list that is rebuilt on the next line.
    m_mapPlayingRecords.clear();
    m_pRecordStore->BuildRecordList(&m_vecRecordList, &m_mapRecordGroups);

    m_vecTimePlateList.clear();
    for (const tagListRecordInfo& r : m_vecRecordList) {
        if (r.nChannel == kTimePlateChannel) m_vecTimePlateList.push_back(r);
    }
    qInfo().noquote() << "m_vecTimePlateList.size():" << m_vecTimePlateList.size();
    if (!m_vecTimePlateList.empty()) {
        // Without the time plates the batches are numbered again (a plate
        // may have joined two of them); the store numbered them otherwise.
        m_vecRecordList.erase(
            std::remove_if(m_vecRecordList.begin(), m_vecRecordList.end(),
                           [](const tagListRecordInfo& r) { return r.nChannel == kTimePlateChannel; }),
            m_vecRecordList.end());
        // Renumbering also rebuilds m_mapRecordGroups, and ColourRow takes its row shade from the
        // batch numbers.
        GroupRecordsByStartTime(&m_vecRecordList, &m_mapRecordGroups);
    }

    DropDiskThumbnails();
    CPathList::Builder listed;
    listed.Reserve(m_vecRecordList.size(), 0);
    for (const tagListRecordInfo& r : m_vecRecordList) listed.Append(r.strPath);
    const std::shared_ptr<const CPathList> paths = listed.Finish();
    // A thumbnail record per record, in list order. The disk side shows no
    // thumbnails, so they follow the first page in slices; whoever reads
    // them finishes the slices first.
    for (size_t first = 0; first < paths->Size(); first += kFillChunk) {
        // Each slice holds its own reference to the paths, so they outlive this call. With 250
        // paths and a chunk of 100, the slices cover 0 to 99, 100 to 199 and 200 to 249, and the
        // last returns 50.
        QueueFill([this, paths, first] {
            const size_t end = std::min(paths->Size(), first + kFillChunk);
            for (size_t i = first; i < end; ++i) AddDiskThumbnail(CPathRef(paths, i));
            return static_cast<int>(end - first);
        });
    }

    if (m_pRecordList) m_pRecordList->ScrollToTop();
    // Runs after the time plates are removed, because outside paging it also copies the list to
    // m_vecAllRecords and refills the filter controls from it.
    ShowRecordPage(false);
    // ShowRecordPage(false) leaves check marks alone, so those of the previous list are dropped
    // here.
    m_mapCheckedRecords.clear();
    m_bDiskSearching = 0;
    m_bDiskListReady = 1;
    EnableSearchButton(0);
    StartFill();
    if (auto host = m_wpMainFrame.lock()) host->PostInsertFileList(paths);
}

// Appends one item and indexes it by id and by path. The id and path are read back through the
// iterator because info has been moved from. When a path occurs twice both items stay in the list,
// but the path leads to the later one: emplace would keep the old entry, hence the erase before
// it.
void CFileListEventImp::AddDiskThumbnail(const CPathRef& path)
{
    tagGListItem_Info info;
    info.nID = ++m_nNextItemId;
    info.strFilePath = path;
    info.strSize = L"0MB";
    auto it = m_spGraphicItems->insert(m_spGraphicItems->end(), std::move(info));
    m_thumbs.Add(it->nID, it);
    // The key is the newest record's own path.
    m_itemByPath.erase(path.Utf8());
    m_itemByPath.emplace(it->strFilePath.Utf8(), it);
}

void CFileListEventImp::SetExternDiskScreenshotList(std::vector<_FILE_INFO> records)
{
    // ML_PLAY. The dialog lives as long as the panel, which the caller
    // holds; it reads the pictures' index here and redraws on ML_MAIN.
    if (m_spScreenShotDlg) m_spScreenShotDlg->LoadScreenshotIndex(std::move(records));
    m_bScreenshotSearching = 0;
}

std::shared_ptr<CScreenshotLibrary> CFileListEventImp::GetScreenshotLibrary()
{
    return m_spScreenShotDlg ? m_spScreenShotDlg->GetLibrary() : nullptr;
}

// Mode 0 removes the disks as well as their records, mode 1 keeps the disks in the combo, and any
// other mode does nothing.
void CFileListEventImp::ClearExternDiskList(int mode)
{
    if (mode != 0 && mode != 1) return;
    // A local file of a transcode failed: no disk went away.
    if (auto host = m_wpMainFrame.lock(); host && host->IsTranscodeRunning()) return;
    if (m_pRecordList) m_pRecordList->DeleteAllItems();
    if (mode == 0) {
        if (m_pDiskCombo) m_pDiskCombo->ResetContent();
        m_vecDiskNumbers.clear();
        m_nDiskCount = 0;
    }
    // With another source selected the thumbnails are left as they are, while the record data
    // below is cleared either way.
    if (GetSourceIndex() == 1) DropDiskThumbnails();
    ClearRecordState();
    UpdatePageLabels();
}

// Unlike ClearRecordState, this keeps m_vecAllRecords and m_mapRecordGroups, and it refreshes the
// page labels itself.
void CFileListEventImp::ClearRecordList()
{
    if (m_pRecordList) m_pRecordList->DeleteAllItems();
    DropDiskThumbnails();
    m_vecRecordList.clear();
    m_mapPlayingRecords.clear();
    m_mapCheckedRecords.clear();
    m_nCurPage = 0;
    m_nLastPage = 0;
    UpdatePageLabels();
}

// ---------------------------------------------------------------- accessors

std::wstring CFileListEventImp::GetRecordTypeName(const std::wstring& path) const
{
    // Searches the copy that ShowRecordPage took of the last full list, so a path is still found
    // when m_vecRecordList holds fewer records. The name is returned untranslated.
    for (const tagListRecordInfo& r : m_vecAllRecords) {
        if (r.strPath == path) return m_pDownloadManager->GetRecordTypeName(r.nRecordType);
    }
    return L"TypeInvalid";
}

int CFileListEventImp::GetExternDiskType(int disk)
{
    // A disk of -1 means the one selected in the combo; without a selection it stays -1 and is
    // passed on as such.
    if (disk == -1) disk = DiskOfEntry(m_pDiskCombo ? m_pDiskCombo->GetCurSel() : -1);
    return m_pDownloadManager->GetDiskType(disk);
}

int CFileListEventImp::GetSourceIndex() { return m_pSourceCombo ? m_pSourceCombo->GetCurSel() : 0; }

// ---------------------------------------------------------------- page

void CFileListEventImp::UpdatePageLabels()
{
    // Pages are counted from 0 inside and from 1 on screen, so an empty list reads as page 1 of 1.
    if (m_pPageCountStatic) m_pPageCountStatic->SetStaticText(QString::asprintf("/%d", m_nLastPage + 1).toStdWString(), false);
    if (m_pPageEdit) m_pPageEdit->SetWindowTextW(std::to_wstring(m_nCurPage + 1).c_str());
}

// Works in three ways. With resetPage it goes to the first page and drops the checks, but leaves
// m_vecAllRecords and the filter controls alone. While m_bPaging is set it only redraws rows and
// labels. Otherwise the list counts as new: it is copied to m_vecAllRecords and the filter
// controls are refilled from it.
void CFileListEventImp::ShowRecordPage(bool resetPage)
{
    const size_t n = m_vecRecordList.size();
    if (resetPage) m_nCurPage = 0;
    m_nLastPage = RecordListLastPage(n);
    m_nCurPage = std::min(std::max(m_nCurPage, 0), m_nLastPage);
    const size_t first = static_cast<size_t>(m_nCurPage) * kRowsPerPage;
    // With 100 rows a page and 250 records, page 2 starts at 200 and gets 50 rows. The comparison
    // keeps the unsigned subtraction from wrapping.
    const int rows = static_cast<int>(std::min<size_t>(kRowsPerPage, n > first ? n - first : 0));
    if (m_pRecordList) {
        m_pRecordList->DeleteAllItems();
        m_pRecordList->InsertRow(rows);
        for (int r = 0; r < rows; ++r) FillRecordRow(r, m_vecRecordList[first + static_cast<size_t>(r)]);
    }
    ColourPageRows(rows);
    UpdatePageLabels();
    if (resetPage) {
        m_mapCheckedRecords.clear();
        return;
    }
    if (m_bPaging) return;
    m_vecAllRecords = m_vecRecordList;
    FillChannelPopup();
    FillTypeCombo();
    if (m_vecRecordList.empty()) {
        const SF_SOFT_BASE::CSFDateTime now = SF_SOFT_BASE::CSFDateTime::Now();
        SetFilterRange(now, now);
    } else {
        // No minimum or maximum is searched for: the range runs from the first record's start to
        // the last record's end and so depends on the list order.
        SetFilterRange(m_vecRecordList.front().stStart, m_vecRecordList.back().stEnd);
    }
}

void CFileListEventImp::FillRecordRow(int row, const tagListRecordInfo& record)
{
    if (!m_pRecordList) return;
    m_pRecordList->SetItemCheckBox(row);
    m_pRecordList->SetItemText(row, 1, std::to_wstring(record.nChannel).c_str());
    m_pRecordList->SetItemText(row, 2, DateTimeText(record.stStart).toStdWString().c_str());
    m_pRecordList->SetItemText(row, 3, DateTimeText(record.stEnd).toStdWString().c_str());
    m_pRecordList->SetItemText(row, 4, std::to_wstring(record.nSize).c_str());
    m_pRecordList->SetItemText(row, 5, record.strPath.c_str());
    m_pRecordList->SetToolTipText(row, 5, PlainToolTip(record.strPath).c_str());
    const std::wstring type = m_pDownloadManager->GetRecordTypeName(record.nRecordType);
    m_pRecordList->SetItemText(row, 6, TranslateString(type.c_str()).c_str());
}

// Takes a position in the whole list and colours its row if the current page shows it. With 100
// rows a page on page 2, index 215 is row 15, while 90 gives -110 and is left out. Playing takes
// precedence over the batch shade.
void CFileListEventImp::ColourRow(int index)
{
    if (!m_pRecordList || index < 0 || static_cast<size_t>(index) >= m_vecRecordList.size()) return;
    const int row = index - m_nCurPage * kRowsPerPage;
    if (row < 0 || row >= kRowsPerPage || row >= m_pRecordList->GetItemCount()) return;  // another page
    if (m_mapPlayingRecords.count(index)) {
        m_pRecordList->SetRowColor(row, 113, 170, 227);
        return;
    }
    const int batch = m_vecRecordList[static_cast<size_t>(index)].nBatch;
    // Batch numbers alternate between two shades so that neighbouring batches stand apart. The
    // test for -1 is needed because -1 % 2 is -1 in C++, which would select the other shade.
    if (batch == -1 || batch % 2 == 0) {
        m_pRecordList->SetRowColor(row, 76, 85, 99);
    } else {
        m_pRecordList->SetRowColor(row, 101, 110, 129);
    }
}

void CFileListEventImp::ColourPageRows(int rows)
{
    for (int r = 0; r < rows; ++r) ColourRow(m_nCurPage * kRowsPerPage + r);
}

void CFileListEventImp::MarkRecordPlaying(int index)
{
    if (index < 0) {
        NotifyMsg(Translate(L"Invalid recordIndex."), true);
        return;
    }
    // An index the current list does not hold (a list replaced since) is
    // not marked; one of another page is kept and coloured when shown.
    if (static_cast<size_t>(index) >= m_vecRecordList.size()) return;
    // The mark is stored first, since ColourRow looks it up to choose the colour.
    m_mapPlayingRecords[index] = 1;
    ColourRow(index);
}

void CFileListEventImp::UnmarkRecordPlaying(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_vecRecordList.size()) return;
    m_mapPlayingRecords.erase(index);
    // With the mark gone, ColourRow falls back to the batch shade.
    ColourRow(index);
}

void CFileListEventImp::ShowPage(int page)
{
    // Without this flag ShowRecordPage would treat the turn of a page as a new list and reset the
    // type combo and date range the user has set. Check marks of other pages survive in
    // m_mapCheckedRecords.
    m_bPaging = 1;
    m_nCurPage = page;
    if (m_pRecordList) m_pRecordList->ScrollToTop();
    ShowRecordPage(false);
    // Has to follow ShowRecordPage, which deletes the rows and inserts new ones.
    RestorePageChecks();
    m_bPaging = 0;
}

void CFileListEventImp::OnBtnPrevPage()
{
    if (m_nCurPage > 0) {
        ShowPage(m_nCurPage - 1);
    } else {
        NotifyMsg(Translate(L"Already The First Page..."), true);
    }
}

void CFileListEventImp::OnBtnNextPage()
{
    if (m_nCurPage < m_nLastPage) {
        ShowPage(m_nCurPage + 1);
    } else {
        NotifyMsg(Translate(L"Already The Last Page..."), true);
    }
}

void CFileListEventImp::OnGoToPage()
{
    if (!m_pPageEdit) return;
    // Zeroed and one longer than the length asked for, so the text is terminated in every case.
    wchar_t buf[21] = {};
    m_pPageEdit->GetWindowTextW(buf, 20);
    ShowPage(PageFromEditText(buf, m_nLastPage));
    UpdatePageLabels();
}

// ---------------------------------------------------------------- checks

void CFileListEventImp::OnRecordCheckChanged(int row, int checked)
{
    if (row < 0 || row >= kRowsPerPage) return;
    // Row 5 on page 2 with 100 rows a page is stored as 205, so the mark holds when the page
    // changes.
    const int key = m_nCurPage * kRowsPerPage + row;
    if (static_cast<size_t>(key) >= m_vecRecordList.size()) return;
    if (checked) {
        m_mapCheckedRecords[key] = 1;
    } else {
        m_mapCheckedRecords.erase(key);
    }
}

void CFileListEventImp::OnRecordCheckAll(int checked)
{
    m_mapCheckedRecords.clear();
    if (!checked) return;
    if (m_pRecordList) {
        for (int r = 0; r < m_pRecordList->GetItemCount(); ++r) m_pRecordList->SetCheck(r, 1);
    }
    // The boxes exist only for the page on show, but the marks cover every record on all pages.
    for (size_t i = 0; i < m_vecRecordList.size(); ++i) m_mapCheckedRecords[static_cast<int>(i)] = 1;
}

// ---------------------------------------------------------------- filter controls

void CFileListEventImp::FillChannelPopup()
{
    // The set removes duplicates and puts the channels in ascending order.
    std::set<int> distinct;
    for (const tagListRecordInfo& r : m_vecRecordList) distinct.insert(r.nChannel);
    m_vecChannels.assign(distinct.begin(), distinct.end());
    if (!m_spChannelSelect) return;
    m_spChannelSelect->FillChannelList(m_vecChannels);
    m_spChannelSelect->SetChannels(m_vecChannels);
}

// The first entry is the name of type 0 and is there even for an empty list, so the loop skips
// that type. Records of types 3, 0, 3, 1 give the entries 0, 3, 1: a combo position is not a type
// number.
void CFileListEventImp::FillTypeCombo()
{
    if (!m_pTypeCombo) return;
    m_pTypeCombo->ResetContent();
    m_pTypeCombo->AddString(TranslateString(m_pDownloadManager->GetRecordTypeName(0).c_str()).c_str());
    m_pTypeCombo->EnableWindow(m_vecRecordList.empty() ? 0 : 1);
    std::set<int> seen;
    for (const tagListRecordInfo& r : m_vecRecordList) {
        if (r.nRecordType == 0 || !seen.insert(r.nRecordType).second) continue;
        m_pTypeCombo->AddString(TranslateString(m_pDownloadManager->GetRecordTypeName(r.nRecordType).c_str()).c_str());
    }
    m_pTypeCombo->SetCurSel(0);
}

// The edit gets the date with the day first, unlike the year-first text in the list rows, and the
// time control gets both date and time. Each control is optional.
void CFileListEventImp::SetFilterRange(const SF_SOFT_BASE::CSFDateTime& begin, const SF_SOFT_BASE::CSFDateTime& end)
{
    auto write = [](CSFEditCtrl* edit, CSFDateTimeCtrl* time, const SF_SOFT_BASE::CSFDateTime& t) {
        if (edit) {
            edit->SetWindowTextW(
                QString::asprintf("%02d-%02d-%04d", t.GetDay(), t.GetMonth(), t.GetYear()).toStdWString().c_str());
        }
        if (time) {
            _SF_SYSTEMTIME st{};
            st.wYear = static_cast<uint16_t>(t.GetYear());
            st.wMonth = static_cast<uint16_t>(t.GetMonth());
            st.wDay = static_cast<uint16_t>(t.GetDay());
            st.wHour = static_cast<uint16_t>(t.GetHour());
            st.wMinute = static_cast<uint16_t>(t.GetMinute());
            st.wSecond = static_cast<uint16_t>(t.GetSecond());
            time->SetTime(&st);
        }
    };
    write(m_pBeginDateEdit, m_pBeginTimeCtrl, begin);
    write(m_pEndDateEdit, m_pEndTimeCtrl, end);
}

void CFileListEventImp::PostToSelf(std::function<void()> fn)
{
    // The zero timer runs fn from the event loop, after the current call has returned. Qt drops it
    // if m_taskContext is destroyed first, so fn can use the panel only as long as that object
    // goes no later than the panel.
    QTimer::singleShot(0, m_taskContext.get(), std::move(fn));
}
