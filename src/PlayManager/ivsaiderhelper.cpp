/*
 * Turns binary statistic frames and a JSON rule table into text labels drawn beside each rule's
 * region. Frames and rules arrive separately: ParseAiderFrame keeps the latest numbers,
 * SetRulesFromJson the geometry, and MakeStatisticLabels joins them by index, so a region's label
 * needs both. BuildStatisticTexts then hands the labels to the overlay library on a given port.
 * The rules, the numbers and the current frame type are shared state under m_lock, which is
 * released before the library is called.
 */
#include "PlayManager/ivsaiderhelper.h"

#include "brisel/brisel.h"
#include "services/translate.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace {

// Reads a little-endian value byte by byte, so p needs no alignment: bytes 2C 01 give 300. The
// caller must have checked that two bytes are there.
uint16_t ReadU16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Leftmost point of a list (smallest x, the earlier of equal x); slot 0 when
// the list has no points.
__IVS_WEB_RULE_POINT Leftmost(const __IVS_WEB_RULE_POINT* list, int32_t count)
{
    // The count comes from the rule table; capping it keeps the scan inside the fixed array.
    if (count > kIvsRulePoints)
        count = kIvsRulePoints;
    __IVS_WEB_RULE_POINT best = list[0];
    for (int32_t i = 1; i < count; ++i) {
        if (list[i].x < best.x)
            best = list[i];
    }
    return best;
}

std::string Narrow(const wchar_t* text)
{
    return QString::fromWCharArray(text).toLocal8Bit().toStdString();
}

// Formats a label of at most 256 characters.
template <class... A>
std::string Format(const wchar_t* format, A... args)
{
    wchar_t buffer[257] = {0};
    std::swprintf(buffer, 257, format, args...);
    return Narrow(buffer);
}

}  // namespace

CIvsAiderHelper::CIvsAiderHelper() : m_vehicleType(kVehicleFrameType), m_crowdType(kCrowdFrameType) {}

void CIvsAiderHelper::SetRulesFromJson(const char* json)
{
    // Parsing fills a private table outside the lock, so readers see either the whole old table or
    // the whole new one.
    auto table = std::make_shared<__IVS_WEB_RULE_ARRAY>();
    if (!ParseIvsRules(json, table.get()))
        return;  // the new table goes, the old one stays
    std::lock_guard<std::mutex> lock(m_lock);
    m_rules = std::move(table);
}

// Returns true when the frame was of a known type and its data was stored. Every false return
// comes before the first change, so a rejected frame leaves the previous numbers in place.
bool CIvsAiderHelper::ParseAiderFrame(const unsigned char* frame, int length)
{
    if (!frame || length < 2)
        return false;
    const size_t len = static_cast<size_t>(length);
    const uint16_t type = ReadU16(frame);
    if (type == m_crowdType) {
        if (len < 12)
            return false;
        std::lock_guard<std::mutex> lock(m_lock);
        m_currentType = type;
        m_crowdSum = ReadU16(frame + 8);
        m_regionCount = ReadU16(frame + 10);
        m_regionCounts.clear();
        // The announced region count may exceed what the frame carries. With a count of 3 in 16
        // bytes, offsets 12 and 14 are read and the third would end at 18, so two values are
        // stored while m_regionCount stays 3.
        for (size_t i = 0; i < m_regionCount && 12 + 2 * i + 2 <= len; ++i)
            m_regionCounts.push_back(ReadU16(frame + 12 + 2 * i));
        return true;
    }
    if (type == m_vehicleType) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_currentType = type;
        m_vehicles.clear();
        size_t pos = 8;
        while (pos + 16 <= len) {
            const uint16_t recordLength = ReadU16(frame + pos);
            // Records advance by their own length, but 16 bytes of each are kept. A shorter length
            // ends the scan; a zero would otherwise never move pos.
            if (recordLength < 16)
                break;
            VehicleRecord record;
            std::copy(frame + pos, frame + pos + 16, record.bytes.begin());
            m_vehicles.push_back(record);
            pos += recordLength;
        }
        return true;
    }
    return false;
}

// Places a 900 by 150 label near a point in the 0..8191 space, then scales the result to 1024. For
// x 7500, y 200 the right-hand place would end at 8550, so the label moves left to 6600, 200 and
// comes out as 825, 25.
void CIvsAiderHelper::PlaceLabel(int32_t x, int32_t y, int32_t* outX, int32_t* outY)
{
    const int32_t width = 900, height = 150, limit = 8191;
    // 64-bit sums, because x and y may hold any 32-bit value and the later multiplication by 1024
    // would overflow.
    int64_t left = static_cast<int64_t>(x) + 150;
    int64_t top = static_cast<int64_t>(y) - 300;
    if (left + width > limit) {
        left = static_cast<int64_t>(x) - width;
        top = y;
    }
    if (left < 0) {
        left = x;
        top = y;
    }
    if (top + height > limit)
        top -= height;
    if (top < 0)
        top += height;
    *outX = static_cast<int32_t>(left * 1024 / limit);
    *outY = static_cast<int32_t>(top * 1024 / limit);
}

