/*
 * Turns the records listed from a recorder's disk into day groups and then into a flat list. Each
 * AddDiskRecords call empties the store; Add then checks a record's times and channel, has
 * MakeVirtualPath name it and files it under a key of group name and day, while a record that
 * fails is logged and left out. BuildRecordList copies the groups into rows and hands them to
 * SortAndGroupRecords. The path also carries the record's length, which SizeFromVirtualPath reads
 * back, so the two must agree on the order of the path's components.
 */
#include "files/diskrecordstore.h"

#include "calendarday.h"

#include <QDebug>
#include <QString>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "base/sflocaltimecache.h"
#include "files/filegroupinfo.h"
#include "files/recordorder.h"
#include "files/recorderfields.h"
#include "files/utf8name.h"
#include "services/recordertime.h"

using SF_SOFT_BASE::CSFDateTime;

namespace {

const wchar_t kGroupName[] = L"Extern";
// Exclusive bound on the zero-based channel: the largest accepted, 0xFFFFFE, becomes 0xFFFFFF when
// Add stores it plus one, which still fits the low 24 bits that CompareChannel orders by first.
constexpr int kMaxChannel = 0xFFFFFF;

bool IsRealTime(const CSFDateTime& t)
{
    return orvane_files::IsCalendarDay(t.GetYear(), t.GetMonth(), t.GetDay()) && t.GetHour() <= 23 &&
           t.GetMinute() <= 59 && t.GetSecond() <= 59;
}

// Reads a text field up to its first zero byte or its end and checks it for a
// path component: not empty, valid UTF-8, no "/", "..", "." alone or control
// character.
bool ReadComponent(const char* field, size_t size, std::wstring* out)
{
    // A field filled to its last byte has no terminator, so the search is bounded by size.
    const void* zero = std::memchr(field, 0, size);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size;
    if (length == 0 || !orvane_files::DecodeUtf8Strict(field, length, out))
        return false;
    if (*out == L"." || out->find(L"..") != std::wstring::npos)
        return false;
    for (const wchar_t c : *out) {
        // A slash would add a component and shift those after it, and SizeFromVirtualPath finds
        // the length by counting components.
        if (c == L'/' || c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return false;
    }
    return true;
}

template <size_t N>
bool ReadComponent(const char (&field)[N], std::wstring* out)
{
    return ReadComponent(field, N, out);
}

// A path built as printf would with "%<width>d" (spaces) and "%0<width>d"
// (zeros after any sign), in a buffer of its own: past its end the path only
// counts as too long.
class PathText {
public:
    static constexpr size_t kCapacity = 512;

    PathText& Text(const std::wstring& t) { return Text(t.data(), t.size()); }
    PathText& Text(const wchar_t* t) { return Text(t, std::wcslen(t)); }
    PathText& Text(const wchar_t* t, size_t n)
    {
        // m_size never passes kCapacity, so the subtraction cannot wrap. A piece that does not fit
        // is dropped whole, and m_over stays set even if a shorter piece fits later.
        if (n > kCapacity - m_size) {
            m_over = true;
            return *this;
        }
        std::wmemcpy(m_buffer + m_size, t, n);
        m_size += n;
        return *this;
    }
    PathText& Char(wchar_t c) { return Text(&c, 1); }
    PathText& Num(long long v, int zeros = 0, int spaces = 0)
    {
        wchar_t digits[48];
        size_t end = sizeof(digits) / sizeof(digits[0]);
        size_t at = end;
        unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        do {
            digits[--at] = static_cast<wchar_t>(L'0' + u % 10);
            u /= 10;
        } while (u != 0);
        // The sign counts towards the width, as in printf: -5 with zeros 3 has width 2, gets one
        // zero and comes out as "-05". Pass zeros or spaces, not both: the loop for spaces does
        // not count the zeros added before it.
        const int width = static_cast<int>(end - at) + (v < 0 ? 1 : 0);
        for (int i = width; i < zeros; ++i)
            digits[--at] = L'0';
        if (v < 0)
            digits[--at] = L'-';
        for (int i = width; i < spaces; ++i)
            digits[--at] = L' ';
        return Text(digits + at, end - at);
    }
    // "%4d<sep>%02d<sep>%02d"
    PathText& Date(const CSFDateTime& t, wchar_t sep)
    {
        return Num(t.GetYear(), 0, 4).Char(sep).Num(t.GetMonth(), 2).Char(sep).Num(t.GetDay(), 2);
    }
    // "%02d<sep>%02d<sep>%02d"
    PathText& Clock(const CSFDateTime& t, wchar_t sep)
    {
        return Num(t.GetHour(), 2).Char(sep).Num(t.GetMinute(), 2).Char(sep).Num(t.GetSecond(), 2);
    }
    size_t Size() const { return m_over ? kCapacity + 1 : m_size; }
    std::wstring Str() const { return std::wstring(m_buffer, m_size); }

private:
    wchar_t m_buffer[kCapacity];
    size_t m_size = 0;
    bool m_over = false;
};

}  // namespace

CDiskRecordStore::CDiskRecordStore()
{
    InitRecordTypeNames();
}

CDiskRecordStore::~CDiskRecordStore() = default;

void CDiskRecordStore::Clear()
{
    m_groups.clear();
}

bool CDiskRecordStore::MakeVirtualPath(const _FILE_INFO& r, const CSFDateTime& s, std::wstring* path,
                                       std::string* why)
{
    // The disk names a record by the recorder's own type and end, which the
    // search may have rewritten for display.
    CSFDateTime e;
    UnpackRecorderTime(&e, recorderfields::RecorderEnd(r));
    // Formatted by hand: this runs for every record of a disk (up to 50,000
    // at once), where the printf family costs more than all the rest.
    PathText p;
    if (r.layout == 0) {
        std::wstring disk;
        std::wstring partition;
        if (!ReadComponent(r.diskName, &disk) || !ReadComponent(r.partitionName, &partition)) {
            *why = "unusable disk or partition name";
            return false;
        }
        // "/mnt/<disk>/<partition>/%4d-%02d-%02d/%03d/%02d.%02d.%02d-%02d.%02d.%02d/%d/%u/%u.dav"
        p.Text(L"/mnt/").Text(disk).Char(L'/').Text(partition).Char(L'/');
        // This layout writes the channel one-based and three digits wide, the other zero-based and
        // unpadded: channel 0 gives "001" here and "0" there.
        p.Date(s, L'-').Char(L'/').Num(r.channel + 1LL, 3).Char(L'/');
        p.Clock(s, L'.').Char(L'-').Clock(e, L'.').Char(L'/');
        p.Num(static_cast<int8_t>(recorderfields::RecorderType(r))).Char(L'/').Num(r.length).Char(L'/').Num(r.fileNumber).Text(L".dav");
    } else {
        std::wstring name;
        if (!ReadComponent(r.fileName, &name)) {
            *why = "unusable file name";
            return false;
        }
        const wchar_t* stream = r.stream == 1 ? L"Main" : r.stream == 2 ? L"Extra1" : r.stream == 3 ? L"Extra2" : L"";
        // "/var/local/%4d-%02d-%02d-%02d-%02d-%02d/<same of the end>/%d/dav/<stream>/%u/<name>"
        p.Text(L"/var/local/").Date(s, L'-').Char(L'-').Clock(s, L'-').Char(L'/');
        p.Date(e, L'-').Char(L'-').Clock(e, L'-').Char(L'/');
        p.Num(r.channel).Text(L"/dav/").Text(stream).Char(L'/').Num(r.length).Char(L'/').Text(name);
    }
    // An overflowed path reports kCapacity + 1, so this test catches it only while kMaxRecordPath
    // is at most kCapacity; with a larger limit a path with pieces left out would pass.
    if (p.Size() > kMaxRecordPath) {
        *why = "path too long";
        return false;
    }
    *path = p.Str();
    return true;
}

// Returns bytes from the eighth component, which holds the length in KiB in both layouts when the
// stream has a name: 2048 there gives 2048 * 1024 = 2097152. Too few components or anything but
// digits gives 0, the same as a length of zero.
uint64_t CDiskRecordStore::SizeFromVirtualPath(const std::wstring& path)
{
    int part = 0;
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == L'/')
            ++i;
        if (i >= path.size())
            break;
        size_t end = path.find(L'/', i);
        if (end == std::wstring::npos)
            end = path.size();
        if (part == 7) {
            uint64_t kib = 0;
            for (size_t k = i; k < end; ++k) {
                const wchar_t c = path[k];
                if (c < L'0' || c > L'9')
                    return 0;
                // At this limit kib * 10 + 9 is still at most UINT64_MAX / 1024, so neither the
                // next step nor the final multiplication wraps.
                if (kib > (UINT64_MAX / 1024 - 9) / 10)
                    return 0;  // would not fit in bytes
                kib = kib * 10 + static_cast<uint64_t>(c - L'0');
            }
            return kib * 1024;
        }
        ++part;
        i = end;
    }
    return 0;
}

