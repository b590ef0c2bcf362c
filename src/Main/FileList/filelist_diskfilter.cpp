// The record filter of the recorder-disk list (channel, type, time; Reset)
// and the playing of its records: double click, the next record at the end
// of a file, the map track and the synchronisation test.
#include <algorithm>
#include <set>

#include "channelselecteventimp.h"
#include "filelist.h"
#include "files/recordorder.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "ui/sfdialog.h"

namespace {

// A date edit and a time control as one time value; false for a date that
// is not a real one.
bool ReadFilterTime(CSFEditCtrl* edit, CSFDateTimeCtrl* timeCtrl, int32_t* out)
{
    // A missing edit, like a text that is no real date, gives false and leaves *out as it was, so
    // callers must not use the value then.
    if (!edit) return false;
    wchar_t buf[31] = {};
    edit->GetWindowTextW(buf, 31);
    int day = 0;
    int month = 0;
    int year = 0;
    if (!ParseDateEditText(buf, &day, &month, &year)) return false;
    _SF_SYSTEMTIME st{};
    // Without a time control the zeroed fields stand, so the value is the midnight at which the
    // date begins.
    if (timeCtrl) timeCtrl->GetTime(&st);
    *out = SF_SOFT_BASE::CSFDateTime::MakeTime(year, month, day, st.wHour, st.wMinute, st.wSecond);
    return true;
}

// A local date and time as one number that orders like it; no time-zone
// conversion, so a filter over 50,000 records stays cheap.
int64_t FieldKey(const SF_SOFT_BASE::CSFDateTime& t)
{
    // Each factor is larger than the highest value of the field added after it (13 for months up
    // to 12, 32 for days up to 31), so no field can spill into the one above. The day part of 31
    // January 2024 is (2024 * 13 + 1) * 32 + 31 = 842047 and that of 1 February is 842049: the
    // order holds, but a difference of keys is not a number of seconds. With the time the key
    // passes 32 bits, hence int64_t.
    return ((((static_cast<int64_t>(t.GetYear()) * 13 + t.GetMonth()) * 32 + t.GetDay()) * 24 + t.GetHour()) * 60 +
            t.GetMinute()) *
               60 +
           t.GetSecond();
}

}  // namespace

// Works as a toggle: a second click closes the popup through CloseChannelSelectPopup, which also
// writes the choice on the button.
void CFileListEventImp::OnBtnChannel()
{
    if (m_wpMainFrame.expired() || !m_spChannelSelect || !m_spChannelSelect->GetDialog()) return;
    CSFDialog* popup = m_spChannelSelect->GetDialog();
    if (popup->IsDlgVisible()) {
        CloseChannelSelectPopup();
        return;
    }
    RECT button{};
    if (m_pChannelBtn) m_pChannelBtn->GetBTNWindowRect(&button);
    RECT own{};
    popup->GetDlgWindowRect(&own);
    // The popup keeps its own width and height and only moves, to one pixel below the button's
    // lower edge.
    popup->MoveWindow(button.left, button.bottom + 1, own.right - own.left, own.bottom - own.top);
    popup->ShowWindow(1);
}

// The caption is rewritten only when the popup was really open, so a call with nothing open leaves
// the button's text alone; the calendar is hidden either way.
void CFileListEventImp::CloseChannelSelectPopup()
{
    if (m_spChannelSelect && m_spChannelSelect->GetDialog() && m_spChannelSelect->GetDialog()->IsDlgVisible()) {
        if (m_pChannelBtn) {
            m_pChannelBtn->SetWindowTextW(m_spChannelSelect->IsAllChecked() ? Translate(L"All") : Translate(L"Custom"));
        }
        m_spChannelSelect->GetDialog()->ShowWindow(0);
    }
    if (m_pCalendar) m_pCalendar->ShowWindow(0);
}

