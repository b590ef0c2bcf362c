#include "files/filemanager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <QDebug>
#include <QDir>
#include <QString>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "files/namingruleparser.h"
#include "files/utf8name.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ORVANE_POOL_POISON(at, size) ASAN_POISON_MEMORY_REGION(at, size)
#define ORVANE_POOL_UNPOISON(at, size) ASAN_UNPOISON_MEMORY_REGION(at, size)
#else
#define ORVANE_POOL_POISON(at, size) ((void)(at), (void)(size))
#define ORVANE_POOL_UNPOISON(at, size) ((void)(at), (void)(size))
#endif

using SF_SOFT_BASE::CSFDateTime;

std::atomic<int> g_nNextNormalFileKey{1};

// What a folder scan found, gathered without the lock. The files of one
// device share one copy of its name.
struct CFileManager::Scan {
    struct Item {
        std::string path;  // UTF-8
        int group = -1;    // index in groups; -1 for an ungrouped file
        int date = 0;
        int channel = 0;
        int segmentStart = 0;
        CSFDateTime start;
        CSFDateTime end;
    };
    // The items in runs, each reserved once for the folder it comes from: a
    // device folder of day folders is not copied over as each day adds to it.
    // Files follow one another in scan order, run after run.
    std::vector<std::vector<Item>> runs;
    std::vector<std::wstring> groups;

    // Room for up to room further items in a run of their own.
    void StartRun(size_t room)
    {
        if (runs.empty() || !runs.back().empty())
            runs.emplace_back();
        runs.back().reserve(room);
    }

    int GroupIndex(const std::wstring& name)
    {
        if (groups.empty() || groups.back() != name)
            groups.push_back(name);
        return static_cast<int>(groups.size()) - 1;
    }
};

namespace {

// Large blocks out of which a tree's segment maps take their nodes, a
// million of them for a million files: the blocks are asked for in huge
// pages, so they are mapped in a few dozen steps instead of a page fault
// every 46 nodes, and a cleared tree gives them back at once. A freed node is
// kept for the next one of its size. Under the address sanitizer, memory of
// the pool that no node holds is poisoned, so a read of a freed node is
// caught as with the heap. Guarded as its tree is.
class NodePool {
public:
    NodePool() = default;
    ~NodePool() { Release(); }
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    void* Allocate(size_t size)
    {
        size = RoundUp(size);
        if (size >= kFree * kAlign)
            return ::operator new(size);
        void*& head = m_free[size / kAlign];
        if (head != nullptr) {
            void* node = head;
            ORVANE_POOL_UNPOISON(node, size);
            head = *static_cast<void**>(node);
            return node;
        }
        if (m_left < size)
            Grow();
        void* node = m_next;
        m_next += size;
        m_left -= size;
        ORVANE_POOL_UNPOISON(node, size);
        return node;
    }

    void Free(void* node, size_t size)
    {
        size = RoundUp(size);
        if (size >= kFree * kAlign) {
            ::operator delete(node);
            return;
        }
        void*& head = m_free[size / kAlign];
        *static_cast<void**>(node) = head;
        head = node;
        ORVANE_POOL_POISON(node, size);
    }

    // Gives every block back: only once no node of the pool is in use.
    void Release()
    {
        for (const auto& [block, size] : m_blocks) {
            ORVANE_POOL_UNPOISON(block, size);  // the addresses may be mapped again
            munmap(block, size);
        }
        m_blocks.clear();
        m_free.fill(nullptr);
        m_next = nullptr;
        m_left = 0;
    }

private:
    static constexpr size_t kAlign = alignof(void*);
    static constexpr size_t kFree = 64;  // free lists of nodes up to 504 bytes
    static constexpr size_t kFirstBlock = size_t{64} << 10;
    static constexpr size_t kLargestBlock = size_t{16} << 20;

    static size_t RoundUp(size_t size) { return (std::max(size, sizeof(void*)) + kAlign - 1) & ~(kAlign - 1); }

