/*
 * Table tests for the two steps a GPS record passes: conversion from integer units, 3600000 to a
 * degree, and the check that a point is far enough from the last one. The cases sit on both sides
 * of each limit, so a small change to a bound or a comparison shows up.
 */
#include "Map/gpspoint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(GpsPointTest, ConversionEdgeCases) {
    struct Case {
        int32_t lonUnits;
        int32_t latUnits;
        bool kept;
        double lon;  // expected when kept
        double lat;
    };
    const Case cases[] = {
        {648000000, 36000000, true, 180.0, 10.0},               // 180 degrees stays
        {648000001, 36000000, true, 648000001 / 3600000.0 - 360.0, 10.0},  // just west of the date line
        {0, 324000000, false, 0, 0},                            // 90 degrees: beyond the bound
        {36000000, 327600000, true, 10.0, -89.0},               // 91 degrees: southern 89
        {36000000, 320760000, false, 0, 0},                     // 89.1 lies above the bound
        {36000000, 320759994, true, 10.0, 320759994 / 3600000.0},  // the largest kept
        {36000000, 320759995, false, 0, 0},
        {36000000, -320759994, true, 10.0, -320759994 / 3600000.0},
        {36000000, -320759995, false, 0, 0},
        {-648000000, 0, true, -180.0, 0.0},
        {1296000000, 0, true, 0.0, 0.0},                        // 360 degrees: 0
        {44444444, 173250000, true, 44444444 / 3600000.0, 48.125},
    };
    for (const Case& c : cases) {
        GPSPoint p;
        // A value no case can produce, so a dropped record that still wrote to the point is
        // noticed.
        p.latitude = 777.0;
        const bool kept = GpsRecordToPoint(c.lonUnits, c.latUnits, &p);
        EXPECT_EQ(kept, c.kept) << c.lonUnits << "," << c.latUnits;
        if (kept && c.kept) {
            EXPECT_NEAR(p.longitude, c.lon, 1e-9) << c.lonUnits;
            EXPECT_NEAR(p.latitude, c.lat, 1e-9) << c.latUnits;
        } else {
            EXPECT_EQ(p.latitude, 777.0) << "a dropped record leaves the point alone";
        }
    }
    GPSPoint west;
    ASSERT_TRUE(GpsRecordToPoint(648000001, 0, &west));
    // One unit past 180 degrees wraps to about -179.9999997, and must not be rounded to -180.
    EXPECT_GT(west.longitude, -180.0);
    EXPECT_LT(west.longitude, -179.9999);
    // This is 89.1 rounded to float. Times 3600000 it is about 320759994.5, which is why 320759994
    // is kept and 320759995 dropped.
    EXPECT_EQ(kGpsLatitudeBound, 89.09999847412109375);
}

TEST(GpsPointTest, RepeatsAndSmallSteps) {
    struct Case {
        GPSPoint last;
        GPSPoint next;
        bool kept;
    };
    // The limit applies to the straight-line distance, not to each axis. Steps of 0.00003 on both
    // axes give 0.0000424 and pass, while 0.00003 on one axis does not; 0.00002 on both gives
    // 0.0000283 and is dropped.
    const Case cases[] = {
        {{48.0, 12.0}, {48.00003, 12.0}, false},   // 0.00003 apart
        {{48.0, 12.0}, {48.00005, 12.0}, true},    // 0.00005 apart
        {{48.0, 12.0}, {48.0, 12.0}, false},       // the same position
        {{48.0, 12.0}, {48.00003, 12.00003}, true},  // 0.0000424 diagonally
        {{48.0, 12.0}, {48.00002, 12.00002}, false},
        {{-1.0, 12.0}, {-1.0, 12.00001}, true},    // after the sentinel latitude
        {{48.0, -1.0}, {48.00001, -1.0}, true},    // after the sentinel longitude
        {{-1.0, -1.0}, {-1.0, -1.0}, false},       // but never the same position
        {{-1.0000001, 12.0}, {-1.0000001, 12.00001}, false},  // only exactly -1.0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GpsIsNewPoint(c.last, c.next), c.kept)
            << c.last.latitude << "," << c.last.longitude << " -> " << c.next.latitude << "," << c.next.longitude;
    }
}

}  // namespace