std::vector<CIvsAiderHelper::StatisticLabel> CIvsAiderHelper::MakeStatisticLabels(int mode) const
{
    std::vector<StatisticLabel> labels;
    std::lock_guard<std::mutex> lock(m_lock);
    // Without vehicles or regions there are no labels at all, not even the crowd sum.
    if (m_vehicles.empty() && m_regionCount == 0)
        return labels;
    if (!m_rules)
        return labels;
    const __IVS_WEB_RULE_ARRAY& rules = *m_rules;
    const size_t ruleCount = std::min<size_t>(rules.count, rules.entries.size());
    if (m_currentType == m_crowdType) {
        StatisticLabel sum;
        // Any mode but 0 yields the same labels at the same places with a single space as text.
        sum.text = mode == 0 ? Format(L"%ls:%d", TranslateString(L"Crowd Sum").c_str(), static_cast<int>(m_crowdSum)) : std::string(" ");
        sum.fontSize = 40;
        labels.push_back(sum);
        const std::wstring region = TranslateString(L"Crowd Region");
        // Region i belongs to table entry i; the loop stops at the shortest of the announced
        // count, the stored values and the filled entries.
        for (size_t i = 0; i < m_regionCount && i < m_regionCounts.size() && i < ruleCount; ++i) {
            const __IVS_WEB_RULE_INFO& entry = rules.entries[i];
            const __IVS_WEB_RULE_POINT p = Leftmost(entry.points1, entry.pointCount1);
            StatisticLabel label;
            PlaceLabel(p.x, p.y, &label.x, &label.y);
            label.text = mode == 0 ? Format(L"%ls%d:%d", region.c_str(), static_cast<int>(i + 1), static_cast<int>(m_regionCounts[i]))
                                   : std::string(" ");
            label.fontSize = 30;
            labels.push_back(label);
        }
    } else if (m_currentType == m_vehicleType) {
        const std::wstring car = TranslateString(L"Car Number");
        const std::wstring unit = TranslateString(L"Number Unit");
        for (size_t j = 0; j < m_vehicles.size() && j < ruleCount; ++j) {
            const __IVS_WEB_RULE_INFO& entry = rules.entries[j];
            const __IVS_WEB_RULE_POINT p = Leftmost(entry.points2, entry.pointCount2);
            StatisticLabel label;
            PlaceLabel(p.x, p.y, &label.x, &label.y);
            // The number shown is the 16-bit value at offset 8 of the vehicle record.
            label.text = mode == 0 ? Format(L"%ls:%d%ls", car.c_str(), static_cast<int>(ReadU16(m_vehicles[j].bytes.data() + 8)), unit.c_str())
                                   : std::string(" ");
            label.fontSize = 30;
            labels.push_back(label);
        }
    }
    return labels;
}

void CIvsAiderHelper::BuildStatisticTexts(int port, int mode)
{
    if (port < 0)
        return;
    const std::vector<StatisticLabel> labels = MakeStatisticLabels(mode);
    if (labels.empty())
        return;
    std::vector<Brisel::TextItem> items;
    items.reserve(labels.size());
    for (const StatisticLabel& label : labels) {
        Brisel::TextItem item{};
        // Only a pointer into labels is stored, so labels must stay alive and unchanged until
        // InputTextItems has returned.
        item.text = label.text.c_str();
        item.x = label.x;
        item.y = label.y;
        item.fontSize = label.fontSize;
        item.red = 0;
        item.green = 0;
        item.blue = 255;
        item.reserved = 0;
        items.push_back(item);
    }
    Brisel::InputTextItems(port, items.data(), static_cast<int32_t>(items.size()));
}

void CIvsAiderHelper::BuildOverlayTexts(int port)
{
    BuildStatisticTexts(port, 1);
}

void CIvsAiderHelper::Reset()
{
    // An empty table rather than null, so GetRules still returns a table after a reset.
    auto empty = std::make_shared<__IVS_WEB_RULE_ARRAY>();
    std::lock_guard<std::mutex> lock(m_lock);
    m_currentType = 0;
    m_rules = std::move(empty);
    m_crowdSum = 0;
    m_regionCount = 0;
    m_regionCounts.clear();
    m_vehicles.clear();
}

std::shared_ptr<const __IVS_WEB_RULE_ARRAY> CIvsAiderHelper::GetRules() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The caller shares ownership, so its table stays valid after a later rule update or reset
    // replaces m_rules.
    return m_rules;
}