    // A new block, each twice the one before up to kLargestBlock: a small
    // model keeps to a few pages.
    void Grow()
    {
        const size_t size = m_blocks.empty() ? kFirstBlock : std::min(m_blocks.back().second * 2, kLargestBlock);
        void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        AdviseHugePages(block, size);
        ORVANE_POOL_POISON(block, size);
        m_blocks.emplace_back(block, size);
        m_next = static_cast<char*>(block);
        m_left = size;
    }

    std::vector<std::pair<void*, size_t>> m_blocks;
    std::array<void*, kFree> m_free{};
    char* m_next = nullptr;
    size_t m_left = 0;
};

// The allocator of the maps whose nodes come from a NodePool.
template <class T>
struct PoolAllocator {
    using value_type = T;
    static_assert(alignof(T) <= alignof(void*), "the pool aligns to a pointer");

    explicit PoolAllocator(NodePool* from) : pool(from) {}
    template <class U>
    PoolAllocator(const PoolAllocator<U>& other) : pool(other.pool)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(pool->Allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { pool->Free(p, n * sizeof(T)); }
    friend bool operator==(const PoolAllocator& a, const PoolAllocator& b) { return a.pool == b.pool; }
    friend bool operator!=(const PoolAllocator& a, const PoolAllocator& b) { return a.pool != b.pool; }

    NodePool* pool;
};

using SegmentMap = std::map<int, CFileInfo, std::less<int>, PoolAllocator<std::pair<const int, CFileInfo>>>;

// Not copied: its nodes belong to its tree's pool.
struct ChannelNode {
    explicit ChannelNode(NodePool* pool) : files(PoolAllocator<std::pair<const int, CFileInfo>>(pool)) {}
    ChannelNode(const ChannelNode&) = delete;
    ChannelNode& operator=(const ChannelNode&) = delete;

    SegmentMap files;  // segment start -> file
};
struct DateNode {
    std::map<int, ChannelNode> channels;
};
struct GroupNode {
    std::map<int, DateNode> dates;
};

// Stores at most this many scanned files per hold of the lock.
constexpr size_t kStoreSlice = 2048;

// A folder's size reserves at most this much for its names at once.
constexpr off_t kMostNameBytesReserved = off_t{64} << 20;

// A name for a log line: invalid bytes shown as U+FFFD, control characters as
// "?", so that a file name cannot forge log lines.
QString Printable(const std::string& bytes)
{
    QString text = QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size()));
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    }
    return text;
}

void LowerAscii(std::wstring* text)
{
    for (wchar_t& c : *text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
}

std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring CleanPath(const std::wstring& path)
{
    return QDir::cleanPath(QString::fromStdWString(path)).toStdWString();
}

}  // namespace

struct CFileManager::Tree {
    NodePool pool;  // before the maps whose nodes it holds
    std::map<std::wstring, GroupNode> groups;
    std::map<int, CFileInfo> normalFiles;              // key -> file
    std::unordered_map<std::string, int> normalKeys;  // UTF-8 path -> key

    void Clear()
    {
        groups.clear();
        normalFiles.clear();
        normalKeys.clear();
        pool.Release();
    }

    // The nodes the last file went to: the files of a scan come in name
    // order, so most follow the one before into the same channel. Valid while
    // the lock is held and nothing is removed.
    struct Cursor {
        const std::wstring* group = nullptr;
        GroupNode* groupNode = nullptr;
        int date = 0;
        DateNode* dateNode = nullptr;
        int channel = 0;
        ChannelNode* channelNode = nullptr;
    };