// What the records of one call share: the days' time values and the group
// the last record went to (a disk lists a day's records together).
struct CDiskRecordStore::AddState {
    SF_SOFT_BASE::CSFLocalTimeCache clock;
    int lastDate = 0;
    // Not owned. It stays good while groups are added, as m_groups holds each one through a
    // unique_ptr; clearing m_groups would leave it dangling.
    tagRecordGroupInfo* lastGroup = nullptr;
};

bool CDiskRecordStore::Add(const _FILE_INFO& r, AddState* state)
{
    CSFDateTime start;
    CSFDateTime end;
    UnpackRecorderTime(&start, r.startTime);
    UnpackRecorderTime(&end, r.endTime);

    std::string why;
    std::wstring path;
    int date = 0;
    // The order matters: DayStart gets only a date that passed IsRealTime, and the path is built
    // only once time, channel and day are accepted. MakeVirtualPath reports failure through why,
    // so its return value is not needed here.
    if (!IsRealTime(start) || !IsRealTime(end))
        why = "invalid time";
    else if (r.channel < 0 || r.channel >= kMaxChannel)
        why = "invalid channel";
    else if ((date = state->clock.DayStart(start.GetYear(), start.GetMonth(), start.GetDay())) <= 0)
        why = "date out of range";
    else
        MakeVirtualPath(r, start, &path, &why);
    if (!why.empty()) {
        qInfo().noquote() << QStringLiteral("Skipped a disk record (channel %1, start 0x%2): %3")
                                 .arg(r.channel)
                                 .arg(r.startTime, 8, 16, QLatin1Char('0'))
                                 .arg(QString::fromStdString(why));
        return false;
    }

    tagRecordItemInfo item;
    item.nChannel = r.channel + 1;
    // Types up to 5 move up by one, 0 to 1 and 5 to 6; larger ones reach NormalizeRecordType
    // unchanged.
    const int type = r.recordType <= 5 ? r.recordType + 1 : r.recordType;
    item.nRecordType = NormalizeRecordType(type);
    item.nStreamKind = 1;
    item.file.strPath = std::move(path);
    item.file.stStart = start;
    item.file.stEnd = end;
    item.file.nLength = r.length;
    item.file.nFileKind = 1;

    // A record of the same day as the last one skips the key and the lookup. A day that comes back
    // after another finds its earlier group through the key.
    if (state->lastGroup == nullptr || state->lastDate != date) {
        PathText key;  // "Extern|<date>"
        key.Text(kGroupName).Char(L'|').Num(date);
        std::unique_ptr<tagRecordGroupInfo>& group = m_groups[key.Str()];
        if (!group) {
            group = std::make_unique<tagRecordGroupInfo>();
            group->strName = kGroupName;
            group->nDate = date;
        }
        state->lastDate = date;
        state->lastGroup = group.get();
    }
    state->lastGroup->records.push_back(std::move(item));
    return true;
}

