// kHangMs: the bound of a program test's wait for something that must
// happen. Only a hang reaches it: a loaded machine, or a run under the
// address or thread checker, takes many times longer than a quiet one, and a
// wait that ends early on such a run fails a program that works.
#pragma once

namespace progtest {

constexpr int kHangMs = 180000;

}  // namespace progtest