    // The file added for the item, with its times but no path yet; null
    // when the segment is taken already, *existing then names its path.
    CFileInfo* AddGroupFile(const std::wstring& group, const Scan::Item& item, Cursor* at, std::string* existing)
    {
        if (at->group == nullptr || *at->group != group) {
            at->groupNode = &groups[group];
            at->group = &group;
            at->dateNode = nullptr;
        }
        if (at->dateNode == nullptr || at->date != item.date) {
            at->dateNode = &at->groupNode->dates[item.date];
            at->date = item.date;
            at->channelNode = nullptr;
        }
        if (at->channelNode == nullptr || at->channel != item.channel) {
            at->channelNode = &at->dateNode->channels.try_emplace(item.channel, &pool).first->second;
            at->channel = item.channel;
        }
        auto& files = at->channelNode->files;
        const auto it = files.lower_bound(item.segmentStart);
        if (it != files.end() && it->first == item.segmentStart) {
            *existing = it->second.GetFilePathUtf8();
            return nullptr;
        }
        CFileInfo& file = files.emplace_hint(it, item.segmentStart, CFileInfo())->second;
        file.SetStartTime(item.start);
        file.SetEndTime(item.end);
        return &file;
    }

    void AddNormalFile(int key, const std::string& path)
    {
        if (normalKeys.count(path) != 0)
            return;
        CFileInfo& file = normalFiles[key];
        file.SetFilePathUtf8(path);
        normalKeys.emplace(path, key);
    }

    void RemoveNormalFile(int key)
    {
        const auto it = normalFiles.find(key);
        if (it == normalFiles.end())
            return;
        normalKeys.erase(it->second.GetFilePathUtf8());
        normalFiles.erase(it);
    }

    const ChannelNode* FindChannel(const std::wstring& group, int date, int channel) const
    {
        const auto g = groups.find(group);
        if (g == groups.end())
            return nullptr;
        const auto d = g->second.dates.find(date);
        if (d == g->second.dates.end())
            return nullptr;
        const auto c = d->second.channels.find(channel);
        return c == d->second.channels.end() ? nullptr : &c->second;
    }
};

CFileManager::CFileManager(IFileManagerListener* listener, const std::set<std::wstring>* extensions)
    : m_listener(listener), m_fileTree(std::make_unique<Tree>()), m_searchTree(std::make_unique<Tree>())
{
    if (extensions != nullptr)
        m_extensions = *extensions;
}

CFileManager::~CFileManager()
{
    Clear();
}

CFileManager::Tree& CFileManager::TreeOf(int searchTree) const
{
    return searchTree != 0 ? *m_searchTree : *m_fileTree;
}

int CFileManager::AddPath(const wchar_t* pattern, int* isEmpty, int searchTree)
{
    if (pattern == nullptr)
        return 0;
    int emptyFlag = 1;
    std::string check;
    Scan scan;
    if (orvane_files::EncodeUtf8Strict(pattern, std::wcslen(pattern), &check)) {
        const QString cleaned = QDir::cleanPath(QString::fromStdWString(pattern));
        const int slash = cleaned.lastIndexOf(QLatin1Char('/'));
        // A pattern without a folder part names no folder: nothing is listed.
        if (slash >= 0) {
            const QString folder = slash == 0 ? QStringLiteral("/") : cleaned.left(slash);
            const QByteArray bytes = folder.toUtf8();
            CNamingRuleParser parser(m_extensions.empty() ? nullptr : &m_extensions);
            ScanFolder(std::string(bytes.constData(), static_cast<size_t>(bytes.size())), 1, nullptr, &parser,
                       &scan, &emptyFlag);
        }
    }
    Store(scan, searchTree);
    if (isEmpty != nullptr)
        *isEmpty = emptyFlag;
    NotifyListener(searchTree);
    return 1;
}