// Reads and checks all the controls first and leaves the lists alone on a wrong date. Only then
// does it restore the full list, close the files and post DoListFilter with the values it read.
void CFileListEventImp::OnBtnFilterSearch()
{
    auto host = m_wpMainFrame.lock();
    if (host) host->ReportUsageOnce("DiskFilter");
    std::vector<int> channels;
    // A panel without a channel selector filters as if every channel were checked.
    const bool all = m_spChannelSelect ? m_spChannelSelect->GetCheckedChannels(channels) : true;
    int type = 0;
    // Type 0 means no type filter in DoListFilter, so the combo's first entry, or no choice at all
    // (a negative selection), lets records of any type through.
    if (m_pTypeCombo && m_pTypeCombo->GetCurSel() > 0) {
        wchar_t buf[129] = {};
        m_pTypeCombo->GetLBText(m_pTypeCombo->GetCurSel(), buf, 128);
        type = m_pDownloadManager->GetRecordTypeByName(buf);
    }
    int32_t begin = 0;
    int32_t end = 0;
    if (!ReadFilterTime(m_pBeginDateEdit, m_pBeginTimeCtrl, &begin)) {
        NotifyMsg(Translate(L"Begin Date Is Wrong!"), true);
        return;
    }
    if (!ReadFilterTime(m_pEndDateEdit, m_pEndTimeCtrl, &end)) {
        NotifyMsg(Translate(L"End Date Is Wrong!"), true);
        return;
    }
    // A reversed range can match nothing, so the unfiltered list comes back before the message.
    // Equal times pass and select the records that cover that second.
    if (begin > end) {
        OnBtnResetFilter();
        NotifyMsg(Translate(L"No Record Is Eligible..."), true);
        return;
    }
    // Every search starts from the full list; filtering the previous result would narrow it
    // further with each click.
    m_vecRecordList = m_vecAllRecords;
    m_nCurPage = 0;
    if (host) host->CloseFiles(0, -1);
    // The values are captured by copy because this method's locals are gone by the time a posted
    // task runs.
    PostToSelf([this, all, channels, type, begin, end] { DoListFilter(all, channels, type, begin, end); });
}

// Builds the new list aside and swaps it in at the end. m_vecAllRecords is not touched, so
// OnBtnResetFilter can bring everything back even after an empty result.
void CFileListEventImp::DoListFilter(bool all, const std::vector<int>& channels, int type, int32_t begin,
                                     int32_t end)
{
    const std::set<int> wanted(channels.begin(), channels.end());
    const int64_t first = FieldKey(SF_SOFT_BASE::CSFDateTime(static_cast<uint32_t>(begin)));
    const int64_t last = FieldKey(SF_SOFT_BASE::CSFDateTime(static_cast<uint32_t>(end)));
    std::vector<tagListRecordInfo> kept;
    for (const tagListRecordInfo& r : m_vecRecordList) {
        if (!all && !wanted.count(r.nChannel)) continue;
        if (type != 0 && r.nRecordType != type) continue;
        // Both ends count as inside: a filter from 10:00:00 to 11:00:00 keeps a record from
        // 09:50:00 to 10:05:00 as well as one that starts at exactly 11:00:00.
        if (FieldKey(r.stStart) > last || FieldKey(r.stEnd) < first) continue;  // no overlap
        kept.push_back(r);
    }
    DropDiskThumbnails();
    // The playing marks name indices of the list being replaced.
    m_mapPlayingRecords.clear();
    m_vecRecordList = std::move(kept);
    if (m_vecRecordList.empty()) {
        ClearRecordList();
        ShowMsgBox(Translate(L"No Record Is Eligible..."), L"", 0);
        return;
    }
    if (m_pRecordList) m_pRecordList->ScrollToTop();
    // The groups hold indices into m_vecRecordList, so they must be rebuilt whenever the list is
    // replaced; double click and FindNextRecord would otherwise reach other records.
    GroupRecordsByStartTime(&m_vecRecordList, &m_mapRecordGroups);
    ShowRecordPage(true);  // the filter controls keep the filter's choice
    ShowMsgBox(Translate(L"Filter Search Done."), L"", 0);
}

void CFileListEventImp::OnBtnResetFilter()
{
    if (auto host = m_wpMainFrame.lock()) host->CloseFiles(0, -1);
    // The files are closed even when there is nothing to restore; the rest is left as it is.
    if (m_vecAllRecords.empty()) return;
    m_mapPlayingRecords.clear();
    m_vecRecordList = m_vecAllRecords;
    GroupRecordsByStartTime(&m_vecRecordList, &m_mapRecordGroups);
    m_nCurPage = 0;
    ShowRecordPage(false);
    if (m_pChannelBtn) m_pChannelBtn->SetWindowTextW(Translate(L"ALL"));
}

