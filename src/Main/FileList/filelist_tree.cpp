// The tree of the file-list panel: filling it from the model's listings,
// playing what is double-clicked, highlighting what plays, and the moves to
// the next or previous item.
#include <QString>
#include <ctime>
#include <memory>
#include <vector>

#include "filelist.h"
#include "files/filemanager.h"
#include "files/namingruleparser.h"
#include "services/folderhelpers.h"
#include "services/servicehooks.h"
#include "services/translate.h"

namespace {

// Hours are padded with a space and minutes and seconds with zeros, so 9:05:00 to 10:00:30 becomes
// " 9:05:00-10:00:30". FindTreeItemForFile looks a segment up by this text, so a change of format
// here breaks the match with the segment rows.
std::wstring SegmentText(const SF_SOFT_BASE::CSFDateTime& start, const SF_SOFT_BASE::CSFDateTime& end)
{
    return QString::asprintf("%2d:%02d:%02d-%2d:%02d:%02d", start.GetHour(), start.GetMinute(), start.GetSecond(),
                             end.GetHour(), end.GetMinute(), end.GetSecond())
        .toStdWString();
}

}  // namespace

// The result is the day in the machine's local time zone, so the same value can name different
// days on machines in different zones. Day rows are both created and looked up by this text.
std::wstring FileListDateText(int dateValue)
{
    // Going through uint32_t keeps values with the top bit set positive: -1 becomes 4294967295
    // seconds after the epoch, not one second before it.
    const time_t t = static_cast<time_t>(static_cast<uint32_t>(dateValue));
    struct tm local {};
    localtime_r(&t, &local);
    return QString::asprintf("%4d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).toStdWString();
}

// The low 24 bits carry the channel number and the high 8 bits the stream. 3 gives
// "Channel3_main", and 0x01000003 gives "Channel3_extra1". FileListChannelKey turns the text back
// into the number, so the two must change together.
std::wstring FileListChannelText(int channel)
{
    const unsigned n = static_cast<unsigned>(channel) & 0xFFFFFFu;
    const unsigned m = static_cast<unsigned>(channel) >> 24;
    if (m == 0) return QStringLiteral("Channel%1_main").arg(n).toStdWString();
    return QStringLiteral("Channel%1_extra%2").arg(n).arg(m).toStdWString();
}

int FileListChannelKey(const std::wstring& text)
{
    int n = -1;
    int m = 0;
    // For "Channel3_main" the scan stops at "_main" after one conversion and m keeps its 0, which
    // is the main stream. "Channel3_extra1" converts both numbers and yields 0x01000003. Text that
    // yields no number returns -1.
    if (std::swscanf(text.c_str(), L"Channel%d_extra%d", &n, &m) < 1) return -1;
    // Each part has to fit its own bit field, or the shift and OR below would mix channel and
    // stream.
    if (n < 0 || n > 0xFFFFFF || m < 0 || m > 0xFF) return -1;
    return static_cast<int>(static_cast<unsigned>(n) | (static_cast<unsigned>(m) << 24));
}

// The returned pointer is to a string literal, so the caller must not free it. Types without a
// case of their own get the dav icon.
const wchar_t* FileListFileIcon(const std::wstring& name)
{
    switch (GetVideoFileType(name)) {
    case 2: return L"avi.png";
    case 3: return L"mp4.png";
    case 4: return L"ps.png";
    case 5: return L"ts.png";
    case 6: return L"asf.png";
    case 7: return L"flv.png";
    case 8: return L"mov.png";
    case 9: return L"wmv.png";
    case 10: return L"rm.png";
    default: return L"dav.png";
    }
}

// ---------------------------------------------------------------- index

std::wstring CFileListEventImp::ItemText(HTREEITEM item) const
{
    if (!item || !m_pTreeCtrl) return std::wstring();
    // Item texts are read whole: the buffer grows until the text fits.
    std::vector<wchar_t> buf(128);
    for (;;) {
        const int n = m_pTreeCtrl->GetTreeItemText(item, buf.data(), static_cast<int>(buf.size()));
        if (n < 0) return std::wstring();
        // A count that reaches the buffer size less one may mean cut-off text, so it is not
        // accepted. With 128 places, 126 characters are taken as complete, while 127 lead to
        // another read with 512.
        if (n < static_cast<int>(buf.size()) - 1) return std::wstring(buf.data());
        buf.resize(buf.size() * 4);
    }
}

// Answers from the index and not from the control. It uses find instead of operator[], so asking
// about an unknown parent adds no empty entry.
HTREEITEM CFileListEventImp::ChildByText(HTREEITEM parent, const std::wstring& text) const
{
    auto k = m_tree->kids.find(parent);
    if (k == m_tree->kids.end()) return nullptr;
    auto it = k->second.find(FileListTreeIndex::Key(text));
    return it == k->second.end() ? nullptr : it->second;
}

// Keeps control and index in step for rows below the root; a failed insert leaves the index as it
// was. A second row with the same text under one parent would replace the first in the index, so
// callers test with ChildByText beforehand.
HTREEITEM CFileListEventImp::InsertIndexed(const std::wstring& text, HTREEITEM parent, HTREEITEM after)
{
    HTREEITEM item = m_pTreeCtrl->InsertItem(text.c_str(), parent, after);
    if (item) m_tree->kids[parent][FileListTreeIndex::Key(text)] = item;
    return item;
}

HTREEITEM CFileListEventImp::InsertSorted(const std::wstring& text, HTREEITEM parent)
{
    // Before the first sibling whose text compares greater; the children
    // map holds the siblings in that same order.
    auto& siblings = m_tree->kids[parent];
    // With siblings 2024-01-01 and 2024-01-05, a new 2024-01-03 finds the 5th as the first greater
    // one and goes in after the 1st. If the first sibling is already greater there is no
    // predecessor to take, hence TVI_FIRST; if none is greater, TVI_LAST stands.
    auto greater = siblings.upper_bound(FileListTreeIndex::Key(text));
    HTREEITEM after = TVI_LAST;
    if (greater != siblings.end()) after = greater == siblings.begin() ? TVI_FIRST : std::prev(greater)->second;
    return InsertIndexed(text, parent, after);
}

// Root rows are not entered in kids: groups are found by name through the groups map, and rootSeq
// leads from a row back to its order number.
HTREEITEM CFileListEventImp::InsertGroupItem(const std::wstring& key)
{
    // Groups stay above the ungrouped files: just before the first of them.
    HTREEITEM after = TVI_LAST;
    if (!m_tree->normalOrder.empty()) {
        // Ungrouped files are appended with rising sequence numbers, so the lowest number is the
        // topmost file. The row before it is the last group; when there is none, the new group
        // becomes the first row of the tree.
        HTREEITEM first = m_tree->normalOrder.begin()->second;
        HTREEITEM prev = m_pTreeCtrl->GetPrevSiblingItem(first);
        after = prev ? prev : TVI_FIRST;
    }
    HTREEITEM item = m_pTreeCtrl->InsertItem(key.c_str(), TVI_ROOT, after);
    if (!item) return nullptr;
    // Groups and files draw from one counter, so a number belongs to a single root row and
    // DeleteIndexed can erase it from both order maps without asking which kind the row is.
    const uint64_t seq = ++m_tree->seq;
    m_tree->groups[key] = item;
    m_tree->groupOrder[seq] = item;
    m_tree->rootSeq[item] = seq;
    // Item data 0 on a root row means a group, and any other value is the key of an ungrouped
    // file. Deleting, playing and stepping all rely on this.
    m_pTreeCtrl->SetItemData(item, 0);
    m_pTreeCtrl->SetCheck(item, 1);
    m_pTreeCtrl->SetItemIcon(item, L"tree_device.png");
    return item;
}

// Clears the index for a row and everything below it, without touching the control. The row's
// entry in its parent's map is left alone; DeleteIndexed removes that one.
void CFileListEventImp::ForgetSubtree(HTREEITEM item)
{
    auto k = m_tree->kids.find(item);
    if (k != m_tree->kids.end()) {
        // The child handles are copied out before the entry is erased, because the recursion
        // changes the same kids map and must not run while a reference into it is in use.
        std::vector<HTREEITEM> children;
        for (auto& e : k->second) children.push_back(e.second);
        m_tree->kids.erase(k);
        for (HTREEITEM c : children) ForgetSubtree(c);
    }
    m_tree->channelOrder.erase(item);
}

// Removes a row from the index first and from the control last, since parent, text and item data
// are read through the handle and are gone once the row is deleted. A parent left without children
// stays in the tree.
void CFileListEventImp::DeleteIndexed(HTREEITEM item)
{
    if (!item) return;
    HTREEITEM parent = m_pTreeCtrl->GetParentItem(item);
    const std::wstring text = ItemText(item);
    if (!parent) {
        auto seq = m_tree->rootSeq.find(item);
        if (seq != m_tree->rootSeq.end()) {
            m_tree->groupOrder.erase(seq->second);
            m_tree->normalOrder.erase(seq->second);
            m_tree->rootSeq.erase(seq);
        }
        const DWORD data = m_pTreeCtrl->GetItemData(item);
        if (data == 0) {
            auto g = m_tree->groups.find(text);
            // The entry goes only if it still points at this row, so another row registered under
            // the same name keeps its place in the index.
            if (g != m_tree->groups.end() && g->second == item) m_tree->groups.erase(g);
        } else {
            auto n = m_tree->normals.find(static_cast<int>(data));
            if (n != m_tree->normals.end() && n->second == item) m_tree->normals.erase(n);
        }
    } else {
        auto k = m_tree->kids.find(parent);
        if (k != m_tree->kids.end()) {
            auto c = k->second.find(FileListTreeIndex::Key(text));
            if (c != k->second.end() && c->second == item) k->second.erase(c);
        }
        // Just the day rows have an entry here. remove and erase keep the remaining channels in
        // their order on screen.
        auto order = m_tree->channelOrder.find(parent);
        if (order != m_tree->channelOrder.end()) {
            auto& v = order->second;
            v.erase(std::remove(v.begin(), v.end(), item), v.end());
        }
    }
    ForgetSubtree(item);
    m_pTreeCtrl->DeleteItem(item);
}

// Gives the first child in the order of the rows on screen. Channels are appended as they arrive,
// so a day is answered from channelOrder; groups and channels keep their children sorted and are
// answered from the kids map.
HTREEITEM CFileListEventImp::FirstChild(HTREEITEM item) const
{
    auto order = m_tree->channelOrder.find(item);
    // A day has an entry even without channels, so an empty list means no child and the lookup
    // ends here.
    if (order != m_tree->channelOrder.end()) return order->second.empty() ? nullptr : order->second.front();
    auto k = m_tree->kids.find(item);
    if (k == m_tree->kids.end() || k->second.empty()) return nullptr;
    return k->second.begin()->second;
}

HTREEITEM CFileListEventImp::LastChild(HTREEITEM item) const
{
    auto order = m_tree->channelOrder.find(item);
    if (order != m_tree->channelOrder.end()) return order->second.empty() ? nullptr : order->second.back();
    auto k = m_tree->kids.find(item);
    if (k == m_tree->kids.end() || k->second.empty()) return nullptr;
    return k->second.rbegin()->second;
}

HTREEITEM CFileListEventImp::DateItemOf(const _GROUP_FILE_INFO& entry) const
{
    auto g = m_tree->groups.find(entry.strGroup);
    if (g == m_tree->groups.end()) return nullptr;
    HTREEITEM date = ChildByText(g->second, FileListDateText(entry.nDate));
    // Two values that fall on the same day produce the same text, so the row must also carry this
    // very value. An entry whose value differs by an hour finds the row by text and still gets
    // nullptr.
    if (!date || m_pTreeCtrl->GetItemData(date) != static_cast<DWORD>(entry.nDate)) return nullptr;
    return date;
}

// Completes a fill that is still under way before handing the control out, so the caller does not
// see a half-filled tree.
CSFTreeCtrl* CFileListEventImp::GetTreeCtrl()
{
    FinishPendingFill();
    return m_pTreeCtrl;
}

// ---------------------------------------------------------------- filling

void CFileListEventImp::InsertGroupItems(const std::shared_ptr<std::list<_GROUP_FILE_INFO>>& groups)
{
    if (!groups || !m_pTreeCtrl) return;
    // One unit per channel of a day (per day when it has none).
    struct Unit {
        // Points into the caller's list. The lambda below holds the shared pointer to that list,
        // which keeps these pointers and the map iterators valid until the queued work is done.
        const _GROUP_FILE_INFO* entry;
        std::map<int, std::map<std::wstring, void*>>::const_iterator channel;
    };
    auto units = std::make_shared<std::vector<Unit>>();
    // Counts one row for a day without channels, and for each channel its segments plus the
    // channel row. A day with channels of 3 and 5 segments adds 4 + 6 = 10.
    size_t rows = 0;
    for (const _GROUP_FILE_INFO& entry : *groups) {
        if (entry.mapChannels.empty()) {
            units->push_back(Unit{&entry, entry.mapChannels.end()});
            ++rows;
            continue;
        }
        for (auto it = entry.mapChannels.begin(); it != entry.mapChannels.end(); ++it) {
            units->push_back(Unit{&entry, it});
            rows += it->second.size() + 1;
        }
    }
    // Rows added under an expanded item make the view lay out every row it
    // shows again, once per slice: a listing longer than a slice keeps the
    // groups it adds to collapsed until its last row is in, and then expands
    // them as a short listing does at once.
    std::shared_ptr<DeferredExpansion> deferred;
    if (rows > static_cast<size_t>(kFillChunk)) deferred = std::make_shared<DeferredExpansion>();
    QueueFillUnits(units->size(), [this, groups, units, deferred](size_t i) {
        const Unit& u = (*units)[i];
        if (u.channel == u.entry->mapChannels.end()) {
            InsertChannelOfEntry(*u.entry, 0, {}, true, deferred.get());
            // A day without channels is its own last unit. Channel 0 and the empty segment map are
            // placeholders that InsertChannelOfEntry does not read for such an entry.
            return 1;
        }
        // The flag is true for one unit per day, so the day is expanded, or noted for later
        // expansion, once and after its channels are in.
        const bool last = std::next(u.channel) == u.entry->mapChannels.end();
        InsertChannelOfEntry(*u.entry, u.channel->first, u.channel->second, last, deferred.get());
        return static_cast<int>(u.channel->second.size()) + 1;
    });
    if (deferred) {
        // Queued behind the row units, because the list of days is filled in while those run.
        QueueFill([this, deferred] {
            for (const auto& [group, date] : deferred->days) {
                m_pTreeCtrl->ExpandTreeItem(group, 2);
                m_pTreeCtrl->ExpandTreeItem(date, 2);
            }
            return static_cast<int>(deferred->days.size());
        });
    }
    StartFill();
}

// Finds or creates the rows level by level: group, day, channel, segments. Repeating a listing or
// loading an overlapping one therefore adds just what is new, and rows already there keep their
// check marks.
void CFileListEventImp::InsertChannelOfEntry(const _GROUP_FILE_INFO& entry, int channel,
                                             const std::map<std::wstring, void*>& segments, bool last,
                                             DeferredExpansion* deferred)
{
    HTREEITEM group = nullptr;
    auto g = m_tree->groups.find(entry.strGroup);
    group = g != m_tree->groups.end() ? g->second : InsertGroupItem(entry.strGroup);
    if (!group) return;
    // insert reports true the first time a group is met in this fill, so a group with many days is
    // collapsed once and not again for each unit.
    if (deferred && deferred->collapsed.insert(group).second) m_pTreeCtrl->ExpandTreeItem(group, 0);
    const std::wstring dateText = FileListDateText(entry.nDate);
    HTREEITEM date = ChildByText(group, dateText);
    if (!date) {
        date = InsertSorted(dateText, group);
        if (!date) return;
        // Creates the empty channel list right away. Its presence is what makes FirstChild,
        // LastChild and the double-click treat this row as a day.
        m_tree->channelOrder[date];
        // The date value is what sets a day apart from channels and segments, which carry 0, and
        // it is also what gets posted when the day is played.
        m_pTreeCtrl->SetItemData(date, static_cast<DWORD>(entry.nDate));
        m_pTreeCtrl->SetCheck(date, 1);
        m_pTreeCtrl->SetItemIcon(date, L"date.png");
    }
    if (!entry.mapChannels.empty()) {
        const std::wstring channelText = FileListChannelText(channel);
        HTREEITEM ch = ChildByText(date, channelText);
        if (!ch) {
            ch = InsertIndexed(channelText, date, TVI_LAST);
            if (!ch) return;
            // Must follow the TVI_LAST insert above, so that the vector repeats the order of the
            // channel rows on screen.
            m_tree->channelOrder[date].push_back(ch);
            m_pTreeCtrl->SetItemData(ch, 0);
            m_pTreeCtrl->SetCheck(ch, 1);
            m_pTreeCtrl->SetItemIcon(ch, (static_cast<unsigned>(channel) >> 24) == 0 ? L"main.png" : L"extra.png");
        }
        for (const auto& seg : segments) {
            if (ChildByText(ch, seg.first)) continue;
            HTREEITEM s = InsertSorted(seg.first, ch);
            if (!s) continue;
            m_pTreeCtrl->SetItemData(s, 0);
            m_pTreeCtrl->SetCheck(s, 1);
            m_pTreeCtrl->SetItemIcon(s, L"time.png");
        }
        m_pTreeCtrl->ExpandTreeItem(ch, 2);
    }
    if (last) {
        if (deferred) {
            deferred->days.emplace_back(group, date);
        } else {
            m_pTreeCtrl->ExpandTreeItem(group, 2);
            m_pTreeCtrl->ExpandTreeItem(date, 2);
        }
    }
}

void CFileListEventImp::InsertNormalFileItems(const std::shared_ptr<std::list<_NORMAL_FILE_INFO>>& files)
{
    if (!files || !m_pTreeCtrl) return;
    auto list = std::make_shared<std::vector<const _NORMAL_FILE_INFO*>>();
    list->reserve(files->size());
    for (const _NORMAL_FILE_INFO& f : *files) list->push_back(&f);
    // The lambda holds files as well as list, since list contains bare pointers into the elements
    // of files.
    QueueFillUnits(list->size(), [this, files, list](size_t i) {
            const _NORMAL_FILE_INFO* file = (*list)[i];
            // Key 0 is refused because item data 0 would make the row look like a group. A key
            // already in the tree is skipped, so loading the same files again adds no second row.
            if (file->nKey == 0 || m_tree->normals.count(file->nKey)) return 0;
            const size_t slash = file->strPath.rfind(L'/');
            const std::wstring name = slash == std::wstring::npos ? file->strPath : file->strPath.substr(slash + 1);
            const size_t dot = name.rfind(L'.');
            // The directory and the last extension are dropped: "/rec/a.b.dav" has the name
            // "a.b.dav" and shows as "a.b". The tooltip and the choice of icon use the name with
            // its extension.
            const std::wstring text = dot == std::wstring::npos ? name : name.substr(0, dot);
            HTREEITEM item = m_pTreeCtrl->InsertItem(text.c_str(), TVI_ROOT, TVI_LAST);
            if (!item) return 0;
            const uint64_t seq = ++m_tree->seq;
            m_tree->normals[file->nKey] = item;
            m_tree->normalOrder[seq] = item;
            m_tree->rootSeq[item] = seq;
            m_pTreeCtrl->SetItemData(item, static_cast<DWORD>(file->nKey));
            m_pTreeCtrl->SetToolTipText(item, name.c_str());
            m_pTreeCtrl->SetItemIcon(item, FileListFileIcon(name));
            return 1;
    });
    StartFill();
}

// ---------------------------------------------------------------- playing

void CFileListEventImp::PostPlay(int type, unsigned dateOrKey, const std::wstring& group,
                                 const FileSelectionPtr& selection, int window, int speed)
{
    // The main frame is held weakly; if it is already gone, the request is dropped without a
    // message.
    if (auto host = m_wpMainFrame.lock()) host->PostGetFilePath(type, dateOrKey, group, selection, window, speed);
}

// A highlighted row counts as playing. The user is told so here, and true tells the caller to
// stop.
bool CFileListEventImp::IsPlayingNotice(HTREEITEM item)
{
    if (m_pTreeCtrl->IsItemHilight(item) != 1) return false;
    NotifyMsg(Translate(L"Already Playing!"), true);
    return true;
}

// Works out the level of the row from its parent, its item data and its children, then posts a
// selection that maps channel or file key to segment text to row. The posted type is 0 for an
// ungrouped file, 1 for a channel or segment and 2 for a day.
void CFileListEventImp::OnTreeItemDbClick(HTREEITEM item, POINT& pos, int speed)
{
    FinishPendingFill();
    if (auto host = m_wpMainFrame.lock()) host->ReportUsageOnce("LocalPlay");
    if (!item) return;
    const DWORD data = m_pTreeCtrl->GetItemData(item);
    HTREEITEM parent = m_pTreeCtrl->GetParentItem(item);
    const bool children = m_pTreeCtrl->ItemHasChildren(item) != 0;
    // A negative y marks a call from GetNextTreeItem, which passes the target window in x: {2, -1}
    // means window 2. Other positions leave the window at -1.
    const int window = pos.y < 0 ? pos.x : -1;

    if (!parent) {
        if (data == 0) return;  // a group
        if (IsPlayingNotice(item)) return;
        auto sel = std::make_shared<FileSelectionMap>();
        (*sel)[static_cast<int>(data)][std::wstring()] = item;
        PostPlay(0, data, std::wstring(), sel, window, speed);
        return;
    }
    if (data != 0) {
        // A day: its checked channels, each from its first segment.
        const std::wstring group = ItemText(parent);
        auto sel = std::make_shared<FileSelectionMap>();
        auto order = m_tree->channelOrder.find(item);
        if (order != m_tree->channelOrder.end()) {
            for (HTREEITEM ch : order->second) {
                if (!m_pTreeCtrl->GetCheck(ch)) continue;
                const int key = FileListChannelKey(ItemText(ch));
                HTREEITEM first = FirstChild(ch);
                // Skips a channel whose text gives no key, one without segments, and a key that is
                // already selected. If nothing is left after the loop, nothing is posted.
                if (key == -1 || !first || sel->count(key)) continue;
                (*sel)[key][ItemText(first)] = ch;
            }
        }
        if (sel->empty()) return;
        PostPlay(2, data, group, sel, -1, speed);
        return;
    }
    // Below the root, data 0 means a channel or a segment, and a row with children is taken as the
    // channel.
    HTREEITEM channel = children ? item : parent;
    if (IsPlayingNotice(item)) return;
    HTREEITEM date = m_pTreeCtrl->GetParentItem(channel);
    HTREEITEM group = date ? m_pTreeCtrl->GetParentItem(date) : nullptr;
    // Also stops a channel row without segments: its day is then taken for the channel and its
    // group for the day, and the group has no parent.
    if (!date || !group) return;
    const int key = FileListChannelKey(ItemText(channel));
    if (key == -1) return;
    // Double-clicking a channel plays from its first segment, while double-clicking a segment
    // plays that one.
    HTREEITEM segment = children ? FirstChild(channel) : item;
    if (!segment) return;
    auto sel = std::make_shared<FileSelectionMap>();
    (*sel)[key][ItemText(segment)] = channel;
    PostPlay(1, m_pTreeCtrl->GetItemData(date), ItemText(group), sel, window, speed);
}

int CFileListEventImp::SetTreeItemsHilight(const GroupFileListPtr& files, int on)
{
    // While a fill is pending the call is put behind it and repeated later, as the rows to
    // highlight may not exist yet. The lambda copies the shared pointer, so the list lives until
    // then.
    if (DeferBehindFill([this, files, on] { SetTreeItemsHilight(files, on); })) return 1;
    if (!files) return 1;
    for (const _GROUP_FILE_INFO& entry : *files) {
        if (entry.mapChannels.empty()) {
            // In an entry without channels, nDate holds the key of an ungrouped file and not a
            // date.
            auto n = m_tree->normals.find(entry.nDate);
            if (n != m_tree->normals.end()) m_pTreeCtrl->SetItemHilight(n->second, on);
            continue;
        }
        HTREEITEM date = DateItemOf(entry);
        if (!date) continue;
        HTREEITEM group = m_pTreeCtrl->GetParentItem(date);
        for (const auto& ch : entry.mapChannels) {
            HTREEITEM channel = ChildByText(date, FileListChannelText(ch.first));
            if (!channel) continue;
            // The first segment of the channel, in tree order, that the
            // entry names: both sort their texts alike.
            auto k = m_tree->kids.find(channel);
            if (k != m_tree->kids.end()) {
                for (const auto& seg : ch.second) {
                    auto found = k->second.find(FileListTreeIndex::Key(seg.first));
                    if (found != k->second.end()) {
                        m_pTreeCtrl->SetItemHilight(found->second, on);
                        break;
                    }
                }
            }
            if (on) {
                m_pTreeCtrl->SetItemHilight(channel, 1);
            } else if (!m_pTreeCtrl->IsAnyChildItemHilight(channel)) {
                m_pTreeCtrl->SetItemHilight(channel, 0);
            }
        }
        // The day comes before the group because each level judges by the state of the one below
        // it; in the reverse order the group would still see the old highlight of its day.
        for (HTREEITEM up : {date, group}) {
            if (on) {
                m_pTreeCtrl->SetItemHilight(up, 1);
            } else if (!m_pTreeCtrl->IsAnyChildItemHilight(up)) {
                m_pTreeCtrl->SetItemHilight(up, 0);
            }
        }
    }
    return 1;
}

// The channel decides what fileKey means: with -1 it is the key of an ungrouped file, otherwise a
// date value. Group name and segment times come from parsing the file name, and a level that is
// not found ends the search with nullptr.
HTREEITEM CFileListEventImp::FindTreeItemForFile(_QUERY_FILE_INFO request)
{
    FinishPendingFill();
    if (request.channel == -1) {
        auto n = m_tree->normals.find(request.fileKey);
        return n == m_tree->normals.end() ? nullptr : n->second;
    }
    const size_t slash = request.path.rfind(L'/');
    const std::wstring name = slash == std::wstring::npos ? request.path : request.path.substr(slash + 1);
    CNamingRuleParser parser;
    if (!parser.Parse(name.c_str())) return nullptr;
    auto g = m_tree->groups.find(parser.GetName());
    if (g == m_tree->groups.end()) return nullptr;
    HTREEITEM date = ChildByText(g->second, FileListDateText(request.fileKey));
    if (!date) return nullptr;
    HTREEITEM channel = ChildByText(date, FileListChannelText(request.channel));
    if (!channel) return nullptr;
    return ChildByText(channel, SegmentText(parser.GetStartTime(), parser.GetEndTime()));
}

// Looks at the next row under the same parent, not into the following channel or day. A next row
// that is already playing counts as the end too.
int CFileListEventImp::IsLastSegment(HTREEITEM item)
{
    FinishPendingFill();
    HTREEITEM next = m_pTreeCtrl->GetNextSiblingItem(item);
    return !next || m_pTreeCtrl->IsItemHilight(next) ? 1 : 0;
}

// Finds the neighbour of a row and plays it through OnTreeItemDbClick. Rows with item data step
// among their siblings, byDate moves from a segment to a whole day, and otherwise the walk goes
// segment by segment. Returns 0 when there is nowhere to go and 1 once a row has been handed over.
int CFileListEventImp::GetNextTreeItem(HTREEITEM item, int forward, int byDate, int window, int speed)
{
    FinishPendingFill();
    if (!item) return 0;
    CSFTreeCtrl* t = m_pTreeCtrl;
    const DWORD d = t->GetItemData(item);
    HTREEITEM candidate = nullptr;
    bool skipPlaying = true;
    auto lastSegmentOf = [&](HTREEITEM group) -> HTREEITEM {
        HTREEITEM date = LastChild(group);
        HTREEITEM ch = date ? LastChild(date) : nullptr;
        return ch ? LastChild(ch) : nullptr;
    };
    auto firstSegmentOf = [&](HTREEITEM date) -> HTREEITEM {
        HTREEITEM ch = date ? FirstChild(date) : nullptr;
        return ch ? FirstChild(ch) : nullptr;
    };

    if (d != 0) {
        if (forward) {
            candidate = t->GetNextSiblingItem(item);
        } else {
            candidate = t->GetPrevSiblingItem(item);
            // Groups stand above the files, so going back from the topmost file reaches the last
            // group. A group cannot be played itself, so its last segment is taken.
            if (candidate && t->GetItemData(candidate) == 0) candidate = lastSegmentOf(candidate);
        }
    } else if (byDate) {
        // CloseFiles is called before the move, and the target day is then played without the
        // highlight test near the end.
        skipPlaying = false;
        if (auto host = m_wpMainFrame.lock()) host->CloseFiles(0, -1);
        HTREEITEM channel = t->GetParentItem(item);
        HTREEITEM date = channel ? t->GetParentItem(channel) : nullptr;
        HTREEITEM group = date ? t->GetParentItem(date) : nullptr;
        if (!group) return 0;
        if (forward) {
            candidate = t->GetNextSiblingItem(date);
            if (!candidate) {
                HTREEITEM next = t->GetNextSiblingItem(group);
                // The next root row is either a group, which offers its first day, or an ungrouped
                // file, which is itself the target.
                if (next) candidate = t->GetItemData(next) == 0 ? FirstChild(next) : next;
            }
        } else {
            candidate = t->GetPrevSiblingItem(date);
            if (!candidate) {
                HTREEITEM prev = t->GetPrevSiblingItem(group);
                if (prev) {
                    // No test for a file is needed here, because what stands before a group is
                    // another group. The candidate is its last day, so the double-click plays the
                    // checked channels of that day.
                    candidate = LastChild(prev);
                } else if (auto host = m_wpMainFrame.lock()) {
                    host->CloseFiles(0, -1);
                }
            }
        }
    } else {
        HTREEITEM channel = t->GetParentItem(item);
        HTREEITEM date = channel ? t->GetParentItem(channel) : nullptr;
        HTREEITEM group = date ? t->GetParentItem(date) : nullptr;
        if (!group) return 0;
        // The search widens step by step: next segment, first segment of the next channel, of the
        // next day, and finally the next root row. Each step runs only if the one before it found
        // nothing; going back mirrors this with the last segments.
        if (forward) {
            candidate = t->GetNextSiblingItem(item);
            if (!candidate) {
                HTREEITEM nextChannel = t->GetNextSiblingItem(channel);
                if (nextChannel) candidate = FirstChild(nextChannel);
            }
            if (!candidate) {
                HTREEITEM nextDate = t->GetNextSiblingItem(date);
                if (nextDate) candidate = firstSegmentOf(nextDate);
            }
            if (!candidate) {
                HTREEITEM next = t->GetNextSiblingItem(group);
                if (!next) return 0;
                candidate = t->GetItemData(next) != 0 ? next : firstSegmentOf(FirstChild(next));
            }
        } else {
            candidate = t->GetPrevSiblingItem(item);
            if (!candidate) {
                HTREEITEM prevChannel = t->GetPrevSiblingItem(channel);
                if (prevChannel) candidate = LastChild(prevChannel);
            }
            if (!candidate) {
                HTREEITEM prevDate = t->GetPrevSiblingItem(date);
                HTREEITEM ch = prevDate ? LastChild(prevDate) : nullptr;
                if (ch) candidate = LastChild(ch);
            }
            if (!candidate) {
                HTREEITEM prev = t->GetPrevSiblingItem(group);
                if (!prev) return 0;
                candidate = lastSegmentOf(prev);
            }
        }
    }
    if (!candidate) return 0;
    // Steps on from a row that is already playing, as the double-click would just answer with the
    // notice. The recursion ends at the first row that is not highlighted or where no neighbour is
    // left.
    if (skipPlaying && t->IsItemHilight(candidate)) return GetNextTreeItem(candidate, forward, byDate, window, speed);
    // The y of -1 tells OnTreeItemDbClick that x is a window number and not a mouse position.
    POINT pt{window, -1};
    OnTreeItemDbClick(candidate, pt, speed);
    return 1;
}

int CFileListEventImp::IsSingleFileListMode()
{
    return m_pListModeRadio && m_pListModeRadio->GetCheck() != 0 ? 1 : 0;
}

// Order and repeat-one exclude each other, so setting one always sets the other to the opposite:
// ID_ORDER with 0 checks ID_REPEATONE. Other action ids change nothing.
void CFileListEventImp::SetPlayModeMenuCheck(int actionId, int checked)
{
    if (!m_pPlayModeMenu) return;
    if (actionId == ID_ORDER) {
        m_pPlayModeMenu->SetActionChecked(ID_ORDER, checked != 0);
        m_pPlayModeMenu->SetActionChecked(ID_REPEATONE, checked == 0);
    } else if (actionId == ID_REPEATONE) {
        m_pPlayModeMenu->SetActionChecked(ID_ORDER, checked == 0);
        m_pPlayModeMenu->SetActionChecked(ID_REPEATONE, checked != 0);
    }
}

void CFileListEventImp::OnBtnClearSearch()
{
    if (m_pSearchEdit) m_pSearchEdit->SetWindowTextW(L"");
}
