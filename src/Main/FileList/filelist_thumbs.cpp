// The thumbnails of the file-list panel, the collecting of files from the
// tree and every deletion from the screen.
#include <malloc.h>

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <set>

#include "filelist.h"
#include "files/filemanager.h"
#include "files/namingruleparser.h"
#include "services/servicehooks.h"
#include "services/translate.h"
#include "ui/sfskin.h"

namespace {

// Shown in place of the confirmation while GetOpeningCount reports at least one file, so the
// deletion has to be started again later.
constexpr const wchar_t* kBusyOpening =
    L"This operation can't accomplish as the videos are opening now, please retry later!";
constexpr const wchar_t* kConfirmPlaying =
    L"The item you want to delete is in the operating now. Are you sure to delete?";

// A null list counts as an empty one, so callers may pass either.
bool IsEmptyList(const GroupFileListPtr& files) { return !files || files->empty(); }

// A checked day may hold channels without a checked segment: such a list
// names no file.
bool NamesAnyFile(const GroupFileListPtr& files)
{
    if (!files) return false;
    for (const _GROUP_FILE_INFO& e : *files) {
        // An entry without channels stands for one ungrouped file, with its key in nDate, and so
        // names a file by itself. A day with channels 1 and 2 but no segment under either names
        // none.
        if (e.mapChannels.empty()) return true;
        for (const auto& ch : e.mapChannels) {
            if (!ch.second.empty()) return true;
        }
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- fill slices

void CFileListEventImp::QueueFill(std::function<int()> step) { m_fillSteps.push_back(std::move(step)); }

namespace {

// The position within one queued run of units. It is shared between the copies of a step, so a
// step that was queued again goes on where the last one stopped.
struct FillUnits {
    size_t next = 0;
    size_t count = 0;
    std::function<int(size_t)> unit;
};

}  // namespace

// Splits a long run of equal work into steps of limited weight. The unit is called once for each
// index from 0 to count - 1, in order, and returns its weight.
void CFileListEventImp::QueueFillUnits(size_t count, std::function<int(size_t)> unit)
{
    if (count == 0) return;
    auto units = std::make_shared<FillUnits>();
    units->count = count;
    units->unit = std::move(unit);
    // A named step so that it can queue itself again.
    struct Step {
        // A plain pointer is enough: the steps live in this object's own queue.
        CFileListEventImp* list;
        std::shared_ptr<FillUnits> units;
        int operator()() const
        {
            int weight = 0;
            // A unit that returns 0 or less still counts as 1, so one step runs kUnitsPerStep
            // units at the most.
            while (units->next < units->count && weight < kUnitsPerStep)
                weight += std::max(1, units->unit(units->next++));
            // The rest goes to the front, ahead of steps queued later; at the back, a later change
            // could run before the cards it is meant for exist.
            if (units->next < units->count) list->m_fillSteps.push_front(*this);
            return weight;
        }
    };
    QueueFill(Step{this, units});
}

// The first slice runs at once in the caller's task. With the timer already posted, or from within
// a step, nothing is done here, as the slice to come picks the new steps up.
void CFileListEventImp::StartFill()
{
    if (!m_fillPosted && !m_inFill) RunFillSlice();
}

void CFileListEventImp::RunFillSlice()
{
    // A step can call out to code that lands here again; the flag keeps a second slice from
    // running inside the first.
    if (m_inFill) return;
    m_inFill = true;
    int items = 0;
    // A slice ends at kFillChunk items or after kFillSliceMs, whichever comes
    // first: what a card costs depends on the style and the list's length.
    QElapsedTimer clock;
    clock.start();
    // The limits are tested between steps, never within one, so a slice can exceed them by its
    // last step.
    while (!m_fillSteps.empty() && items < kFillChunk && clock.elapsed() < kFillSliceMs) {
        // The step leaves the queue before it runs, because it may push its own remainder to the
        // front.
        std::function<int()> step = std::move(m_fillSteps.front());
        m_fillSteps.pop_front();
        items += step();
    }
    m_inFill = false;
    ++m_sliceCount;
    if (items > m_longestSlice) m_longestSlice = items;
    // The host hears of new cards once per slice, not once per card, and only after m_inFill is
    // down, so that what it calls in reply is not taken for part of the fill.
    if (m_thumbnailsAdded) {
        m_thumbnailsAdded = false;
        if (auto host = m_wpMainFrame.lock()) host->OnThumbnailsListed();
    }
    // m_fillPosted keeps the timer from being started twice for the same remaining steps.
    if (!m_fillSteps.empty() && !m_fillPosted && m_fillTimer) {
        m_fillPosted = true;
        m_fillTimer->start();
    }
}

// True means the change was queued behind the pending steps and the caller must not make it; false
// means to make it now. Within a fill the answer is false, since a queued change that calls its
// method again would otherwise queue itself for ever.
bool CFileListEventImp::DeferBehindFill(const std::function<void()>& change)
{
    if (m_inFill || m_fillSteps.empty()) return false;
    QueueFill([change] {
        change();
        return 1;
    });
    return true;
}

// Runs the whole queue at once, without the limits of RunFillSlice. Methods that read or remove
// items call it first, so they never work on a half-filled list. Called from within a step it
// returns at once and the list may still be incomplete.
void CFileListEventImp::FinishPendingFill()
{
    if (m_inFill) return;
    m_inFill = true;
    // What is finished here runs in the caller's GUI task: it counts as one
    // slice.
    int items = 0;
    // Testing the queue afresh each time also takes in what the steps put back, such as the
    // remainder of a run of units.
    while (!m_fillSteps.empty()) {
        std::function<int()> step = std::move(m_fillSteps.front());
        m_fillSteps.pop_front();
        items += step();
    }
    // m_thumbnailsAdded stays set here; the next RunFillSlice passes it on to the host.
    m_inFill = false;
    if (items > m_longestSlice) m_longestSlice = items;
}

// ---------------------------------------------------------------- thumbnails

void CFileListEventImp::FillGraphicList(const std::shared_ptr<const CPathList>& paths, int searchMode)
{
    // The thumbnails' search mode is their own flag; the recorder-disk search
    // keeps its busy state apart.
    m_bThumbSearchMode = searchMode;
    if (!paths || !m_pGraphicList) return;
    m_loadingPicture = SFSkinFilePath(QStringLiteral("pic_video loading.png")).toStdWString();
    // The captured pointer keeps the path list alive until the last card is made, even when the
    // caller has let go of it.
    QueueFillUnits(paths->Size(), [this, paths, searchMode](size_t i) {
        AddThumbnail(CPathRef(paths, i), searchMode);
        return kThumbnailWeight;
    });
    // What a long listing handed across (the scan, the listing and its path
    // list, made on the helper loop) is freed once its last card is made,
    // but the allocator keeps those pages: they go back to the system then,
    // in a slice of their own (the step ends the slice it ran in and puts
    // the release first in the next).
    if (paths->Size() >= static_cast<size_t>(kReleaseAfterItems)) {
        QueueFill([this] {
            m_fillSteps.push_front([] {
                malloc_trim(0);
                // The full weight again, so no further step shares the slice with the release.
                return kFillChunk;
            });
            return kFillChunk;
        });
    }
    StartFill();
}

// Must run with a graphic list present; FillGraphicList checks that before it queues the units.
void CFileListEventImp::AddThumbnail(const CPathRef& path, int /*searchMode*/)
{
    // One record per path: a path listed again (after a search or a plain
    // listing alike) shows its record again, with its id, picture and flags.
    auto known = m_itemByPath.find(path.Utf8());
    if (known != m_itemByPath.end()) {
        // SetShown tells whether the state changed, so a path listed twice in one go does not get
        // a second card.
        if (m_thumbs.SetShown(known->second->nID, true)) ShowThumbnail(*known->second);
        return;
    }
    tagGListItem_Info info;
    // Ids only grow and records are appended, so the list is in ascending id order;
    // GetNextListItem depends on that.
    info.nID = ++m_nNextItemId;
    info.strFilePath = path;
    info.strSize = L"0MB";
    // Both m_thumbs and m_itemByPath keep this iterator, so a record may only leave the list
    // together with its entries in the two.
    auto it = m_spGraphicItems->insert(m_spGraphicItems->end(), std::move(info));
    m_thumbs.Add(it->nID, it);
    m_itemByPath.emplace(it->strFilePath.Utf8(), it);
    m_thumbnailsAdded = true;
    m_thumbs.SetShown(it->nID, true);
    ShowThumbnail(*it);
}

// Lends the shared texts to the record for the length of the AddListItem call by swapping them in
// and out, which copies no string. The record ends as it began.
void CFileListEventImp::ShowThumbnail(tagGListItem_Info& record)
{
    // The control copies the texts it is given; the record keeps no copy of
    // the loading picture or of the zero time.
    const bool loading = record.strPicturePath.empty();
    // nValue4 stays 0 until SetThumbnailTime stores a real time.
    const bool zeroTime = record.nValue4 == 0;
    if (loading) {
        // The path is worked out here when a card is shown before any FillGraphicList has set it.
        if (m_loadingPicture.empty())
            m_loadingPicture = SFSkinFilePath(QStringLiteral("pic_video loading.png")).toStdWString();
        record.strPicturePath.swap(m_loadingPicture);
    }
    if (zeroTime) record.strTime.swap(m_zeroTime);
    m_pGraphicList->AddListItem(record);
    // The same swap undoes the loan. If it were left out, the shared text would be gone for the
    // next card and this record would count as having a text of its own.
    if (zeroTime) record.strTime.swap(m_zeroTime);
    if (loading) record.strPicturePath.swap(m_loadingPicture);
}

// Pending cards are made first, so the caller sees every listed file and not just those of the
// slices run so far; GetGraphicListItems does the same.
CSFGraphicList* CFileListEventImp::GetGraphicList()
{
    FinishPendingFill();
    return m_pGraphicList;
}

std::shared_ptr<GListItemList> CFileListEventImp::GetGraphicListItems()
{
    FinishPendingFill();
    return m_spGraphicItems;
}

// The pointer leads into the list itself, so it is good only until that record is erased. An
// unknown id gives null.
tagGListItem_Info* CFileListEventImp::FindItemById(int id)
{
    const GListItemList::iterator* it = m_thumbs.Find(id);
    return it ? &**it : nullptr;
}

tagGListItem_Info* CFileListEventImp::FindItemByPath(const std::wstring& path)
{
    // The map is keyed by the UTF-8 form of the path, so a wide path has to be converted before it
    // is looked up.
    auto it = m_itemByPath.find(CPathList::Utf8Of(path));
    return it == m_itemByPath.end() ? nullptr : &*it->second;
}

// Picks the first card near the view that has no probe yet, so what the user looks at comes before
// the rest of a long list. Null means nothing near the view is waiting.
const tagGListItem_Info* CFileListEventImp::NextThumbnailToProbe()
{
    if (!m_pGraphicList) return nullptr;
    for (int id : m_pGraphicList->GetItemIdsNearView()) {
        if (m_thumbs.IsUnprobed(id)) return FindItemById(id);
    }
    return nullptr;
}

void CFileListEventImp::OnListItemsInViewChanged()
{
    // The cards that came into view wait for their probes: the chain starts
    // again when it had run out. Within a fill the slice's end tells.
    if (m_inFill) {
        // RunFillSlice reads this flag at its end, so many cards coming into view during a fill
        // cause one call to the host.
        m_thumbnailsAdded = true;
        return;
    }
    // The old probe is given up first, so the host can turn to the cards now in view.
    DropProbeOutOfView();
    if (auto host = m_wpMainFrame.lock()) host->OnThumbnailsListed();
}

// Gives up the last probe started when its card has been scrolled away.
void CFileListEventImp::DropProbeOutOfView()
{
    // A record handed to a probe whose probe was not closed yet (state 0).
    tagGListItem_Info* item = m_probedLast != 0 ? FindItemById(m_probedLast) : nullptr;
    // Nothing is dropped for a record that is gone, has no handle (nValue1 is 0) or whose probe
    // state is no longer 0.
    if (!item || item->nValue1 == 0 || item->nValue2 != 0 || !m_pGraphicList) return;
    const std::vector<int> near = m_pGraphicList->GetItemIdsNearView();
    if (std::find(near.begin(), near.end(), item->nID) != near.end()) return;
    auto host = m_wpMainFrame.lock();
    if (!host) return;
    // Cleared by hand, because SetThumbnailHandle with 0 does not touch it. The zero handle marks
    // the record unprobed again, so NextThumbnailToProbe offers it once it scrolls back.
    m_probedLast = 0;
    SetThumbnailHandle(item->nID, 0);
    host->CancelThumbnail(item->strFilePath.Path());
}

// The record itself goes last, since the steps before it read its id and path. The iterator comes
// by value because m_thumbs drops its own copy on the way, and it is dead on return.
void CFileListEventImp::EraseThumbnail(GListItemList::iterator item)
{
    // The control is asked only for a card it really shows; hidden records have none.
    if (m_thumbs.SetShown(item->nID, false)) m_pGraphicList->DeleteListItem(item->nID);
    m_thumbs.Erase(item->nID);
    m_itemByPath.erase(item->strFilePath.Utf8());
    m_spGraphicItems->erase(item);
}

// Like the other setters it stores the value in the record as well as in the control, so a card
// shown again later has it. A result for a record already removed is ignored.
void CFileListEventImp::SetThumbnailSize(int id, const std::wstring& text)
{
    tagGListItem_Info* item = FindItemById(id);
    if (!item) return;
    item->strSize = text;
    m_pGraphicList->SetItemFileSize(id, text);
}

void CFileListEventImp::SetThumbnailTime(int id, const std::wstring& text)
{
    tagGListItem_Info* item = FindItemById(id);
    if (!item) return;
    // From here on ShowThumbnail takes the record's own time instead of the zero time.
    item->nValue4 = 1;
    item->strTime = text;
    m_pGraphicList->SetItemFileTime(id, text);
}

void CFileListEventImp::SetThumbnailPicture(int id, const std::wstring& path, int fisheye)
{
    tagGListItem_Info* item = FindItemById(id);
    if (!item) return;
    // A 0 does not wipe out a value stored before.
    if (fisheye != 0) item->nValue6 = fisheye;
    item->nValue3 = 1;
    // A non-empty path also ends the use of the loading picture in ShowThumbnail.
    item->strPicturePath = path;
    m_pGraphicList->SetItemPicture(id, path);
}

// A non-zero value takes the record out of the unprobed ones and remembers it as the last probe,
// the one DropProbeOutOfView looks at; 0 makes it wait for a probe again.
void CFileListEventImp::SetThumbnailHandle(int id, int value)
{
    tagGListItem_Info* item = FindItemById(id);
    if (!item) return;
    item->nValue1 = value;
    m_thumbs.SetUnprobed(id, value == 0);
    if (value != 0) m_probedLast = id;
}

void CFileListEventImp::SetThumbnailState(int id, int value)
{
    // Any state other than 0 keeps DropProbeOutOfView from cancelling this record's probe.
    if (tagGListItem_Info* item = FindItemById(id)) item->nValue2 = value;
}

int CFileListEventImp::SetListItemsHilight(const GroupFileListPtr& files, int on)
{
    // The files may still wait for their cards, so the change goes behind the fill. When its turn
    // comes this method runs again within the fill and gets past this line.
    if (DeferBehindFill([this, files, on] { SetListItemsHilight(files, on); })) return 1;
    ForEachModelFile(files, [this, on](const std::wstring& path) {
        tagGListItem_Info* item = FindItemByPath(path);
        if (!item) return;
        // The mark is kept in the record because OnListItemDbClick and GetNextListItem read it to
        // tell a playing file.
        item->nValue5 = on;
        m_pGraphicList->SetItemHilight(item->nID, on != 0);
    });
    return 1;
}

void CFileListEventImp::OnListItemClick(int id)
{
    if (m_pGraphicList) m_pGraphicList->ChangeOthersSelectedState(id);
}

// Serves real double clicks and GetNextListItem alike. The file is asked for by date, name,
// channel and segment when its name follows the rule, otherwise by its key.
void CFileListEventImp::OnListItemDbClick(int id, POINT& pt, int speed)
{
    FinishPendingFill();
    auto host = m_wpMainFrame.lock();
    if (host) host->ReportUsageOnce("LocalPlay");
    tagGListItem_Info* item = FindItemById(id);
    if (item) {
        if (item->nValue5 != 0) {
            NotifyMsg(Translate(L"Already Playing!"), true);
            return;
        }
        const std::wstring path = item->strFilePath.Path();
        const size_t slash = path.rfind(L'/');
        const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
        const size_t dot = name.rfind(L'.');
        // Only the last dot counts: "/v/day/clip.01.mp4" gives the name "clip.01.mp4" and the
        // title "clip.01".
        const std::wstring title = dot == std::wstring::npos ? name : name.substr(0, dot);
        // A negative y says that x is a window number and not a position: {3, -1} plays in window
        // 3, while a real click gives -1.
        const int window = pt.y < 0 ? pt.x : -1;
        // A file that the model keeps ungrouped (a name by the rule in
        // another day's folder) plays by its key, whatever its name says.
        std::shared_ptr<CFileManager> fm = host ? host->GetFileManager() : nullptr;
        const int normalKey = fm ? fm->FindNormalFileKey(path.c_str()) : 0;
        CNamingRuleParser parser;
        if (normalKey == 0 && parser.Parse(title.c_str())) {
            const SF_SOFT_BASE::CSFDateTime& s = parser.GetStartTime();
            const SF_SOFT_BASE::CSFDateTime& e = parser.GetEndTime();
            // The hour is padded with a blank and not a zero: 9:05:07 to 10:00:00 becomes "
            // 9:05:07-10:00:00". The text is a key in the selection, so every character of it
            // counts.
            const std::wstring segment =
                QString::asprintf("%2d:%02d:%02d-%2d:%02d:%02d", s.GetHour(), s.GetMinute(), s.GetSecond(),
                                  e.GetHour(), e.GetMinute(), e.GetSecond())
                    .toStdWString();
            auto sel = std::make_shared<FileSelectionMap>();
            (*sel)[parser.GetChannel()][segment] = nullptr;
            if (host) {
                host->PostGetFilePath(1, static_cast<unsigned>(DateToTime(s)), parser.GetName(), sel, window,
                                      speed);
            }
        } else if (host) {
            auto sel = std::make_shared<FileSelectionMap>();
            (*sel)[normalKey][std::wstring()] = nullptr;
            host->PostGetFilePath(0, static_cast<unsigned>(normalKey), std::wstring(), sel, window, speed);
        }
    }
    ResetMapTrack(false);
}

// Returns 1 when a neighbour of the given file was found and handed on to play, 0 at the end of
// the list or for an unknown path.
int CFileListEventImp::GetNextListItem(const _QUERY_FILE_INFO* request, int forward, int window)
{
    FinishPendingFill();
    if (!request) return 0;
    tagGListItem_Info* current = FindItemByPath(request->path);
    if (!current) return 0;
    const unsigned c = static_cast<unsigned>(current->nID);
    int chosen = 0;
    if (forward) {
        for (const tagGListItem_Info& item : *m_spGraphicItems) {
            // Records that a search has hidden are passed over, as are those playing already.
            if (static_cast<unsigned>(item.nID) > c && item.nValue5 == 0 && m_thumbs.IsShown(item.nID)) {
                chosen = item.nID;
                break;
            }
        }
    } else {
        // The list runs in ascending id order, so the last candidate before the current record is
        // the nearest one. With ids 1, 2, 4 and 7, the current one 7 and 4 playing, the choice is
        // 2.
        for (const tagGListItem_Info& item : *m_spGraphicItems) {
            if (static_cast<unsigned>(item.nID) >= c) break;
            if (item.nValue5 == 0) chosen = item.nID;
        }
    }
    if (chosen == 0) return 0;
    // The y of -1 makes OnListItemDbClick read x as the window.
    POINT pt{window, -1};
    OnListItemDbClick(chosen, pt, request->speedIndex);
    return 1;
}

// ---------------------------------------------------------------- collecting

GroupFileListPtr CFileListEventImp::CollectCheckedFiles() { return CollectFiles(0); }
GroupFileListPtr CFileListEventImp::CollectPlayingFiles() { return CollectFiles(1); }
GroupFileListPtr CFileListEventImp::CollectAllFiles() { return CollectFiles(2); }

// Walks the tree index in its display order and takes the checked items (kind 0), the highlighted
// ones (1) or all (2). The result is never null, though it may be empty, and the grouped days come
// before the ungrouped files.
GroupFileListPtr CFileListEventImp::CollectFiles(int kind)
{
    FinishPendingFill();
    auto out = std::make_shared<std::list<_GROUP_FILE_INFO>>();
    if (!m_pTreeCtrl) return out;
    CSFTreeCtrl* t = m_pTreeCtrl;
    auto taken = [&](HTREEITEM item, bool segment) {
        switch (kind) {
        // A segment has to be exactly in state 1, while for an ungrouped file any state but 0 will
        // do.
        case 0: return segment ? t->GetCheck(item) == 1 : t->GetCheck(item) != 0;
        case 1: return t->IsItemHilight(item) != 0;
        default: return true;
        }
    };
    for (const auto& g : m_tree->groupOrder) {
        HTREEITEM group = g.second;
        const std::wstring groupText = ItemText(group);
        auto dates = m_tree->kids.find(group);
        if (dates == m_tree->kids.end()) continue;
        for (const auto& d : dates->second) {
            HTREEITEM date = d.second;
            _GROUP_FILE_INFO entry;
            entry.strGroup = groupText;
            entry.nDate = static_cast<int>(t->GetItemData(date));
            auto channels = m_tree->channelOrder.find(date);
            if (channels == m_tree->channelOrder.end()) continue;
            for (HTREEITEM ch : channels->second) {
                if (kind == 1 && !t->IsItemHilight(ch)) continue;
                const int key = FileListChannelKey(ItemText(ch));
                if (key == -1) continue;
                // This creates the channel's entry even if no segment is taken below, so a day can
                // come out with empty channels. NamesAnyFile exists to tell such a list from one
                // that names files.
                auto& segments = entry.mapChannels[key];
                auto segs = m_tree->kids.find(ch);
                if (segs == m_tree->kids.end()) continue;
                for (const auto& s : segs->second) {
                    if (taken(s.second, true)) segments[FileListTreeIndex::Text(s.first)] = s.second;
                }
            }
            // A day without any channel must not get out: an empty mapChannels stands for an
            // ungrouped file, and the date would be taken for its key.
            if (!entry.mapChannels.empty()) out->push_back(std::move(entry));
        }
    }
    for (const auto& n : m_tree->normalOrder) {
        HTREEITEM item = n.second;
        if (!taken(item, false)) continue;
        _GROUP_FILE_INFO entry;
        entry.strGroup = ItemText(item);
        // For an ungrouped file the item data is its key, so nDate holds no date here.
        entry.nDate = static_cast<int>(t->GetItemData(item));
        out->push_back(std::move(entry));
    }
    return out;
}

// ---------------------------------------------------------------- removing

int CFileListEventImp::RemoveTreeItems(const GroupFileListPtr& files)
{
    FinishPendingFill();
    if (!files || !m_pTreeCtrl) return 1;
    for (const _GROUP_FILE_INFO& entry : *files) {
        if (entry.mapChannels.empty()) {
            // Only an ungrouped file's root item carries its key.
            auto n = m_tree->normals.find(entry.nDate);
            if (n != m_tree->normals.end()) DeleteIndexed(n->second);
            continue;
        }
        HTREEITEM date = DateItemOf(entry);
        if (!date) continue;
        // Read before anything is deleted, as a removed date item can no longer tell its parent.
        HTREEITEM group = m_pTreeCtrl->GetParentItem(date);
        for (const auto& ch : entry.mapChannels) {
            HTREEITEM channel = ChildByText(date, FileListChannelText(ch.first));
            if (!channel) continue;
            for (const auto& seg : ch.second) {
                if (HTREEITEM s = ChildByText(channel, seg.first)) DeleteIndexed(s);
            }
            // Parents go from the bottom up and only once they are empty: removing the last
            // segment of a day's only channel takes the channel, then the day and, if nothing else
            // is in it, the group.
            if (!m_pTreeCtrl->ItemHasChildren(channel)) DeleteIndexed(channel);
        }
        if (!m_pTreeCtrl->ItemHasChildren(date)) DeleteIndexed(date);
        if (group && !m_pTreeCtrl->ItemHasChildren(group)) DeleteIndexed(group);
    }
    return 1;
}

// Turns list entries into file paths by asking the file manager and calls fn for each one found;
// entries it does not know are skipped. It therefore has to run while the manager still holds the
// files.
void CFileListEventImp::ForEachModelFile(const GroupFileListPtr& files,
                                         const std::function<void(const std::wstring&)>& fn)
{
    if (IsEmptyList(files)) return;
    auto host = m_wpMainFrame.lock();
    std::shared_ptr<CFileManager> fm = host ? host->GetFileManager() : nullptr;
    if (!fm) return;
    CFileInfo info;
    for (const _GROUP_FILE_INFO& entry : *files) {
        if (entry.mapChannels.empty()) {
            // With no channels, nDate is the key of an ungrouped file.
            if (fm->FindNormalFile(entry.nDate, &info)) fn(info.GetFilePath());
            continue;
        }
        for (const auto& ch : entry.mapChannels) {
            for (const auto& seg : ch.second) {
                if (fm->FindFileBySegment(entry.strGroup.c_str(), seg.first.c_str(), entry.nDate, ch.first, &info)) {
                    fn(info.GetFilePath());
                }
            }
        }
    }
}

// Collects the ids first and erases afterwards, so that it can tell beforehand whether any card
// will be left.
int CFileListEventImp::RemoveThumbnailsOfFiles(const GroupFileListPtr& files)
{
    FinishPendingFill();
    std::set<int> gone;
    size_t shownGone = 0;
    ForEachModelFile(files, [&](const std::wstring& path) {
        auto it = m_itemByPath.find(CPathList::Utf8Of(path));
        // A path named twice is counted once; a double count would spoil the comparison with
        // ShownCount below.
        if (it == m_itemByPath.end() || !gone.insert(it->second->nID).second) return;
        if (m_thumbs.IsShown(it->second->nID)) ++shownGone;
    });
    // The control removes one card at a time by placing the others again:
    // when every shown card goes, it is emptied at once.
    if (shownGone > 0 && shownGone == m_thumbs.ShownCount()) {
        m_pGraphicList->DeleteAllListItem();
        // With all records marked hidden, EraseThumbnail finds no card to delete and only drops
        // the records.
        m_thumbs.HideAll();
    }
    for (int id : gone) {
        if (const GListItemList::iterator* item = m_thumbs.Find(id)) EraseThumbnail(*item);
    }
    return 1;
}

void CFileListEventImp::CancelThumbnailsOfFiles(const GroupFileListPtr& files)
{
    auto host = m_wpMainFrame.lock();
    if (!host) return;
    ForEachModelFile(files, [&host](const std::wstring& path) { host->CancelThumbnail(path); });
}

// The common end of the deletions: "files" leave the tree, the tools and the model, while
// "closing" names the ones to close first and may be null. Removing the thumbnails and cancelling
// their probes look paths up in the model, so the model's own deletion is posted last.
void CFileListEventImp::FinishDeletion(const GroupFileListPtr& files, const GroupFileListPtr& closing,
                                       bool removeThumbnails)
{
    auto host = m_wpMainFrame.lock();
    // Cut mode is left before its file closes, and only if something really has to close.
    if (host && NamesAnyFile(closing)) {
        host->CloseCutMode();
        host->CloseDeletedFiles(closing);
    }
    if (!NamesAnyFile(files)) return;
    RemoveTreeItems(files);
    // OnListItemDelete passes false, having erased its one card already.
    if (removeThumbnails) RemoveThumbnailsOfFiles(files);
    CancelThumbnailsOfFiles(files);
    if (host) {
        host->RemoveDeletedFilesFromTools(files);
        host->PostDelCertainFile(files);
    }
}

// In tree mode the checked files go; in the other mode the whole list does, after a question.
void CFileListEventImp::OnBtnDelFile()
{
    FinishPendingFill();
    auto host = m_wpMainFrame.lock();
    if (!host) return;
    if (m_pTreeModeRadio && m_pTreeModeRadio->GetCheck()) {
        GroupFileListPtr checked = CollectCheckedFiles();
        GroupFileListPtr playing = CollectPlayingFiles();
        // Without a playing file among the checked ones there is nothing to close and no question
        // to ask.
        if (!HasCommonFiles(checked, playing)) {
            FinishDeletion(checked, nullptr, true);
            return;
        }
        if (host->GetOpeningCount() >= 1) {
            NotifyMsg(Translate(kBusyOpening), true);
            return;
        }
        // Yes deletes all checked files and closes those picked with flag 1; any other answer
        // deletes only the list picked with flag 0 and closes nothing.
        if (ShowMsgBox(Translate(kConfirmPlaying), Translate(L"Prompt"), 1) == 1) {
            FinishDeletion(checked, FilterFileGroups(checked, playing, 1), true);
        } else {
            FinishDeletion(FilterFileGroups(checked, playing, 0), nullptr, true);
        }
        return;
    }
    if (host->GetOpeningCount() >= 1) {
        NotifyMsg(Translate(kBusyOpening), true);
        return;
    }
    if (m_pGraphicList->GetItemNumber() < 1) {
        ShowMsgBox(Translate(L"The current file list is empty."), Translate(L"Prompt"), 0);
        return;
    }
    if (ShowMsgBox(Translate(L"Are you sure to empty the current file list?"), Translate(L"Prompt"), 1) != 1) return;
    // Taken before FinishDeletion, which removes the highlighted tree items this is read from.
    GroupFileListPtr playing = CollectPlayingFiles();
    FinishDeletion(CollectAllFiles(), playing, true);
}

void CFileListEventImp::OnListItemDelete(int id)
{
    FinishPendingFill();
    const GListItemList::iterator* foundAt = m_thumbs.Find(id);
    if (!foundAt) return;
    // A copy of the iterator, because the pointer leads into m_thumbs, whose entry goes when the
    // card is erased.
    const GListItemList::iterator found = *foundAt;
    auto host = m_wpMainFrame.lock();
    std::shared_ptr<CFileManager> fm = host ? host->GetFileManager() : nullptr;
    if (!fm) return;
    GroupFileListPtr playing = CollectPlayingFiles();
    auto files = std::make_shared<std::list<_GROUP_FILE_INFO>>();
    // The entry is built from the record's path, so this has to happen before EraseThumbnail.
    fm->BuildGroupInfoForPath(files.get(), found->strFilePath.Path());
    GroupFileListPtr closing;
    if (HasCommonFiles(files, playing)) {
        if (host->GetOpeningCount() >= 1) {
            NotifyMsg(Translate(kBusyOpening), true);
            return;
        }
        // Unlike the tree's deletion, a refusal here leaves everything as it was, as there is only
        // the one file.
        if (ShowMsgBox(Translate(kConfirmPlaying), Translate(L"Prompt"), 1) != 1) return;
        closing = files;
    }
    EraseThumbnail(found);
    FinishDeletion(files, closing, false);
}

// Deletes what the tree names in the regular way, then empties the controls and indices outright.
// Playing files are not closed here: the closing list is null, and ClearAllLists closes them
// itself when asked to.
void CFileListEventImp::DeleteAllItems()
{
    FinishPendingFill();
    GroupFileListPtr all = CollectAllFiles();
    FinishDeletion(all, nullptr, true);
    // What no listing of the model named goes too.
    if (m_pGraphicList) m_pGraphicList->DeleteAllListItem();
    if (m_pTreeCtrl) m_pTreeCtrl->DeleteAllItems();
    m_tree->Clear();
    m_spGraphicItems->clear();
    // Both indices hold iterators into the list just emptied, so they must be cleared along with
    // it.
    m_thumbs.Clear();
    m_itemByPath.clear();
}

// Empties the screen but keeps the thumbnail records: they are only marked hidden, and
// AddThumbnail shows them again with their id and picture when the search lists their path.
void CFileListEventImp::ClearForSearch()
{
    // Steps still waiting belong to the listing being replaced, so they are dropped and not
    // finished.
    m_fillSteps.clear();
    if (m_pTreeCtrl) m_pTreeCtrl->DeleteAllItems();
    m_tree->Clear();
    if (m_pGraphicList) m_pGraphicList->DeleteAllListItem();
    m_thumbs.HideAll();
}