void CFileManager::ScanFolder(const std::string& folder, int level, const CSFDateTime* folderDay,
                              CNamingRuleParser* rule, Scan* scan, int* isEmpty) const
{
    *isEmpty = 1;
    if (level > 2)
        return;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;

    // The names of the folder one after another in one buffer: no allocation
    // per entry. A name is at most NAME_MAX bytes.
    struct Entry {
        size_t at;
        uint16_t length;
        unsigned char type;
    };
    std::string names;
    std::vector<Entry> entries;
    // Most file systems give a folder the size of its entries, a little more
    // than the bytes of its names: reserved at once, a folder of many
    // thousand files is not copied over each time the buffer doubles.
    struct stat folderStat {};
    if (fstat(dirfd(dir), &folderStat) == 0 && folderStat.st_size > 0)
        names.reserve(static_cast<size_t>(std::min<off_t>(folderStat.st_size, kMostNameBytesReserved)));
    while (const dirent* e = readdir(dir)) {
        // Hidden files are dot-files; this also skips "." and "..".
        if (e->d_name[0] == '.')
            continue;
        const size_t length = std::strlen(e->d_name);
        entries.push_back({names.size(), static_cast<uint16_t>(length), e->d_type});
        names.append(e->d_name, length);
    }
    const auto nameOf = [&names](const Entry& e) { return std::string_view(names.data() + e.at, e.length); };
    // Byte order, so that which of two files of one segment wins does not
    // depend on the file system.
    std::sort(entries.begin(), entries.end(),
              [&nameOf](const Entry& a, const Entry& b) { return nameOf(a) < nameOf(b); });

    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    if (!orvane_files::IsValidUtf8(prefix.data(), prefix.size())) {
        closedir(dir);
        return;
    }
    scan->StartRun(entries.size());
    CNamingRuleParser& parser = *rule;
    std::string entryName;  // for the calls that need a terminated name
    for (auto next = entries.begin(); next != entries.end(); ++next) {
        const Entry& entry = *next;
        const std::string_view name = nameOf(entry);
        if (!orvane_files::IsValidUtf8(name.data(), name.size())) {
            qInfo().noquote() << QStringLiteral("Skipped a name that is not valid UTF-8 in %1: %2")
                                     .arg(Printable(folder), Printable(std::string(name)));
            continue;
        }
        if (prefix.size() + name.size() >= PATH_MAX)
            continue;

        // Only two kinds of entry matter: a day folder (in the given folder)
        // and a file with an accepted extension. The name tells which one an
        // entry could be, before its type is asked of the file system.
        const bool dayName = level == 1 && parser.IsDateFolderNameUtf8(name.data(), name.size());
        const size_t dot = name.rfind('.');
        const bool recordingName =
            !dayName && dot != std::string_view::npos &&
            parser.IsAcceptedExtensionUtf8(name.data() + dot, name.size() - dot);
        if (!dayName && !recordingName)
            continue;
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            // stat follows symbolic links and opens nothing.
            struct stat st {};
            entryName.assign(name.data(), name.size());
            if (fstatat(dirfd(dir), entryName.c_str(), &st, 0) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }

        if (type == DT_DIR) {
            if (dayName) {
                const CSFDateTime day = parser.GetFolderDate();
                int subEmpty = 1;
                ScanFolder(prefix + std::string(name), level + 1, &day, rule, scan, &subEmpty);
                if (subEmpty == 0)
                    *isEmpty = 0;
                // This folder's later files come after the day's.
                scan->StartRun(static_cast<size_t>(entries.end() - next - 1));
            }
            continue;
        }
        // FIFOs, sockets and devices named like recordings are left alone.
        if (type != DT_REG || !recordingName)
            continue;
        *isEmpty = 0;

        Scan::Item& item = scan->runs.back().emplace_back();
        item.path.reserve(prefix.size() + name.size());
        item.path.append(prefix).append(name);
        if (parser.ParseUtf8(name.data(), dot)) {
            const CSFDateTime& start = parser.GetStartTime();
            const bool sameDay = folderDay == nullptr ||
                                 (folderDay->GetYear() == start.GetYear() && folderDay->GetMonth() == start.GetMonth() &&
                                  folderDay->GetDay() == start.GetDay());
            if (sameDay) {
                item.group = scan->GroupIndex(parser.GetName());
                item.date = parser.GetDateValue();
                item.channel = parser.GetChannel();
                item.segmentStart = parser.GetStartValue();
                item.start = start;
                item.end = parser.GetEndTime();
            }
        }
    }
    closedir(dir);
}

