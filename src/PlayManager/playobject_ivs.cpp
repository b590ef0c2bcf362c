// Intelligent-video data of CPlayObject: the layer's overlay callback and the
// coordinate scaling by split mode (callback thread).
#include "PlayManager/playobject.h"

#include "brisel/brisel.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

namespace {

// Takes analysis messages for one video layer and forwards them to Brisel, the overlay drawer, on
// the port held by the object. OnIVSInfo branches on the message type. Rule JSON is parsed, scaled
// and written back to text, track records are scaled in place in the received buffer, and other
// types pass unscaled or go through m_ivsHelper. Both scaling paths take their factor from the
// split mode and do nothing in mode 0. Port, mode and flags are atomics, loaded as a message is
// handled.
constexpr int kTrackRecordBytes = 232;
constexpr int kTrackRectsOffset = 12;
// The count sits right behind the rectangle slots: ten rectangles of four 16-bit values take 80
// bytes, and 12 + 80 = 92.
constexpr int kTrackRectCountOffset = 92;
constexpr int kTrackMaxRects = 10;

// Scales one coordinate: read as unsigned, times the factor in single
// precision, written back as a real.
void ScaleValue(Json::Value& v, float factor)
{
    const float scaled = static_cast<float>(IvsJson::ReadUInt(v)) * factor;
    v = Json::Value(static_cast<double>(scaled));
}

// Scales the first `n` values of an array.
void ScaleArray(Json::Value* values, Json::ArrayIndex n, float factor)
{
    if (!values || !values->isArray())
        return;
    // The size check matters beyond bounds: a non-const index past the end would make jsoncpp grow
    // the array with null entries.
    for (Json::ArrayIndex i = 0; i < n && i < values->size(); ++i)
        ScaleValue((*values)[i], factor);
}

// Scales both values of every point of a point list.
void ScalePoints(Json::Value* points, float factor)
{
    if (!points || !points->isArray())
        return;
    // Values of a point after its second stay unscaled, and an element that is not an array is
    // skipped by ScaleArray.
    for (Json::ArrayIndex i = 0; i < points->size(); ++i)
        ScaleArray(&(*points)[i], 2, factor);
}

Json::Value* MutableMember(Json::Value& v, const char* key)
{
    // Both tests come before the lookup because operator[] on a mutable object inserts a missing
    // key as null, and jsoncpp raises an error for a non-object such as an array. The returned
    // pointer refers into v, so changes through it alter the tree.
    if (!v.isObject() || !v.isMember(key))
        return nullptr;
    return &v[key];
}

// "VideoAnalyseRule" followed, within five characters after its closing
// quote, by null.
bool IsNullRuleText(const std::string& text)
{
    static const char kKey[] = "\"VideoAnalyseRule\"";
    const size_t at = text.find(kKey);
    if (at == std::string::npos)
        return false;
    const size_t after = at + sizeof(kKey) - 1;
    const size_t null = text.find("null", after);
    // The writer's separator " : " puts null 3 characters after the closing quote, which passes. A
    // null deeper inside a filled rule list lies further away and does not count.
    return null != std::string::npos && null - after < 5;
}

}  // namespace

float CPlayObject::IvsScaleFactor() const
{
    const int mode = m_splitMode.load();
    if (mode == 0)
        return 1.0f;
    // Mode 2 turns 300 into 200; the remaining non-zero modes turn it into 150.
    return mode == 2 ? 2.0f / 3.0f : 0.5f;
}

void CPlayObject::ScaleIvsJson(Json::Value& root) const
{
    if (m_splitMode.load() == 0)
        return;
    // Loaded once, so one message is scaled evenly even if the mode changes meanwhile. Should the
    // mode drop to 0 after the check above, the factor is 1.
    const float factor = IvsScaleFactor();
    if (Json::Value* rules = MutableMember(root, "VideoAnalyseRule"); rules && rules->isArray()) {
        for (Json::ArrayIndex i = 0; i < rules->size(); ++i) {
            Json::Value* config = MutableMember((*rules)[i], "Config");
            if (!config)
                continue;
            if (Json::Value* line = MutableMember(*config, "DetectLine")) {
                ScalePoints(line, factor);
                // MaxSize is scaled within the DetectLine branch; a rule without a line keeps its
                // size filter as received.
                if (Json::Value* filter = MutableMember(*config, "SizeFilter"))
                    ScaleArray(MutableMember(*filter, "MaxSize"), 2, factor);
            }
            if (Json::Value* region = MutableMember(*config, "DetectRegion"))
                ScalePoints(region, factor);
        }
    }
    Json::Value* event = MutableMember(root, "Event");
    if (!event || !event->isArray() || event->size() == 0)
        return;
    // Just the first event is scaled; later entries of the array keep their coordinates.
    Json::Value* data = MutableMember((*event)[0], "Data");
    if (!data)
        return;
    ScalePoints(MutableMember(*data, "DetectRegion"), factor);
    if (Json::Value* objects = MutableMember(*data, "Objects"); objects && objects->isArray()) {
        for (Json::ArrayIndex i = 0; i < objects->size(); ++i) {
            ScaleArray(MutableMember((*objects)[i], "BoundingBox"), 4, factor);
            ScaleArray(MutableMember((*objects)[i], "Center"), 2, factor);
        }
    }
    if (Json::Value* tracks = MutableMember(*data, "Tracks"); tracks && tracks->isArray()) {
        // A track is itself a list of points, hence the point scaling per entry.
        for (Json::ArrayIndex i = 0; i < tracks->size(); ++i)
            ScalePoints(&(*tracks)[i], factor);
    }
}

