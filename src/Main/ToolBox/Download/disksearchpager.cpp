#include "ToolBox/Download/disksearchpager.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "ToolBox/Download/downloadnames.h"
#include "base/sfdatetime.h"
#include "services/recordertime.h"

using SF_SOFT_BASE::CSFDateTime;

namespace {

std::string RecordKey(const _FILE_INFO& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof(r)); }

}  // namespace

CDiskSearchPager::CDiskSearchPager(int disks, int disk, _TIME start, int physical)
    : m_disk(disk), m_physical(physical), m_start(start), m_physicalOf(static_cast<size_t>(std::max(disks, 0)), -1)
{
}

_TIME CDiskSearchPager::CorrectEndTime(_TIME end)
{
    CSFDateTime parts;
    UnpackRecorderTime(&parts, end);
    const int32_t value = CSFDateTime::MakeTime(parts.GetYear(), parts.GetMonth(), parts.GetDay(), parts.GetHour(),
                                                parts.GetMinute(), parts.GetSecond());
    if (value <= 0)
        return end;
    _TIME fixed = 0;
    PackRecorderTime(fixed, CSFDateTime(static_cast<uint32_t>(value)));
    return fixed;
}

bool CDiskSearchPager::AddPage(const _FILE_INFO* page, unsigned count, unsigned capacity)
{
    count = std::min(count, capacity);
    for (unsigned i = 0; i < count; ++i) {
        const int p = downloadnames::PhysicalDiskNumber(page[i]);
        if (p >= 0)
            m_seen.insert(p);
    }
    if (m_seen.size() > m_physicalOf.size())
        return false;  // more physical disks than disks
    size_t k = 0;
    for (int p : m_seen)
        m_physicalOf[k++] = p;
    if (m_disk < 0 || static_cast<size_t>(m_disk) >= m_physicalOf.size())
        return false;
    // An empty disk shows no number; the registry's number keeps the others'
    // records off it.
    const int wanted = m_physical >= 0 ? m_physical : m_physicalOf[static_cast<size_t>(m_disk)];

    std::set<std::string> nextBoundary;
    const _TIME lastStart = count ? page[count - 1].startTime : m_start;
    for (unsigned i = 0; i < count; ++i) {
        const _FILE_INFO& r = page[i];
        const bool atBoundary = r.startTime == lastStart;
        if (r.startTime == m_start && m_boundary.count(RecordKey(r)))
            continue;  // listed from the page before
        if (atBoundary)
            nextBoundary.insert(RecordKey(r));
        Sort(r, wanted);
    }
    if (count < capacity || lastStart <= m_start)
        return false;  // the last page, or a full page that does not move on
    m_start = lastStart;
    m_boundary.swap(nextBoundary);
    return true;
}

void CDiskSearchPager::Sort(_FILE_INFO r, int wanted)
{
    const int p = downloadnames::PhysicalDiskNumber(r);
    if (p < 0 || p != wanted)
        return;  // another disk's record, or a disk name shorter than 3 bytes (no disk)
    if (r.layout == 0) {
        if (r.recordType == 5) {
            m_pictures.push_back(r);
            return;
        }
        if (r.recordType == 7 || r.recordType == 8 || r.recordType == 15)
            return;
    } else {
        if (r.pictureMark == 2) {
            m_pictures.push_back(r);
            return;
        }
        if (((r.endTime >> 12) & 31u) >= 24u)
            downloadnames::SetShownEnd(&r, CorrectEndTime(r.endTime));
    }
    int code = 0;
    switch (r.channel) {
    case 101: code = 34; break;
    case 100: code = 35; break;
    case 104: code = 36; break;
    case 102: code = 37; break;
    case 103: code = 38; break;
    default: break;
    }
    if (code != 0)
        downloadnames::SetTableCode(&r, code);
    if (r.length > 128u || r.channel == 189)
        m_video.push_back(r);
    else
        m_short.push_back(r);
}

namespace {

// A record's channel, layout, stream and type: the records of one recording
// share them.
std::tuple<int32_t, uint8_t, uint8_t, uint8_t> RecordingOf(const _FILE_INFO& r)
{
    return std::make_tuple(r.channel, r.layout, r.stream, r.recordType);
}

int64_t Seconds(_TIME t)
{
    CSFDateTime parts;
    UnpackRecorderTime(&parts, t);
    return CSFDateTime::MakeTime(parts.GetYear(), parts.GetMonth(), parts.GetDay(), parts.GetHour(),
                                 parts.GetMinute(), parts.GetSecond());
}

}  // namespace

void CDiskSearchPager::Finish()
{
    // A recorder leaves records of 128 KiB or less that hold no recording
    // (a file it had only begun): those stay out. A short record that a
    // recording runs through (a still picture between two long ones, cut
    // into a segment of its own) is part of it and is listed: records of one
    // channel, layout, stream and type that each start later than the one
    // before and at most 2 seconds after its end form one run, and a run
    // with a long record lists its short ones too.
    if (m_short.empty())
        return;
    struct Entry {
        const _FILE_INFO* record;
        bool isShort;
    };
    std::map<std::tuple<int32_t, uint8_t, uint8_t, uint8_t>, std::vector<Entry>> recordings;
    for (const _FILE_INFO& r : m_video)
        recordings[RecordingOf(r)].push_back({&r, false});
    for (const _FILE_INFO& r : m_short)
        recordings[RecordingOf(r)].push_back({&r, true});
    std::vector<_FILE_INFO> listed;
    for (auto& [key, entries] : recordings) {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.record->startTime < b.record->startTime; });
        size_t runBegin = 0;
        for (size_t i = 1; i <= entries.size(); ++i) {
            const bool continues = i < entries.size() &&
                                   entries[i].record->startTime > entries[i - 1].record->startTime &&
                                   Seconds(entries[i].record->startTime) <= Seconds(entries[i - 1].record->endTime) + 2;
            if (continues)
                continue;
            const bool hasLong = std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(runBegin),
                                             entries.begin() + static_cast<std::ptrdiff_t>(i),
                                             [](const Entry& e) { return !e.isShort; });
            for (size_t k = runBegin; k < i && hasLong; ++k) {
                if (entries[k].isShort)
                    listed.push_back(*entries[k].record);
            }
            runBegin = i;
        }
    }
    m_short.clear();
    if (listed.empty())
        return;
    m_video.insert(m_video.end(), listed.begin(), listed.end());
    std::stable_sort(m_video.begin(), m_video.end(),
                     [](const _FILE_INFO& a, const _FILE_INFO& b) { return a.startTime < b.startTime; });
}