void CFileManager::Store(Scan& scan, int searchTree)
{
    auto run = scan.runs.begin();
    size_t at = 0;
    while (run != scan.runs.end()) {
        std::vector<std::pair<std::string, std::string>> dropped;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            Tree::Cursor fileAt;
            Tree::Cursor searchAt;
            std::string existing;
            for (size_t stored = 0; stored < kStoreSlice; ++stored) {
                while (run != scan.runs.end() && at == run->size()) {
                    ++run;
                    at = 0;
                }
                if (run == scan.runs.end())
                    break;
                Scan::Item& item = (*run)[at++];
                if (item.group >= 0) {
                    const std::wstring& group = scan.groups[static_cast<size_t>(item.group)];
                    if (searchTree != 0) {
                        if (CFileInfo* file = m_searchTree->AddGroupFile(group, item, &searchAt, &existing))
                            file->SetFilePathUtf8(item.path);
                    }
                    // The file list takes the scanned path itself: no copy.
                    if (CFileInfo* file = m_fileTree->AddGroupFile(group, item, &fileAt, &existing))
                        file->SetFilePathUtf8(std::move(item.path));
                    else if (existing != item.path)
                        dropped.emplace_back(item.path, existing);
                    continue;
                }
                auto known = m_fileTree->normalKeys.find(item.path);
                int key;
                if (known == m_fileTree->normalKeys.end()) {
                    key = g_nNextNormalFileKey.fetch_add(1);
                    m_fileTree->AddNormalFile(key, item.path);
                } else {
                    key = known->second;
                }
                if (searchTree != 0)
                    m_searchTree->AddNormalFile(key, item.path);
            }
        }
        for (const auto& [path, kept] : dropped) {
            qInfo().noquote() << QStringLiteral("Recording %1 not listed: %2 holds the same segment")
                                     .arg(Printable(path), Printable(kept));
        }
    }
}

void CFileManager::NotifyListener(int searchTree)
{
    struct Day {
        std::wstring group;
        int date;
        std::vector<int> channels;
    };
    std::vector<Day> days;
    std::vector<std::pair<int, CFileInfo>> normals;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const Tree& tree = TreeOf(searchTree);
        for (const auto& [group, node] : tree.groups) {
            for (const auto& [date, day] : node.dates) {
                Day d{group, date, {}};
                for (const auto& channel : day.channels)
                    d.channels.push_back(channel.first);
                std::sort(d.channels.begin(), d.channels.end(), CompareChannel);
                days.push_back(std::move(d));
            }
        }
        normals.assign(tree.normalFiles.begin(), tree.normalFiles.end());
    }
    if (m_listener == nullptr)
        return;
    for (Day& d : days) {
        CSFDateTime local(static_cast<uint32_t>(d.date));
        m_listener->OnGroupAdded(d.group.c_str(), d.date, &local, std::move(d.channels));
    }
    for (auto& [key, file] : normals)
        m_listener->OnNormalFileAdded(key, &file);
}

