/*
 * Compares two lists of files kept by group, day, channel and segment text. FilterFileGroups
 * splits the first list into what the second also has and what it lacks, and HasCommonFiles tells
 * whether anything is shared. An entry without channels, as made for an ungrouped file, matches on
 * strGroup and nDate alone.
 */
#include "files/filegroupinfo.h"

using SF_SOFT_BASE::CSFDateTime;

// Zeroes the clock, so all times of one day give the same value.
int DateToTime(const CSFDateTime& t)
{
    return CSFDateTime::MakeTime(t.GetYear(), t.GetMonth(), t.GetDay(), 0, 0, 0);
}

// Orders by the low 24 bits, then by the top byte: 2, 0x01000002, 3. The values are unsigned so
// that a top byte of 0x80 or more does not shift as a negative number.
bool CompareChannel(int a, int b)
{
    const unsigned ua = static_cast<unsigned>(a);
    const unsigned ub = static_cast<unsigned>(b);
    if ((ua & 0xFFFFFFu) != (ub & 0xFFFFFFu))
        return (ua & 0xFFFFFFu) < (ub & 0xFFFFFFu);
    return (ua >> 24) < (ub >> 24);
}

namespace {

const _GROUP_FILE_INFO* FindSameDay(const GroupFileList& list, const _GROUP_FILE_INFO& x)
{
    for (const _GROUP_FILE_INFO& y : list) {
        if (y.strGroup == x.strGroup && y.nDate == x.nDate)
            return &y;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<GroupFileList> FilterFileGroups(const std::shared_ptr<GroupFileList>& a,
                                                const std::shared_ptr<GroupFileList>& b, int mode)
{
    auto common = std::make_shared<GroupFileList>();
    auto rest = std::make_shared<GroupFileList>();
    if (!a)
        return common;
    // A missing b counts as empty, so all of a ends up in rest.
    const GroupFileList empty;
    const GroupFileList& other = b ? *b : empty;
    for (const _GROUP_FILE_INFO& x : *a) {
        const _GROUP_FILE_INFO* y = FindSameDay(other, x);
        if (y == nullptr) {
            rest->push_back(x);
            continue;
        }
        if (x.mapChannels.empty()) {
            common->push_back(x);
            continue;
        }
        _GROUP_FILE_INFO inBoth{x.strGroup, x.nDate, {}};
        _GROUP_FILE_INFO notInB{x.strGroup, x.nDate, {}};
        for (const auto& [channel, segments] : x.mapChannels) {
            const auto yc = y->mapChannels.find(channel);
            for (const auto& segment : segments) {
                // A channel appears in a part only when a segment lands there. With segments s and
                // t in a and only t in b, t goes to inBoth and s to notInB.
                const bool shared = yc != y->mapChannels.end() && yc->second.count(segment.first) != 0;
                (shared ? inBoth : notInB).mapChannels[channel].insert(segment);
            }
        }
        if (!inBoth.mapChannels.empty())
            common->push_back(std::move(inBoth));
        if (!notInB.mapChannels.empty())
            rest->push_back(std::move(notInB));
    }
    // Any mode but 1 returns the rest.
    return mode == 1 ? common : rest;
}

bool HasCommonFiles(const std::shared_ptr<GroupFileList>& a, const std::shared_ptr<GroupFileList>& b)
{
    if (!a || !b)
        return false;
    for (const _GROUP_FILE_INFO& x : *a) {
        for (const _GROUP_FILE_INFO& y : *b) {
            if (x.strGroup != y.strGroup || x.nDate != y.nDate)
                continue;
            if (x.mapChannels.empty())
                return true;
            for (const auto& [channel, segments] : x.mapChannels) {
                const auto yc = y.mapChannels.find(channel);
                if (yc == y.mapChannels.end())
                    continue;
                for (const auto& segment : segments) {
                    if (yc->second.count(segment.first) != 0)
                        return true;
                }
            }
        }
    }
    return false;
}
