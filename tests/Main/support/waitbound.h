// kHangMs: the bound of a program test's wait for something that must
// happen. Only a hang reaches it: a loaded machine, or a run under the
// address or thread checker, takes many times longer than a quiet one, and a
// wait that ends early on such a run fails a program that works. A wait that
// reaches it says what it waited for and what the program was doing then
// (for play: the requests on their way, the group and each window's
// recording, playstate.h), so that the failure tells a hang from a test whose
// condition could no longer come true.
#pragma once

namespace progtest {

constexpr int kHangMs = 180000;

}  // namespace progtest