int CFileManager::BuildSearchList(const std::wstring& keyword)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_searchTree->Clear();
    if (keyword.empty())
        return 0;
    std::wstring lowered = keyword;
    LowerAscii(&lowered);
    std::string word;
    if (!orvane_files::EncodeUtf8Strict(lowered, &word))
        return 1;  // no stored name holds such text
    // Whether the file name (after the last "/") holds the word, ASCII
    // letters in any case, compared as UTF-8 bytes; no copies.
    const auto matches = [&word](const std::string& path) {
        const size_t slash = path.rfind('/');
        const size_t from = slash == std::string::npos ? 0 : slash + 1;
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        for (size_t at = from; at + word.size() <= path.size(); ++at) {
            size_t k = 0;
            while (k < word.size() && lower(path[at + k]) == word[k])
                ++k;
            if (k == word.size())
                return true;
        }
        return false;
    };
    // The file-list tree is walked in key order, so every insertion goes at
    // the end of its map.
    auto& groups = m_searchTree->groups;
    for (const auto& [group, node] : m_fileTree->groups) {
        GroupNode* groupCopy = nullptr;
        for (const auto& [date, day] : node.dates) {
            DateNode* dayCopy = nullptr;
            for (const auto& [channel, channelNode] : day.channels) {
                ChannelNode* channelCopy = nullptr;
                for (const auto& [segment, file] : channelNode.files) {
                    if (!matches(file.GetFilePathUtf8()))
                        continue;
                    if (groupCopy == nullptr)
                        groupCopy = &groups.emplace_hint(groups.end(), group, GroupNode())->second;
                    if (dayCopy == nullptr)
                        dayCopy = &groupCopy->dates.emplace_hint(groupCopy->dates.end(), date, DateNode())->second;
                    if (channelCopy == nullptr)
                        channelCopy =
                            &dayCopy->channels.try_emplace(dayCopy->channels.end(), channel, &m_searchTree->pool)->second;
                    channelCopy->files.emplace_hint(channelCopy->files.end(), segment, file);
                }
            }
        }
    }
    for (const auto& [key, file] : m_fileTree->normalFiles) {
        if (matches(file.GetFilePathUtf8()))
            m_searchTree->AddNormalFile(key, file.GetFilePathUtf8());
    }
    return 1;
}

