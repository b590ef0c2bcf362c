#pragma once

// The library is built with hidden visibility; only classes marked with this
// macro are exported.
#define CRYVEX_EXPORT __attribute__((visibility("default")))
