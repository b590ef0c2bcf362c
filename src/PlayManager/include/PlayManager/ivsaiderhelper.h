#pragma once
// CIvsAiderHelper: the statistic labels of one play object. It keeps the rule
// table of the recording and the latest counts of the statistics (aider)
// frames, and hands the labels -- crowd sum and per-region crowd counts, or
// per-region vehicle counts -- to the play object's overlay port.
//
// Aider frame (little-endian): 16-bit type at byte 0, body from byte 8.
// Type 40: crowd sum (byte 8), region count n (byte 10), n 16-bit counts from
// byte 12. Type 81: records from byte 8, each starting with its own 16-bit
// length (at least 16); the first 16 bytes of each are kept, its vehicle count
// at its byte 8. Every read is checked against the frame's length.
//
// Threading: written from the playback layer's callback thread (through
// CPlayObject::OnIVSInfo) and reset from ML_PLAY (CPlayObject::CloseIVSTrack);
// m_lock guards every member, and is never held while calling the overlay
// library.

#include "PlayManager/ivsrules.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CIvsAiderHelper {
public:
    static constexpr uint16_t kVehicleFrameType = 81;
    static constexpr uint16_t kCrowdFrameType = 40;

    // One label as handed to the overlay library (position in its 0..1024
    // space, blue text).
    struct StatisticLabel {
        std::string text;  // locale encoding
        int32_t x = 0;
        int32_t y = 0;
        int32_t fontSize = 0;
    };

    CIvsAiderHelper();

    // Replaces the rule table when the text parses; keeps the old one otherwise.
    void SetRulesFromJson(const char* json);
    // Takes a crowd (40) or vehicle (81) frame; false (nothing changed) for
    // any other type, a null frame or a frame too short for its header.
    bool ParseAiderFrame(const unsigned char* frame, int length);
    // Mode 0 writes the counts, mode 1 blanks at the same places. A port
    // below 0 paints nothing.
    void BuildStatisticTexts(int port, int mode);
    void BuildOverlayTexts(int port);
    void Reset();

    // The labels BuildStatisticTexts hands on (empty when it would hand
    // nothing).
    std::vector<StatisticLabel> MakeStatisticLabels(int mode) const;
    // Label position for a rule point (x, y in 0..8191), in 0..1024 space.
    static void PlaceLabel(int32_t x, int32_t y, int32_t* outX, int32_t* outY);
    std::shared_ptr<const __IVS_WEB_RULE_ARRAY> GetRules() const;

private:
    struct VehicleRecord {
        std::array<unsigned char, 16> bytes{};
    };

    mutable std::mutex m_lock;
    uint16_t m_vehicleType;
    uint16_t m_crowdType;
    uint16_t m_currentType = 0;                       // guarded by m_lock
    std::shared_ptr<__IVS_WEB_RULE_ARRAY> m_rules;     // guarded by m_lock
    uint16_t m_crowdSum = 0;                          // guarded by m_lock
    uint16_t m_regionCount = 0;                       // guarded by m_lock
    std::vector<uint16_t> m_regionCounts;             // guarded by m_lock
    std::vector<VehicleRecord> m_vehicles;            // guarded by m_lock
};
