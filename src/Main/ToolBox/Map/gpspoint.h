// GPSPoint and the map's reading of the playback layer's GPS record: the
// conversion of the record's two integers to degrees and the filter that
// keeps repeats out of the route.
//
// Threading: pure functions, any thread.
#pragma once

#include <cstdint>

// One accepted position, in degrees.
struct GPSPoint {
    double latitude = 0.0;
    double longitude = 0.0;
};

// Units of the record's integers: 1/3,600,000 degree.
constexpr double kGpsUnitsPerDegree = 3600000.0;
// The latitude bound: 89.1 as a float, widened (89.09999847412109375). A
// latitude equal to it is kept.
constexpr double kGpsLatitudeBound = static_cast<double>(89.1f);
// Closer than this (in degrees) to the last point is no new point.
constexpr double kGpsMinStep = 0.00004;

// Converts the longitude and latitude integers of a record: a longitude above
// 180 degrees is western (value - 360), a latitude above 90 southern (value -
// 180). Returns false, leaving *out alone, when the latitude lies beyond the
// bound after that.
bool GpsRecordToPoint(int32_t longitudeUnits, int32_t latitudeUnits, GPSPoint* out);

// Whether `next` enters the route after `last`: never when it is the same
// position; always after a last point at latitude or longitude -1.0 exactly;
// otherwise when it lies at least kGpsMinStep degrees away.
bool GpsIsNewPoint(const GPSPoint& last, const GPSPoint& next);
