/*
 * Converts raw GPS units to signed degrees and decides whether a point is far enough from the last
 * to count as new.
 */
#include "Map/gpspoint.h"

#include <cmath>

bool GpsRecordToPoint(int32_t longitudeUnits, int32_t latitudeUnits, GPSPoint* out) {
    double latitude = latitudeUnits / kGpsUnitsPerDegree;
    double longitude = longitudeUnits / kGpsUnitsPerDegree;
    if (longitude > 180.0) {
        longitude -= 360.0;
    }
    // 170 becomes -10; the bound is tested after this shift, and a rejected record leaves *out
    // untouched.
    if (latitude > 90.0) {
        latitude -= 180.0;
    }
    if (latitude > kGpsLatitudeBound || latitude < -kGpsLatitudeBound) {
        return false;
    }
    out->latitude = latitude;
    out->longitude = longitude;
    return true;
}

bool GpsIsNewPoint(const GPSPoint& last, const GPSPoint& next) {
    if (last.latitude == next.latitude && last.longitude == next.longitude) {
        return false;
    }
    // With -1.0 in either last coordinate, any differing point passes without the distance test.
    if (last.latitude == -1.0 || last.longitude == -1.0) {
        return true;
    }
    const double dLat = next.latitude - last.latitude;
    const double dLon = next.longitude - last.longitude;
    return std::sqrt(dLat * dLat + dLon * dLon) >= kGpsMinStep;
}