// With m_bPlayFlag set the record is added to what plays already; without it everything closes and
// the whole batch of the clicked record starts together.
void CFileListEventImp::OnListDoubleClick(int row)
{
    if (m_bScreenshotSearching) {
        ShowMsgBox(Translate(L"Searching record now, wait please..."), Translate(L"Prompt"), 0);
        return;
    }
    auto host = m_wpMainFrame.lock();
    if (host) host->ReportUsageOnce("DiskPlay");
    if (row < 0) return;
    // The row counts within the page, the index within the whole filtered list: row 5 of page 2
    // (pages count from 0) is 2 * kRowsPerPage + 5.
    const int index = m_nCurPage * kRowsPerPage + row;
    if (static_cast<size_t>(index) >= m_vecRecordList.size()) return;
    std::vector<int> indices;
    if (m_bPlayFlag) {
        if (m_mapPlayingRecords.count(index)) {
            NotifyMsg(Translate(L"Already Playing!"), true);
            return;
        }
        indices.push_back(index);
    } else {
        if (host) host->CloseFiles(0, -1);
        // A record whose batch has no group still plays, alone.
        auto batch = m_mapRecordGroups.find(m_vecRecordList[static_cast<size_t>(index)].nBatch);
        if (batch != m_mapRecordGroups.end()) {
            indices = batch->second;
        } else {
            indices.push_back(index);
        }
    }
    ResetMapTrack(!m_bPlayFlag);
    PlayRecords(indices, -1);
}

// Records and indices travel side by side, entry for entry. The indices must lie within the
// present list: they are not checked here, so callers check them or take them from the groups.
void CFileListEventImp::PlayRecords(const std::vector<int>& indices, int window)
{
    auto host = m_wpMainFrame.lock();
    if (!host || indices.empty()) return;
    std::vector<tagListRecordInfo> records;
    for (int i : indices) records.push_back(m_vecRecordList[static_cast<size_t>(i)]);
    host->PostDiskPlay(records, indices, window);
}

// Fills *out only when it returns true. With group set it steps to the neighbouring batch number,
// otherwise to the nearest record of the same channel.
bool CFileListEventImp::FindNextRecord(int index, bool forward, bool group, std::vector<int>* out) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_vecRecordList.size()) return false;
    const tagListRecordInfo& record = m_vecRecordList[static_cast<size_t>(index)];
    if (group) {
        const int g = record.nBatch;
        if (!forward && g <= 0) return false;
        auto next = m_mapRecordGroups.find(forward ? g + 1 : g - 1);
        if (next == m_mapRecordGroups.end() || next->second.empty()) return false;
        *out = next->second;
        return true;
    }
    const int n = static_cast<int>(m_vecRecordList.size());
    // One loop serves both directions, the range test ending it at either end. With channels 1, 2,
    // 1, 2 and index 0, going forward skips index 1 and gives 2.
    for (int i = forward ? index + 1 : index - 1; i >= 0 && i < n; i += forward ? 1 : -1) {
        if (m_vecRecordList[static_cast<size_t>(i)].nChannel == record.nChannel) {
            *out = {i};
            return true;
        }
    }
    return false;
}

bool CFileListEventImp::AutoPlayNextRecord(bool forward, bool group, int window)
{
    auto host = m_wpMainFrame.lock();
    if (!host) return false;
    const int index = host->GetWindowPlayIndex(window);
    if (index < 0) return false;
    std::vector<int> next;
    // The search comes before any closing, so at the end of the list nothing is closed and the
    // caller just gets false.
    if (!FindNextRecord(index, forward, group, &next)) return false;
    if (group) host->CloseFiles(0, -1);
    PlayRecords(next, window);
    return true;
}

void CFileListEventImp::ResetMapTrack(bool group)
{
    if (auto host = m_wpMainFrame.lock()) host->ResetMapTrack(group);
}

// True when all playing records belong to one batch; a single one passes. A mark outside the
// present list refuses the whole test.
bool CFileListEventImp::CanSyncPlayRecords() const
{
    if (m_mapPlayingRecords.empty()) return false;
    int batch = 0;
    bool first = true;
    for (const auto& entry : m_mapPlayingRecords) {
        if (entry.first < 0 || static_cast<size_t>(entry.first) >= m_vecRecordList.size()) return false;
        const int b = m_vecRecordList[static_cast<size_t>(entry.first)].nBatch;
        // The first record has nothing to be compared with; without the flag it would be held
        // against the initial 0. Batches 3 and 3 pass, 3 and 4 do not.
        if (!first && b != batch) return false;
        batch = b;
        first = false;
    }
    return true;
}