int CFileManager::GetGroupFileList(std::list<_GROUP_FILE_INFO>* out, CPathList::Builder* paths,
                                   int searchTree) const
{
    if (out == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    const Tree& tree = TreeOf(searchTree);
    if (paths != nullptr) {
        // One allocation for the offsets and one for the bytes.
        size_t count = 0;
        size_t bytes = 0;
        for (const auto& group : tree.groups) {
            for (const auto& day : group.second.dates) {
                for (const auto& channel : day.second.channels) {
                    count += channel.second.files.size();
                    for (const auto& segment : channel.second.files)
                        bytes += segment.second.GetFilePathUtf8().size();
                }
            }
        }
        paths->Reserve(count, bytes);
    }
    for (const auto& [group, node] : tree.groups) {
        for (const auto& [date, day] : node.dates) {
            _GROUP_FILE_INFO entry{group, date, {}};
            for (const auto& [channel, channelNode] : day.channels) {
                auto& segments = entry.mapChannels.emplace_hint(entry.mapChannels.end(), channel,
                                                                std::map<std::wstring, void*>())->second;
                for (const auto& segment : channelNode.files) {
                    // Segment texts of one day ascend with their starts: each
                    // goes at the end.
                    segments.emplace_hint(segments.end(), segment.second.GetSegmentText(), nullptr);
                    if (paths != nullptr)
                        paths->AppendUtf8(segment.second.GetFilePathUtf8());
                }
            }
            out->push_back(std::move(entry));
        }
    }
    return out->empty() ? 0 : 1;
}

int CFileManager::GetNormalFileList(std::list<_NORMAL_FILE_INFO>* out, CPathList::Builder* paths,
                                    int searchTree) const
{
    if (out == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    const Tree& tree = TreeOf(searchTree);
    if (paths != nullptr && !tree.normalFiles.empty()) {
        size_t bytes = 0;
        for (const auto& normal : tree.normalFiles)
            bytes += normal.second.GetFilePathUtf8().size();
        paths->Reserve(tree.normalFiles.size(), bytes);
    }
    for (const auto& [key, file] : tree.normalFiles) {
        out->push_back({key, file.GetFilePath()});
        if (paths != nullptr)
            paths->AppendUtf8(file.GetFilePathUtf8());
    }
    return out->empty() ? 0 : 1;
}

bool CFileManager::FindFileBySegment(const wchar_t* group, const wchar_t* segmentText, int date, int channel,
                                     CFileInfo* out) const
{
    if (group == nullptr || segmentText == nullptr || out == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    const ChannelNode* node = m_fileTree->FindChannel(group, date, channel);
    if (node == nullptr)
        return false;
    for (const auto& segment : node->files) {
        if (segment.second.GetSegmentText() == segmentText) {
            *out = segment.second;
            return true;
        }
    }
    return false;
}

bool CFileManager::FindNormalFile(int key, CFileInfo* out) const
{
    if (out == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_fileTree->normalFiles.find(key);
    if (it == m_fileTree->normalFiles.end())
        return false;
    *out = it->second;
    return true;
}

int CFileManager::FindNormalFileKey(const wchar_t* path) const
{
    if (path == nullptr)
        return 0;
    std::string cleaned;
    if (!orvane_files::EncodeUtf8Strict(CleanPath(path), &cleaned))
        return 0;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_fileTree->normalKeys.find(cleaned);
    return it == m_fileTree->normalKeys.end() ? 0 : it->second;
}

bool CFileManager::FindDateNode(const wchar_t* group, int date, DayChannels* out) const
{
    if (group == nullptr || out == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto g = m_fileTree->groups.find(group);
    if (g == m_fileTree->groups.end())
        return false;
    const auto d = g->second.dates.find(date);
    if (d == g->second.dates.end())
        return false;
    out->clear();
    for (const auto& [channel, node] : d->second.channels)
        (*out)[channel].insert(node.files.begin(), node.files.end());
    return true;
}

std::list<_GROUP_FILE_INFO>* CFileManager::BuildGroupInfoForPath(std::list<_GROUP_FILE_INFO>* out,
                                                                 const std::wstring& path) const
{
    if (out == nullptr)
        return out;
    std::wstring title = FileNameOf(path);
    const size_t dot = title.rfind(L'.');
    if (dot != std::wstring::npos)
        title.erase(dot);
    // A file kept ungrouped (a name by the rule in another day's folder) is
    // named by its key, whatever its name says.
    const int key = FindNormalFileKey(path.c_str());
    CNamingRuleParser parser;
    if (key == 0 && parser.Parse(title.c_str())) {
        CFileInfo file;
        file.SetStartTime(parser.GetStartTime());
        file.SetEndTime(parser.GetEndTime());
        _GROUP_FILE_INFO entry{parser.GetName(), DateToTime(parser.GetStartTime()), {}};
        entry.mapChannels[parser.GetChannel()].emplace(file.GetSegmentText(), nullptr);
        out->push_back(std::move(entry));
    } else {
        out->push_back({title, key, {}});
    }
    return out;
}

void CFileManager::VisitGroupTree(const TreeVisitor& visitor) const
{
    if (!visitor)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [group, node] : m_fileTree->groups) {
        for (const auto& [date, day] : node.dates) {
            for (const auto& [channel, channelNode] : day.channels) {
                for (const auto& [segment, file] : channelNode.files)
                    visitor(group, date, channel, segment, file);
            }
        }
    }
}

void CFileManager::RemoveFiles(const wchar_t* group, const wchar_t* segmentText, int searchTree, int date,
                               int channel, int key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Tree& tree = TreeOf(searchTree);
    if (key != 0) {
        tree.RemoveNormalFile(key);
        return;
    }
    if (group == nullptr)
        return;
    const auto g = tree.groups.find(group);
    if (g == tree.groups.end())
        return;
    auto& dates = g->second.dates;
    if (channel != -1) {
        if (segmentText == nullptr)
            return;
        const auto d = dates.find(date);
        if (d == dates.end())
            return;
        auto& channels = d->second.channels;
        const auto c = channels.find(channel);
        if (c == channels.end())
            return;
        auto& files = c->second.files;
        for (auto it = files.begin(); it != files.end(); ++it) {
            if (it->second.GetSegmentText() == segmentText) {
                files.erase(it);
                break;
            }
        }
        if (files.empty())
            channels.erase(c);
        if (channels.empty())
            dates.erase(d);
    } else if (date != 0) {
        dates.erase(date);
    } else {
        dates.clear();
    }
    if (dates.empty())
        tree.groups.erase(g);
}

void CFileManager::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_fileTree->Clear();
    m_searchTree->Clear();
}
