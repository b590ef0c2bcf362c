#include "ToolBox/Download/disksearchpager.h"

#include <algorithm>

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
}
