// Two recordings of the same times played as one group whose clock is
// simulated, for the tests of group play.
#pragma once

#include <gtest/gtest.h>

#include "marlok/marlok.h"
#include "testmedia.h"

namespace marloktest {

// Opens h264.dav in a and b and groups them under group, the group's clock
// simulated: both at their first picture, their pictures so far cleared, and
// asked to play while the group is paused at speed (Group_Resume starts
// both). Use with ASSERT_NO_FATAL_FAILURE.
inline void GroupTwoSimulated(MARLOK::CMarlok& a, RecordingListener& la, MARLOK::CMarlok& b, RecordingListener& lb,
                              MARLOK::CMarlok& group, float speed = 1.0f) {
  for (MARLOK::CMarlok* o : {&a, &b, &group}) o->SetPacingModeForTest(MARLOK::PacingMode::Virtual);
  ASSERT_EQ(a.Open(Media("h264.dav").c_str(), nullptr), 1) << a.GetLastErrorEx();
  ASSERT_EQ(b.Open(Media("h264.dav").c_str(), nullptr), 1) << b.GetLastErrorEx();
  ASSERT_TRUE(la.WaitFor([&] { return la.refFinished >= 0; }));
  ASSERT_TRUE(lb.WaitFor([&] { return lb.refFinished >= 0; }));
  ASSERT_EQ(group.Group_Open(), 1);
  ASSERT_EQ(group.Group_AddToPlayGroup(&a), 1);
  ASSERT_EQ(group.Group_AddToPlayGroup(&b), 1);
  // Each member shows the group's time, the first picture.
  ASSERT_TRUE(la.WaitFor([&] { return la.frames.size() >= 1; }));
  ASSERT_TRUE(lb.WaitFor([&] { return lb.frames.size() >= 1; }));
  ASSERT_EQ(group.Group_Pause(), 1);
  ASSERT_EQ(group.Group_SetPlaySpeed(speed), 1);
  la.ClearFrames();
  lb.ClearFrames();
  ASSERT_EQ(a.Play(nullptr), 1);
  ASSERT_EQ(b.Play(nullptr), 1);
}

}  // namespace marloktest