template <class Records>
int CDiskRecordStore::AddAll(const Records& records)
{
    // Must come before the first Add, since state then points into m_groups. An empty input leaves
    // an empty store and still returns 1.
    Clear();
    AddState state;
    unsigned long long total = 0;
    for (const _FILE_INFO& r : records) {
        total += r.length;
        Add(r, &state);
    }
    qInfo("Search Record, SizeOfAll :%llu", total);
    return 1;
}

int CDiskRecordStore::AddDiskRecords(const std::list<_FILE_INFO>& records) { return AddAll(records); }

int CDiskRecordStore::AddDiskRecords(const std::vector<_FILE_INFO>& records) { return AddAll(records); }

void CDiskRecordStore::BuildRecordList(std::vector<tagListRecordInfo>* out,
                                       std::map<int, std::vector<int>>* batches) const
{
    // With no list to fill, batches is left untouched as well.
    if (out == nullptr)
        return;
    out->clear();
    size_t total = 0;
    for (const auto& entry : m_groups)
        total += entry.second->records.size();
    out->reserve(total);
    for (const auto& [key, group] : m_groups) {
        for (const tagRecordItemInfo& item : group->records) {
            tagListRecordInfo info;
            info.nChannel = item.nChannel;
            // Keeps the low 32 bits: a length of 0xFFFFFFFF shows as -1, and casting back to
            // uint32_t restores it.
            info.nSize = static_cast<int>(static_cast<uint32_t>(item.file.nLength));
            info.stStart = item.file.stStart;
            info.stEnd = item.file.stEnd;
            info.strPath = item.file.strPath;
            info.nRecordType = item.nRecordType;
            info.nStreamKind = item.nStreamKind;
            info.strGroupName = group->strName;
            info.nBatch = -1;
            info.nFileKind = item.file.nFileKind;
            out->push_back(std::move(info));
        }
    }
    SortAndGroupRecords(out, batches);
}