// Rewrites the caller's buffer, so running it twice on the same records would shrink them twice.
// The buffer must hold count whole records.
void CPlayObject::ScaleOverlayItems(unsigned char* records, int count) const
{
    if (!records || count <= 0 || m_splitMode.load() == 0)
        return;
    const float factor = IvsScaleFactor();
    for (int r = 0; r < count; ++r) {
        unsigned char* record = records + static_cast<size_t>(r) * kTrackRecordBytes;
        int32_t rects = 0;
        std::memcpy(&rects, record + kTrackRectCountOffset, sizeof(rects));
        // Without this cap an eleventh rectangle would start at byte 92 and overwrite the count
        // itself. A negative count simply skips the loop.
        if (rects > kTrackMaxRects)
            rects = kTrackMaxRects;
        for (int k = 0; k < rects; ++k) {
            for (int c = 0; c < 4; ++c) {
                unsigned char* at = record + kTrackRectsOffset + (k * 4 + c) * 2;
                int16_t value = 0;
                // Copied bytewise because the buffer is plain bytes with no promised alignment for
                // 16-bit access.
                std::memcpy(&value, at, sizeof(value));
                // Truncation goes toward zero: at factor 0.5, 5 becomes 2 and -5 becomes -2.
                // Factors never exceed 1, so the result fits 16 bits.
                value = static_cast<int16_t>(std::trunc(static_cast<float>(value) * factor));
                std::memcpy(at, &value, sizeof(value));
            }
        }
    }
}

void CPlayObject::OnIVSInfo(MARLOK::CMarlok*, unsigned char* data, int type, int length, int a, int b, int final)
{
    (void)a, (void)b;
    const int port = m_overlayPort.load();
    if (port < 0)
        return;  // no overlay track: nothing to draw into
    // With the fisheye flag set, a final message is not a clear request and is handled like the
    // others below.
    if (final != 0 && m_fisheyeFlag.load() == 0) {
        Brisel::ClearPort(port, 0);
        return;
    }
    // Stays 0 if the query writes nothing. Types 5 and 21 are stamped with this value, while types
    // 6, 7, 19 and 22 use GetFrameID.
    int32_t frameValue = 0;
    int returned = 0;
    m_module->QueryInfo(4, reinterpret_cast<char*>(&frameValue), 4, &returned);
    const int rate = m_module->GetCurrentVideoFrameRate();
    // Set before the data check, so even an empty message refreshes the hold times. At 25 frames a
    // second the value is 75.
    for (int kind : {1, 2, 23, 25})
        Brisel::SetHoldTime(port, kind, 3 * rate);
    if (!data || length <= 0)
        return;
    const int flags = m_ivsFlags.load();
    switch (type) {
    case 5: {
        // The text as received, bounded by its length.
        const std::string text(reinterpret_cast<const char*>(data),
                               strnlen(reinterpret_cast<const char*>(data), static_cast<size_t>(length)));
        Json::Value root;
        try {
            Json::CharReaderBuilder builder;
            builder["collectComments"] = true;
            std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
            std::string errors;
            reader->parse(text.data(), text.data() + text.size(), &root, &errors);
            ScaleIvsJson(root);
        } catch (const std::exception&) {
            // An exception midway could leave part of the coordinates scaled; the reset discards
            // such a half-scaled tree.
            root = Json::Value();
        }
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "   ";
        const std::string styled = Json::writeString(writer, root);
        if (IsNullRuleText(styled)) {
            Brisel::ClearPort(port, 0);
            return;
        }
        Brisel::InputRuleJson(port, styled.c_str(), static_cast<int32_t>(styled.size()),
                              static_cast<uint32_t>(frameValue));
        // The helper gets the text as received, with unscaled coordinates, unlike the drawer. A
        // null rule has already returned above and does not reach it.
        if (flags & 0x1)
            m_ivsHelper.SetRulesFromJson(text.c_str());
        break;
    }
    case 6: {
        // Whole records only: 500 bytes give 2, and the 36 left over are forwarded unscaled with
        // the full length.
        const int n = length / kTrackRecordBytes;
        if (n > 0)
            ScaleOverlayItems(data, n);
        Brisel::InputTrackObjects(port, 0, data, length, static_cast<uint32_t>(m_module->GetFrameID()));
        break;
    }
    case 7:
    case 19:
    case 22:
        if (flags & 0x8)
            Brisel::InputTypedData(port, type, data, length, static_cast<uint32_t>(m_module->GetFrameID()));
        break;
    case 16:
        // Bit 0x1 also decides whether rules reach the helper in case 5. With it set, texts are
        // built only from a frame that parsed; without it, this message's data is not read.
        if (flags & 0x1) {
            if (m_ivsHelper.ParseAiderFrame(data, length))
                m_ivsHelper.BuildStatisticTexts(port, 0);
        } else {
            m_ivsHelper.BuildOverlayTexts(port);
        }
        break;
    case 21:
        if (flags & 0x10)
            Brisel::InputTypedData(port, type, data, length, static_cast<uint32_t>(frameValue));
        break;
    default:
        break;
    }
}
